# Reads mex_build.txt into MEX_<KEY> lists (MEX_CXXFLAGS, MEX_HIDEFLAGS,
# MEX_COMMON, MEX_DENSIFY, ...) and MEX_KEYS, its keys in the file's order;
# MEX_MODULES is the list under its "modules" key. A line outside the
# grammar that the file's first lines state ends the configuration with its
# line number.

# spikefold_read_lines(FILE PREFIX): the lines of FILE, LF or CR LF ended, as
# PREFIX_1 .. PREFIX_<PREFIX_COUNT>, each exactly as written: no CMake list
# is made of them, so a ; or an unbalanced [ in a line neither splits it
# nor joins it to the next.
function(spikefold_read_lines file prefix)
  file(READ "${file}" content)
  set(count 0)
  while(NOT content STREQUAL "")
    string(FIND "${content}" "\n" end)
    if(end EQUAL -1)
      set(line "${content}")
      set(content "")
    else()
      string(SUBSTRING "${content}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${content}" ${next} -1 content)
    endif()
    string(REGEX REPLACE "\r$" "" line "${line}")
    math(EXPR count "${count} + 1")
    set(${prefix}_${count} "${line}" PARENT_SCOPE)
  endwhile()
  set(${prefix}_COUNT ${count} PARENT_SCOPE)
endfunction()

function(read_mex_manifest file)
  # A change to the list configures the build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  spikefold_read_lines("${file}" line)
  set(keys "")
  foreach(number RANGE 1 ${line_COUNT})
    if(line_COUNT EQUAL 0)
      break()
    endif()
    set(text "${line_${number}}")
    if(text MATCHES "^[ \t]*(#.*)?$")
      continue()
    endif()
    if(NOT text MATCHES "^([a-z][a-z0-9_]*):(([ \t]+[-A-Za-z0-9_.,/:=+]+)*)[ \t]*$")
      message(FATAL_ERROR "${file}, line ${number}, is outside the grammar its first lines "
                          "state: ${text}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[^ \t]+" values "${CMAKE_MATCH_2}")
    list(FIND keys "${key}" seen)
    if(NOT seen EQUAL -1)
      message(FATAL_ERROR "${file}, line ${number}, gives the key ${key} a second time")
    endif()
    list(APPEND keys "${key}")
    string(TOUPPER "${key}" upper)
    set(MEX_${upper} "${values}" PARENT_SCOPE)
  endforeach()
  set(MEX_KEYS "${keys}" PARENT_SCOPE)
endfunction()
