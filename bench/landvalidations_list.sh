#!/usr/bin/env bash
# `tvane landvalidations list all` over N land validation records in tvane-sandbox (HTTPS), at
# round trips of 0, 20 and 60 ms (tvane-relay), timed in one hyperfine run per round trip next to
# what a user would do instead: fetch the same pages with curl (one process, one connection, the
# pages by URL globbing) and merge and indent them with jq; and next to the floor: one curl
# fetching every page in turn over one connection into /dev/null, compressed as tvane asks for
# them (the round trips and the service's own time, nothing else). Prints the ratios
# tvane / floor and reference / tvane.
#   bench/landvalidations_list.sh [build folder] [records=100000]
# Environment: RUNS (hyperfine runs, default 3), RTTS (round trips in ms, default "0 20 60").
# Goal: tvane within 1.1x of the floor at 60 ms.
set -euo pipefail

records=${2:-100000}
source "$(dirname "$0")/sandbox_session.sh" "${1:-}"

# Exactly N records in place of the seeded ones, shaped like them.
sqlite3 -cmd '.timeout 5000' "$db" "DELETE FROM land_validations;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $records)
  INSERT INTO land_validations(document_group_id, type_id, json)
  SELECT '$sandbox_group', 1 + i % 3, json_object('addition', printf('BENCHMARK ADDITION %06d', i),
    'county', 'WILLIAMSON', 'platBook', printf('%d', 10 + i % 90), 'platPage', printf('%d', 1 + i % 300),
    'lots', 8 + i % 120) FROM n;"

# A check that tvane lists them all before timing it.
listed=$("$tvane" landvalidations list all | tail -n +3 | jq '.landvalidations | length')
[[ $listed == "$records" ]] || { echo "tvane listed $listed of $records records" >&2; exit 1; }

# The reference: the first page tells the total, one curl fetches the rest, jq joins them.
{
  echo 'set -euo pipefail'
  printf 'opts=(%s)\n' "$(printf '%q ' "${curl_opts[@]}")"
  # The address at run time: the relay's, when there is one.
  echo "url=\$TERRAVANE_INDEXING_API_BASE/document-groups/$sandbox_group/land-validations/"
  cat <<'REFERENCE'
pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
curl "${opts[@]}" -o "$pages/1.json" "$url?compact=1&page=1&size=10000"
last=$(jq '(.total + 9999) / 10000 | floor' "$pages/1.json")
if ((last > 1)); then
  curl "${opts[@]}" -o "$pages/#1.json" "$url?compact=1&page=[2-$last]&size=10000"
fi
files=()
for ((p = 1; p <= last; p++)); do files+=("$pages/$p.json"); done
jq -s '{landvalidations: map(.data[])}' "${files[@]}"
REFERENCE
} >"$work/reference.sh"
[[ $(bash "$work/reference.sh" | jq '.landvalidations | length') == "$records" ]] ||
  { echo "the curl and jq reference did not list every record" >&2; exit 1; }

pages=$(((records + 9999) / 10000))
echo "landvalidations list all over HTTPS: $records records in pages of 10 000: $pages"
printf '%-8s %10s %10s %14s %10s %12s %14s\n' rtt_ms load tvane_ms "curl+jq_ms" floor_ms tvane/floor "(curl+jq)/tvane"
for rtt in ${RTTS:-0 20 60}; do
  relay_to "$rtt"
  floor_cmd="curl$(printf ' %q' "${curl_opts[@]}" --compressed -H "Accept-Encoding: gzip" -o /dev/null \
    "$indexing/land-validations/?compact=1&page=[1-$pages]&size=10000")"
  compare --warmup 1 --runs "${RUNS:-3}" -- \
    tvane "'$tvane' landvalidations list all >/dev/null" \
    "curl + jq" "bash '$work/reference.sh' >/dev/null" \
    floor "$floor_cmd"
  t=${mean[tvane]} r=${mean["curl + jq"]} f=${mean[floor]}
  printf '%-8s %10s %10.0f %14.0f %10.0f %12.2f %14.1f\n' "$rtt" "$load_before/$(load)" "$t" "$r" "$f" \
    "$(bc -l <<<"$t / $f")" "$(bc -l <<<"$r / $t")"
done
