# cmake -DHELP=toolbox/NAME.m -DOUT=dir/module_help.hpp -P HelpHeader.cmake:
# turns the leading comment block of a help file into the help text of the
# native Octave module (kModuleHelp), the text that "help NAME" shows. The
# in-host build script makes the same file byte for byte (writeHelpHeader in
# toolbox/spikefold_build.m; tests/check_help_headers.cmake compares them):
# the block is the first run of lines that start with %, each without its %
# and ended by LF.
include("${CMAKE_CURRENT_LIST_DIR}/MexManifest.cmake")
spikefold_read_lines("${HELP}" line)
set(text "")
set(started OFF)
foreach(number RANGE 1 ${line_COUNT})
  if(line_COUNT EQUAL 0)
    break()
  endif()
  set(current "${line_${number}}")
  if(current MATCHES "^%")
    string(SUBSTRING "${current}" 1 -1 current)
    string(APPEND text "${current}\n")
    set(started ON)
  elseif(started)
    break()
  endif()
endforeach()
get_filename_component(name "${HELP}" NAME)
set(content
    "// Generated from ${name}: the help text of the module.\n#pragma once\n\nstatic const char kModuleHelp[] = R\"spikefold_help(${text})spikefold_help\";\n"
)
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
