# Sourced by the benchmark scripts: helpers for reading hyperfine's figures.

# mean_ms NAME JSON: the mean time in milliseconds of the hyperfine command named NAME.
mean_ms() {
  jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean * 1000' "$2"
}
