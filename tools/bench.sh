#!/usr/bin/env bash
# Builds the benchmarks and runs them: the kernels against the plain loops,
# memset and the multiply-add ceiling, then the modules inside Octave against
# the functions a user would otherwise use. Extra arguments go to the kernel
# benchmark (e.g. --benchmark_filter=slidedot).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
lscpu | grep -m1 "Model name" || true
build/bench/kernel_bench "$@"
octave-cli --quiet --norc --no-history \
  --eval "addpath('bench'); octave_bench('build/octave')"
