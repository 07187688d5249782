#!/usr/bin/env bash
# `tvane document json -` with N document ids on standard input over HTTPS to tvane-sandbox, at
# round trips of 0, 20 and 60 ms (tvane-relay), timed in one hyperfine run per round trip next
# to the shell loop of single calls a user would write otherwise (`for id in ...; do tvane
# document json $id; done`, over the first LOOP_IDS ids, compared per id) and to curl fetching
# the same documents 8 at a time (`curl --parallel --parallel-max 8`, each into a file): the
# transfer alone. The floor at a round trip is TCP's and TLS's handshakes
# plus N round trips shared by 8 requests in flight.
#   bench/ids_stdin.sh [build folder] [ids=1000]
# Environment: RUNS (hyperfine runs, default 3), RTTS (round trips in ms, default "0 20 60"),
# LOOP_IDS (ids of the shell loop, default 50).
# Goals: at 60 ms tvane within 1.3x of (2 x RTT + N x RTT / 8); at 0 ms at least 20x faster per
# id than the shell loop.
set -euo pipefail

count=${2:-1000}
loop_ids=${LOOP_IDS:-50}
((loop_ids > count)) && loop_ids=$count
source "$(dirname "$0")/sandbox_session.sh" "${1:-}"

# N ids of the seeded documents, taken in turn (an id may come again).
sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $count),
  d(k, id) AS (SELECT row_number() OVER (ORDER BY seq) - 1, id FROM documents)
  SELECT d.id FROM n JOIN d ON d.k = n.i % (SELECT count(*) FROM documents) ORDER BY n.i;" >"$work/ids.txt"
head -n "$loop_ids" "$work/ids.txt" >"$work/loop_ids.txt"

# A check before timing: one document printed for each id, in order.
printed=$("$tvane" document json - <"$work/ids.txt" | grep -c '^  "id": ')
[[ $printed == "$count" ]] || { echo "tvane printed $printed documents for $count ids" >&2; exit 1; }

cat >"$work/loop.sh" <<LOOP
while read -r id; do '$tvane' document json "\$id"; done
LOOP

echo "document json - over HTTPS: $count ids (the shell loop: $loop_ids, per id)"
printf '%-8s %10s %10s %10s %14s %10s %12s %14s\n' rtt_ms load tvane_ms floor_ms loop_ms/id curl_ms \
  tvane/floor loop/tvane/id
for rtt in ${RTTS:-0 20 60}; do
  relay_to "$rtt"
  {
    printf -- '--parallel\n--parallel-max 8\n'
    while read -r id; do printf 'url = "%s/documents/%s"\noutput = "%s/docs/%s.json"\n' "$indexing" "$id" "$work" "$id"; done <"$work/ids.txt"
  } >"$work/curl.cfg"
  mkdir -p "$work/docs"
  curl_cmd="curl$(printf ' %q' "${curl_opts[@]}") -K '$work/curl.cfg'"
  compare --shell bash --warmup 1 --runs "${RUNS:-3}" -- \
    tvane "'$tvane' document json - <'$work/ids.txt' >/dev/null" \
    loop "bash '$work/loop.sh' <'$work/loop_ids.txt' >/dev/null" \
    curl "$curl_cmd"
  t=${mean[tvane]} l=${mean[loop]} c=${mean[curl]}
  floor=$(bc -l <<<"2 * $rtt + $count * $rtt / 8")
  per_id_loop=$(bc -l <<<"$l / $loop_ids")
  printf '%-8s %10s %10.0f %10.0f %14.1f %10.0f %12s %14.1f\n' "$rtt" "$load_before/$(load)" "$t" "$floor" \
    "$per_id_loop" "$c" "$( ((rtt > 0)) && printf '%.2f' "$(bc -l <<<"$t / $floor")" || echo -)" \
    "$(bc -l <<<"$per_id_loop / ($t / $count)")"
done
