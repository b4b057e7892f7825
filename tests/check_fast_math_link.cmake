# cmake -DCXX=compiler -DNM=nm -DSOURCES=a.cpp;b.cpp -DINCLUDES=dir;dir -DFLAGS=a;b
#       -DUSER_LDFLAGS=a;b -DLINKFLAGS=a;b -DLOADER=program -DOUT=dir
#       -P check_fast_math_link.cmake
# A module's sources built into a shared object as the routes link one
# when the user's LDFLAGS hold USER_LDFLAGS (-ffast-math): the user's flags
# first, the manifest's linkflags (LINKFLAGS) after them. LOADER --load
# (tests/flags/flag_check.cpp) loads it as a host would and fails when the
# thread's floating-point mode changed (flush-to-zero, denormals-are-zero)
# or a subnormal product was flushed: the compiler's fast-math start file
# sets that mode for the whole process when the object is loaded, and the
# linkflags must keep it out. The same object linked without LINKFLAGS
# shows that the loader sees the start file where the compiler links it
# into a shared object (GCC before 13); a compiler that never does is
# reported, and the check then holds on the guarded object alone.
file(MAKE_DIRECTORY "${OUT}")
list(JOIN USER_LDFLAGS " " user_shown)
list(JOIN LINKFLAGS " " link_shown)
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
set(objects "")
foreach(source IN LISTS SOURCES)
  get_filename_component(name "${source}" NAME_WE)
  execute_process(COMMAND "${CXX}" ${FLAGS} -fPIC ${include_flags} -c "${source}" -o
                          "${OUT}/${name}.o" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling ${source} with ${FLAGS} failed:\n${err}")
  endif()
  list(APPEND objects "${OUT}/${name}.o")
endforeach()

# Links the objects into OUT/<name>.so with the given link flags; says
# whether it holds the fast-math start file (its constructor set_fast_math).
function(link_module name has_start)
  execute_process(COMMAND "${CXX}" ${FLAGS} -shared ${ARGN} ${objects} -o "${OUT}/${name}.so"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "linking ${name}.so with ${ARGN} failed:\n${err}")
  endif()
  execute_process(COMMAND "${NM}" "${OUT}/${name}.so" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${OUT}/${name}.so")
  endif()
  if(symbols MATCHES "[ \t]set_fast_math[\r\n]")
    set(${has_start} TRUE PARENT_SCOPE)
  else()
    set(${has_start} FALSE PARENT_SCOPE)
  endif()
endfunction()

link_module(guarded guarded_start ${USER_LDFLAGS} ${LINKFLAGS})
execute_process(COMMAND "${LOADER}" --load "${OUT}/guarded.so" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(
    FATAL_ERROR
      "linked with ${user_shown} before the manifest's linkflags "
      "(${link_shown}), the module changes its host's floating-point mode when "
      "it is loaded:\n${out}${err}")
endif()
if(guarded_start)
  message(FATAL_ERROR "linked with ${user_shown} before the manifest's linkflags "
                      "(${link_shown}), the module holds the fast-math start file")
endif()
message(STATUS "linked with ${user_shown} ${link_shown}: ${out}")

link_module(unguarded unguarded_start ${USER_LDFLAGS})
execute_process(COMMAND "${LOADER}" --load "${OUT}/unguarded.so" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(unguarded_start)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "linked with ${user_shown} alone the module holds the fast-math start "
                        "file, but ${LOADER} did not see the mode it sets:\n${out}${err}")
  endif()
  message(STATUS "linked with ${user_shown} alone: ${out}")
else()
  message(STATUS "${CXX} links no fast-math start file into a shared object with "
                 "${user_shown}: only the guarded link is checked here")
endif()
