#!/usr/bin/env bash
# Builds the benchmarks and runs them: the kernels against the plain loops,
# fresh-memory writes of the same output and the multiply-add ceiling, then
# the modules inside Octave against the host's floors (zeros, and a write of
# fresh memory made as the modules make their outputs), the functions a user
# would otherwise use and the ceiling the kernel benchmark measured just
# before (its results go to build/bench/kernel_bench.json), and a long
# session of large outputs; then the Python modules, when built, against
# NumPy's and SciPy's nearest functions and the same ceiling. The machine's
# limits are measured on one thread and on the threads a module's large
# call takes (SPIKEFOLD_NUM_THREADS, else every CPU the process may use):
# the kernel benchmark runs the ceiling on all of them at once and writes
# each output by all of them, and Octave and Python run each large call
# with SPIKEFOLD_NUM_THREADS=1 and with the setting as given, in turn,
# against the limits on as many threads. Leave SPIKEFOLD_NUM_THREADS unset
# to measure against the whole machine. SPIKEFOLD_BENCH_BUILD names the
# build folder (build/ when unset; built as tools/build.sh builds it). Extra
# arguments go to the kernel benchmark (e.g. --benchmark_filter=slidedot; a
# filter that leaves out the ceiling leaves out slidedot's and pulsesum's
# shares in Octave and Python too). Pin it to quiet cores with
# taskset -c LIST tools/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
dir=${SPIKEFOLD_BENCH_BUILD:-build}
tools/build.sh "$dir"
lscpu | grep -m1 "Model name" || true
echo "SPIKEFOLD_NUM_THREADS: ${SPIKEFOLD_NUM_THREADS:-unset}; CPUs this run may use: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$dir/bench/kernel_bench.json
rm -f "$results"
"$dir/bench/kernel_bench" "--benchmark_out=$results" --benchmark_out_format=json "$@"
octave-cli --quiet --norc --no-history \
  --eval "addpath('bench'); octave_bench('$dir/octave', '$dir/bench', '$results')"
# The interpreter the Python modules were built for.
python=$(sed -n 's/^SPIKEFOLD_PYTHON:FILEPATH=//p' "$dir/CMakeCache.txt")
if [ -n "$python" ] && [ -d "$dir/python/spikefold" ]; then
  PYTHONPATH=$dir/python "$python" bench/python_bench.py "$results"
else
  echo "no Python modules in $dir/python: the Python benchmark left out"
fi
