cmake_policy(SET CMP0057 NEW)
# cmake -DSOURCE=dir -P check_release_claim.cmake: the MATLAB release each
# platform's released modules are built with is recorded once, in
# .github/matlab-releases.txt (mexext, runner, release, compiler), and
# everything else agrees with it:
#   - .github/workflows/ci.yml's matlab job has one matrix row per line, with
#     that os, mexext, release and compiler, and sets up no other release
#     than a row's (matrix.release), the latest, and the toolbox's claim
#     (env MATLAB_TOOLBOX), which is the newest release of the list;
#   - toolbox/spikefold_package.m's MinimumMatlabRelease is that claim;
#   - README.md states the claim and each line as a row of its table.
set(table_file "${SOURCE}/.github/matlab-releases.txt")
file(STRINGS "${table_file}" lines)
set(rows 0)
set(newest "")
set(releases "")
set(expected_rows "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(NOT line MATCHES "^(mex[a-z0-9]+) +([a-z0-9.-]+) +(R20[0-9][0-9][ab]) +([^ ].*[^ ])$")
    message(FATAL_ERROR "matlab-releases.txt: not mexext, os, release, compiler: \"${line}\"")
  endif()
  math(EXPR rows "${rows} + 1")
  set(mexext "${CMAKE_MATCH_1}")
  set(os "${CMAKE_MATCH_2}")
  set(release "${CMAKE_MATCH_3}")
  set(compiler "${CMAKE_MATCH_4}")
  list(APPEND releases "${release}")
  if(newest STREQUAL "" OR release STRGREATER newest)
    set(newest "${release}")
  endif()
  list(APPEND expected_rows "${mexext}|${os}|${release}|${compiler}")
endforeach()
if(rows EQUAL 0)
  message(FATAL_ERROR "matlab-releases.txt names no platform")
endif()

set(workflow_file "${SOURCE}/.github/workflows/ci.yml")
file(READ "${workflow_file}" workflow)
file(READ "${SOURCE}/README.md" readme)
set(failures "")
foreach(row IN LISTS expected_rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 mexext)
  list(GET parts 1 os)
  list(GET parts 2 release)
  list(GET parts 3 compiler)
  # The matrix row: os, mexext, release, compiler on consecutive lines (a
  # comment line may come before os).
  set(pattern
      "\n +os: ${os}\n +mexext: ${mexext}\n +release: ${release}\n +compiler: ${compiler}\n")
  string(REPLACE "." "\\." pattern "${pattern}")
  if(NOT workflow MATCHES "${pattern}")
    list(
      APPEND
      failures
      "ci.yml has no matlab matrix row os ${os}, mexext ${mexext}, release ${release}, compiler ${compiler}"
    )
  endif()
  string(FIND "${readme}" "| `${mexext}` | ${release} | ${compiler} | `${os}` |" at)
  if(at EQUAL -1)
    list(APPEND failures
         "README.md has no row | `${mexext}` | ${release} | ${compiler} | `${os}` |")
  endif()
endforeach()
# As many matrix rows with a compiler as lines in the list.
string(REGEX MATCHALL "\n +compiler: [^\n]+" compiler_rows "${workflow}")
list(LENGTH compiler_rows compiler_count)
if(NOT compiler_count EQUAL rows)
  list(APPEND failures "ci.yml has ${compiler_count} matrix rows with a compiler, the list ${rows}")
endif()

# Every release a setup-matlab step asks for, and the matrix's releases.
file(STRINGS "${workflow_file}" release_lines REGEX "^ +release: ")
set(by_matrix 0)
set(latest 0)
set(by_claim 0)
foreach(line IN LISTS release_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "release: \${{ matrix.release }}")
    math(EXPR by_matrix "${by_matrix} + 1")
  elseif(line STREQUAL "release: latest")
    math(EXPR latest "${latest} + 1")
  elseif(line STREQUAL "release: \${{ env.MATLAB_TOOLBOX }}")
    math(EXPR by_claim "${by_claim} + 1")
  elseif(line MATCHES "^release: (R20[0-9][0-9][ab])$")
    if(NOT CMAKE_MATCH_1 IN_LIST releases)
      list(APPEND failures "ci.yml names ${CMAKE_MATCH_1}, which matlab-releases.txt does not")
    endif()
  else()
    list(
      APPEND failures
      "ci.yml sets up a release that is neither a platform's, the toolbox's nor the latest: ${line}"
    )
  endif()
endforeach()
if(by_matrix EQUAL 0 OR latest EQUAL 0 OR by_claim EQUAL 0)
  list(
    APPEND
    failures
    "ci.yml must set up each platform's release (matrix.release), the latest and the toolbox's (env.MATLAB_TOOLBOX)"
  )
endif()
if(NOT workflow MATCHES "\n  MATLAB_TOOLBOX: (R20[0-9][0-9][ab])\n")
  list(APPEND failures "ci.yml sets no MATLAB_TOOLBOX in its env")
elseif(NOT CMAKE_MATCH_1 STREQUAL newest)
  list(
    APPEND
    failures
    "ci.yml's MATLAB_TOOLBOX is ${CMAKE_MATCH_1}, the newest release of matlab-releases.txt ${newest}"
  )
endif()

file(READ "${SOURCE}/toolbox/spikefold_package.m" package)
if(NOT package MATCHES "MinimumMatlabRelease = '(R20[0-9][0-9][ab])'")
  list(APPEND failures "toolbox/spikefold_package.m sets no MinimumMatlabRelease")
elseif(NOT CMAKE_MATCH_1 STREQUAL newest)
  list(
    APPEND failures
    "the toolbox claims ${CMAKE_MATCH_1}, the newest release CI builds modules with is ${newest}")
endif()
string(FIND "${readme}" "The toolbox claims MATLAB ${newest} or" at)
if(at EQUAL -1)
  list(APPEND failures "README.md does not state the toolbox's claim ${newest}")
endif()
if(failures)
  list(JOIN failures "\n  " failures)
  message(FATAL_ERROR "the MATLAB release claims disagree:\n  ${failures}")
endif()
message(STATUS "${rows} platforms' releases (${releases}); the toolbox claims ${newest}")
