#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh [FOLDER [CMAKE ARGS...]].
# The default folder is build/ (the modules for Octave, the tests, the
# benchmarks). Extra arguments go to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" > "$dir.configure.log" 2>&1 || {
  cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
