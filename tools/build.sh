#!/usr/bin/env bash
# Configures and builds everything in build/ (the modules for Octave, the
# tests and the benchmarks). Extra arguments go to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" > build.configure.log || {
  cat build.configure.log; exit 1; }
cmake --build build -j"$(nproc)"
