# cmake -DSOURCE=dir -DOUT=dir -DNAME=n -DVERSION=v -P OctavePackage.cmake:
# stages an Octave package of the modules and packs it as OUT/NAME-VERSION.tar.gz.
set(stage "${OUT}/package-stage/${NAME}")
file(REMOVE_RECURSE "${OUT}/package-stage")
file(MAKE_DIRECTORY "${stage}/inst" "${stage}/src")

string(TIMESTAMP DATE "%Y-%m-%d" UTC)
configure_file("${SOURCE}/package/DESCRIPTION.in" "${stage}/DESCRIPTION" @ONLY)
file(COPY "${SOURCE}/LICENSE" DESTINATION "${stage}")
file(RENAME "${stage}/LICENSE" "${stage}/COPYING")
file(COPY "${SOURCE}/package/INDEX" "${SOURCE}/package/post_install.m" DESTINATION "${stage}")

# Functions written in the host language install as they are; the help files
# of the compiled functions travel in src/ and go beside the binaries.
foreach(m Contents.m spikefold_demo.m)
  file(COPY "${SOURCE}/toolbox/${m}" DESTINATION "${stage}/inst")
endforeach()
foreach(m densify.m pulsesum.m slidedot.m)
  file(COPY "${SOURCE}/toolbox/${m}" DESTINATION "${stage}/src")
endforeach()
file(COPY "${SOURCE}/package/src/Makefile" "${SOURCE}/package/src/FILES"
          "${SOURCE}/mex_build.txt" DESTINATION "${stage}/src")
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
