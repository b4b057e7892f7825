# cmake -DLOG=file -DCMD=a;b;c -P RunLogged.cmake: runs CMD, keeps its output in
# LOG and fails when CMD fails (the log is printed then).
execute_process(COMMAND ${CMD} OUTPUT_FILE "${LOG}" ERROR_FILE "${LOG}.err" RESULT_VARIABLE rc)
file(READ "${LOG}.err" err)
file(APPEND "${LOG}" "${err}")
if(NOT rc EQUAL 0)
  file(READ "${LOG}" text)
  message(FATAL_ERROR "command failed (${rc}):\n${text}")
endif()
