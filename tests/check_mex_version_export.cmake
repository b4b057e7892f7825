# cmake -DCXX=compiler -DNM=nm -DSOURCE=dir "-DSOURCES=file;..." "-DINCLUDES=dir;..."
#       "-DFLAGS=flag;..." "-DDEFINES=macro;..." "-DLINKFLAGS=flag;..." -DOUT=dir
#       -DEXPECT=exported|hidden -P check_mex_version_export.cmake
# Links a MEX module the way MATLAB's mex links one on Linux, with the
# flags of a build route, and reads its exports. Each of SOURCES (relative
# to SOURCE: a module's sources, its binding among them) and the stand-in
# of mex's API version source (tests/mex_link/api_version.cpp) is compiled
# with -fPIC, FLAGS, the DEFINES and the INCLUDES against the stand-in
# mex.h (standin/); they are linked into a shared module with the export
# list of a MEX file (tests/mex_link/exports.map: mexFunction and
# mexfilerequiredapiversion, every other symbol local), then LINKFLAGS.
# MATLAB's libraries are left to the load, as no MATLAB is here.
#
# EXPECT=exported: the module's dynamic symbol table must define both
# functions and nothing else but the export list's version node (what
# MATLAB needs: without the version function it refuses the module).
# EXPECT=hidden: mexFunction must be exported and the version function
# not; this is what the check finds under flags that hide symbols by
# default, such as -fvisibility=hidden, which leave out the version
# function that declares no visibility of its own.
cmake_minimum_required(VERSION 3.20)
set(version_function mexfilerequiredapiversion)
set(map "${SOURCE}/tests/mex_link/exports.map")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

set(compile_flags -fPIC ${FLAGS})
foreach(macro IN LISTS DEFINES)
  list(APPEND compile_flags "-D${macro}")
endforeach()
list(APPEND compile_flags "-I${SOURCE}/standin")
foreach(dir IN LISTS INCLUDES)
  list(APPEND compile_flags "-I${dir}")
endforeach()
set(objects "")
foreach(source IN LISTS SOURCES ITEMS tests/mex_link/api_version.cpp)
  string(REPLACE "/" "_" object "${source}.o")
  execute_process(COMMAND ${CXX} ${compile_flags} -c "${SOURCE}/${source}" -o "${OUT}/${object}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling ${source} failed:\n${output}")
  endif()
  list(APPEND objects "${OUT}/${object}")
endforeach()
set(module "${OUT}/module.mexa64")
execute_process(
  COMMAND ${CXX} -shared -pthread ${objects} "-Wl,--version-script=${map}" ${LINKFLAGS} -o
          "${module}" RESULT_VARIABLE rc OUTPUT_VARIABLE link_output ERROR_VARIABLE link_output)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "linking the module failed:\n${link_output}")
endif()

execute_process(COMMAND "${NM}" -D --defined-only -P "${module}" OUTPUT_VARIABLE table
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${module}: ${err}")
endif()
# The export list's version node: MEX { ... } in exports.map.
set(node MEX)
set(exported "")
set(others "")
string(REPLACE "\n" ";" lines "${table}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # POSIX format: name[@version] type value [size]
  if(NOT line MATCHES "^([^ @]+)(@@?[^ ]*)? ([A-Za-z]) ")
    message(FATAL_ERROR "an unreadable line of ${NM}: ${line}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(type "${CMAKE_MATCH_3}")
  if(type STREQUAL "T" AND name MATCHES "^(mexFunction|${version_function})$")
    list(APPEND exported "${name}")
  elseif(NOT (type STREQUAL "A" AND name STREQUAL node))
    list(APPEND others "${name} (${type})")
  endif()
endforeach()

set(failures "")
if(others)
  list(JOIN others ", " others)
  string(APPEND failures "the module exports more than its export list names: ${others}\n")
endif()
if(NOT "mexFunction" IN_LIST exported)
  string(APPEND failures "the module does not export mexFunction\n")
endif()
if(EXPECT STREQUAL "exported")
  if(NOT version_function IN_LIST exported)
    string(APPEND failures "the module does not export mex's version function "
           "${version_function}: MATLAB refuses it (\"MATLAB does not find a version "
           "number in the MEX file\")\n")
  endif()
elseif(EXPECT STREQUAL "hidden")
  if(version_function IN_LIST exported)
    string(APPEND failures "the module exports ${version_function}, which these flags "
           "should hide: the check would not see them hide it\n")
  endif()
else()
  message(FATAL_ERROR "EXPECT is exported or hidden, not \"${EXPECT}\"")
endif()
list(JOIN FLAGS " " shown_flags)
if(failures)
  message(FATAL_ERROR "compiled with ${shown_flags}:\n${failures}"
                      "dynamic symbols:\n${table}linker output:\n${link_output}")
endif()
list(JOIN exported ", " exported)
message(STATUS "compiled with ${shown_flags}: the module exports ${exported}")
