#!/usr/bin/env bash
# A longer fuzzing run: tools/fuzz.sh MODULE [RUNS [JOBS]] runs MODULE's fuzz
# target (a module of mex_build.txt's list that has fuzz/MODULE_fuzz.cpp)
# for RUNS executions in all (default 10 million) spread over JOBS processes
# (default 4), starting from its corpus. New inputs go to
# build-fuzz/fuzz/found/MODULE, findings to build-fuzz/; the corpus in the
# repository is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
# The modules with a fuzz target: the manifest's "modules" entry (its
# grammar: the key at the line's start, the values after blanks), those
# with a source in fuzz/.
read -r -a modules < <(sed -n 's/\r$//; s/^modules:[[:blank:]]*//p' mex_build.txt)
targets=()
for m in "${modules[@]}"; do
  if [ -f "fuzz/${m}_fuzz.cpp" ]; then
    targets+=("$m")
  fi
done
usage="usage: tools/fuzz.sh $(IFS='|'; echo "${targets[*]}") [RUNS [JOBS]]"
module=${1:?$usage}
if [[ " ${targets[*]} " != *" $module "* ]]; then
  echo "tools/fuzz.sh: $module has no fuzz target; $usage" >&2
  exit 2
fi
runs=${2:-10000000}
jobs=${3:-4}
tools/install-deps.sh
CXX=clang++ tools/build.sh build-fuzz -DSPIKEFOLD_FUZZ=ON -DSPIKEFOLD_TESTS=OFF
found="build-fuzz/fuzz/found/$module"
mkdir -p "$found"
corpus=()
if [ -d "fuzz/corpus/$module" ]; then
  corpus=("../fuzz/corpus/$module")
fi
cd build-fuzz
exec "fuzz/${module}_fuzz" -jobs="$jobs" -workers="$jobs" -runs=$(( (runs + jobs - 1) / jobs )) \
  -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 -artifact_prefix="$PWD/" \
  "fuzz/found/$module" "${corpus[@]}"
