// DoubleMatrix: a view of a real double matrix stored column-major.
#pragma once

#include <cstdint>

#include "kernels/exact_arithmetic.hpp"

// Element (r, c) lies at data[r + c * rows]. The view owns nothing; input
// views are only read by the kernels, output views only written.
struct DoubleMatrix {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    double* data = nullptr;

    // Number of stored elements, 0 when either count is zero or negative.
    std::int64_t storage() const { return rows > 0 && cols > 0 ? std::int64_t{rows} * cols : 0; }
};
