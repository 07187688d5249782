#!/usr/bin/env bash
# `tvane batch export BATCH FILE` of a batch of N documents in tvane-sandbox (HTTPS), at round
# trips of 0, 20 and 60 ms (tvane-relay), timed in one hyperfine run per round trip next to what
# a user would do instead: fetch the batch with its documents by curl and indent it with jq into
# the file; and next to `curl --compressed -o FILE`, the transfer alone written as it comes (the
# floor). Then tvane's peak memory against the size of the indented file.
#   bench/batch_export.sh [build folder] [documents=10000]
# Environment: RUNS (hyperfine runs, default 5), RTTS (round trips in ms, default "0 20 60").
# Goals: tvane within 1.2x of curl --compressed -o; peak memory within 1.5x of the file.
set -euo pipefail

documents=${2:-10000}
source "$(dirname "$0")/sandbox_session.sh" "${1:-}"

# The batch: N new documents made from the seeded ones, each with an instrument number of its
# own, created by posting the batch file.
sqlite3 -cmd '.timeout 5000' "$db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n
  WHERE i + 1 < $documents), d(k, json) AS (SELECT row_number() OVER (ORDER BY seq) - 1, json FROM documents)
  SELECT json_object('name', 'benchmark', 'documents', json_group_array(json_object(
    'json', json_set(d.json, '$.instrumentNumber', printf('BENCH-%07d', n.i)),
    'tags', json_array('benchmark'))))
  FROM n JOIN d ON d.k = n.i % (SELECT count(*) FROM documents);" >"$work/batch.json"
batch=$(curl "${curl_opts[@]}" -X POST --data-binary @"$work/batch.json" "$indexing/batches" | jq -r .id)

out=$work/export.json
"$tvane" batch export "$batch" "$out" >/dev/null
[[ $(jq '.documents | length' "$out") == "$documents" ]] ||
  { echo "tvane exported a wrong batch file" >&2; exit 1; }
bytes=$(stat -c %s "$out")
peak_kib=$(/usr/bin/time -f %M "$tvane" batch export "$batch" "$out" 2>&1 >/dev/null | tail -1)

# The answer compressed as tvane asks for it: curl's --compressed alone would also offer brotli,
# which the sandbox then spends seconds on.
gzip_opts=(--compressed -H "Accept-Encoding: gzip")
echo "batch export over HTTPS: $documents documents, a $((bytes / 1024)) KiB file"
printf '%-8s %10s %10s %14s %14s %14s %14s\n' rtt_ms load tvane_ms "curl|jq_ms" curl_-o_ms tvane/curl "(curl|jq)/tvane"
for rtt in ${RTTS:-0 20 60}; do
  relay_to "$rtt"
  curl_cmd="curl$(printf ' %q' "${curl_opts[@]}" "${gzip_opts[@]}" "$indexing/batches/$batch?include-documents=1")"
  compare --shell bash --warmup 1 --runs "${RUNS:-5}" -- \
    tvane "'$tvane' batch export '$batch' '$out' >/dev/null" \
    "curl | jq" "$curl_cmd | jq . >'$out'" \
    curl "$curl_cmd -o '$out'"
  t=${mean[tvane]} j=${mean["curl | jq"]} c=${mean[curl]}
  printf '%-8s %10s %10.0f %14.0f %14.0f %14.2f %14.1f\n' "$rtt" "$load_before/$(load)" "$t" "$j" "$c" \
    "$(bc -l <<<"$t / $c")" "$(bc -l <<<"$j / $t")"
done
printf 'tvane peak memory: %d KiB, %.2fx the file (%d KiB)\n' "$peak_kib" "$(bc -l <<<"$peak_kib * 1024 / $bytes")" \
  "$((bytes / 1024))"
