#!/usr/bin/env bash
# A longer fuzzing run: tools/fuzz.sh MODULE [RUNS [JOBS]] runs MODULE's fuzz
# target (densify, pulsesum or slidedot) for RUNS executions in all
# (default 10 million) spread over JOBS processes (default 4), starting from
# its corpus. New inputs go to build-fuzz/fuzz/found/MODULE, findings to
# build-fuzz/; the corpus in the repository is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
module=${1:?usage: tools/fuzz.sh densify|pulsesum|slidedot [RUNS [JOBS]]}
runs=${2:-10000000}
jobs=${3:-4}
tools/install-deps.sh
CXX=clang++ tools/build.sh build-fuzz -DSPIKEFOLD_FUZZ=ON -DSPIKEFOLD_TESTS=OFF
found="build-fuzz/fuzz/found/$module"
mkdir -p "$found"
cd build-fuzz
exec "fuzz/${module}_fuzz" -jobs="$jobs" -workers="$jobs" -runs=$(( (runs + jobs - 1) / jobs )) \
  -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 -artifact_prefix="$PWD/" \
  "fuzz/found/$module" "../fuzz/corpus/$module"
