# cmake -DSOURCE=dir -DOUT=dir -DOCTAVE=octave-cli -DMODULES=a;b -P
# check_help_headers.cmake: the two makers of a native module's help header,
# cmake/HelpHeader.cmake (the CMake build and the package) and
# writeHelpHeader in toolbox/spikefold_build.m (the in-host build), make
# the same file byte for byte from every module's help file and from
# tests/help/block.m, as written and with CR LF line ends; block.m's
# header is the one worked out by hand below.
cmake_minimum_required(VERSION 3.20)
file(MAKE_DIRECTORY "${OUT}")
file(READ "${SOURCE}/tests/help/block.m" block)
string(REPLACE "\n" "\r\n" block_crlf "${block}")
file(MAKE_DIRECTORY "${OUT}/crlf")
file(WRITE "${OUT}/crlf/block.m" "${block_crlf}")
set(helps "${SOURCE}/tests/help/block.m" "${OUT}/crlf/block.m")
foreach(module IN LISTS MODULES)
  list(APPEND helps "${SOURCE}/toolbox/${module}.m")
endforeach()

# block.m's help text: its first run of % lines, each without its %.
string(
  CONCAT block_header
         "// Generated from block.m: the help text of the module.\n"
         "#pragma once\n"
         "\n"
         "static const char kModuleHelp[] = R\"spikefold_help("
         "BLOCK A help file for tests/check_help_headers.cmake: the lines that\n"
         "   the help text keeps, whatever they hold: a ; a \"quote\" a \\ and\n"
         "   a bracket [ left open on this line\n"
         "\n"
         "   and closed ] on this one; 100% of %% stays.\n"
         "   A line with CR LF ends (the check makes that copy) loses only the CR.\n"
         ")spikefold_help\";\n")

set(failures "")
set(count 0)
foreach(help IN LISTS helps)
  math(EXPR count "${count} + 1")
  set(cmake_out "${OUT}/${count}/cmake/module_help.hpp")
  set(octave_out "${OUT}/${count}/octave/module_help.hpp")
  file(REMOVE "${cmake_out}" "${octave_out}")
  file(MAKE_DIRECTORY "${OUT}/${count}/cmake" "${OUT}/${count}/octave")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DHELP=${help}" "-DOUT=${cmake_out}" -P
                          "${SOURCE}/cmake/HelpHeader.cmake" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND failures "HelpHeader.cmake failed on ${help}\n")
    continue()
  endif()
  execute_process(
    COMMAND
      ${OCTAVE} --quiet --norc --no-history --no-window-system --eval
      "addpath('${SOURCE}/tests/octave'), help_header('${SOURCE}/toolbox/spikefold_build.m', '${help}', '${octave_out}')"
    RESULT_VARIABLE rc
    ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    string(APPEND failures "writeHelpHeader failed on ${help}:\n${errors}\n")
    continue()
  endif()
  file(READ "${cmake_out}" from_cmake)
  file(READ "${octave_out}" from_octave)
  if(NOT from_cmake STREQUAL from_octave)
    string(APPEND failures "the help headers of ${help} differ: ${cmake_out} ${octave_out}\n")
  endif()
  if(help MATCHES "block[.]m$" AND NOT from_cmake STREQUAL block_header)
    string(APPEND failures
           "the help header of ${help} is\n${from_cmake}instead of\n${block_header}")
  endif()
  if(NOT from_cmake MATCHES "spikefold_help\\([A-Z]+ ")
    string(APPEND failures "the help header of ${help} does not start with its first help line\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${count} help files: the same header from HelpHeader.cmake and writeHelpHeader")
