// upsampleColumns and planUpsample against hand-worked values and a plain
// loop that visits the rows in their stated order.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/upsample.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"

using testbits::kInf;
using testbits::kNaN;
using testbits::sameBits;

namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

std::vector<double> upsample(SimdPath path, double nbns, std::int32_t M, std::int32_t N,
                             std::vector<double> x) {
    const UpsamplePlan plan = planUpsample(nbns, M);
    const std::int64_t rows = plan.outRows > 0 ? plan.outRows : 0;
    // Filled with a marker so that an element left unwritten shows.
    std::vector<double> y(static_cast<std::size_t>(rows * N), -12345.0);
    upsampleColumnsWith(path, DoubleMatrix{M, N, x.data()}, plan,
                        DoubleMatrix{plan.outRows, N, y.data()});
    return y;
}

std::vector<double> upsample(double nbns, std::int32_t M, std::int32_t N, std::vector<double> x) {
    return upsample(bestSimdPath(), nbns, M, N, std::move(x));
}

std::vector<double> reference(double nbns, std::int32_t M, std::int32_t N, std::vector<double> x) {
    const std::int32_t nb = truncateToInt32(nbns);
    const std::int64_t rows = nb > 0 ? std::int64_t{nb} * M : 0;
    std::vector<double> y(static_cast<std::size_t>(rows * N), 0.0);
    plain::upsample(DoubleMatrix{M, N, x.data()}, nbns,
                    DoubleMatrix{static_cast<std::int32_t>(rows), N, y.data()});
    return y;
}

struct Case {
    const char* what;
    double nbns;
    std::int32_t M, N;
    std::vector<double> x;     // column-major
    std::vector<double> want;  // column-major
};

class UpsamplePaths : public testpaths::EveryPath {};

SPIKEFOLD_ON_EVERY_PATH(Densify, UpsamplePaths);

TEST_P(UpsamplePaths, MatchesHandWorkedValues) {
    const Case cases[] = {
        {"single column, nb 4", 4, 2, 1, {4, 8}, {3, 4, 5, 6, 7, 8, 6, 4}},
        {"multi column, nb 2", 2, 2, 2, {1, 3, 10, 30}, {1, 2, 3, 1.5, 10, 20, 30, 15}},
        {"three samples, nb 2", 2, 3, 1, {1, 3, 5}, {1, 2, 3, 4, 5, 2.5}},
        {"odd nb is symmetric", 3, 2, 1, {3, 6}, {2, 3, 4, 5, 6, 4}},
        {"nb 1 copies", 1, 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"Inf spoils the next row", 1, 3, 1, {kInf, 2, 3}, {kInf, kNaN, 3}},
        {"-0 comes out +0 in the interior", 1, 2, 1, {1, -0.0}, {1, 0.0}},
        {"one sample", 4, 1, 1, {7}, {5.25, 7, 5.25, 3.5}},
        {"a row is one-sample signals, nb 2", 2, 1, 3, {2, 4, 6}, {2, 1, 4, 2, 6, 3}},
        {"a row is one-sample signals, nb 4",
         4,
         1,
         3,
         {2, 4, 6},
         {1.5, 2, 1.5, 1, 3, 4, 3, 2, 4.5, 6, 4.5, 3}},
        {"non-whole nbns", 2.5, 2, 1, {1, 3}, {0.8, 1.6, 2.4000000000000004, 1.2000000000000002}},
        {"weights by the reciprocal",
         5,
         2,
         1,
         {5, 10},
         {3.0000000000000004, 4, 5, 6, 7, 8, 9, 10, 8, 6.000000000000001}},
        {"single form overflows before dt",
         2,
         2,
         1,
         {1e308, 1.5e308},
         {1e308, kInf, kInf, 7.5e307}},
        {"multi form weighs first",
         2,
         2,
         2,
         {1e308, 1.5e308, 1, 1},
         {1e308, 1.25e308, 1.5e308, 7.5e307, 1, 1, 1, 0.5}},
        {"NaN reaches the row after", 2, 3, 1, {1, kNaN, 3}, {1, kNaN, kNaN, kNaN, kNaN, 1.5}},
        {"nbns below 1 writes nothing", 0.5, 2, 3, {1, 2, 3, 4, 5, 6}, {}},
        {"no columns", 2, 3, 0, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameBits(upsample(GetParam(), c.nbns, c.M, c.N, c.x), c.want)) << c.what;
    }
}

TEST_P(UpsamplePaths, TheTwoFormsDiffer) {
    // Long enough that the vector paths handle the pair rows too.
    std::vector<double> column(40, 0.0);
    column[0] = 1;
    column[1] = 7;
    std::vector<double> twoColumns = column;
    twoColumns.resize(80, 0.0);
    const std::vector<double> single = upsample(GetParam(), 3, 40, 1, column);
    const std::vector<double> multi = upsample(GetParam(), 3, 40, 2, twoColumns);
    EXPECT_TRUE(sameBits({single[2], single[3]}, {3, 5}));
    EXPECT_TRUE(sameBits({multi[2], multi[3]}, {2.9999999999999996, 4.999999999999999}));
}

TEST(Upsample, ReciprocalOf49LandsBelowTheSamples) {
    const std::vector<double> y = upsample(49, 2, 1, {1, 2});
    ASSERT_EQ(y.size(), 98u);
    EXPECT_TRUE(sameBits({y[24], y[73]}, {0.9999999999999999, 1.9999999999999998}));
}

TEST(Upsample, PlanFollowsTheTruncatedFactor) {
    struct PlanCase {
        double nbns;
        std::int32_t M;
        std::int32_t factor, tail, head, rows;
    };
    const PlanCase cases[] = {
        {4, 2, 4, 2, 2, 8},
        {2.5, 2, 2, 1, 1, 4},
        {5, 3, 5, 2, 3, 15},
        {0.5, 7, 0, 0, 0, 0},
        {-2, 2, -2, -1, -1, -4},
        {kNaN, 2, kMin32, kMin32 / 2, kMin32 / 2, 0},
        {kNaN, 3, kMin32, kMin32 / 2, kMin32 / 2, kMin32},
        {kInf, 1, kMin32, kMin32 / 2, kMin32 / 2, kMin32},
        {1e10, 4, kMin32, kMin32 / 2, kMin32 / 2, 0},
        {2147483647.9, 1, 2147483647, 1073741823, 1073741824, 2147483647},
        {-2147483648.9, 1, kMin32, kMin32 / 2, kMin32 / 2, kMin32},
    };
    for (const PlanCase& c : cases) {
        const UpsamplePlan p = planUpsample(c.nbns, c.M);
        EXPECT_EQ(p.factor, c.factor) << c.nbns;
        EXPECT_EQ(p.tailRows, c.tail) << c.nbns;
        EXPECT_EQ(p.headRows, c.head) << c.nbns;
        EXPECT_EQ(p.outRows, c.rows) << c.nbns;
        EXPECT_TRUE(testbits::sameBits(p.step, 1.0 / c.nbns)) << c.nbns;
    }
    EXPECT_TRUE(testbits::sameBits(planUpsample(2.5, 1).step, 0.4));
}

TEST(Upsample, WritesNothingWhenTheFactorIsNotPositive) {
    for (double nbns : {0.0, 0.9, -2.0, kNaN, kInf, -kInf, 1e10}) {
        std::vector<double> x = {1, 2, 3, 4};
        std::vector<double> y(8, 42.0);
        upsampleColumns(DoubleMatrix{2, 2, x.data()}, planUpsample(nbns, 2),
                        DoubleMatrix{4, 2, y.data()});
        EXPECT_TRUE(sameBits(y, std::vector<double>(8, 42.0))) << nbns;
    }
}

// Every path; every column count around the column blocks; factors below,
// at and above each vector width, whole and non-whole; row counts where the
// vector runs reach the tail; non-finite values, signed zeros, subnormals.
TEST_P(UpsamplePaths, MatchesThePlainLoop) {
    testbits::NastyValues values(7u, 0.08);
    for (double nbns : {1.0, 2.0, 3.0, 4.0, 5.0, 7.5, 8.0, 9.0, 10.0, 16.9, 17.0, 49.0}) {
        for (std::int32_t M : {1, 2, 3, 4, 5, 9, 33}) {
            for (std::int32_t N : {0, 1, 2, 3, 7, 8, 9, 17}) {
                const std::vector<double> x = values.many(static_cast<std::size_t>(M) * N);
                ASSERT_TRUE(sameBits(upsample(GetParam(), nbns, M, N, x), reference(nbns, M, N, x)))
                    << "nbns " << nbns << ", " << M << " x " << N;
            }
        }
    }
}

// The fill does not depend on where the output starts: at every offset of
// its first element within a 64-byte line, on every path, each factor on
// either side of the number of runs whose weights the vector paths hold
// (nb <= 4 lanes * 4), the same bits as the plain loop, and nothing written
// before or after the output.
TEST_P(UpsamplePaths, MatchesThePlainLoopAtEveryOutputOffset) {
    constexpr double kMarker = -12345.0;
    testbits::NastyValues values(11u, 0.02);
    for (double nbns : {1.0, 2.0, 3.0, 5.0, 8.0, 9.0, 10.0, 16.0, 17.0}) {
        for (std::int32_t M : {2, 40}) {
            for (std::int32_t N : {1, 3, 8, 9}) {
                const std::vector<double> x = values.many(static_cast<std::size_t>(M) * N);
                const std::vector<double> want = reference(nbns, M, N, x);
                const UpsamplePlan plan = planUpsample(nbns, M);
                for (std::size_t offset = 0; offset < 8; ++offset) {
                    std::vector<double> buffer(want.size() + 16, kMarker);
                    std::vector<double> input = x;
                    upsampleColumnsWith(GetParam(), DoubleMatrix{M, N, input.data()}, plan,
                                        DoubleMatrix{plan.outRows, N, buffer.data() + offset});
                    const std::vector<double> got(buffer.begin() + offset,
                                                  buffer.begin() + offset + want.size());
                    const auto marked = [&](std::size_t from, std::size_t to) {
                        for (std::size_t i = from; i < to; ++i) {
                            if (!sameBits(buffer[i], kMarker)) return false;
                        }
                        return true;
                    };
                    const std::string what = "nbns " + std::to_string(nbns) + ", " +
                                             std::to_string(M) + " x " + std::to_string(N) +
                                             ", offset " + std::to_string(offset);
                    ASSERT_TRUE(sameBits(got, want)) << what;
                    ASSERT_TRUE(marked(0, offset)) << what;
                    ASSERT_TRUE(marked(offset + want.size(), buffer.size())) << what;
                }
            }
        }
    }
}

// A case of a shape, for the tables below: the factor, the rows and the
// columns of x.
struct ShapeCase {
    const char* what;
    double nbns;
    std::int32_t M, N;
};

// Every case on the path against the plain loop, on awkward values.
template <std::size_t Count>
void expectPlainLoopBits(SimdPath path, const ShapeCase (&cases)[Count], std::uint32_t start) {
    testbits::NastyValues values(start, 0.01);
    for (const ShapeCase& c : cases) {
        const std::vector<double> x = values.many(static_cast<std::size_t>(c.M) * c.N);
        ASSERT_TRUE(sameBits(upsample(path, c.nbns, c.M, c.N, x), reference(c.nbns, c.M, c.N, x)))
            << c.what;
    }
}

// Columns longer than 4096 rows go pair by pair across their block, shorter
// ones column by column: both orders, on every path, against the plain loop.
TEST_P(UpsamplePaths, MatchesThePlainLoopOnLongColumns) {
    const ShapeCase cases[] = {
        {"nb 1, 5000 rows, two blocks", 1, 5000, 9},
        {"nb 2, 2049 samples", 2, 2049, 3},
        {"nb 3, odd rows", 3, 1367, 8},
        {"nb 4, one column", 4, 1100, 1},
        {"nb 7, a block and a column", 7, 700, 9},
        {"nb 10, just above 4096 rows", 10, 410, 2},
        {"nb 10, just at 4096 rows", 10, 409, 2},
        {"nb 16, four runs of four", 16, 300, 5},
        {"nb 17, more runs than are held", 17, 300, 3},
    };
    expectPlainLoopBits(GetParam(), cases, 13u);
}

// Columns of at most 4096 output rows go in blocks of 32, longer ones in
// blocks of 8: column counts on either side of a block or two of each, with
// the output rows just at and just above 4096, on every path, against the
// plain loop.
TEST_P(UpsamplePaths, MatchesThePlainLoopAcrossColumnBlocks) {
    const ShapeCase cases[] = {
        {"nb 4, 100 rows, a block less one", 4, 100, 31},
        {"nb 4, 100 rows, one block", 4, 100, 32},
        {"nb 4, 100 rows, a block and a column", 4, 100, 33},
        {"nb 10, 40 rows, two blocks and a column", 10, 40, 65},
        {"nb 3, 5 rows, two blocks less one", 3, 5, 63},
        {"nb 17, 9 rows, more runs than are held", 17, 9, 33},
        {"nb 1, just at 4096 rows", 1, 4096, 33},
        {"nb 2, just above 4096 rows", 2, 2049, 33},
    };
    expectPlainLoopBits(GetParam(), cases, 17u);
}

}  // namespace
