# cmake -DCXX=compiler -DSOURCE=dir -DCMAKE_API=R2017b "-DCMAKE_DEFINES=..."
#       [-DOPTIONS=opt;opt | -DBARE=ON] [-DEXPECT=allowed|refused [-DREASON=regex]]
#       -P check_mex_options.cmake
# The MEX binding against the stand-in mex.h (standin/mex.h), compiled with
# the macros that each MEX API option set defines (as mex -v prints them):
#   -R2017b, -R2018a        MX_COMPAT_64 and MATLAB_MEXCMD_RELEASE=R2017b, =R2018a
#   no release option       MATLAB_DEFAULT_RELEASE=R2017b
#   -compatibleArrayDims    MX_COMPAT_32
#   -largeArrayDims         MX_COMPAT_64
#   matlab_add_mex's R2017b or R2018a: MATLAB_DEFAULT_RELEASE of that name
# Without OPTIONS it checks the option sets the build routes use, each of
# which must compile: the API options that toolbox/spikefold_build.m passes
# to mex, those of every mex call in .github/workflows/ci.yml (whose
# MATLAB jobs build with spikefold_build), and the CMake route's
# matlab_add_mex keyword and definitions (CMAKE_API, CMAKE_DEFINES). With
# OPTIONS it checks that one set and wants EXPECT (a refusal whose reason
# matches REASON). A set is refused when it
# names two release options (one macro cannot hold both), or when the
# header stops the compile; the reason is printed. BARE compiles with no
# macro at all, as a compile that mex did not start would: the header then
# selects the latest API, the interleaved complex one, as MathWorks' does.
cmake_minimum_required(VERSION 3.20)
set(api_option_regex "-R20[0-9][0-9][ab]|-compatibleArrayDims|-largeArrayDims")

# The macros of a mex option set, or the reason the set is refused before
# any compile, in out_macros / out_refusal.
function(macros_of options out_macros out_refusal)
  set(releases "")
  set(macros "")
  set(refusal "")
  foreach(option IN LISTS options)
    if(option MATCHES "^-R(20[0-9][0-9][ab])$")
      # mex passes a release option with the 64-bit array API's macro.
      list(APPEND releases "R${CMAKE_MATCH_1}")
      list(APPEND macros MX_COMPAT_64)
    elseif(option STREQUAL "-compatibleArrayDims")
      list(APPEND macros MX_COMPAT_32)
    elseif(option STREQUAL "-largeArrayDims")
      list(APPEND macros MX_COMPAT_64)
    else()
      set(refusal "${option} is not a MEX API option")
    endif()
  endforeach()
  list(LENGTH releases release_count)
  if(release_count GREATER 1)
    set(refusal "two release options (${releases}): a MEX file is built with one API")
  elseif(release_count EQUAL 1)
    list(APPEND macros "MATLAB_MEXCMD_RELEASE=${releases}")
    list(REMOVE_DUPLICATES macros)
  else()
    list(APPEND macros "MATLAB_DEFAULT_RELEASE=R2017b")
  endif()
  set(${out_macros} "${macros}" PARENT_SCOPE)
  set(${out_refusal} "${refusal}" PARENT_SCOPE)
endfunction()

# Compiles the binding with the macros; out_refusal is empty when it
# compiles, else the header's error (or the compiler's first complaint).
function(compile_binding macros out_refusal)
  set(defines "")
  foreach(macro IN LISTS macros)
    list(APPEND defines "-D${macro}")
  endforeach()
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Werror ${defines} "-I${SOURCE}/standin"
            "-I${SOURCE}" "${SOURCE}/host/mex_binding.cpp" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  set(refusal "")
  if(NOT rc EQUAL 0)
    if(out MATCHES "#error \"([^\"\n]*)\"")
      set(refusal "${CMAKE_MATCH_1}")
    elseif(out MATCHES "error: ([^\n]*)")
      set(refusal "${CMAKE_MATCH_1}")
    else()
      set(refusal "the compile failed: ${out}")
    endif()
  endif()
  set(${out_refusal} "${refusal}" PARENT_SCOPE)
endfunction()

# The reason a route's set is refused, or empty.
function(check_set what options macros out_refusal)
  set(refusal "")
  if(NOT macros AND NOT BARE)
    macros_of("${options}" macros refusal)
  endif()
  if(NOT refusal)
    compile_binding("${macros}" refusal)
  endif()
  list(JOIN macros " " shown_macros)
  if(refusal)
    message(STATUS "${what} (${shown_macros}): refused: ${refusal}")
  else()
    message(STATUS "${what} (${shown_macros}): compiles")
  endif()
  set(${out_refusal} "${refusal}" PARENT_SCOPE)
endfunction()

# The API options named in a file's code, one set per line that holds
# some, or per file (WHOLE); comment lines (starting with COMMENT) skipped.
function(api_options_of file comment whole out_sets)
  file(STRINGS "${file}" lines)
  set(sets "")
  set(all "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*${comment}")
      continue()
    endif()
    string(REGEX MATCHALL "(${api_option_regex})" found "${line}")
    if(NOT found)
      continue()
    endif()
    if(whole)
      list(APPEND all ${found})
    else()
      list(JOIN found "," one)
      list(APPEND sets "${one}")
    endif()
  endforeach()
  if(whole)
    list(REMOVE_DUPLICATES all)
    list(JOIN all "," sets)
  endif()
  set(${out_sets} "${sets}" PARENT_SCOPE)
endfunction()

if(BARE OR DEFINED OPTIONS)
  if(BARE)
    set(shown "(no mex: no API macro)")
  else()
    list(JOIN OPTIONS " " shown)
  endif()
  check_set("mex ${shown}" "${OPTIONS}" "" refusal)
  if(EXPECT STREQUAL "refused" AND NOT refusal)
    message(FATAL_ERROR "mex ${shown} compiled, but MathWorks' rules refuse it")
  elseif(EXPECT STREQUAL "refused" AND NOT refusal MATCHES "${REASON}")
    message(FATAL_ERROR "mex ${shown} was refused for another reason than \"${REASON}\"")
  elseif(EXPECT STREQUAL "allowed" AND refusal)
    message(FATAL_ERROR "mex ${shown} was refused: ${refusal}")
  endif()
  return()
endif()

set(failures "")
# The build script: every API option its code names goes to its mex call.
api_options_of("${SOURCE}/toolbox/spikefold_build.m" "%" TRUE build_set)
string(REPLACE "," ";" build_set "${build_set}")
list(JOIN build_set " " shown)
check_set("toolbox/spikefold_build.m: mex ${shown}" "${build_set}" "" refusal)
if(refusal)
  list(APPEND failures "toolbox/spikefold_build.m: ${refusal}")
endif()
# The workflow: its own mex calls, and spikefold_build where it builds.
set(workflow "${SOURCE}/.github/workflows/ci.yml")
file(READ "${workflow}" workflow_text)
if(NOT workflow_text MATCHES "spikefold_build\\(")
  list(APPEND failures "ci.yml: no step builds with spikefold_build")
endif()
message(STATUS ".github/workflows/ci.yml: builds with spikefold_build, the set above")
api_options_of("${workflow}" "#" FALSE workflow_sets)
foreach(set IN LISTS workflow_sets)
  string(REPLACE "," ";" set "${set}")
  list(JOIN set " " shown)
  check_set(".github/workflows/ci.yml: mex ${shown}" "${set}" "" refusal)
  if(refusal)
    list(APPEND failures ".github/workflows/ci.yml: ${refusal}")
  endif()
endforeach()
# CMake: matlab_add_mex's keyword and the definitions added to it.
set(cmake_macros "MATLAB_DEFAULT_RELEASE=${CMAKE_API}" ${CMAKE_DEFINES})
check_set("CMakeLists.txt: matlab_add_mex ${CMAKE_API}" "" "${cmake_macros}" refusal)
if(refusal)
  list(APPEND failures "CMakeLists.txt (matlab_add_mex): ${refusal}")
endif()
if(failures)
  list(JOIN failures "\n  " failures)
  message(FATAL_ERROR "MEX option sets refused:\n  ${failures}")
endif()
message(STATUS "every MEX option set of the build routes compiles the binding")
