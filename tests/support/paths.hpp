// The evaluation paths for the kernel tests: which this build and CPU run,
// and readable names for parameterised cases.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "kernels/simd_paths.hpp"

namespace testpaths {

inline std::vector<SimdPath> runnable() {
    std::vector<SimdPath> paths;
    for (SimdPath p : kAllSimdPaths) {
        if (simdPathAvailable(p)) paths.push_back(p);
    }
    return paths;
}

// A case description as a test name: letters and digits, the rest "_".
inline std::string caseName(const char* what) {
    std::string name;
    for (const char* c = what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

}  // namespace testpaths
