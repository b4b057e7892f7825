# cmake -DSOURCE=dir -DOUT=dir [-DPYTHON=python3] [-DOCTAVE=octave-cli]
# [-DMAKE=make] -P check_manifest.cmake: the four readers of mex_build.txt
# (CMake's, the Python build backend's, the in-host build script's and the
# Octave package's Makefile's) read the same entries, each key's values in
# the same order, from the manifest itself, from its CR LF copy, and from
# tests/manifest/accepted.txt (the hand-worked entries below); and each
# refuses every line outside the grammar that the manifest's first lines
# state. A reader whose program is not given is left out and named.
#
# cmake -DPRINT=file -DSOURCE=dir -P check_manifest.cmake prints the entries
# as CMake reads them: one "key=values" line per key in the file's order,
# the values separated by one space.
cmake_minimum_required(VERSION 3.20)
include("${SOURCE}/cmake/MexManifest.cmake")
if(DEFINED PRINT)
  read_mex_manifest("${PRINT}")
  set(text "")
  foreach(key IN LISTS MEX_KEYS)
    string(TOUPPER "${key}" upper)
    list(JOIN MEX_${upper} " " values)
    string(APPEND text "${key}=${values}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}")
  return()
endif()

set(readers cmake)
# Each reader as a command that prints the entries of the file <file> (no
# argument holds a ;, which would split it).
set(reader_cmake ${CMAKE_COMMAND} "-DSOURCE=${SOURCE}" "-DPRINT=<file>" -P
                 "${CMAKE_CURRENT_LIST_FILE}")
if(PYTHON)
  list(APPEND readers python)
  set(reader_python
      ${PYTHON}
      -c
      "import sys\nsys.path.insert(0, sys.argv[1])\nimport spikefold_backend as b\nfor k, v in b._manifest(sys.argv[2]).items():\n    print(k + '=' + ' '.join(v))"
      "${SOURCE}/python"
      "<file>")
else()
  message(STATUS "no Python given: the build backend's reader is left out")
endif()
if(OCTAVE)
  list(APPEND readers octave)
  set(reader_octave ${OCTAVE} --quiet --norc --no-history --no-window-system --eval
                    "addpath('${SOURCE}/tests/octave'), manifest_entries('${SOURCE}', '<file>')")
else()
  message(STATUS "no Octave given: the in-host build script's reader is left out")
endif()
if(MAKE)
  list(APPEND readers make)
  set(reader_make
      ${MAKE} -s -f "${SOURCE}/package/src/Makefile"
      "--eval=print:\n\t@printf '%s\\n' $(foreach k,$(KEYS),'$(k)=$(call field,$(k))')" print
      "MANIFEST=<file>")
else()
  message(STATUS "no make given: the Octave package's Makefile is left out")
endif()

# read(reader file out_text out_rc): what the reader prints for file, and
# its exit code; its error output in last_errors.
function(read reader file out_text out_rc)
  set(command "")
  foreach(argument IN LISTS reader_${reader})
    string(REPLACE "<file>" "${file}" argument "${argument}")
    list(APPEND command "${argument}")
  endforeach()
  execute_process(COMMAND ${command} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
  set(${out_text} "${text}" PARENT_SCOPE)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
file(MAKE_DIRECTORY "${OUT}")

# The entries of accepted.txt, worked out by hand from its lines.
set(accepted_entries
    "version=1.2.3\n" "modules=alpha beta\n" "cxxflags=-std=c++17 -O2 -DNAME=a,b/c:d+e_f.g\n"
    "hideflags=-fvisibility=hidden\n" "empty=\n" "alpha=src/alpha.cpp src/shared.cpp\n"
    "beta=src/beta.cpp\n" "last=end\n")
string(CONCAT accepted_entries ${accepted_entries})

# Every accepted file, as written and with CR LF line ends.
file(READ "${SOURCE}/mex_build.txt" manifest)
file(READ "${SOURCE}/tests/manifest/accepted.txt" accepted)
string(REPLACE "\n" "\r\n" manifest_crlf "${manifest}")
string(REPLACE "\n" "\r\n" accepted_crlf "${accepted}")
file(WRITE "${OUT}/mex_build_crlf.txt" "${manifest_crlf}")
file(WRITE "${OUT}/accepted_crlf.txt" "${accepted_crlf}")
set(accepted_files "${SOURCE}/mex_build.txt" "${OUT}/mex_build_crlf.txt"
                   "${SOURCE}/tests/manifest/accepted.txt" "${OUT}/accepted_crlf.txt")
read(cmake "${SOURCE}/mex_build.txt" manifest_entries rc)
if(NOT rc EQUAL 0 OR NOT manifest_entries MATCHES "(^|\n)modules=[^\n]")
  string(APPEND failures "CMake does not read the modules of mex_build.txt:\n${last_errors}\n")
endif()
foreach(file IN LISTS accepted_files)
  if(file MATCHES "accepted")
    set(want "${accepted_entries}")
  else()
    set(want "${manifest_entries}")
  endif()
  foreach(reader IN LISTS readers)
    read(${reader} "${file}" got rc)
    if(NOT rc EQUAL 0)
      string(APPEND failures "${reader} refuses ${file}:\n${last_errors}\n")
    elseif(NOT got STREQUAL want)
      string(APPEND failures "${reader} reads ${file} as\n${got}instead of\n${want}\n")
    endif()
  endforeach()
endforeach()

# Lines outside the grammar, each after a valid entry: every reader refuses
# the file.
set(refused_quoted [=[cxxflags: -O2 "-DNAME=a b"]=])
set(refused_single_quoted [=[cxxflags: '-DNAME=a']=])
set(refused_backslash_continuation "cxxflags: -O2 \\\n  -g")
set(refused_comment_after_values [=[cxxflags: -O2 # optimised]=])
set(refused_semicolon [=[cxxflags: -O2;-g]=])
set(refused_dollar [=[linkflags: -Wl,-rpath,$ORIGIN]=])
set(refused_indented_key [=[  modules: alpha]=])
set(refused_no_blank_after_colon [=[modules:alpha]=])
set(refused_capital_key [=[Modules: alpha]=])
set(refused_key_from_a_digit [=[2modules: alpha]=])
set(refused_no_colon [=[modules alpha]=])
set(refused_key_twice "modules: alpha\nmodules: beta")
set(refused_lone_carriage_return "modules: alpha\rbeta")
set(refused_cases
    quoted
    single_quoted
    backslash_continuation
    comment_after_values
    semicolon
    dollar
    indented_key
    no_blank_after_colon
    capital_key
    key_from_a_digit
    no_colon
    key_twice
    lone_carriage_return)
foreach(case IN LISTS refused_cases)
  set(file "${OUT}/refused_${case}.txt")
  file(WRITE "${file}" "# refused: ${case}\nversion: 1.0\n${refused_${case}}\n")
  foreach(reader IN LISTS readers)
    read(${reader} "${file}" got rc)
    if(rc EQUAL 0)
      string(APPEND failures "${reader} takes the line outside the grammar (${case}) as\n${got}\n")
    elseif(NOT last_errors MATCHES "outside[ \t\n]+the[ \t\n]+grammar|second[ \t\n]+time|twice")
      string(APPEND failures "${reader} fails on ${case} but not by the grammar:\n${last_errors}\n")
    endif()
  endforeach()
endforeach()

list(JOIN readers ", " names)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH accepted_files accepted_count)
list(LENGTH refused_cases refused_count)
message(STATUS "readers ${names}: the same entries from ${accepted_count} files, "
               "${refused_count} lines outside the grammar refused by each")
