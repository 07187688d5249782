#!/usr/bin/env bash
# `tvane landvalidations list all` over N land validation records in tvane-sandbox (HTTPS on
# loopback), timed in one hyperfine run next to what a user would do instead: fetch the same
# pages with curl (one process, one connection, the pages by URL globbing) and merge and indent
# them with jq. Prints the ratio reference / tvane.
#   bench/landvalidations_list.sh [build folder] [records=100000]
# Environment: RUNS (hyperfine runs, default 3).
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
  printf 'opts=(%s)\nurl=%q\n' "$(printf '%q ' "${curl_opts[@]}")" "$indexing/land-validations/"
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

times=$work/times.json
hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$times" \
  -n tvane "'$tvane' landvalidations list all >/dev/null" \
  -n "curl + jq" "bash '$work/reference.sh' >/dev/null" >&2

t=$(mean_ms tvane "$times")
r=$(mean_ms "curl + jq" "$times")
echo "landvalidations list all over HTTPS on loopback: $records records in pages of 10 000: $(((records + 9999) / 10000))"
printf '%-45s %10.0f ms\n' "tvane landvalidations list all" "$t" "curl pages + jq merge and indent" "$r"
printf '%-45s %10.1fx\n' "ratio (curl + jq) / tvane" "$(bc -l <<<"$r / $t")"
