// A stand-in of the API version source that MATLAB's mex compiles into every
// MEX file, as CMake's matlab_add_mex does too, with the flags the build
// gives it (mex: CXXFLAGS). It defines the version function by the name
// MathWorks documents, which MATLAB calls for the release that built the
// module and the API it targets, and which mex's export list exports beside
// mexFunction. As there, the declaration carries no visibility of its own:
// the flags decide it. tests/check_mex_version_export.cmake links it into a
// module.
extern "C" void mexfilerequiredapiversion(unsigned int* built_by_release,
                                          unsigned int* target_api_version);

// Stand-in values: no release and no API of MATLAB's numbering.
extern "C" void mexfilerequiredapiversion(unsigned int* built_by_release,
                                          unsigned int* target_api_version) {
    *built_by_release = 0;
    *target_api_version = 0;
}
