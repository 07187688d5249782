#!/usr/bin/env bash
# `tvane autocompletes import` of N entries against tvane-sandbox over HTTPS on loopback, timed
# in one hyperfine run next to (b) the same import with a new TCP+TLS connection per request
# (TVANE_FRESH_CONNECTIONS=1) and (c) a bash loop of curl sending the same requests, what a user
# would write instead. Prints b/a (goal: at least 5) and c/a (goal: at least 20), per entry.
#   bench/autocompletes_import.sh [build folder] [entries=10000]
# Environment: RUNS (hyperfine runs, default 3), REFERENCE_ENTRIES (entries that (b) and (c)
# send, default 1000, the first of the file; their times are compared per entry, since a new
# connection per request costs tens of milliseconds each).
set -euo pipefail

entries=${2:-10000}
few=${REFERENCE_ENTRIES:-1000}
((few > entries)) && few=$entries
source "$(dirname "$0")/sandbox_session.sh" "${1:-}"

# N autocompletes of a type of their own, exported by tvane into the file that is imported: each
# entry has an id, so every import updates the same records with the same values and every run
# starts from the same state.
sqlite3 -cmd '.timeout 5000' "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
  WHERE i < $entries) INSERT INTO autocompletes(document_group_id, type, value)
  SELECT '$sandbox_group', 'benchmark', printf('BENCHMARK STREET %06d', i) FROM n;"
file=$work/autocompletes.json
"$tvane" autocompletes export benchmark "$file" >/dev/null
[[ $(jq '.autocompletes | length' "$file") == "$entries" ]] || { echo "export gave a wrong file" >&2; exit 1; }

# A check that the import works before timing it: one dot per updated entry.
dots=$("$tvane" autocompletes import "$file" | tail -n +4 | head -1 | tr -cd . | wc -c)
[[ $dots == "$entries" ]] || { echo "tvane updated $dots of $entries entries" >&2; exit 1; }

# (b) imports the first entries of the file; the curl loop sends the same, its request bodies
# made beforehand, so that the loop does nothing but run curl.
jq --argjson n "$few" '{autocompletes: .autocompletes[:$n]}' "$file" >"$work/first.json"
jq -r '.autocompletes[] | [.id, ({value} | tojson)] | @tsv' "$work/first.json" >"$work/requests.tsv"
{
  echo 'set -euo pipefail'
  printf 'opts=(%s)\nurl=%q\n' "$(printf '%q ' "${curl_opts[@]}")" "$indexing/auto-completes"
  cat <<'LOOP'
while IFS=$'\t' read -r id body; do
  curl "${opts[@]}" -X PATCH --data-binary "$body" "$url/$id" >/dev/null
done
LOOP
} >"$work/curl_loop.sh"

times=$work/times.json
hyperfine --runs "${RUNS:-3}" --export-json "$times" \
  -n pooled "'$tvane' autocompletes import '$file' >/dev/null" \
  -n fresh "TVANE_FRESH_CONNECTIONS=1 '$tvane' autocompletes import '$work/first.json' >/dev/null" \
  -n curl "bash '$work/curl_loop.sh' <'$work/requests.tsv'" >&2

a=$(mean_ms pooled "$times")
b=$(mean_ms fresh "$times")
c=$(mean_ms curl "$times")
echo "autocompletes import over HTTPS on loopback: $entries entries ((b) and (c): the first $few, per entry)"
printf '%-45s %10s %14s\n' "" total_ms per_entry_ms
printf '%-45s %10.0f %14.3f\n' "(a) tvane, one connection for the run" "$a" "$(bc -l <<<"$a / $entries")"
printf '%-45s %10.0f %14.3f\n' "(b) tvane, TVANE_FRESH_CONNECTIONS=1" "$b" "$(bc -l <<<"$b / $few")"
printf '%-45s %10.0f %14.3f\n' "(c) bash loop of curl" "$c" "$(bc -l <<<"$c / $few")"
ratio() {
  local r
  r=$(bc -l <<<"$1")
  printf '%-45s %9.1fx  goal %sx: %s\n' "$2" "$r" "$3" "$( (($(bc <<<"$r >= $3"))) && echo met || echo NOT met)"
}
ratio "($b / $few) / ($a / $entries)" "b/a (fresh connections / pooled, per entry)" 5
ratio "($c / $few) / ($a / $entries)" "c/a (curl loop / tvane, per entry)" 20
