// Which evaluation paths ran. The test command names, in
// SPIKEFOLD_EXPECT_PATHS, the paths this CPU and build should have (read
// from the CPU's flags, not from the kernels' own detection); any of them
// missing fails, so a path cannot silently drop out of the tests.
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/paths.hpp"

TEST(SimdPaths, EveryPathThisMachineHasRuns) {
    std::string ran, missing;
    for (SimdPath p : kAllSimdPaths) {
        (simdPathAvailable(p) ? ran : missing) += std::string(" ") + simdPathName(p);
    }
    std::printf("paths run:%s\npaths this build or CPU lacks:%s\n", ran.c_str(),
                missing.empty() ? " none" : missing.c_str());
    const char* expected = std::getenv("SPIKEFOLD_EXPECT_PATHS");
    if (expected == nullptr) {
        GTEST_SKIP() << "SPIKEFOLD_EXPECT_PATHS is not set: nothing to hold the paths to";
    }
    std::istringstream names(expected);
    std::string name;
    while (names >> name) {
        bool found = false;
        for (SimdPath p : kAllSimdPaths) {
            if (name == simdPathName(p)) {
                found = true;
                EXPECT_TRUE(simdPathAvailable(p)) << "path " << name << " did not run";
            }
        }
        EXPECT_TRUE(found) << "no path is called " << name;
    }
}
