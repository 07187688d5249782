#!/usr/bin/env bash
# Whole-command figures for `tvane batchfile info` and `find` on the 100 MB batch file of
# json_bench, all measured in one hyperfine run: elapsed time against `cat FILE > /dev/null` and
# against jq doing the same work, the whole command's rate over the file, the engine's own time
# for the same path (json_bench), and the peak memory of each tvane run against the file's size.
# tvane's CPU time (user + system) is printed beside its elapsed time: on a machine shared with
# other work, elapsed time counts the waits for a core too. Every command is started by hyperfine
# itself (-N, its output to /dev/null), with no shell around it whose start-up would be guessed and
# taken off, and the figure of each is its median run: on a fast machine `cat` takes a few
# milliseconds, as long as a shell's start-up, and one slow run in ten moves a mean by a tenth.
# Paths that begin with ".." read the same documents written one per line (a JSON-lines file
# beside it). The four queries marked "goal" are held to: 2 GB/s or more for the whole command,
# within 2.2 x cat, at least 100 x jq, and peak memory within 1.3 x the file.
#   bench/batchfile_whole.sh [build folder] [batch file to write]
set -euo pipefail
set -f  # paths hold * and #, never file patterns

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
build=${1:-$root/build}
file=${2:-${TMPDIR:-/tmp}/tvane-batch-100mb.json}
tvane=$build/tvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work  # tvane keeps its configuration file there

"$build/json_bench" --write-batch "$file"
lines="${file%.json}.jsonl"
"$build/json_bench" --write-lines "$lines"
bytes=$(stat -c %s "$file")
mb=$((bytes / 1048576))
query='documents.#(id%"bd6261f1*")#'
nested='documents.#.json.parties.#.name'

# name | tvane arguments after the file | json_bench benchmark of the engine's work | jq program
cases=(
  "info|batchfile info|BM_GetCount|\"Batch ID: \(.id)\", \"Batch Name: \(.name)\", \"Document Count: \(.documents | length)\""
  "find documents.#|batchfile find documents.#|BM_GetCount|.documents | length"
  "find documents.#.id|batchfile find documents.#.id|BM_GetMapIds|[.documents[].id]"
  "find $query|batchfile find $query|BM_QueryAllLike|[.documents[] | select(.id | startswith(\"bd6261f1\"))]"
  "find $nested|batchfile find $nested|BM_GetNestedNames|[.documents[] | [.json.parties[].name]]"
  "find ..#|batchfile find ..#|BM_ListCount|reduce inputs as \$d (0; . + 1)"
  "find ..#.id|batchfile find ..#.id|BM_ListMapIds|[inputs | .id]"
)
# The queries that the goals are about.
is_goal() { case $1 in "find documents.#" | "find documents.#.id" | "find $query" | "find $nested") return 0 ;; esac; return 1; }

# The file a case reads, and jq's flags for it.
file_of() { case $1 in ..*) echo "$lines" ;; *) echo "$file" ;; esac; }
jq_flags() { case $1 in ..*) echo "-c -n" ;; *) echo "-c" ;; esac; }

# Each command as hyperfine splits it into words: single quotes keep a word whole.
args=(-n cat "cat '$file'")
for c in "${cases[@]}"; do
  IFS='|' read -r name cmd _ program <<<"$c"
  set -- $cmd
  if [ "$1 $2" = "batchfile find" ]; then
    args+=(-n "tvane $name" "'$tvane' batchfile find '$(file_of "$3")' '${3}'")
    args+=(-n "jq $name" "jq $(jq_flags "$3") '$program' '$(file_of "$3")'")
  else
    args+=(-n "tvane $name" "'$tvane' batchfile info '$file'")
    args+=(-n "jq $name" "jq -c '$program' '$file'")
  fi
done
hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" "${args[@]}" >/dev/null

"$build/json_bench" --benchmark_filter='BM_(GetCount|GetMapIds|QueryAllLike|GetNestedNames|ListCount|ListMapIds)/104857600' \
  --benchmark_min_time=1 --benchmark_format=json >"$work/engine.json" 2>/dev/null

median() { median_ms "$1" "$work/times.json"; }
cpu() { jq -r --arg n "$1" '.results[] | select(.command == $n) | (.user + .system) * 1000' "$work/times.json"; }
engine() { jq -r --arg n "$1/104857600" '.benchmarks[] | select(.name | startswith($n)) | .real_time' "$work/engine.json" | head -1; }
peak() { /usr/bin/time -f %M "$@" >/dev/null 2>"$work/rss" || true; tail -1 "$work/rss"; }
# gb_per_s BYTES MS: the rate of reading BYTES in MS milliseconds.
gb_per_s() { echo "$1 / ($2 / 1000) / 1000000000" | bc -l; }

cat_ms=$(median cat)
echo "batch file: $mb MB; cat FILE > /dev/null: $(printf %.1f "$cat_ms") ms ($(printf %.1f "$(gb_per_s "$bytes" "$cat_ms")") GB/s); scan level: $(jq -r .context.scan_level "$work/engine.json")"
echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1); load $(load)"
printf '%-44s %8s %8s %8s %7s %8s %8s %9s %8s %9s %5s\n' command tvane_ms cpu_ms engine_ms x_cat GB/s jq_ms jq/tvane peak_MB peak/file goals
met=0
goals=0
for c in "${cases[@]}"; do
  IFS='|' read -r name cmd bm _ <<<"$c"
  set -- $cmd
  t=$(median "tvane $name")
  c=$(cpu "tvane $name")
  e=$(engine "$bm")
  j=$(median "jq $name")
  if [ "$2" = "find" ]; then
    f=$(file_of "$3")
    kb=$(peak "$tvane" batchfile find "$f" "$3")
  else
    f=$file
    kb=$(peak "$tvane" batchfile info "$file")
  fi
  size=$(stat -c %s "$f")
  x_cat=$(echo "$t / $cat_ms" | bc -l)
  gbs=$(gb_per_s "$size" "$t")
  x_jq=$(echo "$j / $t" | bc -l)
  x_peak=$(echo "$kb * 1024 / $size" | bc -l)
  verdict=""
  if is_goal "$name"; then
    goals=$((goals + 1))
    if [ "$(echo "$x_cat <= 2.2 && $gbs >= 2 && $x_jq >= 100 && $x_peak <= 1.3" | bc -l)" = 1 ]; then
      verdict=met
      met=$((met + 1))
    else
      verdict=NOT
    fi
  fi
  printf '%-44s %8.1f %8.1f %8.1f %7.2f %8.2f %8.0f %9.1f %8.0f %9.2f %5s\n' "$name" "$t" "$c" "$e" "$x_cat" "$gbs" "$j" "$x_jq" \
    "$(echo "$kb / 1024" | bc -l)" "$x_peak" "$verdict"
done
echo "tvane_ms, jq_ms = median elapsed time; cpu_ms = tvane's mean user + system time; x_cat = tvane / cat; GB/s = the file's bytes over tvane's elapsed time; jq/tvane = how many times faster"
echo "tvane is than jq; peak/file = tvane's peak memory over the file's size."
echo "goals (2 GB/s, within 2.2 x cat, 100 x jq, peak within 1.3 x the file): $met of $goals queries meet them all"
