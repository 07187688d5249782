#!/usr/bin/env bash
# One `tvane document json ID` per run over HTTPS to tvane-sandbox, at round trips of 0, 20 and
# 60 ms (tvane-relay), timed in one hyperfine run per round trip next to curl sending the same
# request with the system's trust, and curl piped into jq (what a user would run to read it).
# Every run pays its start, loading libcurl, the trusted certificates, TCP and TLS.
#   bench/document_json.sh [build folder]
# Environment: RUNS (hyperfine runs, default 40), RTTS (round trips in ms, default "0 20 60").
# Goal: tvane within 0.6x of curl at 0 ms.
set -euo pipefail

source "$(dirname "$0")/sandbox_session.sh" "${1:-}"
id=$(sqlite3 "$db" "SELECT id FROM documents ORDER BY seq LIMIT 1")

printf '%-8s %6s %10s %10s %12s %12s\n' rtt_ms load tvane_ms curl_ms "curl|jq_ms" tvane/curl
for rtt in ${RTTS:-0 20 60}; do
  relay_to "$rtt"
  "$tvane" document json "$id" | grep -q "\"id\": \"$id\"" || { echo "tvane printed no document" >&2; exit 1; }
  curl_cmd="curl$(printf ' %q' "${curl_opts[@]}") $(printf %q "$indexing/documents/$id")"
  # No shell between hyperfine and the programs (their output is dropped by hyperfine); the
  # pipe into jq needs one, whose start is part of that figure.
  compare -N --warmup 3 --runs "${RUNS:-40}" -- \
    tvane "$(printf %q "$tvane") document json $id" \
    curl "$curl_cmd" \
    "curl | jq" "bash -c $(printf %q "$curl_cmd | jq .")"
  t=${mean[tvane]} c=${mean[curl]} j=${mean["curl | jq"]}
  printf '%-8s %6s %10.1f %10.1f %12.1f %12.2f\n' "$rtt" "$load_before/$(load)" "$t" "$c" "$j" "$(bc -l <<<"$t / $c")"
done
