// Calls the module's entry point through the stand-in host, and fails the
// test when an output created without a zero fill still holds any element
// the module never wrote.
#pragma once

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "standin/standin.hpp"

namespace entrycall {

inline standin::Result call(std::vector<const mxArray*> inputs, int nlhs = 1) {
    standin::Result r = standin::call(mexFunction, std::move(inputs), nlhs);
    EXPECT_EQ(r.unwritten, 0u) << r.unwritten << " of " << r.values.size()
                               << " output elements were never written";
    return r;
}

}  // namespace entrycall
