// The export mark of a module's entry: the one symbol its host looks up by
// name (mexFunction in a MEX module, the installer G<name> in a native
// Octave module; pybind11 marks PyInit_<name> itself). The manifest's
// hideflags compile the Octave and Python modules with hidden visibility
// (GCC, Clang), and a Windows DLL exports only what is marked, so nothing
// else leaves the module: two modules in one process never bind to each
// other's host::moduleEntry or host::Call, however the host loads them and
// whatever flags it links with. A MATLAB module keeps the default
// visibility, for mex's version function: mex's own export list keeps all
// but that function and mexFunction in the module.
#pragma once

#if (defined(_WIN32) || defined(__CYGWIN__)) && defined(__GNUC__)
#define SPIKEFOLD_EXPORT __attribute__((dllexport))
#elif defined(_WIN32)
#define SPIKEFOLD_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define SPIKEFOLD_EXPORT __attribute__((visibility("default")))
#else
#define SPIKEFOLD_EXPORT
#endif

// Declares, with the mark, the installer G<name> that DEFUN_DLD(name, ...)
// then defines: Octave's loader looks it up in the .oct file and gets the
// function F<name> through it, so F<name> itself stays hidden. name may be
// a macro, such as SPIKEFOLD_MODULE. Used after <octave/oct.h> and
// <type_traits>.
#define SPIKEFOLD_EXPORT_OCT_INSTALLER(name) SPIKEFOLD_EXPORT_OCT_INSTALLER_(name)
#define SPIKEFOLD_EXPORT_OCT_INSTALLER_(name) \
    extern "C" SPIKEFOLD_EXPORT std::remove_pointer_t<octave_dld_fcn_getter> G##name
