#!/usr/bin/env bash
# Installs what is missing, then runs every configuration of the table
# below, or only those named:
#   tools/test.sh              all of them, in the table's order
#   tools/test.sh NAME...      only those (a name or its build folder)
#   tools/test.sh --list       the names, each with one line about it
# The configurations, warnings as errors in every build:
#   lint            the GitHub Actions workflows, linted with actionlint
#                   (tools/lint-workflows.sh);
#   format          the C++ and CMake sources as their formatters leave
#                   them (tools/check-format.sh);
#   default         build/: the host-free tests, the entry tests through the
#                   stand-in host, and the Octave tests of both kinds of
#                   module (.mex and .oct), the in-host build script, the
#                   package and the demonstration;
#   native          build-native/: the same with the compiler's defaults
#                   plus -O3 -march=native instead of the project's flags,
#                   as a user's own build may compile the sources;
#   portable        build-portable/: the kernels as a compiler without GCC
#                   vector types builds them (SPIKEFOLD_DISABLE_VECTOR_TYPES);
#   arm64*          build-arm64*/: the host-free tests cross-built for arm64
#                   and run under qemu-user, with the project's flags and
#                   with -O3 -ffp-contract=fast: with GCC, and with Clang
#                   (arm64-clang*, build-arm64-clang*/, the compiler of
#                   MATLAB on Apple silicon), which also builds the portable
#                   fallback;
#   mingw           build-mingw/: the host-free tests cross-built with
#                   MinGW-w64 GCC and run under wine;
#   sanitize        build-sanitize/: every module, the Octave ones too,
#                   built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   clang*          build-clang*/: with Clang, the compiler of macOS: the
#                   project's flags (the benchmark built too), -O3
#                   -march=native, and the sanitized build, each with the
#                   kernel, entry and Octave tests of both kinds and the
#                   check for fused multiply-adds;
#   fuzz            build-fuzz/: each fuzz target for a bounded time
#                   (SPIKEFOLD_FUZZ_SECONDS, 30 s unless set) over its corpus.
# Every configuration runs even when one before it failed; within one, the
# first failing step ends it. Each one's output goes to the terminal and to
# test.log in its build folder; a summary of each configuration's result,
# wall time and CPU time (user + system of all it ran) ends the run, which
# succeeds only when every configuration passed.
# Jobs: CMAKE_BUILD_PARALLEL_LEVEL if set, else every core; ctest runs as
# many tests at once.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

# Option groups the table uses (through eval, which shellcheck cannot see).
# Cross builds: only the host-free tests, under an emulator.
cross=(-DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_OCTAVE=OFF -DSPIKEFOLD_MATLAB=OFF -DSPIKEFOLD_BENCHMARKS=OFF)
# shellcheck disable=SC2034
arm64=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake "${cross[@]}")
# The same with Clang, as MATLAB builds MEX files on Apple silicon, and the
# portable fallback with it, which clang-cl takes on Windows on arm64.
# shellcheck disable=SC2034
arm64_clang=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu-clang.cmake "${cross[@]}")
# shellcheck disable=SC2034
mingw=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake "${cross[@]}")
# The in-host build and the package use Octave's own compiler, as users'
# do, and are tested once, in build/; the other builds of the modules leave
# them out.
# shellcheck disable=SC2034
not_in_host='octave\.(host_build|package)'
# Checks that read only the source tree, the same in every folder: run in
# build/ alone. The sanitized builds leave out run_all too, which runs the
# Octave test files they already run one by one again in one process.
# shellcheck disable=SC2034
source_once='octave\.matlab_syntax|manifest\.readers_agree|matlab\.mex_arguments'
# shellcheck disable=SC2034
not_in_host_once="$not_in_host|$source_once"
# shellcheck disable=SC2034
sanitized_once="$source_once|octave\.mex\.run_all"

# The table, one configuration a row, its fields split by '|':
#   NAME      what tools/test.sh NAME runs
#   FOLDER    the build folder (tools/build.sh), or - for a check of the tree
#   CXX       the C++ compiler (clang++: the modules too are compiled with
#             it, as mkoctfile takes CXX), or - for the default
#   PATHS     the vector paths the tests must find (SPIKEFOLD_EXPECT_PATHS),
#             as the rows of the path table name them (cmake/SimdPaths.cmake):
#             cpu for those this CPU's flags name, baseline for those every
#             build and CPU has, else the list itself
#   OPTIONS   the CMake options, as shell words (the groups above expand)
#   RUN       the command, as shell words: run_ctest [CTEST ARGS] runs ctest
#             in the build folder on the jobs (or on its own -jN), and
#             wine_prefix prepares build-mingw/'s wine prefix first
#   ABOUT     one line for --list
# The order is the order of a full run.
table=$(
  cat << 'EOF'
lint                 | -                          | -       | cpu             | | tools/lint-workflows.sh | the GitHub Actions workflows, linted with actionlint
format               | -                          | -       | cpu             | | tools/check-format.sh | the C++ and CMake sources as clang-format-19 and cmake-format leave them
default              | build                      | -       | cpu             | -DSPIKEFOLD_WERROR=ON | run_ctest | every test: host-free, entry, Octave (.mex and .oct), in-host build, package, demonstration
native               | build-native               | -       | cpu             | -DSPIKEFOLD_WERROR=ON "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -march=native" -DSPIKEFOLD_BENCHMARKS=OFF | run_ctest -E "$not_in_host_once" | the same with the compiler's defaults plus -O3 -march=native
portable             | build-portable             | -       | baseline        | -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_PORTABLE_FALLBACK=ON -DSPIKEFOLD_BENCHMARKS=OFF | run_ctest -E "$not_in_host_once" | the kernels without GCC vector types (the portable fallback)
arm64                | build-arm64                | -       | baseline        | "${arm64[@]}" | run_ctest -E "$source_once" | host-free tests, cross-built for arm64 with GCC, under qemu-user
arm64-fast           | build-arm64-fast           | -       | baseline        | "${arm64[@]}" "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -ffp-contract=fast" | run_ctest -E "$source_once" | the same with -O3 -ffp-contract=fast
arm64-clang          | build-arm64-clang          | -       | baseline        | "${arm64_clang[@]}" | run_ctest -E "$source_once" | host-free tests, cross-built for arm64 with Clang, under qemu-user
arm64-clang-fast     | build-arm64-clang-fast     | -       | baseline        | "${arm64_clang[@]}" "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -ffp-contract=fast" | run_ctest -E "$source_once" | the same with -O3 -ffp-contract=fast
arm64-clang-portable | build-arm64-clang-portable | -       | baseline        | "${arm64_clang[@]}" -DSPIKEFOLD_PORTABLE_FALLBACK=ON | run_ctest -E "$source_once" | the arm64 Clang build of the portable fallback
mingw                | build-mingw                | -       | cpu             | "${mingw[@]}" | wine_prefix && run_ctest -E "$source_once" | host-free tests, cross-built with MinGW-w64 GCC, under wine
sanitize             | build-sanitize             | -       | cpu             | -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_SANITIZE=ON -DSPIKEFOLD_BENCHMARKS=OFF | run_ctest -E "$sanitized_once" | every module, the Octave ones too, with ASan and UBSan (GCC)
clang                | build-clang                | clang++ | cpu             | -DSPIKEFOLD_WERROR=ON | run_ctest -E "$not_in_host_once" | with Clang, the project's flags, the benchmark built too
clang-native         | build-clang-native         | clang++ | cpu             | -DSPIKEFOLD_WERROR=ON "-DSPIKEFOLD_FLAGS_OVERRIDE=-O3 -march=native" -DSPIKEFOLD_BENCHMARKS=OFF | run_ctest -E "$not_in_host_once" | with Clang, -O3 -march=native
clang-sanitize       | build-clang-sanitize       | clang++ | cpu             | -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_SANITIZE=ON -DSPIKEFOLD_BENCHMARKS=OFF | run_ctest -E "$sanitized_once" | with Clang, ASan and UBSan with Clang's own runtime
fuzz                 | build-fuzz                 | clang++ | cpu             | -DSPIKEFOLD_WERROR=ON -DSPIKEFOLD_FUZZ=ON -DSPIKEFOLD_TESTS=OFF -DSPIKEFOLD_FUZZ_SECONDS="${SPIKEFOLD_FUZZ_SECONDS:-30}" | run_ctest -j3 | each libFuzzer target for a bounded time over its corpus
EOF
)

names=() folders=() compilers=() expect=() options=() runs=() abouts=()
trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}
while IFS='|' read -r name folder cxx want opts run about; do
  names+=("$(trim "$name")")
  folders+=("$(trim "$folder")")
  compilers+=("$(trim "$cxx")")
  expect+=("$(trim "$want")")
  options+=("$(trim "$opts")")
  runs+=("$(trim "$run")")
  abouts+=("$(trim "$about")")
done <<< "$table"

usage() {
  echo "usage: tools/test.sh [--list | NAME...]   (no NAME: every configuration)"
}
list() {
  local i
  for i in "${!names[@]}"; do
    printf '  %-21s %-28s %s\n' "${names[i]}" \
      "$([ "${folders[i]}" = - ] && echo '(a check)' || echo "${folders[i]}/")" "${abouts[i]}"
  done
}

# The configurations to run, by index into the table.
selected=()
case ${1:-} in
  --list)
    list
    exit 0
    ;;
  -h | --help)
    usage
    echo "The configurations:"
    list
    exit 0
    ;;
esac
if [ $# -eq 0 ]; then
  selected=("${!names[@]}")
else
  for arg in "$@"; do
    found=
    for i in "${!names[@]}"; do
      if [ "$arg" = "${names[i]}" ] || [ "${arg%/}" = "${folders[i]}" ]; then
        found=$i
        break
      fi
    done
    if [ -z "$found" ]; then
      echo "tools/test.sh: no configuration named '$arg'; the configurations:" >&2
      list >&2
      exit 2
    fi
    selected+=("$found")
  done
fi

tools/install-deps.sh test || exit 1
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

# The paths this CPU has, read from its flags, and those every build and
# CPU has, both as the rows of the path table name them: a path the kernels
# fail to find fails the tests instead of dropping out of them.
cpu_paths=$(cmake -DLIST=cpu -P cmake/SimdPaths.cmake) || exit 1
baseline_paths=$(cmake -DLIST=baseline -P cmake/SimdPaths.cmake) || exit 1

# ctest in the build folder (the current one), with the jobs unless the
# arguments give their own -jN.
# shellcheck disable=SC2317
run_ctest() {
  local arg parallel=(-j"$jobs")
  for arg in "$@"; do
    case $arg in -j*) parallel=() ;; esac
  done
  ctest --output-on-failure "${parallel[@]}" "$@"
}

# A wine prefix of its own, without the Mono and Gecko add-ons it would ask
# for, made once before the tests run side by side: test programs that start
# together in a prefix that does not exist yet race to make it, and one can
# fail to reach the wine server.
# shellcheck disable=SC2317
wine_prefix() {
  export WINEPREFIX="$PWD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init && wineserver --wait
}

# One configuration, its steps in turn, the first failure ending it. Runs
# in a subshell of its own (the caller's), so that what it exports and
# where it changes to stay inside it.
run_steps() {
  local i=$1 folder=${folders[$1]} cxx=${compilers[$1]} want=${expect[$1]}
  local -a opts
  eval "opts=(${options[i]})" || return 1
  case $want in
    cpu) want=$cpu_paths ;;
    baseline) want=$baseline_paths ;;
  esac
  export SPIKEFOLD_EXPECT_PATHS=$want
  [ "$cxx" = - ] || export CXX=$cxx
  if [ "$folder" != - ]; then
    tools/build.sh "$folder" "${opts[@]}" || return 1
    cd "$folder" || return 1
  fi
  eval "${runs[i]}"
}

# Runs configuration $1 with its output on the terminal and, for a build,
# in test.log of its folder too.
run_config() {
  local i=$1 folder=${folders[$1]}
  printf '\n===== %s%s =====\n' "${names[i]}" "$([ "$folder" = - ] || echo " ($folder/)")"
  if [ "$folder" = - ]; then
    (run_steps "$i")
  else
    mkdir -p "$folder" || return 1
    (run_steps "$i") 2>&1 | tee "$folder/test.log"
  fi
}

# Tenths of a second, from bash's time (%1R etc.), as m:ss.s.
tenths() { printf '%d:%02d.%d' $(($1 / 600)) $(($1 / 10 % 60)) $(($1 % 10)); }

# Ctrl-C ends the whole run, not only the configuration that was running.
trap 'echo "tools/test.sh: interrupted" >&2; exit 130' INT
exec 3>&1 4>&2
results=() walls=() cpus=()
status=0
total_wall=0 total_cpu=0
TIMEFORMAT='%1R %1U %1S'
for i in "${selected[@]}"; do
  # time's line on this stderr; the configuration's own output on the
  # terminal (3 and 4).
  timing=$({ time run_config "$i" 1>&3 2>&4 3>&- 4>&-; } 2>&1)
  result=$?
  read -r wall user sys <<< "$(tail -n 1 <<< "$timing")"
  : "${wall:=0.0}" "${user:=0.0}" "${sys:=0.0}"
  wall=${wall/./} user=${user/./} sys=${sys/./}
  cpu=$((10#$user + 10#$sys))
  wall=$((10#$wall))
  total_wall=$((total_wall + wall)) total_cpu=$((total_cpu + cpu))
  if [ "$result" -eq 0 ]; then
    results+=(passed)
  else
    results+=("FAILED ($result)")
    status=1
  fi
  walls+=("$(tenths "$wall")") cpus+=("$(tenths "$cpu")")
done
exec 3>&- 4>&-

printf '\n===== summary (jobs: %s) =====\n' "$jobs"
printf '%-21s %-12s %11s %11s\n' configuration result 'wall m:s' 'CPU m:s'
for k in "${!selected[@]}"; do
  printf '%-21s %-12s %11s %11s\n' "${names[${selected[k]}]}" "${results[k]}" "${walls[k]}" "${cpus[k]}"
done
printf '%-21s %-12s %11s %11s\n' total "$([ "$status" -eq 0 ] && echo passed || echo FAILED)" \
  "$(tenths "$total_wall")" "$(tenths "$total_cpu")"
exit "$status"
