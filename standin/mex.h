/* Host-free stand-in of the host's extension interface: the declarations the
   modules use, so that an entry point can be called in-process by tests.

   The array API follows the macros MATLAB's mex command defines for its API
   options (as mex -v prints them), and the combinations MathWorks'
   documentation of those options rules out stop the compile here, as they
   stop it under MATLAB's own headers (Octave's mex.h checks none of them):
     mex -R2017b                  MX_COMPAT_64, MATLAB_MEXCMD_RELEASE=R2017b
     mex -R2018a                  MX_COMPAT_64, MATLAB_MEXCMD_RELEASE=R2018a
     mex with no API option       MATLAB_DEFAULT_RELEASE=R2017b
     CMake's matlab_add_mex       MATLAB_DEFAULT_RELEASE=R2017b, =R2018a
     mex -compatibleArrayDims     MX_COMPAT_32: the 32-bit array API
     mex -largeArrayDims          MX_COMPAT_64: the 64-bit array API
   With no release macro at all (the header included by a compile that mex
   did not start) the API is the latest one, as under MathWorks' header: the
   interleaved complex API, under which mxGetPr ends the call on a complex
   input and mxGetData of a complex single or integer input gives real and
   imaginary parts in interleaved pairs. The binding reads real parts the
   separate complex way, so that API is refused here (see below); every
   build of the binding names the separate complex API, as mex -R2017b does
   (the tests' own build passes mex -R2017b's macros too).
   tests/check_mex_options.cmake compiles the MEX binding against this
   header with the macros of every option set the build routes use. */
#pragma once

#include <stdbool.h>
#include <stddef.h>

/* Each release option's name as a number, so that the preprocessor can
   compare the macros' values. */
#define SPIKEFOLD_MEX_API_R2017b 2017
#define SPIKEFOLD_MEX_API_R2018a 2018
#define SPIKEFOLD_MEX_API_NAMED(release) SPIKEFOLD_MEX_API_##release
#define SPIKEFOLD_MEX_API_OF(release) SPIKEFOLD_MEX_API_NAMED(release)

/* A release option selects the 64-bit array API; the 32-bit one cannot be
   had with it (MATLAB's headers stop with an error of their own here). */
#if defined(MATLAB_MEXCMD_RELEASE) && defined(MX_COMPAT_32)
#error \
    "mex: a release option (-R2017b, -R2018a) cannot be combined with -compatibleArrayDims (MX_COMPAT_32)"
#endif

/* -compatibleArrayDims and -largeArrayDims ask for two different array APIs. */
#if defined(MX_COMPAT_32) && defined(MX_COMPAT_64)
#error \
    "mex: -compatibleArrayDims (MX_COMPAT_32) and -largeArrayDims (MX_COMPAT_64) cannot be combined"
#endif

#if defined(MATLAB_MEXCMD_RELEASE)
#define SPIKEFOLD_MEX_RELEASE SPIKEFOLD_MEX_API_OF(MATLAB_MEXCMD_RELEASE)
#elif defined(MATLAB_DEFAULT_RELEASE)
#define SPIKEFOLD_MEX_RELEASE SPIKEFOLD_MEX_API_OF(MATLAB_DEFAULT_RELEASE)
#else
/* No release macro: the latest API, the interleaved complex one. */
#define SPIKEFOLD_MEX_RELEASE SPIKEFOLD_MEX_API_R2018a
#define SPIKEFOLD_MEX_NO_RELEASE_MACRO 1
#endif

#if SPIKEFOLD_MEX_RELEASE != SPIKEFOLD_MEX_API_R2017b && \
    SPIKEFOLD_MEX_RELEASE != SPIKEFOLD_MEX_API_R2018a
#error \
    "mex: the release of the API is neither R2017b nor R2018a, the two mex options that choose one"
#endif

/* MathWorks' documented macro for the complex API in force. */
#if SPIKEFOLD_MEX_RELEASE == SPIKEFOLD_MEX_API_R2018a
#define MX_HAS_INTERLEAVED_COMPLEX 1
#else
#define MX_HAS_INTERLEAVED_COMPLEX 0
#endif

/* The interleaved complex API (-R2018a, or no release macro at all) has one
   data pointer for real and imaginary parts: its mxGetPr ends the MEX call on
   a complex array, where the separate complex API returns the real parts, and
   its mxGetData on a complex single or integer array points at interleaved
   (real, imaginary) pairs, where the separate complex API points at the real
   parts alone. The binding reads the real parts of complex inputs the
   separate complex way, and this stand-in, like the binding, provides the
   separate complex API only. */
#if MX_HAS_INTERLEAVED_COMPLEX && defined(SPIKEFOLD_MEX_NO_RELEASE_MACRO)
#error \
    "mex.h with no release macro selects the latest API, the interleaved complex one, where mxGetPr ends the call on a complex input and mxGetData gives interleaved pairs; build with mex -R2017b (MX_COMPAT_64, MATLAB_MEXCMD_RELEASE=R2017b)"
#elif MX_HAS_INTERLEAVED_COMPLEX
#error \
    "mex -R2018a: the interleaved complex API ends the call at mxGetPr on a complex input, whose real parts the binding reads, and mxGetData gives interleaved pairs; build with -R2017b"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes and counts of the array API: 32 bits under -compatibleArrayDims. */
#if defined(MX_COMPAT_32)
typedef int mwSize;
#else
typedef size_t mwSize;
#endif

typedef struct mxArray_tag mxArray;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxLOGICAL_CLASS = 3,
    mxCHAR_CLASS = 4,
    mxDOUBLE_CLASS = 6,
    mxSINGLE_CLASS = 7,
    mxINT8_CLASS = 8,
    mxUINT8_CLASS = 9,
    mxINT16_CLASS = 10,
    mxUINT16_CLASS = 11,
    mxINT32_CLASS = 12,
    mxUINT32_CLASS = 13,
    mxINT64_CLASS = 14,
    mxUINT64_CLASS = 15
} mxClassID;

size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
double* mxGetPr(const mxArray* array);
void* mxGetData(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
void* mxMalloc(mwSize bytes);
/* Creation of a zero-filled double matrix, one entry per array API. */
mxArray* mxCreateDoubleMatrix_700(int rows, int cols, mxComplexity complexity);
mxArray* mxCreateDoubleMatrix_730(size_t rows, size_t cols, mxComplexity complexity);
mxArray* mxCreateUninitNumericMatrix(size_t rows, size_t cols, mxClassID cls,
                                     mxComplexity complexity);
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
bool mxIsNumeric(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsChar(const mxArray* array);
int mxGetString(const mxArray* array, char* text, mwSize capacity);
bool mxIsDouble(const mxArray* array);
double mxGetScalar(const mxArray* array);
void mxDestroyArray(mxArray* array);
/* Calls a host function; NULL on success, else the error (an MException). */
mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                               const char* functionName);

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#if defined(MX_COMPAT_32)
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#else
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#endif
