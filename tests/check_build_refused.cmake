# cmake -DCXX=compiler -DSOURCE=file -DINCLUDE=dir -DFLAGS=a;b -DEXPECT=text
#   -P check_build_refused.cmake: compiling SOURCE with FLAGS must stop with
# an error that says EXPECT: the kernels refuse builds that would change bits.
execute_process(COMMAND "${CXX}" -std=c++17 ${FLAGS} "-I${INCLUDE}" -fsyntax-only "${SOURCE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "compiling with ${FLAGS} was not refused")
endif()
string(FIND "${err}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "compiling with ${FLAGS} failed, but not with \"${EXPECT}\":\n${err}")
endif()
message(STATUS "refused with ${FLAGS}: ${EXPECT}")
