# Sourced by the whole-command benchmarks: starts tvane-sandbox over HTTPS on a free loopback
# port with a throwaway self-signed certificate, in a temporary home and database, and logs
# tvane in. Afterwards the environment points tvane at the sandbox and these are set:
#   work     the temporary folder (removed on exit, the sandbox stopped)
#   tvane    the tvane binary;  db  the sandbox database file
#   base     https://127.0.0.1:PORT;  indexing  "$base/indexing/document-groups/<group>"
#   token    the logged-in token;  agent  tvane's User-Agent text
#   certs    the trusted certificates as the system keeps them: a hashed directory holding the
#            system's and the sandbox's certificate (SSL_CERT_DIR for tvane; curl is given it with
#            --capath and parses the system's bundle as well, as it does by default), so that
#            every new connection costs what it costs against the hosted service
#   curl_opts  the options a curl call needs to send what tvane sends
#   root     the project folder;  build  the build folder, the first argument or root/build
# relay_to RTT_MS then puts tvane-relay between the programs and the sandbox (RTT_MS/2 each way;
# 0: no relay) and points base, indexing and tvane's addresses at it.
# Usage: source "$(dirname "$0")/sandbox_session.sh" "${1:-}"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
tvane=$build/tvane
db=$work/sandbox.db
certs=$work/certs
sandbox_pid=""
relay_pid=""
readonly sandbox_group=7c1e4a52-3b9d-4f60-8a2e-5d9b0c6f1a37

relay_stop() {
  if [[ -n "$relay_pid" ]]; then
    kill "$relay_pid" 2>/dev/null || true
    wait "$relay_pid" 2>/dev/null || true
    relay_pid=""
  fi
}

sandbox_session_stop() {
  relay_stop
  if [[ -n "$sandbox_pid" ]]; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
    sandbox_pid=""
  fi
  rm -rf "$work"
}
trap sandbox_session_stop EXIT
trap 'exit 130' INT TERM

# Does everything above; exits with the sandbox's log when it does not start or the login fails.
sandbox_session_start() {
  mkdir -p "$work/home" "$work/tmp"
  export HOME=$work/home TMPDIR=$work/tmp
  unset TERRAVANE_API_EMAIL TERRAVANE_API_PASSWORD TERRAVANE_API_TOKEN \
    TERRAVANE_DOCUMENT_GROUP_ID TERRAVANE_COMPANY_ID TVANE_FRESH_CONNECTIONS
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
  mkdir -p "$certs"
  cp -L /etc/ssl/certs/*.pem "$certs/"
  cp "$work/cert.pem" "$certs/tvane-sandbox.pem"
  openssl rehash "$certs"

  # One connection carries up to 1000 requests, as common web servers allow.
  "$build/tvane-sandbox" --db "$db" --listen 127.0.0.1:0 --cert "$work/cert.pem" --key "$work/key.pem" \
    --keep-alive 1000 >"$work/sandbox.log" 2>&1 &
  sandbox_pid=$!
  base=""
  for _ in $(seq 1 300); do
    base=$(sed -n 's/^tvane-sandbox listening on //p' "$work/sandbox.log")
    [[ -n "$base" ]] && break
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$base" ]]; then
    echo "tvane-sandbox did not start:" >&2
    cat "$work/sandbox.log" >&2
    exit 1
  fi
  sandbox_base=$base
  unset SSL_CERT_FILE
  export SSL_CERT_DIR=$certs
  point_at "$base"
  (cd "$HOME" && "$tvane" config set --email=demo@terravane.test --password=sandbox-demo \
    --document_group_id=$sandbox_group --company_id=e4b8d2c6-91a3-4f5e-b7d0-2c8a6f4e1b93 >/dev/null &&
    "$tvane" login >/dev/null)
  token=$(sed -n 's/^api_token: *//p' "$HOME/.tvane.yaml" | tr -d "\"'")
  if [[ -z "$token" ]]; then
    echo "tvane login against the sandbox gave no token" >&2
    exit 1
  fi
  agent=$("$tvane" version | head -1)
  curl_opts=(-sS --fail-with-body --capath "$certs" -H "User-Agent: $agent"
    -H "Content-Type: application/json" -H "Authorization: Bearer $token")
}

# Sets base and indexing, and tvane's service addresses, to an address of the sandbox.
point_at() {
  base=$1
  indexing=$base/indexing/document-groups/$sandbox_group
  export TERRAVANE_INDEXING_API_BASE=$base/indexing TERRAVANE_PORTAL_API_BASE=$base/api
  export TERRAVANE_LOGIN_URL=$base/v1/login TERRAVANE_RELEASE_VERSION_URL=$base/dist/tvane/VERSION
}

# relay_to RTT_MS: the sandbox seen over a round trip of RTT_MS milliseconds (see above).
relay_to() {
  relay_stop
  if (($1 == 0)); then
    point_at "$sandbox_base"
    return
  fi
  "$build/tvane-relay" --target "${sandbox_base#https://}" --delay $(($1 / 2)) >"$work/relay.log" 2>&1 &
  relay_pid=$!
  local at=""
  for _ in $(seq 1 100); do
    at=$(sed -n 's/^tvane-relay listening on //p' "$work/relay.log")
    [[ -n "$at" ]] && break
    sleep 0.05
  done
  [[ -n "$at" ]] || { echo "tvane-relay did not start:" >&2; cat "$work/relay.log" >&2; exit 1; }
  point_at "https://$at"
}


sandbox_session_start

