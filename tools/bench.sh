#!/usr/bin/env bash
# Builds the benchmarks and runs them: the kernels against the plain loops,
# fresh-memory writes of the same output and the multiply-add ceiling, then
# the modules inside Octave against the host's floors (zeros, and a write of
# fresh memory made as the modules make their outputs), the functions a user
# would otherwise use and the ceiling the kernel benchmark measured just
# before (its results go to build/bench/kernel_bench.json), and a long
# session of large outputs; then the Python modules, when built, against
# NumPy's and SciPy's nearest functions and the same ceiling. Extra
# arguments go to the kernel benchmark (e.g. --benchmark_filter=slidedot; a
# filter that leaves out the ceiling leaves out slidedot's and pulsesum's
# shares in Octave and Python too). Pin it to quiet cores with
# taskset -c LIST tools/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
lscpu | grep -m1 "Model name" || true
results=build/bench/kernel_bench.json
rm -f "$results"
build/bench/kernel_bench "--benchmark_out=$results" --benchmark_out_format=json "$@"
octave-cli --quiet --norc --no-history \
  --eval "addpath('bench'); octave_bench('build/octave', 'build/bench', '$results')"
# The interpreter the Python modules were built for.
python=$(sed -n 's/^SPIKEFOLD_PYTHON:FILEPATH=//p' build/CMakeCache.txt)
if [ -n "$python" ] && [ -d build/python/spikefold ]; then
  PYTHONPATH=build/python "$python" bench/python_bench.py "$results"
else
  echo "no Python modules in build/python: the Python benchmark left out"
fi
