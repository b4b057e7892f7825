// The lane transposes behind the interleaved kernels, for every lane type
// this build has (the shuffled forms and the element-by-element one), on
// values whose bits must come through unchanged.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/lane_transpose.hpp"
#include "tests/support/bits.hpp"

namespace {

using lanes::Index;

// Distinct values, with signed zeros, a NaN with a payload, infinities and
// subnormals among them, so that a lane moved to the wrong place or a value
// passed through arithmetic shows in the bits.
double valueAt(Index i) {
    switch (i % 7) {
        case 0:
            return -0.0;
        case 1: {
            const std::uint64_t bits = 0x7ff8000000000000ull | static_cast<std::uint64_t>(i);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        case 2:
            return std::numeric_limits<double>::denorm_min() * static_cast<double>(i);
        case 3:
            return i % 2 ? std::numeric_limits<double>::infinity() : -1e308;
        default:
            return static_cast<double>(i) + 0.25;
    }
}

std::vector<double> pattern(Index count) {
    std::vector<double> v(static_cast<std::size_t>(count));
    for (Index i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = valueAt(i + 1);
    return v;
}

template <class Vec, int Lanes>
void checkLanes() {
    // One square, between rows of a padded source and destination.
    const Index srcStride = Lanes + 3, dstStride = Lanes + 5;
    const std::vector<double> src = pattern(srcStride * Lanes);
    std::vector<double> dst(static_cast<std::size_t>(dstStride * Lanes), 42.0);
    lanes::Transpose<Vec, Lanes>::run(src.data(), srcStride, dst.data(), dstStride);
    for (Index k = 0; k < Lanes; ++k) {
        for (Index j = 0; j < dstStride; ++j) {
            const double want = j < Lanes ? src[static_cast<std::size_t>(j * srcStride + k)] : 42.0;
            ASSERT_TRUE(testbits::sameBits(dst[static_cast<std::size_t>(k * dstStride + j)], want))
                << Lanes << " lanes, row " << k << ", lane " << j;
        }
    }
    // Stripes of a longer array side by side and back, for counts that are
    // and are not whole squares.
    for (Index count : {Index{0}, Index{1}, Index{Lanes - 1}, Index{Lanes}, Index{3 * Lanes + 1}}) {
        const Index stride = count + 2;
        const std::vector<double> x = pattern(stride * Lanes);
        std::vector<double> rows(static_cast<std::size_t>(count * Lanes) + 1, 42.0);
        lanes::interleave<Vec, Lanes>(x.data(), stride, rows.data(), count);
        for (Index k = 0; k < count; ++k) {
            for (Index j = 0; j < Lanes; ++j) {
                ASSERT_TRUE(testbits::sameBits(rows[static_cast<std::size_t>(k * Lanes + j)],
                                               x[static_cast<std::size_t>(j * stride + k)]))
                    << Lanes << " lanes, count " << count << ", row " << k << ", lane " << j;
            }
        }
        EXPECT_EQ(rows.back(), 42.0) << "wrote past the rows";
        std::vector<double> back(x.size(), 42.0);
        lanes::deinterleave<Vec, Lanes>(rows.data(), back.data(), stride, count);
        for (Index j = 0; j < Lanes; ++j) {
            for (Index k = 0; k < stride; ++k) {
                const double want = k < count ? x[static_cast<std::size_t>(j * stride + k)] : 42.0;
                ASSERT_TRUE(
                    testbits::sameBits(back[static_cast<std::size_t>(j * stride + k)], want))
                    << Lanes << " lanes, count " << count << ", stripe " << j << ", element " << k;
            }
        }
    }
}

struct ScalarLanes {
    double lane[4];
};

TEST(LaneTranspose, ElementByElement) {
    checkLanes<ScalarLanes, 2>();
    checkLanes<ScalarLanes, 4>();
    checkLanes<ScalarLanes, 8>();
}

#if defined(SPIKEFOLD_VECTOR_TYPES)
TEST(LaneTranspose, TwoLaneVectors) {
    checkLanes<SpikefoldVec2, 2>();
}
#endif

#if defined(SPIKEFOLD_X86_PATHS)
// The 8-lane form is the AVX-512 path's; here it runs as GCC lowers 8-lane
// vectors for the baseline CPU, from the same source.
TEST(LaneTranspose, FourAndEightLaneVectors) {
    checkLanes<SpikefoldVec4, 4>();
    checkLanes<SpikefoldVec8, 8>();
}
#endif

}  // namespace
