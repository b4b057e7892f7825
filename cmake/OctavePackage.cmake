# cmake -DSOURCE=dir -DOUT=dir -DNAME=n -P OctavePackage.cmake: stages the
# Octave package of the modules and packs it as OUT/NAME-VERSION.tar.gz. The
# version, the release date and the list of modules come from the manifest.
include("${SOURCE}/cmake/MexManifest.cmake")
read_mex_manifest("${SOURCE}/mex_build.txt")
set(VERSION "${MEX_VERSION}")
set(DATE "${MEX_DATE}")
set(stage "${OUT}/package-stage/${NAME}")
file(REMOVE_RECURSE "${OUT}/package-stage")
file(MAKE_DIRECTORY "${stage}/inst" "${stage}/src")

configure_file("${SOURCE}/package/DESCRIPTION.in" "${stage}/DESCRIPTION" @ONLY)
# Octave joins a field's continuation lines with a space of its own, so a
# wrapped field reads with double spaces: every field stays on one line.
file(STRINGS "${stage}/DESCRIPTION" wrapped REGEX "^[ \t]")
if(wrapped)
  message(FATAL_ERROR "package/DESCRIPTION.in continues a field on another line: ${wrapped}")
endif()
file(COPY "${SOURCE}/LICENSE" DESTINATION "${stage}")
file(RENAME "${stage}/LICENSE" "${stage}/COPYING")
file(COPY "${SOURCE}/NEWS" "${SOURCE}/CITATION" DESTINATION "${stage}")

# The index: every module, then the functions written in the host language.
set(index "${NAME} >> Fast, exact spike-train and signal modules\nModules\n")
foreach(module IN LISTS MEX_MODULES)
  string(APPEND index " ${module}\n")
endforeach()
string(APPEND index "The toolbox\n spikefold\n spikefold_threads\n spikefold_selftest\n")
string(APPEND index "Examples\n spikefold_examples\n spikefold_demo\n")
file(WRITE "${stage}/INDEX" "${index}")

# Functions written in the host language install as they are; the compiled
# functions carry their help text inside. The self-test reads its file of
# cases beside itself.
foreach(m Contents.m spikefold.m spikefold_threads.m spikefold_selftest.m spikefold_demo.m
          spikefold_examples.m)
  file(COPY "${SOURCE}/toolbox/${m}" DESTINATION "${stage}/inst")
endforeach()
file(COPY "${SOURCE}/data/spikefold_cases.txt" DESTINATION "${stage}/inst")
foreach(module IN LISTS MEX_MODULES)
  # The tests and demos of the help file travel beside the binary, where
  # "test NAME" and "demo NAME" find them.
  file(STRINGS "${SOURCE}/toolbox/${module}.m" blocks REGEX "^%!")
  list(JOIN blocks "\n" blocks)
  file(WRITE "${stage}/src/${module}.cc-tst" "${blocks}\n")
  execute_process(
    COMMAND
      "${CMAKE_COMMAND}" "-DHELP=${SOURCE}/toolbox/${module}.m"
      "-DOUT=${stage}/src/help/${module}/module_help.hpp" -P "${SOURCE}/cmake/HelpHeader.cmake"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the help text of ${module} could not be made")
  endif()
endforeach()
file(COPY "${SOURCE}/package/src/Makefile" "${SOURCE}/mex_build.txt" DESTINATION "${stage}/src")
foreach(dir kernels host modules)
  file(COPY "${SOURCE}/${dir}" DESTINATION "${stage}/src")
endforeach()

file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${OUT}/${NAME}-${VERSION}.tar.gz" "${NAME}"
                WORKING_DIRECTORY "${OUT}/package-stage" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packing ${NAME}-${VERSION}.tar.gz failed")
endif()
message(STATUS "Octave package: ${OUT}/${NAME}-${VERSION}.tar.gz")
