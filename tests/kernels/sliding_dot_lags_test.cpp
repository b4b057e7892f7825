// slidingDotLags on every evaluation path against hand-worked values and an
// independent plain loop over the defining sum: lags before, inside and
// after the signal, and ranges cut into pieces.
#include <cmath>
#include <cstdint>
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

// The matrices take 32-bit extents. The longest array in these tests has 10000 elements, so the
// cast loses nothing.
std::int32_t size32(const std::vector<double>& v) {
    return static_cast<std::int32_t>(v.size());
}

// Takes copies because DoubleMatrix wants a pointer to writable doubles, while the callers hold
// const vectors.
std::vector<double> reference(std::vector<double> x, std::vector<double> h, std::int64_t first,
                              std::int64_t count) {
    // The fill differs from the marker in lags(), so an element that neither side wrote cannot
    // compare equal.
    std::vector<double> y(static_cast<std::size_t>(count), 42.0);
    plain::slidingDotLags(DoubleMatrix{1, size32(x), x.data()},
                          DoubleMatrix{1, size32(h), h.data()}, first,
                          DoubleMatrix{1, size32(y), y.data()});
    return y;
}

// Lags first .. first + count - 1 on one path, into the middle of a larger
// buffer whose other elements must keep their marker.
std::vector<double> lags(SimdPath path, std::vector<double> x, std::vector<double> h,
                         std::int64_t first, std::int64_t count) {
    const double marker = -1234.5;
    // Three spare elements on each side of the output. With count 0 the buffer is all spare, and
    // the output pointer still lies inside it.
    std::vector<double> buffer(static_cast<std::size_t>(count) + 6, marker);
    slidingDotLagsWith(path, DoubleMatrix{1, size32(x), x.data()},
                       DoubleMatrix{1, size32(h), h.data()}, first,
                       DoubleMatrix{1, static_cast<std::int32_t>(count), buffer.data() + 3});
    // e counts inwards from both ends: elements 0 to 2 and the last three.
    for (std::size_t e : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        EXPECT_TRUE(sameBits(buffer[e], marker)) << "written before the output";
        EXPECT_TRUE(sameBits(buffer[buffer.size() - 1 - e], marker)) << "written after the output";
    }
    return std::vector<double>(buffer.begin() + 3, buffer.end() - 3);
}

class LagPaths : public testpaths::EveryPath {};

SPIKEFOLD_ON_EVERY_PATH(Slidedot, LagPaths);

// The length of want sets how many lags are asked for, starting at first.
struct Case {
    const char* what;
    std::vector<double> x, h;
    std::int64_t first;
    std::vector<double> want;
};

TEST_P(LagPaths, MatchesHandWorkedValues) {
    // At 2^53 adding 1 is lost to rounding, but 1 - 2^53 is exact, so the result shows the order
    // in which terms were added.
    const double big = 9007199254740992.0;  // 2^53
    // Lag k sums h[j] * x[k + j] over the j for which k + j lies inside the signal: lag 0 of the
    // first case is 1 + 20 + 300 = 321, and lag -1 is 10 * 1 + 100 * 2 = 210. Terms are added from
    // j = 0 upwards: big + 1 - big gives 0 at lag 0, where the opposite order would give 1.
    // Padding with zeros would show as NaN, from infinity times 0, where the infinite kernel
    // expects 1 at lag -1.
    const Case cases[] = {
        {"forward lags", {1, 2, 3, 4, 5}, {1, 10, 100}, 0, {321, 432, 543, 54, 5}},
        {"full: lags -2 .. 4", {1, 2, 3, 4, 5}, {1, 10, 100}, -2, {100, 210, 321, 432, 543, 54, 5}},
        {"valid: lags 0 .. n - m", {1, 2, 3, 4, 5}, {1, 10, 100}, 0, {321, 432, 543}},
        {"same: lags -1 .. 3", {1, 2, 3, 4, 5}, {1, 10, 100}, -1, {210, 321, 432, 543, 54}},
        {"lags far before and after give +0", {1, 2}, {3, 4}, -4, {0.0, 0.0, 0.0, 4, 11, 6, 0, 0}},
        {"kernel longer than the signal", {1, 2}, {1, 10, 100}, -2, {100, 210, 21, 2}},
        {"one-element kernel", {0, 1, -3}, {-2}, -1, {0.0, 0.0, -2, 6, 0.0}},
        {"empty kernel: every lag +0", {1, kNaN}, {}, -1, {0.0, 0.0, 0.0, 0.0}},
        {"empty signal: every lag +0", {}, {1, kNaN}, -2, {0.0, 0.0, 0.0}},
        {"cut short at the start, never zero-padded",
         {1, 2, 3},
         {kInf, 1},
         -1,
         {1, kInf, kInf, kInf}},
        {"NaN in the kernel stays out of cut sums",
         {1, 2, 3},
         {1, kNaN},
         -1,
         {kNaN, kNaN, kNaN, 3}},
        {"order of summation", {1, 1, 1}, {big, 1, -big}, -2, {-big, 1 - big, 0.0, big, big, 0.0}},
        {"-0 products summed from +0", {-0.0, 1}, {1, 1}, -1, {0.0, 1, 1}},
        {"no lags", {1, 2, 3}, {1, 2}, 5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameBits(
            lags(GetParam(), c.x, c.h, c.first, static_cast<std::int64_t>(c.want.size())), c.want))
            << c.what;
        // The plain loop must meet the hand-worked values too, since the tests below take its
        // results as the expected ones.
        EXPECT_TRUE(sameBits(reference(c.x, c.h, c.first, static_cast<std::int64_t>(c.want.size())),
                             c.want))
            << "plain loop: " << c.what;
    }
}

// Every lag from before the first to after the last, for signals and kernels
// of every length across the block edges, either longer, with NaN,
// infinities, signed zeros and subnormals.
TEST_P(LagPaths, MatchesThePlainLoopOverEveryLag) {
    testbits::NastyValues values(5u, 0.04);
    for (std::int64_t n : {0, 1, 2, 3, 7, 12, 13, 31, 47, 48, 49, 100, 301}) {
        for (std::int64_t m : {0, 1, 2, 3, 8, 9, 16, 17, 32, 33, 64, 130, 400}) {
            const std::vector<double> x = values.many(static_cast<std::size_t>(n));
            const std::vector<double> h = values.many(static_cast<std::size_t>(m));
            // Only lags -(m - 1) to n - 1 have terms. The range starts four lags before them and
            // ends at n + m + 2. With n = 3 and m = 2 it runs from -5 to 7, while only -1 to 2
            // have terms.
            const std::int64_t first = -m - 3;
            const std::int64_t count = n + 2 * m + 6;
            ASSERT_TRUE(
                sameBits(lags(GetParam(), x, h, first, count), reference(x, h, first, count)))
                << "n " << n << ", m " << m;
        }
    }
}

// Long signals and long kernels, through the tiled paths, either side of
// lag 0: the forward lags give forwardSlidingDot's bits.
TEST_P(LagPaths, MatchesThePlainLoopOnLongInputs) {
    testbits::NastyValues values(11u, 0.001);
    struct Long {
        const char* what;
        std::int64_t n, m;
    };
    const Long cases[] = {
        {"long signal, short kernel", 5000, 9},
        {"long signal, long kernel", 9000, 700},
        {"long kernel, short signal", 40, 6000},
        {"both long, kernel longer", 3000, 7001},
    };
    for (const Long& c : cases) {
        const std::vector<double> x = values.many(static_cast<std::size_t>(c.n));
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.m));
        // Exactly the lags with at least one term: n = 40 and m = 6000 give 6039 lags, from -5999
        // to 39.
        const std::int64_t first = -(c.m - 1);
        const std::int64_t count = c.n + c.m - 1;
        const std::vector<double> all = lags(GetParam(), x, h, first, count);
        EXPECT_TRUE(sameBits(all, reference(x, h, first, count))) << c.what;
        std::vector<double> forward(x.size(), 42.0);
        std::vector<double> xs = x, hs = h;
        forwardSlidingDotWith(GetParam(), DoubleMatrix{1, size32(xs), xs.data()},
                              DoubleMatrix{1, size32(hs), hs.data()},
                              DoubleMatrix{1, size32(forward), forward.data()});
        // Lag 0 sits at index m - 1, so the last n elements are lags 0 to n - 1, the ones
        // forwardSlidingDot computes.
        EXPECT_TRUE(sameBits(std::vector<double>(all.end() - c.n, all.end()), forward)) << c.what;
    }
}

// A range cut into pieces at any lag gives the bits of the whole.
TEST_P(LagPaths, PiecesStartingAnywhereEqualTheWhole) {
    testbits::NastyValues values(23u, 0.01);
    for (std::int64_t m : {1, 5, 40, 777}) {
        const std::vector<double> x = values.many(1500);
        const std::vector<double> h = values.many(static_cast<std::size_t>(m));
        // Two lags without terms come before the first with one, and m + 2 follow the last.
        const std::int64_t first = -m - 2;
        const std::int64_t count = 1500 + 2 * m + 4;
        const std::vector<double> whole = lags(GetParam(), x, h, first, count);
        // Each cut leaves both pieces with at least one lag. The second piece starts at lag first
        // + cut: m + 1 puts that at lag -1, m + 3 at lag 1, and count - m - 3 at lag 1499, the
        // last with a term.
        for (std::int64_t cut : {std::int64_t{1}, std::int64_t{2}, std::int64_t{m}, m + 1, m + 3,
                                 std::int64_t{600}, count - m - 3, count - 1}) {
            std::vector<double> pieces = lags(GetParam(), x, h, first, cut);
            const std::vector<double> rest = lags(GetParam(), x, h, first + cut, count - cut);
            pieces.insert(pieces.end(), rest.begin(), rest.end());
            ASSERT_TRUE(sameBits(pieces, whole)) << "m " << m << ", cut " << cut;
        }
        // One lag at a time.
        for (std::int64_t i = 0; i < count; i += 37) {
            // Element i of the whole is lag first + i: with m = 40, i = 37 is lag -5.
            ASSERT_TRUE(sameBits(lags(GetParam(), x, h, first + i, 1)[0],
                                 whole[static_cast<std::size_t>(i)]))
                << "m " << m << ", lag " << first + i;
        }
    }
}

// The automatic path gives the bits of every chosen one.
TEST(SlidedotLags, AutomaticPathMatchesThePlainLoop) {
    testbits::NastyValues values(31u, 0.01);
    std::vector<double> x = values.many(2000);
    std::vector<double> h = values.many(50);
    std::vector<double> y(2100, 42.0);
    // Lags -60 to 2039. Terms exist only from -49 to 1999, so the range also covers lags of +0 at
    // both ends.
    slidingDotLags(DoubleMatrix{1, size32(x), x.data()}, DoubleMatrix{1, size32(h), h.data()}, -60,
                   DoubleMatrix{1, size32(y), y.data()});
    EXPECT_TRUE(sameBits(y, reference(x, h, -60, 2100)));
}

}  // namespace
