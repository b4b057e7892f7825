#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, warnings as
# errors:
#   build/           the host-free tests, the entry tests through the stand-in
#                    host, and the Octave tests of the modules, the in-host
#                    build script, the package and the demonstration;
#   build-sanitize/  the same tests with every module, the Octave ones too,
#                    built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   build-fuzz/      each fuzz target for a bounded time over its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

tools/build.sh build -DSPIKEFOLD_WERROR=ON
(cd build && ctest --output-on-failure -j"$jobs")

tools/build.sh build-sanitize -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_SANITIZE=ON \
  -DSPIKEFOLD_BENCHMARKS=OFF
(cd build-sanitize && ctest --output-on-failure -j"$jobs")

CXX=clang++-14 tools/build.sh build-fuzz -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_FUZZ=ON \
  -DSPIKEFOLD_TESTS=OFF -DSPIKEFOLD_FUZZ_SECONDS="${SPIKEFOLD_FUZZ_SECONDS:-30}"
(cd build-fuzz && ctest --output-on-failure -j3)
