#!/usr/bin/env bash
# Whole-command figures for `tvane batchfile info` and `find` on the 100 MB batch file of
# json_bench: elapsed time next to `cat FILE > /dev/null`, the engine's own time for the same
# path (json_bench), and jq doing the same work; peak memory of each tvane run. Paths that begin
# with ".." read the same documents written one per line (a 100 MB JSON-lines file beside it).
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

# name | tvane arguments after the file | json_bench benchmark of the engine's work | jq program
cases=(
  "info|batchfile info|BM_GetCount|\"Batch ID: \(.id)\", \"Batch Name: \(.name)\", \"Document Count: \(.documents | length)\""
  "find documents.#|batchfile find documents.#|BM_GetCount|.documents | length"
  "find documents.#.id|batchfile find documents.#.id|BM_GetMapIds|[.documents[].id]"
  "find $query|batchfile find $query|BM_QueryAllLike|[.documents[] | select(.id | startswith(\"bd6261f1\"))]"
  "find ..#|batchfile find ..#|BM_ListCount|reduce inputs as \$d (0; . + 1)"
  "find ..#.id|batchfile find ..#.id|BM_ListMapIds|[inputs | .id]"
)

# The file a case reads, and jq's flags for it.
file_of() { case $1 in ..*) echo "$lines" ;; *) echo "$file" ;; esac; }
jq_flags() { case $1 in ..*) echo "-c -n" ;; *) echo "-c" ;; esac; }

args=(-n cat "cat '$file' > /dev/null")
for c in "${cases[@]}"; do
  IFS='|' read -r name cmd _ program <<<"$c"
  set -- $cmd
  if [ "$1 $2" = "batchfile find" ]; then
    args+=(-n "tvane $name" "'$tvane' batchfile find '$(file_of "$3")' '${3}' > /dev/null")
    args+=(-n "jq $name" "jq $(jq_flags "$3") '$program' '$(file_of "$3")' > /dev/null")
  else
    args+=(-n "tvane $name" "'$tvane' batchfile info '$file' > /dev/null")
    args+=(-n "jq $name" "jq -c '$program' '$file' > /dev/null")
  fi
done
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" "${args[@]}" >/dev/null

"$build/json_bench" --benchmark_filter='BM_(GetCount|GetMapIds|QueryAllLike|ListCount|ListMapIds)/104857600' \
  --benchmark_min_time=1 --benchmark_format=json >"$work/engine.json" 2>/dev/null

mean() { mean_ms "$1" "$work/times.json"; }
engine() { jq -r --arg n "$1/104857600" '.benchmarks[] | select(.name | startswith($n)) | .real_time' "$work/engine.json" | head -1; }
peak() { /usr/bin/time -f %M "$@" >/dev/null 2>"$work/rss" || true; tail -1 "$work/rss"; }

cat_ms=$(mean cat)
echo "batch file: $mb MB; cat FILE > /dev/null: $(printf %.0f "$cat_ms") ms"
printf '%-40s %9s %9s %11s %9s %9s %9s %11s\n' command tvane_ms engine_ms bound_ms jq_ms jq/tvane peak_MB limit_MB
for c in "${cases[@]}"; do
  IFS='|' read -r name cmd bm _ <<<"$c"
  set -- $cmd
  t=$(mean "tvane $name")
  e=$(engine "$bm")
  j=$(mean "jq $name")
  if [ "$2" = "find" ]; then kb=$(peak "$tvane" batchfile find "$(file_of "$3")" "$3"); else kb=$(peak "$tvane" batchfile info "$file"); fi
  printf '%-40s %9.0f %9.0f %11.0f %9.0f %9.1f %9.0f %11.0f\n' "$name" "$t" "$e" "$(echo "1.5 * ($cat_ms + $e)" | bc -l)" "$j" \
    "$(echo "$j / $t" | bc -l)" \
    "$(echo "$kb / 1024" | bc -l)" "$((2 * mb))"
done
echo "bound_ms = 1.5 x (cat + engine); jq/tvane = how many times faster tvane is than jq; limit_MB = twice the file size"
