# Sourced by the benchmark scripts: helpers for running hyperfine and reading its figures.

# The load of the machine: uptime's one-minute average.
load() { cut -d' ' -f1 /proc/loadavg; }

# mean_ms NAME JSON: the mean time in milliseconds of the hyperfine command named NAME.
mean_ms() { hyperfine_ms "$1" "$2" mean; }

# median_ms NAME JSON: its median time in milliseconds.
median_ms() { hyperfine_ms "$1" "$2" median; }

# hyperfine_ms NAME JSON FIGURE: one of hyperfine's figures for the command, in milliseconds.
hyperfine_ms() {
  jq -r --arg n "$1" --arg f "$3" '.results[] | select(.command == $n) | .[$f] * 1000' "$2"
}

# compare [HYPERFINE OPTIONS] -- NAME COMMAND [NAME COMMAND...]: times the named commands in one
# hyperfine run (its report on standard error); sets `load_before`, the load before the run, and
# `mean[NAME]`, each command's mean time in milliseconds.
declare -A mean
compare() {
  local options=()
  while [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  local commands=() names=()
  while (($#)); do
    names+=("$1")
    commands+=(-n "$1" "$2")
    shift 2
  done
  local times
  times=$(mktemp)
  load_before=$(load)
  hyperfine "${options[@]}" --export-json "$times" "${commands[@]}" >&2
  mean=()
  local name
  for name in "${names[@]}"; do mean[$name]=$(mean_ms "$name" "$times"); done
  rm -f "$times"
}
