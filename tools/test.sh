#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ and CMake
# sources (tools/check-format.sh), lints the GitHub Actions workflows
# (tools/lint-workflows.sh), then builds and runs every test, warnings as
# errors:
#   build/           the host-free tests, the entry tests through the stand-in
#                    host, and the Octave tests of both kinds of module (.mex
#                    and .oct), the in-host build script, the package and the
#                    demonstration;
#   build-native/    the same with the compiler's defaults plus -O3
#                    -march=native instead of the project's flags, as a
#                    user's own build may compile the sources;
#   build-portable/  the kernels as a compiler without GCC vector types
#                    builds them (SPIKEFOLD_DISABLE_VECTOR_TYPES);
#   build-arm64*/    the host-free tests cross-built for arm64 and run under
#                    qemu-user, with the project's flags and with -O3
#                    -ffp-contract=fast: with GCC, and with Clang
#                    (build-arm64-clang*/, the compiler of MATLAB on Apple
#                    silicon), which also builds the portable fallback;
#   build-mingw/     the host-free tests cross-built with MinGW-w64 GCC and
#                    run under wine;
#   build-sanitize/  every module, the Octave ones too, built with
#                    AddressSanitizer and UndefinedBehaviorSanitizer;
#   build-clang*/    with Clang, the compiler of macOS: the project's flags
#                    (the benchmark built too), -O3 -march=native, and the
#                    sanitized build, each with the kernel, entry and Octave
#                    tests of both kinds and the check for fused
#                    multiply-adds;
#   build-fuzz/      each fuzz target for a bounded time over its corpus.
# Jobs: CMAKE_BUILD_PARALLEL_LEVEL if set, else every core.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
tools/lint-workflows.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

# The C++ and CMake sources as their formatters leave them.
tools/check-format.sh

# The paths this CPU has, read from its flags: a path the kernels fail to
# find fails the tests instead of dropping out of them.
paths="scalar portable"
if [ "$(uname -m)" = x86_64 ]; then
  grep -qw avx2 /proc/cpuinfo && paths="$paths avx2"
  grep -qw avx512f /proc/cpuinfo && paths="$paths avx512"
fi
export SPIKEFOLD_EXPECT_PATHS=$paths

tools/build.sh build -DSPIKEFOLD_WERROR=ON
(cd build && ctest --output-on-failure -j"$jobs")

tools/build.sh build-native -DSPIKEFOLD_WERROR=ON "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -march=native" \
  -DSPIKEFOLD_BENCHMARKS=OFF
(cd build-native && ctest --output-on-failure -j"$jobs" -E 'octave\.(host_build|package)')

tools/build.sh build-portable -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_PORTABLE_FALLBACK=ON \
  -DSPIKEFOLD_BENCHMARKS=OFF
(cd build-portable && SPIKEFOLD_EXPECT_PATHS="scalar portable" \
  ctest --output-on-failure -j"$jobs" -E 'octave\.(host_build|package)')

# Cross builds: only the host-free tests, under an emulator.
cross=(-DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_OCTAVE=OFF -DSPIKEFOLD_MATLAB=OFF -DSPIKEFOLD_BENCHMARKS=OFF)
arm64=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake "${cross[@]}")
tools/build.sh build-arm64 "${arm64[@]}"
(cd build-arm64 && SPIKEFOLD_EXPECT_PATHS="scalar portable" ctest --output-on-failure -j"$jobs")
tools/build.sh build-arm64-fast "${arm64[@]}" "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -ffp-contract=fast"
(cd build-arm64-fast && SPIKEFOLD_EXPECT_PATHS="scalar portable" ctest --output-on-failure -j"$jobs")
# The same with Clang, as MATLAB builds MEX files on Apple silicon, and the
# portable fallback with it, which clang-cl takes on Windows on arm64.
arm64_clang=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu-clang.cmake "${cross[@]}")
tools/build.sh build-arm64-clang "${arm64_clang[@]}"
(cd build-arm64-clang && SPIKEFOLD_EXPECT_PATHS="scalar portable" ctest --output-on-failure -j"$jobs")
tools/build.sh build-arm64-clang-fast "${arm64_clang[@]}" \
  "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -ffp-contract=fast"
(cd build-arm64-clang-fast && SPIKEFOLD_EXPECT_PATHS="scalar portable" \
  ctest --output-on-failure -j"$jobs")
tools/build.sh build-arm64-clang-portable "${arm64_clang[@]}" -DSPIKEFOLD_PORTABLE_FALLBACK=ON
(cd build-arm64-clang-portable && SPIKEFOLD_EXPECT_PATHS="scalar portable" \
  ctest --output-on-failure -j"$jobs")

tools/build.sh build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake "${cross[@]}"
# A wine prefix of its own, without the Mono and Gecko add-ons it would ask
# for, made once before the tests run side by side: test programs that start
# together in a prefix that does not exist yet race to make it, and one can
# fail to reach the wine server.
(cd build-mingw && export WINEPREFIX="$PWD/wineprefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" && wineboot --init && wineserver --wait &&
  ctest --output-on-failure -j"$jobs")

tools/build.sh build-sanitize -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_SANITIZE=ON \
  -DSPIKEFOLD_BENCHMARKS=OFF
(cd build-sanitize && ctest --output-on-failure -j"$jobs")

# Clang: the modules too are compiled with it (mkoctfile takes CXX).
# The in-host build and the package use Octave's own compiler, as users'
# do, and are tested once above.
clang=clang++
CXX=$clang tools/build.sh build-clang -DSPIKEFOLD_WERROR=ON
(cd build-clang && ctest --output-on-failure -j"$jobs" -E 'octave\.(host_build|package)')
CXX=$clang tools/build.sh build-clang-native -DSPIKEFOLD_WERROR=ON \
  "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -march=native" -DSPIKEFOLD_BENCHMARKS=OFF
(cd build-clang-native && ctest --output-on-failure -j"$jobs" -E 'octave\.(host_build|package)')
CXX=$clang tools/build.sh build-clang-sanitize -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_SANITIZE=ON \
  -DSPIKEFOLD_BENCHMARKS=OFF
(cd build-clang-sanitize && ctest --output-on-failure -j"$jobs")

CXX=$clang tools/build.sh build-fuzz -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_FUZZ=ON \
  -DSPIKEFOLD_TESTS=OFF -DSPIKEFOLD_FUZZ_SECONDS="${SPIKEFOLD_FUZZ_SECONDS:-30}"
(cd build-fuzz && ctest --output-on-failure -j3)
