#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one purpose:
#   tools/install-deps.sh demo   what the demonstration needs: the modules'
#                                build (CMake, a C++ compiler, Octave and its
#                                development files) and the figure (gnuplot,
#                                fonts)
#   tools/install-deps.sh test   all of that, and what tools/test.sh needs on
#                                top (the default)
# A package counts as present when Debian lists it as installed or when a
# command of its name is on the PATH (npm that came with Node.js, say).
# Installing needs root; without it the missing packages are listed and the
# script fails. With nothing missing it does nothing, root or not.
set -euo pipefail

# One package a line, so that lists merge cleanly.
demo=(
  cmake
  make
  g++
  octave
  octave-dev
  gnuplot-nox
  fonts-dejavu-core
  fonts-freefont-otf
)
test=(
  "${demo[@]}"
  pkg-config
  libgtest-dev
  googletest
  libbenchmark-dev
  # The release's own Clang (14 in Debian 12, 19 in Debian 13) and its
  # sanitizer and fuzzer runtimes.
  clang
  libclang-rt-dev
  g++-aarch64-linux-gnu
  qemu-user
  g++-mingw-w64-x86-64-posix
  wine
  wine64
  npm
  # One formatter on every release, so that the format check means the same.
  clang-format-19
  cmake-format
  python3
  python3-dev
  python3-venv
  python3-pip
  python3-numpy
  python3-scipy
  python3-pytest
  pybind11-dev
  python3-pybind11
  python3-build
  python3-dask
  python3-distributed
  # The simulators whose recordings tests/python/test_simulators.py rebuilds.
  python3-brian
  python3-neuron
  # Neo and quantities: spike trains with units, which pulsesum refuses
  # with the recipe for sample numbers (tests/python/test_units.py).
  python3-neo
  python3-quantities
)

set_name=${1:-test}
case "$set_name" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: $0 [demo|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    continue
  fi
  if command -v "$p" > /dev/null 2>&1; then
    continue
  fi
  missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages ($set_name): ${missing[*]}" >&2
  echo "install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing ($set_name): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
