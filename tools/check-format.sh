#!/usr/bin/env bash
# Checks that every C++ source is as clang-format-19 (.clang-format) and
# every CMake file as cmake-format (.cmake-format.py) leaves it; with --fix,
# formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=${1:-}
# The files git tracks; without git (a machine that has none, an unpacked
# archive) the project's own folders, build folders left out.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t cxx < <(git ls-files '*.cpp' '*.hpp' '*.h')
  mapfile -t cmake < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
else
  own=(. -path './build*' -prune -o -path './.git' -prune -o)
  mapfile -t cxx < <(find "${own[@]}" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) \
    -print | sed 's|^\./||' | sort)
  mapfile -t cmake < <(find "${own[@]}" -type f \( -name CMakeLists.txt -o -name '*.cmake' \) \
    -print | sed 's|^\./||' | sort)
fi
if [ "${#cxx[@]}" -eq 0 ] || [ "${#cmake[@]}" -eq 0 ]; then
  echo "tools/check-format.sh: no C++ or CMake files found to check" >&2
  exit 1
fi
if [ "$fix" = --fix ]; then
  clang-format-19 -i "${cxx[@]}"
  cmake-format -c .cmake-format.py -i "${cmake[@]}"
  exit 0
fi
status=0
clang-format-19 --dry-run -Werror "${cxx[@]}" || status=1
for f in "${cmake[@]}"; do
  if ! cmake-format -c .cmake-format.py --check "$f" 2>/dev/null; then
    echo "$f: not as cmake-format leaves it (tools/check-format.sh --fix)" >&2
    status=1
  fi
done
exit $status
