// The double-to-integer truncation rule shared by every kernel. The build
// guards (IEEE double arithmetic, each operation rounded on its own) are in
// kernels/config.hpp, included here first.
#pragma once

#include <cstdint>
#include <limits>

#include "kernels/config.hpp"

// Whether v truncated toward zero lies in [-2^31, 2^31 - 1]; false for NaN
// and the infinities.
inline bool truncatesIntoInt32(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

// A double truncated toward zero into a 32-bit signed integer. NaN, an
// infinity, or a value whose truncation lies outside [-2^31, 2^31 - 1] gives
// -2^31.
inline std::int32_t truncateToInt32(double v) {
    if (truncatesIntoInt32(v)) {
        return static_cast<std::int32_t>(v);
    }
    return std::numeric_limits<std::int32_t>::min();
}
