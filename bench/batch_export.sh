#!/usr/bin/env bash
# `tvane batch export BATCH FILE` of a batch of N documents in tvane-sandbox (HTTPS on loopback),
# timed in one hyperfine run next to what a user would do instead: fetch the batch with its
# documents by curl and indent it with jq into the file. curl alone, writing the answer as it
# comes, is timed too as the floor of the transfer. Prints the ratios against tvane.
#   bench/batch_export.sh [build folder] [documents=10000]
# Environment: RUNS (hyperfine runs, default 5).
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
kib=$(($(stat -c %s "$out") / 1024))
url="$indexing/batches/$batch?include-documents=1"
curl_cmd="curl$(printf ' %q' "${curl_opts[@]}") $(printf %q "$url")"

times=$work/times.json
hyperfine --shell bash --warmup 1 --runs "${RUNS:-5}" --export-json "$times" \
  -n tvane "'$tvane' batch export '$batch' '$out' >/dev/null" \
  -n "curl | jq" "$curl_cmd | jq . >'$out'" \
  -n curl "$curl_cmd -o '$out'" >&2

t=$(mean_ms tvane "$times")
j=$(mean_ms "curl | jq" "$times")
c=$(mean_ms curl "$times")
echo "batch export over HTTPS on loopback: $documents documents, a $kib KiB file"
printf '%-40s %10.0f ms\n' "tvane batch export" "$t" "curl | jq . > file (reference)" "$j" \
  "curl -o file (no indenting)" "$c"
printf '%-40s %10.1fx\n' "ratio (curl | jq) / tvane" "$(bc -l <<<"$j / $t")" \
  "ratio curl / tvane" "$(bc -l <<<"$c / $t")"
