# cmake -DOBJDUMP=objdump -DTABLE=kernels/simd_paths.hpp -DFILES=a;b
# -DSOURCES=x.cpp,y.cpp;y.cpp -P check_wide_paths.cmake: fails unless the
# wide x86 paths are wide in the machine code of each file, built from the
# kernel sources of its entry in SOURCES (comma-separated). The wide paths
# are the rows of the path table (TABLE) that the x86 paths build
# (SPIKEFOLD_X86_BUILT) with vectors wider than 128 bits; a source makes its
# functions for every row with SPIKEFOLD_PATH_FUNCTIONS(kernel), one called
# kernel<Id> per row. Each wide one does part of its packed double
# arithmetic (add, subtract, multiply, divide) on registers of its row's
# width (256 bits: ymm, or zmm; 512 bits: zmm): at least one operation, and
# at least 1 in 32. The rest may be narrower blocks a path takes for small
# sizes (upsampleOnAvx512 takes 2-, 4- and 8-lane runs by factor) or loops
# the compiler vectorised itself, up to nine in ten of the operations under
# -O3; a path whose blocks lost their width keeps only what the compiler
# vectorised itself, none at -O2 and under 1 in 100 at -O3 with GCC. (Clang
# sometimes widens narrow blocks itself; what it widens passes.) Such a path
# passes every other test, since the narrow code gives the same bits. A
# kernel a file holds on no wide path is not linked into it and is named as
# such; each file must hold the functions of at least one kernel on every
# wide path, so that the check cannot pass with nothing to check. For builds that have the x86 paths
# (x86-64, GCC or Clang).
cmake_policy(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/SimdPaths.cmake")

# The wide rows of the table: "Id registers" each, registers a regular
# expression of the register names as wide as the row's vectors.
function(wide_rows table out)
  spikefold_simd_paths("${table}" table)
  set(found "")
  foreach(id lanes built IN ZIP_LISTS table_IDS table_LANES table_BUILT)
    math(EXPR bits "${lanes} * 64")
    if(built STREQUAL "SPIKEFOLD_X86_BUILT" AND bits GREATER 128)
      if(bits EQUAL 256)
        list(APPEND found "${id} ymm|zmm")
      elseif(bits EQUAL 512)
        list(APPEND found "${id} zmm")
      else()
        message(FATAL_ERROR "${table}: no x86 registers of ${bits} bits (row ${id})")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The kernels whose path functions a source makes (SPIKEFOLD_PATH_FUNCTIONS).
function(path_kernels source out)
  file(READ "${source}" text)
  # Comments and preprocessor lines (with their continuations) hold none.
  string(REGEX REPLACE "\\\\\n" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]*#[^\n]*" "\n" text "${text}")
  if(text MATCHES "(target|SPIKEFOLD_TARGET)[ \t]*\\(")
    message(FATAL_ERROR "${source}: a target attribute of its own; make the path functions "
                        "with SPIKEFOLD_PATH_FUNCTIONS from the table's rows")
  endif()
  string(REGEX MATCHALL "SPIKEFOLD_PATH_FUNCTIONS[ \t]*\\([ \t]*[A-Za-z_][A-Za-z0-9_]*" calls
               "${text}")
  set(found "")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^SPIKEFOLD_PATH_FUNCTIONS[ \t]*\\([ \t]*" "" kernel "${call}")
    list(APPEND found "${kernel}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The machine code of every function called name (its clones and split-off
# parts too: "name(...) [clone .cold]") in a disassembly.
function(function_code code name out)
  string(REGEX MATCHALL "\n[0-9a-f]+ <([^\n]*[^A-Za-z0-9_])?${name}[(<][^\n]*>:\n" headers
               "${code}")
  list(REMOVE_DUPLICATES headers)
  set(bodies "")
  foreach(header IN LISTS headers)
    string(LENGTH "${header}" header_length)
    set(rest "${code}")
    while(TRUE)
      string(FIND "${rest}" "${header}" at)
      if(at EQUAL -1)
        break()
      endif()
      math(EXPR start "${at} + ${header_length}")
      string(SUBSTRING "${rest}" ${start} -1 rest)
      string(FIND "${rest}" "\n\n" end)
      string(SUBSTRING "${rest}" 0 ${end} body)
      string(APPEND bodies "${body}\n")
      if(end EQUAL -1)
        break()
      endif()
    endwhile()
  endforeach()
  set(${out} "${bodies}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${TABLE}")
  message(FATAL_ERROR "no path table: ${TABLE}")
endif()
wide_rows("${TABLE}" rows)
if(NOT rows)
  message(FATAL_ERROR "${TABLE}: no wide x86 row")
endif()
list(LENGTH FILES file_count)
list(LENGTH SOURCES source_count)
if(file_count EQUAL 0 OR NOT file_count EQUAL source_count)
  message(FATAL_ERROR "FILES and SOURCES need one entry each per file")
endif()
math(EXPR last "${file_count} - 1")
foreach(index RANGE ${last})
  list(GET FILES ${index} file)
  list(GET SOURCES ${index} file_sources)
  string(REPLACE "," ";" file_sources "${file_sources}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no such file: ${file}")
  endif()
  set(kernels "")
  foreach(source IN LISTS file_sources)
    path_kernels("${source}" found)
    list(APPEND kernels ${found})
  endforeach()
  if(NOT kernels)
    message(FATAL_ERROR "${file}: its sources make no path functions (${file_sources})")
  endif()
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn -C "${file}" OUTPUT_VARIABLE code
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${file}")
  endif()
  # A kernel whose functions the file holds on no wide path is not linked
  # into it (the module never calls it: a compiler may drop it whole); one
  # that it holds on some wide path must be there on every one.
  set(linked "")
  set(unlinked "")
  foreach(kernel IN LISTS kernels)
    set(held FALSE)
    foreach(row IN LISTS rows)
      string(REPLACE " " ";" parts "${row}")
      list(GET parts 0 path)
      function_code("${code}" "${kernel}${path}" body)
      if(NOT body STREQUAL "")
        set(held TRUE)
      endif()
    endforeach()
    if(held)
      list(APPEND linked "${kernel}")
    else()
      list(APPEND unlinked "${kernel}")
    endif()
  endforeach()
  if(NOT linked)
    message(FATAL_ERROR "${file}: no wide path function of its sources (${kernels}) is in it")
  endif()
  set(names "")
  set(report "")
  foreach(row IN LISTS rows)
    string(REPLACE " " ";" parts "${row}")
    list(GET parts 0 path)
    list(GET parts 1 registers)
    string(REPLACE "|" " or " shown "${registers}")
    foreach(kernel IN LISTS linked)
      set(name "${kernel}${path}")
      if(name IN_LIST names)
        message(FATAL_ERROR "${file}: two wide functions called ${name}; give each its own name")
      endif()
      list(APPEND names "${name}")
      function_code("${code}" "${name}" body)
      if(body STREQUAL "")
        message(FATAL_ERROR "${file}: no machine code for the ${path} function ${name}")
      endif()
      string(REGEX MATCHALL "[ \t]v(add|sub|mul|div)pd[ \t][^\n]*" operations "${body}")
      list(LENGTH operations all)
      list(FILTER operations INCLUDE REGEX "%(${registers})")
      list(LENGTH operations wide)
      math(EXPR share "${wide} * 32")
      if(wide EQUAL 0 OR share LESS all)
        message(
          FATAL_ERROR
            "${file}: the ${path} function ${name} does ${wide} of its ${all} packed "
            "double operations on ${shown} registers, less than 1 in 32: its vector code "
            "is narrower than its path")
      endif()
      list(APPEND report "${name} ${wide}/${all} on ${shown}")
    endforeach()
  endforeach()
  list(JOIN report ", " report)
  message(STATUS "${file}: packed double operations as wide as their paths: ${report}")
  if(unlinked)
    list(JOIN unlinked ", " unlinked)
    message(STATUS "${file}: not linked in: ${unlinked}")
  endif()
endforeach()
