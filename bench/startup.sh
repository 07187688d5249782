#!/usr/bin/env bash
# Start-up cost of `tvane version` and `tvane --help` next to /bin/true, measured in one
# hyperfine run, as the difference of the means in ms; then the size of the binary and the
# shared libraries it needs at start.
#   bench/startup.sh [build folder] [runs]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-300}
tvane=$build/tvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty HOME and working directory: the configuration search finds nothing to read.
export HOME=$work
cd "$work"

hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/startup.json" \
  -n true /bin/true -n version "$tvane version" -n help "$tvane --help"

echo
jq -r '
  def ms: . * 1000000 | round / 1000;
  (.results | map({key: .command, value: .mean}) | from_entries) as $s
  | "/bin/true      \($s.true | ms) ms",
    "tvane version  \($s.version | ms) ms   difference \($s.version - $s.true | ms) ms",
    "tvane --help   \($s.help | ms) ms   difference \($s.help - $s.true | ms) ms"
' "$work/startup.json"
echo "binary size: $(stat -c %s "$tvane") bytes ($tvane)"
echo "libraries at start: $(ldd "$tvane" | awk '{print $1}' | tr '\n' ' ')"
