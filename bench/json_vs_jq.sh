#!/usr/bin/env bash
# The reference figures for json_bench: writes the same 100 MB batch file that the benchmark
# generates and times jq on the same work with hyperfine, printing MB/s for each.
#   bench/json_vs_jq.sh [path to json_bench] [batch file to write]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/json_bench}
file=${2:-${TMPDIR:-/tmp}/tvane-batch-100mb.json}
report=$(mktemp)
trap 'rm -f "$report"' EXIT

"$bench" --write-batch "$file"
bytes=$(stat -c %s "$file")

hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$report" \
  -n 'indent' "jq . '$file' > /dev/null" \
  -n 'documents.#' "jq '.documents | length' '$file' > /dev/null" \
  -n 'documents.#.id' "jq -c '[.documents[].id]' '$file' > /dev/null" \
  -n 'documents.#(id%"bd6261f1*")#' \
  "jq -c '[.documents[] | select(.id | startswith(\"bd6261f1\"))]' '$file' > /dev/null"

echo
echo "jq on $((bytes / 1048576)) MB (MB/s by elapsed time, and by CPU time as json_bench reports):"
jq -r --argjson mb "$((bytes / 1048576))" '
  def rate(t): ($mb / t * 10 | round) / 10;
  .results[] | "  \(.command): \(rate(.mean)) MB/s elapsed, \(rate(.user + .system)) MB/s CPU"' "$report"
