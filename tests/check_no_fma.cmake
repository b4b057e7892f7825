# cmake -DOBJDUMP=objdump -DFILES=a;b -P check_no_fma.cmake: fails when the
# machine code of any file holds a fused multiply-add (x86 FMA3 or arm64), so
# that whatever flags built them, the sources kept every product rounded.
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no such file: ${file}")
  endif()
  execute_process(COMMAND "${OBJDUMP}" -d "${file}" OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${file}")
  endif()
  string(REGEX MATCHALL "[ \t](vfn?m(add|sub)[0-9a-z]*|fn?m(add|sub)|fml[as])[ \t]" found "${code}")
  list(LENGTH found count)
  if(count GREATER 0)
    list(GET found 0 first)
    message(FATAL_ERROR "${file}: ${count} fused multiply-adds, such as ${first}")
  endif()
  message(STATUS "${file}: no fused multiply-add")
endforeach()
