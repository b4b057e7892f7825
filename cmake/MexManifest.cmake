# Reads mex_build.txt into MEX_<KEY> lists (MEX_CXXFLAGS, MEX_COMMON,
# MEX_DENSIFY, ...); MEX_MODULES is the list under its "modules" key.
function(read_mex_manifest file)
  # A change to the list configures the build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#" OR NOT line MATCHES "^([a-z0-9_]+):(.*)$")
      continue()
    endif()
    set(key "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" values)
    separate_arguments(values UNIX_COMMAND "${values}")
    string(TOUPPER "${key}" upper)
    set(MEX_${upper} "${values}" PARENT_SCOPE)
  endforeach()
endfunction()
