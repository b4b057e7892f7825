# cmake -DBUILD=dir -DPREFIX=dir -DOCTAVE=octave-cli -DCHECKS=dir -DLIBDIR=lib
#   -P install_check.cmake: installs the build into PREFIX with cmake --install
# and calls the installed modules of both kinds from Octave, the installed
# self-test on the installed file of cases among them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(kind mex oct)
  set(dir "${PREFIX}/${LIBDIR}/spikefold/octave/${kind}")
  execute_process(
    COMMAND
      "${OCTAVE}" --quiet --norc --no-history --no-window-system --eval
      "addpath('${dir}', '${CHECKS}'); check_kind('${kind}'); check_bits (densify ([4; 8], 4), [3; 4; 5; 6; 7; 8; 6; 4], 'installed densify'); check_help ('pulsesum', 'installed'); spikefold_selftest ()"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed .${kind} modules in ${dir} do not work")
  endif()
endforeach()
if(NOT EXISTS "${PREFIX}/share/doc/spikefold/NEWS")
  message(FATAL_ERROR "the notes were not installed")
endif()
message(STATUS "installed into ${PREFIX} and called from there")
