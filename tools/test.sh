#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh -DSPIKEFOLD_WERROR=ON
cd build
ctest --output-on-failure -j"$(nproc)"
