#!/usr/bin/env bash
# The JSON engine at each scan level this CPU offers (json_bench with TVANE_SCAN_LEVEL): MB/s on
# the 100 MB batch file for counting, mapping, queries (of elapsed time: they use two threads)
# and indenting (of CPU time), one row per level, so that the level chosen at start (the widest)
# can be seen to pay.
#   bench/scan_levels.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

benchmarks=(BM_GetCount BM_GetMapIds BM_QueryAllLike BM_GetNestedNames BM_IndentStreamed BM_Indent)
filter="($(IFS='|'; echo "${benchmarks[*]}"))/104857600"
printf '%-9s' level
for b in "${benchmarks[@]}"; do printf ' %17s' "${b#BM_}"; done
echo
for level in portable sse2 avx2 avx512; do
  if ! TVANE_SCAN_LEVEL=$level "$build/json_bench" --benchmark_filter="$filter" --benchmark_min_time="${MIN_TIME:-1}" \
    --benchmark_format=json >"$work/$level.json" 2>/dev/null; then
    echo "$level: not available on this CPU"
    continue
  fi
  printf '%-9s' "$level"
  for b in "${benchmarks[@]}"; do
    rate=$(jq -r --arg n "$b/104857600" \
      '.benchmarks[] | select(.name | startswith($n + "/") or . == $n) | .bytes_per_second / 1048576' "$work/$level.json" | head -1)
    printf ' %12.0f MB/s' "$rate"
  done
  echo
done
