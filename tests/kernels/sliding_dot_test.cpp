// forwardSlidingDot, on every evaluation path this machine can run, against
// hand-worked values and a plain loop over the defining sum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/sliding_dot.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"

using testbits::kInf;
using testbits::kNaN;
using testbits::sameBits;

namespace {

std::vector<double> reference(std::vector<double> x, std::vector<double> h) {
    std::vector<double> y(x.size());
    const auto n = static_cast<std::int32_t>(x.size());
    plain::slidingDot(DoubleMatrix{1, n, x.data()},
                      DoubleMatrix{1, static_cast<std::int32_t>(h.size()), h.data()},
                      DoubleMatrix{1, n, y.data()});
    return y;
}

// Runs one path over a 1 x n signal and a 1 x m kernel.
std::vector<double> slide(SimdPath path, std::vector<double> x, std::vector<double> h) {
    const auto n = static_cast<std::int32_t>(x.size());
    const auto m = static_cast<std::int32_t>(h.size());
    std::vector<double> y(x.size(), 42.0);
    forwardSlidingDotWith(path, DoubleMatrix{1, n, x.data()}, DoubleMatrix{1, m, h.data()},
                          DoubleMatrix{1, n, y.data()});
    return y;
}

class SlidePaths : public testpaths::EveryPath {};

SPIKEFOLD_ON_EVERY_PATH(Slidedot, SlidePaths);

struct Case {
    const char* what;
    std::vector<double> x, h, want;
};

TEST_P(SlidePaths, MatchesHandWorkedValues) {
    const double big = 9007199254740992.0;  // 2^53
    const double e30 = std::ldexp(1.0, -30);
    const Case cases[] = {
        {"ordinary", {1, 2, 3, 4, 5}, {1, 10, 100}, {321, 432, 543, 54, 5}},
        {"one-element kernel starts from +0", {0, 1, -3}, {-2}, {0.0, -2, 6}},
        {"kernel as long as the signal", {1, 2, 3}, {1, 10, 100}, {321, 32, 3}},
        {"kernel one longer", {5, 6}, {1, 10, 100}, {65, 6}},
        {"kernel one longer, one sample", {5}, {1, 10}, {5}},
        {"cut short, never zero-padded", {1, 2, 3}, {1, kInf}, {kInf, kInf, 3}},
        {"NaN spreads back m - 1 places", {1, 2, kNaN, 4, 5}, {1, 1}, {3, kNaN, kNaN, 9, 5}},
        {"order of summation", {big, 1, -big}, {1, 1, 1}, {0, 1 - big, -big}},
        {"each product rounded", {1, 1 + e30}, {-1, 1 + e30}, {std::ldexp(1.0, -29), -(1 + e30)}},
        {"empty kernel gives +0", {1, -2, kNaN}, {}, {0.0, 0.0, 0.0}},
        {"kernel far longer", {1, 2, 3}, {1, 10, 100, 1000, kNaN}, {321, 32, 3}},
        {"empty signal", {}, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameBits(slide(GetParam(), c.x, c.h), c.want)) << c.what;
    }
}

// The hand-worked rounding cases again, placed at every offset of a long
// signal so that each block lane and each remainder meets them.
TEST_P(SlidePaths, RoundsEachTermInEveryLane) {
    const double e30 = std::ldexp(1.0, -30);
    for (std::size_t at = 0; at < 140; ++at) {
        std::vector<double> x(141, 0.0);
        x[at] = 1;
        x[at + 1] = 1 + e30;
        const std::vector<double> h = {-1, 1 + e30};
        const std::vector<double> y = slide(GetParam(), x, h);
        EXPECT_TRUE(sameBits(y[at], std::ldexp(1.0, -29))) << "at " << at;
        EXPECT_TRUE(sameBits(y, reference(x, h))) << "at " << at;
    }
}

TEST_P(SlidePaths, LeavesPositionsFromNUntouched) {
    // A 2 x 3 signal: n = 3, so storage 0 .. 2 is assigned and 3 .. 5 keeps
    // what it held.
    std::vector<double> x = {1, 4, 2, 5, 3, 6};
    std::vector<double> h = {1, 10};
    std::vector<double> y = {-7, -7, -7, 99, kNaN, -0.0};
    forwardSlidingDotWith(GetParam(), DoubleMatrix{2, 3, x.data()}, DoubleMatrix{1, 2, h.data()},
                          DoubleMatrix{2, 3, y.data()});
    EXPECT_TRUE(sameBits(y, {41, 24, 2, 99, kNaN, -0.0}));
}

TEST_P(SlidePaths, ReadsStorageOrderAndTheFirstMKernelElements) {
    struct Shaped {
        const char* what;
        std::int32_t xr, xc;
        std::vector<double> x;
        std::int32_t hr, hc;
        std::vector<double> h, want;
    };
    const Shaped cases[] = {
        {"column signal has n = 1", 3, 1, {1, 2, 3}, 1, 1, {4}, {4, 0, 0}},
        {"column signal, longer kernel", 3, 1, {1, 2, 3}, 1, 2, {4, 5}, {4, 0, 0}},
        {"2 x 2 kernel acts as (1, 3)", 1, 3, {1, 1, 1}, 2, 2, {1, 3, 2, 4}, {4, 4, 1}},
        {"column kernel has m = 1", 1, 3, {1, 2, 3}, 3, 1, {5, 6, 7}, {5, 10, 15}},
        {"kernel without rows acts as m = 0", 1, 2, {1, 2}, 0, 3, {}, {0, 0}},
        {"signal without rows has no storage", 0, 4, {}, 1, 2, {1, 2}, {}},
    };
    for (const Shaped& c : cases) {
        std::vector<double> x = c.x, h = c.h;
        std::vector<double> y(c.want.size(), 0.0);
        forwardSlidingDotWith(GetParam(), DoubleMatrix{c.xr, c.xc, x.data()},
                              DoubleMatrix{c.hr, c.hc, h.data()},
                              DoubleMatrix{c.xr, c.xc, y.data()});
        EXPECT_TRUE(sameBits(y, c.want)) << c.what;
    }
}

// Every signal length up to past several blocks, every kernel length from 0
// to beyond the signal, with NaN, infinities, signed zeros and subnormals.
TEST_P(SlidePaths, MatchesThePlainLoopAtEveryBlockEdge) {
    testbits::NastyValues values(3u, 0.04);
    for (std::size_t n = 0; n <= 150; ++n) {
        for (std::size_t m : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                              std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{33},
                              n > 0 ? n - 1 : 0, n, n + 1, n + 2, n + 40}) {
            const std::vector<double> x = values.many(n);
            const std::vector<double> h = values.many(m);
            ASSERT_TRUE(sameBits(slide(GetParam(), x, h), reference(x, h)))
                << "n " << n << ", m " << m;
        }
    }
}

// Long signals, with every kernel length that has its own unrolled loop
// (1 .. 16), the first that has not, and long kernels.
TEST_P(SlidePaths, MatchesThePlainLoopOnLongSignals) {
    testbits::NastyValues values(9u, 0.001);
    std::vector<std::size_t> lengths;
    for (std::size_t m = 1; m <= 17; ++m) lengths.push_back(m);
    lengths.insert(lengths.end(), {64u, 517u});
    for (std::size_t m : lengths) {
        const std::vector<double> x = values.many(3001);
        const std::vector<double> h = values.many(m);
        EXPECT_TRUE(sameBits(slide(GetParam(), x, h), reference(x, h))) << "m " << m;
    }
    const std::vector<double> x = values.many(1003);
    EXPECT_TRUE(sameBits(slide(GetParam(), x, x), reference(x, x))) << "m = n";
}

// Kernels of 32 elements and more go through tiles of the signal copied
// side by side: signals of one tile, several and a remainder, every length
// across the end of the first tiles, kernels of one pass and of several
// (one term more or fewer than a pass on each path), and a signal that does
// not start on a vector boundary.
TEST_P(SlidePaths, MatchesThePlainLoopAcrossInterleavedTiles) {
    testbits::NastyValues values(17u, 0.0005);
    const std::vector<double> pool = values.many(20001);
    auto check = [&](std::size_t n, std::size_t m, std::size_t offset) {
        const std::vector<double> x(pool.begin() + static_cast<std::ptrdiff_t>(offset),
                                    pool.begin() + static_cast<std::ptrdiff_t>(offset + n));
        const std::vector<double> h(pool.end() - static_cast<std::ptrdiff_t>(m), pool.end());
        // The signal at an odd element of a larger array, as views of host
        // arrays may be.
        std::vector<double> shifted(n + 1, 0.0);
        std::copy(x.begin(), x.end(), shifted.begin() + 1);
        std::vector<double> y(n, 42.0);
        const auto N = static_cast<std::int32_t>(n), M = static_cast<std::int32_t>(m);
        forwardSlidingDotWith(GetParam(), DoubleMatrix{1, N, shifted.data() + 1},
                              ConstDoubleMatrix{1, M, h.data()}, DoubleMatrix{1, N, y.data()});
        const std::vector<double> want = reference(x, h);
        return sameBits(slide(GetParam(), x, h), want) && sameBits(y, want);
    };
    for (std::size_t m :
         {31u, 32u, 33u, 64u, 191u, 192u, 193u, 383u, 384u, 385u, 767u, 768u, 769u, 1500u}) {
        for (std::size_t n : {m - 1, m, m + 1, m + 2000, std::size_t{7001}, std::size_t{16000}}) {
            ASSERT_TRUE(check(n, m, m % 3)) << "n " << n << ", m " << m;
        }
    }
    for (std::size_t n = 2400; n <= 3100; ++n) {
        ASSERT_TRUE(check(n, 64, n % 5)) << "n " << n << ", m 64";
    }
}

}  // namespace
