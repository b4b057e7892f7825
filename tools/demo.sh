#!/usr/bin/env bash
# Installs what is missing, builds the modules and runs the demonstration in
# octave-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
cd build/octave/oct
octave-cli --quiet --norc --no-history --eval "spikefold_demo"
