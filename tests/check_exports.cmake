# cmake -DNM=nm "-DMODULES=file|entry[|allowance...];..." -P check_exports.cmake:
# fails unless each built module's dynamic symbol table defines its entry,
# the symbol its host looks up by name (mexFunction, G<name>,
# PyInit__<name>), and nothing else of its own: every other function of the
# module, such as host::moduleEntry or host::Call::createOutputData, whose
# bodies differ from module to module, stays hidden, so that two modules in
# one process never bind to each other's code.
#
# Beside the entry, a module may export only what the toolchain exports
# whatever the flags, where its item names the allowance:
#
# std: entities of the C++ standard library (namespace std) with vague
#   linkage. libstdc++ declares namespace std with default visibility,
#   which -fvisibility=hidden does not override, so the out-of-line
#   instantiations of its templates that a module's code uses (pybind11's
#   containers and strings in the Python modules; in instrumented builds
#   also the few that the modules' own code no longer inlines), their
#   typeinfo and the static tables of its inline functions stay exported,
#   as weak (nm W, V) or unique (u) definitions. Each is an instantiation
#   of the same template, one definition by the language's rule, so
#   whichever module's copy the loader binds is the same code. They pass
#   when the binding is weak or unique and the mangled name lies in
#   namespace std (St, or an abbreviation Sa Sb Ss Si So Sd for
#   std::allocator, basic_string, string, istream, ostream, iostream), also
#   as typeinfo (TI, TS), vtable (TV), guard variable (GV) or static local
#   (Z ... E) of one.
#
# sanitizer: the typeinfo (TI) and its name (TS) of a function type (F ...
#   E), weak (V). Clang's -fsanitize=function, part of -fsanitize=undefined,
#   checks each indirect call against the callee's function type through
#   such typeinfo; a type made only of fundamental types and pointers to
#   them has default visibility, as the fundamental types' own typeinfo
#   has, whatever -fvisibility says. A type's typeinfo is the same data in
#   every module. And the bounds of AddressSanitizer's table of
#   instrumented globals, __start_asan_globals and __stop_asan_globals
#   (D), which the linker defines for the section Clang 15 and later put
#   that table in; the sanitizer's constructor in each module registers
#   its own globals through them.
#
# The MEX and native Octave modules of an uninstrumented build need none:
# for them the entry is all.
set(std_vague "^_Z(T[ISV]|GV)?Z?N?[rVK]*S[tabsiod]")
set(function_typeinfo "^_ZT[IS]F.*E$")
set(asan_globals "^__(start|stop)_asan_globals$")
set(failed "")
foreach(item IN LISTS MODULES)
  string(REPLACE "|" ";" item "${item}")
  list(POP_FRONT item file entry)
  set(allow_std FALSE)
  set(allow_sanitizer FALSE)
  foreach(allowance IN LISTS item)
    if(allowance STREQUAL "std")
      set(allow_std TRUE)
    elseif(allowance STREQUAL "sanitizer")
      set(allow_sanitizer TRUE)
    else()
      message(FATAL_ERROR "${file}: no allowance ${allowance} (std, sanitizer)")
    endif()
  endforeach()
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no such file: ${file}")
  endif()
  execute_process(COMMAND "${NM}" -D --defined-only -P "${file}" OUTPUT_VARIABLE table
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  set(found_entry FALSE)
  set(standard 0)
  set(typeinfo 0)
  set(sanitizer_bounds 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    # POSIX format: name type value [size]
    if(NOT line MATCHES "^([^ ]+) ([A-Za-z]) ")
      message(FATAL_ERROR "${file}: an unreadable line of ${NM}: ${line}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_2}")
    if(name STREQUAL entry AND type STREQUAL "T")
      set(found_entry TRUE)
    elseif(allow_std AND type MATCHES "^[WVu]$" AND name MATCHES "${std_vague}")
      math(EXPR standard "${standard} + 1")
    elseif(allow_sanitizer AND type STREQUAL "V" AND name MATCHES "${function_typeinfo}")
      math(EXPR typeinfo "${typeinfo} + 1")
    elseif(allow_sanitizer AND type STREQUAL "D" AND name MATCHES "${asan_globals}")
      math(EXPR sanitizer_bounds "${sanitizer_bounds} + 1")
    else()
      list(APPEND failed "${file} exports ${name} (${type})")
    endif()
  endforeach()
  if(NOT found_entry)
    list(APPEND failed "${file} does not export its entry ${entry}")
  endif()
  message(
    STATUS
      "${file}: exports ${entry}, ${standard} of namespace std, ${typeinfo} function typeinfo, ${sanitizer_bounds} sanitizer table bounds"
  )
endforeach()
if(failed)
  list(JOIN failed "\n" failed)
  message(FATAL_ERROR "${failed}\n(c++filt shows the names)")
endif()
