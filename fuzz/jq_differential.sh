#!/usr/bin/env bash
# The jq differential test of `batchfile find`, run long with a random seed (CI runs a few
# hundred cases with a fixed one). A failure prints the seed that reproduces it:
#   TVANE_JQ_SEED=<seed> TVANE_JQ_CASES=<cases> build/e2e_tests --gtest_filter=JqDifferential.*
#   fuzz/jq_differential.sh [build folder] [cases]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cases=${2:-20000}
seed=${TVANE_JQ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "jq differential: seed $seed, $cases cases"
TVANE_JQ_SEED=$seed TVANE_JQ_CASES=$cases "$build/e2e_tests" --gtest_filter='JqDifferential.*'
