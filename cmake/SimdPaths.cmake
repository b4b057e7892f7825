# The rows of the path table, read from its source (kernels/simd_paths.hpp):
# for the tests that run on every row, the build's summary, the test command
# (tools/test.sh) and CI. A table with no rows, or a row not read, ends the
# configuration (or the script) with the text it could not read.
#
# Included, it defines spikefold_simd_paths(TABLE PREFIX), which sets in the
# caller's scope, one entry per row in the table's order:
#   PREFIX_NAMES     the name column
#   PREFIX_IDS       the Id column
#   PREFIX_LANES     the lanes column
#   PREFIX_BUILT     the built column as written (1, SPIKEFOLD_X86_BUILT)
#   PREFIX_FEATURES  the CPU features of the cpu column, joined by "+":
#                    "-" for a row every CPU runs (cpu true), else those it
#                    names with SPIKEFOLD_X86_HAS("feature")
# and spikefold_simd_paths_built(PREFIX X86 OUT): the names of the rows a
# build has, X86 true where it has the x86 paths.
#
# Run as a script, cmake -DLIST=WHICH -P cmake/SimdPaths.cmake prints the
# names of the rows, narrowest first, on one line:
#   all       every row
#   baseline  the rows every build has (built 1) and every CPU runs
#   cpu       those and the rows whose CPU features this machine's CPU flags
#             (/proc/cpuinfo on x86-64) name: the paths the kernels must
#             find here, read from the CPU and not from their own detection
# -DTABLE=FILE reads another table than kernels/simd_paths.hpp.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.20)
endif()
set(SPIKEFOLD_SIMD_PATHS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# A cell of a row as written: the nested groups' characters back in place
# of their words.
function(spikefold_simd_paths_shown out text)
  string(REPLACE "<comma>" "," text "${text}")
  string(REPLACE "<lparen>" "(" text "${text}")
  string(REPLACE "<rparen>" ")" text "${text}")
  string(REPLACE "<lbrace>" "{" text "${text}")
  string(REPLACE "<rbrace>" "}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(spikefold_simd_paths table prefix)
  if(NOT EXISTS "${table}")
    message(FATAL_ERROR "no path table: ${table}")
  endif()
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    # A change to the table configures the build again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  endif()
  file(READ "${table}" text)
  # The #define on one line, its continuations joined.
  string(REGEX REPLACE "\\\\\r?\n" " " text "${text}")
  string(REGEX MATCH "#define SPIKEFOLD_SIMD_PATHS\\(ROW, context\\)[^\n]*" text "${text}")
  if(text STREQUAL "")
    message(FATAL_ERROR "${table}: no SPIKEFOLD_SIMD_PATHS(ROW, context) table")
  endif()
  # Each row's text, from the first column to its closing parenthesis, with
  # the characters a CMake list or this reading would take apart written as
  # words: ; and [ ], and the commas and parentheses of nested groups
  # (innermost first), so that only the row's own commas split it.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<lbracket>" text "${text}")
  string(REPLACE "]" "<rbracket>" text "${text}")
  string(REPLACE "ROW(context," ";" rows "${text}")
  list(REMOVE_AT rows 0)
  list(LENGTH rows count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${table}: the SPIKEFOLD_SIMD_PATHS table has no ROW(context, ...) rows")
  endif()
  set(names "")
  set(ids "")
  set(lanes "")
  set(built "")
  set(features "")
  foreach(row IN LISTS rows)
    set(shown "${row}")
    string(STRIP "${row}" row)
    if(NOT row MATCHES "\\)$")
      message(FATAL_ERROR "${table}: a row without its closing parenthesis: ${shown}")
    endif()
    string(REGEX REPLACE "\\)$" "" row "${row}")
    while(row MATCHES "\\([^(){}]*\\)|{[^(){}]*}")
      set(group "${CMAKE_MATCH_0}")
      set(hidden "${group}")
      string(REPLACE "," "<comma>" hidden "${hidden}")
      string(REPLACE "(" "<lparen>" hidden "${hidden}")
      string(REPLACE ")" "<rparen>" hidden "${hidden}")
      string(REPLACE "{" "<lbrace>" hidden "${hidden}")
      string(REPLACE "}" "<rbrace>" hidden "${hidden}")
      string(REPLACE "${group}" "${hidden}" row "${row}")
    endwhile()
    if(row MATCHES "[(){}]")
      message(FATAL_ERROR "${table}: a row of unbalanced parentheses: ${shown}")
    endif()
    string(REPLACE "," ";" columns "${row}")
    list(LENGTH columns column_count)
    # Id, name, Vec, lanes, target, cpu, built, leave, above, tuning.
    if(NOT column_count EQUAL 10)
      message(FATAL_ERROR "${table}: a row of ${column_count} columns, not 10: ${shown}")
    endif()
    set(cells "")
    foreach(cell IN LISTS columns)
      string(STRIP "${cell}" cell)
      spikefold_simd_paths_shown(cell "${cell}")
      list(APPEND cells "${cell}")
    endforeach()
    list(GET columns 5 cpu)
    list(GET cells 0 id)
    list(GET cells 1 name)
    list(GET cells 3 row_lanes)
    list(GET cells 6 row_built)
    if(NOT id MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR NOT name MATCHES "^\"([A-Za-z0-9_]+)\"$"
       OR NOT row_lanes MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "${table}: a row whose Id, name or lanes is not read: ${shown}")
    endif()
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" name "${name}")
    # The cpu column: true, or the features it asks for.
    string(STRIP "${cpu}" cpu)
    if(cpu STREQUAL "true")
      set(row_features "-")
    else()
      string(REGEX MATCHALL "SPIKEFOLD_X86_HAS<lparen>\"[a-z0-9_]+\"<rparen>" asked "${cpu}")
      if(NOT asked)
        spikefold_simd_paths_shown(cpu "${cpu}")
        message(FATAL_ERROR "${table}: the cpu column of row ${id} names no CPU feature "
                            "(SPIKEFOLD_X86_HAS(\"feature\")) and is not true: ${cpu}")
      endif()
      set(row_features "")
      foreach(call IN LISTS asked)
        string(REGEX REPLACE ".*\"([a-z0-9_]+)\".*" "\\1" feature "${call}")
        list(APPEND row_features "${feature}")
      endforeach()
      list(JOIN row_features "+" row_features)
    endif()
    if(NOT row_built MATCHES "^(0|1|SPIKEFOLD_X86_BUILT)$")
      message(FATAL_ERROR "${table}: row ${id}: a built column this reader does not know "
                          "(teach cmake/SimdPaths.cmake which builds have it): ${row_built}")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${table}: two rows called ${name}")
    endif()
    list(APPEND names "${name}")
    list(APPEND ids "${id}")
    list(APPEND lanes "${row_lanes}")
    list(APPEND built "${row_built}")
    list(APPEND features "${row_features}")
  endforeach()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_IDS "${ids}" PARENT_SCOPE)
  set(${prefix}_LANES "${lanes}" PARENT_SCOPE)
  set(${prefix}_BUILT "${built}" PARENT_SCOPE)
  set(${prefix}_FEATURES "${features}" PARENT_SCOPE)
endfunction()

# The names of the rows (read by spikefold_simd_paths into PREFIX) that a
# build has: built 1 always, SPIKEFOLD_X86_BUILT where x86 is true (the
# reader refuses any other built column but 0).
function(spikefold_simd_paths_built prefix x86 out)
  set(found "")
  list(LENGTH ${prefix}_NAMES count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET ${prefix}_NAMES ${index} name)
    list(GET ${prefix}_BUILT ${index} built)
    if(built STREQUAL "1")
      list(APPEND found "${name}")
    elseif(built STREQUAL "SPIKEFOLD_X86_BUILT")
      if(x86)
        list(APPEND found "${name}")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT TABLE)
    set(TABLE "${SPIKEFOLD_SIMD_PATHS_DIR}/../kernels/simd_paths.hpp")
  endif()
  spikefold_simd_paths("${TABLE}" table)
  set(cpu_flags "")
  if(LIST STREQUAL "cpu")
    cmake_host_system_information(RESULT platform QUERY OS_PLATFORM)
    if(platform MATCHES "^(x86_64|AMD64|amd64)$" AND EXISTS "/proc/cpuinfo")
      file(STRINGS "/proc/cpuinfo" cpu_flags REGEX "^flags[ \t]*:" LIMIT_COUNT 1)
      string(REGEX REPLACE "^flags[ \t]*:" "" cpu_flags "${cpu_flags}")
      string(REGEX REPLACE "[ \t]+" ";" cpu_flags "${cpu_flags}")
    endif()
  elseif(NOT LIST MATCHES "^(all|baseline)$")
    message(FATAL_ERROR "usage: cmake -DLIST=all|baseline|cpu -P cmake/SimdPaths.cmake")
  endif()
  set(chosen "")
  list(LENGTH table_NAMES count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET table_NAMES ${index} name)
    list(GET table_BUILT ${index} built)
    list(GET table_FEATURES ${index} features)
    set(take FALSE)
    if(LIST STREQUAL "all" OR (built STREQUAL "1" AND features STREQUAL "-"))
      set(take TRUE)
    elseif(LIST STREQUAL "cpu" AND NOT features STREQUAL "-")
      set(take TRUE)
      string(REPLACE "+" ";" features "${features}")
      foreach(feature IN LISTS features)
        if(NOT feature IN_LIST cpu_flags)
          set(take FALSE)
        endif()
      endforeach()
    endif()
    if(take)
      list(APPEND chosen "${name}")
    endif()
  endforeach()
  list(JOIN chosen " " chosen)
  # On standard output, as the shell reads it.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${chosen}")
endif()
