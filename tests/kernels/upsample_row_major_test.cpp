// upsampleRowMajorWith: x read row by row (a C-ordered array, a slice of its
// rows or of its columns) into y written row by row, on every path, whole and
// cut into pieces run by host::runPieces on 1, 2, 3, 7 and 16 threads: every
// element has the bits of the plain loop over the same numbers stored column
// by column (and so of upsampleColumnsWith), for many columns and one,
// factors 1 to 17, samples with NaN, infinities, signed zeros and
// subnormals among them; nothing outside y's rows of the range is written.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/threads.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"

using testbits::sameBits;

namespace {

constexpr double kUnwritten = -12345.0;  // an element no piece wrote shows as this
constexpr double kGap = 777.0;           // x's elements between its rows, never read
constexpr int kThreadCounts[] = {1, 2, 3, 7, 16};

struct Shape {
    const char* what;
    std::int32_t M, N;
    std::int64_t xStride, yStride;  // from N on: x's and y's rows that far apart
    double nasty;                   // the share of non-finite, signed-zero and subnormal samples
};

struct Cut {
    std::int64_t columnsPerPiece, pairsPerPiece;
};

// The samples column by column, as the plain loop reads them.
std::vector<double> samples(const Shape& shape, std::uint32_t start) {
    testbits::NastyValues values(start, shape.nasty);
    return values.many(static_cast<std::size_t>(shape.M) * static_cast<std::size_t>(shape.N));
}

// The same samples row by row, xStride apart, kGap between.
std::vector<double> byRows(const std::vector<double>& x, const Shape& shape) {
    std::vector<double> rows(static_cast<std::size_t>(shape.M) * shape.xStride, kGap);
    for (std::int64_t m = 0; m < shape.M; ++m) {
        for (std::int64_t j = 0; j < shape.N; ++j) {
            rows[m * shape.xStride + j] = x[m + j * shape.M];
        }
    }
    return rows;
}

// The plain loop's result on the column-major samples, laid out as y is:
// rows yStride apart, kUnwritten between.
std::vector<double> plainLoop(const std::vector<double>& x, const Shape& shape, double nbns) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    const std::int64_t R = plan.outRows;
    std::vector<double> columns(static_cast<std::size_t>(R) * shape.N, 0.0);
    plain::upsample(ConstDoubleMatrix{shape.M, shape.N, x.data()}, nbns,
                    DoubleMatrix{plan.outRows, shape.N, columns.data()});
    std::vector<double> y(static_cast<std::size_t>(R) * shape.yStride, kUnwritten);
    for (std::int64_t r = 0; r < R; ++r) {
        for (std::int64_t j = 0; j < shape.N; ++j) y[r * shape.yStride + j] = columns[r + j * R];
    }
    return y;
}

struct Views {
    ConstRowMajorMatrix x;
    RowMajorMatrix y;
};

Views views(const std::vector<double>& x, std::vector<double>& y, const Shape& shape,
            const UpsamplePlan& plan) {
    return {ConstRowMajorMatrix{shape.M, shape.N, x.data(), shape.xStride},
            RowMajorMatrix{plan.outRows, shape.N, y.data(), shape.yStride}};
}

std::vector<double> whole(SimdPath path, const std::vector<double>& x, const Shape& shape,
                          double nbns) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.yStride, kUnwritten);
    const Views v = views(x, y, shape, plan);
    upsampleRowMajorWith(path, v.x, plan, v.y);
    return y;
}

// The pieces of the cut (or, with no cut, of the module's cut for
// `threads`) run on `threads` threads.
std::vector<double> onThreads(SimdPath path, const std::vector<double>& x, const Shape& shape,
                              double nbns, int threads, const Cut* cut,
                              std::int64_t* pieceCount = nullptr) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.yStride, kUnwritten);
    const Views v = views(x, y, shape, plan);
    UpsampleRowMajorWork work;
    const WorkPieces pieces =
        cut != nullptr ? upsampleRowMajorPiecesOf(work, path, v.x, plan, v.y, cut->columnsPerPiece,
                                                  cut->pairsPerPiece)
                       : upsampleRowMajorPieces(work, path, v.x, plan, v.y, threads);
    if (pieceCount != nullptr) *pieceCount = pieces.count;
    EXPECT_TRUE(host::runPieces(pieces, threads, {}));
    return y;
}

// The cut's pieces on one thread, last piece first: a piece that wrote into
// a later piece's elements would leave its own values there.
std::vector<double> backwards(SimdPath path, const std::vector<double>& x, const Shape& shape,
                              double nbns, const Cut& cut) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.yStride, kUnwritten);
    const Views v = views(x, y, shape, plan);
    UpsampleRowMajorWork work;
    const WorkPieces pieces = upsampleRowMajorPiecesOf(work, path, v.x, plan, v.y,
                                                       cut.columnsPerPiece, cut.pairsPerPiece);
    for (std::int64_t piece = pieces.count - 1; piece >= 0; --piece) pieces.run(pieces.plan, piece);
    return y;
}

class UpsampleRowMajor : public testpaths::EveryPath {};

SPIKEFOLD_ON_EVERY_PATH(Densify, UpsampleRowMajor);

// Widths around every path's lanes (runs of 8, 4 and 2 and single
// columns), rows adjacent or apart, one column (the single-column form),
// one row, cut every way down to one column and one pair.
TEST_P(UpsampleRowMajor, EveryShapeAndCutGivesThePlainLoopsBits) {
    const Shape shapes[] = {
        {"C-ordered, 37 columns", 40, 37, 37, 37, 0.0},
        {"C-ordered, 37 columns, non-finite samples", 40, 37, 37, 37, 0.05},
        {"rows apart, 15 columns of 20, y rows apart", 60, 15, 20, 18, 0.05},
        {"16 columns", 33, 16, 16, 16, 0.02},
        {"7 columns", 50, 7, 7, 7, 0.02},
        {"3 columns of a wider row", 50, 3, 11, 3, 0.02},
        {"two columns", 90, 2, 2, 2, 0.02},
        {"one column of a row of 5", 200, 1, 5, 1, 0.05},
        {"one column, y rows apart", 70, 1, 3, 4, 0.0},
        {"one row of 9", 1, 9, 9, 9, 0.1},
        {"one sample", 1, 1, 1, 1, 0.0},
    };
    std::uint32_t start = 1;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Cut cuts[] = {{1, 1}, {3, 2}, {8, 5}, {shape.N, 1}, {1, shape.M}, {256, 64}};
        for (int nb = 1; nb <= 17; ++nb) {
            SCOPED_TRACE("nb " + std::to_string(nb));
            const std::vector<double> columns = samples(shape, start++);
            const std::vector<double> x = byRows(columns, shape);
            const std::vector<double> want = plainLoop(columns, shape, nb);
            ASSERT_TRUE(sameBits(whole(GetParam(), x, shape, nb), want));
            // Every cut in reverse on one thread; on threads, each cut at
            // one count, the counts taking turns from factor to factor.
            int turn = nb;
            for (const Cut& cut : cuts) {
                SCOPED_TRACE(std::to_string(cut.columnsPerPiece) + " columns, " +
                             std::to_string(cut.pairsPerPiece) + " pairs per piece");
                ASSERT_TRUE(sameBits(backwards(GetParam(), x, shape, nb, cut), want));
                const int threads = kThreadCounts[turn++ % std::size(kThreadCounts)];
                {
                    SCOPED_TRACE(std::to_string(threads) + " threads");
                    ASSERT_TRUE(sameBits(onThreads(GetParam(), x, shape, nb, threads, &cut), want));
                }
            }
        }
    }
}

// A fractional factor weighs by multiples of 1/nbns; nb below 1 writes
// nothing.
TEST_P(UpsampleRowMajor, FractionalAndNoFactorsAsThePlainLoop) {
    const Shape shape{"C-ordered, 13 columns", 30, 13, 13, 13, 0.05};
    const std::vector<double> columns = samples(shape, 77);
    const std::vector<double> x = byRows(columns, shape);
    for (double nbns : {2.5, 3.75, 1.0 / 0.3, 16.2}) {
        SCOPED_TRACE("nbns " + std::to_string(nbns));
        ASSERT_TRUE(sameBits(whole(GetParam(), x, shape, nbns), plainLoop(columns, shape, nbns)));
    }
    const UpsamplePlan none = planUpsample(0.5, shape.M);
    double untouched = kUnwritten;
    upsampleRowMajorWith(GetParam(), ConstRowMajorMatrix{shape.M, shape.N, x.data(), shape.N}, none,
                         RowMajorMatrix{1, 1, &untouched, 1});
    EXPECT_TRUE(sameBits(std::vector<double>{untouched}, std::vector<double>{kUnwritten}));
}

// Calls large enough for threads, cut as the module cuts them.
TEST_P(UpsampleRowMajor, TheModulesCutGivesThePlainLoopsBits) {
    struct Large {
        Shape shape;
        double nbns;
    };
    const Large cases[] = {
        {{"long rows of 32 channels", 20000, 32, 32, 32, 0.001}, 4},
        {{"rows apart, 12 channels of 16", 30000, 12, 16, 12, 0.001}, 7},
        {{"one column of a row of 2", 300000, 1, 2, 1, 0.001}, 8},
        {{"two rows of many channels: cut by columns", 2, 1300000, 1300000, 1300000, 0.0}, 1},
        {{"few rows of many channels", 40, 30000, 30000, 30000, 0.001}, 3},
    };
    std::uint32_t start = 1000;
    for (const Large& c : cases) {
        SCOPED_TRACE(c.shape.what);
        const std::vector<double> columns = samples(c.shape, start++);
        const std::vector<double> x = byRows(columns, c.shape);
        const std::vector<double> want = plainLoop(columns, c.shape, c.nbns);
        for (int threads : kThreadCounts) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            std::int64_t count = 0;
            ASSERT_TRUE(sameBits(
                onThreads(GetParam(), x, c.shape, c.nbns, threads, nullptr, &count), want));
            if (threads > 1) {
                EXPECT_GT(count, threads);
            }
        }
    }
}

// How the module cuts a row-by-row call: one piece below kThreadedFromTerms
// elements, none where nothing is written, ranges of pairs across every
// column while there are enough, else ranges of columns too (multiples of
// 8).
TEST(UpsampleRowMajorCut, PiecesFollowTheSizeAndTheRows) {
    struct Case {
        const char* what;
        double nbns;
        std::int32_t M, N;
        int threads;
        std::int64_t count, columnsPerPiece, pairsPerPiece;
    };
    const Case cases[] = {
        {"small call, one piece", 4, 1000, 100, 16, 1, 100, 999},
        {"nothing written at nb 0", 0.5, 1000, 100, 16, 0, 1, 1},
        {"many rows: pairs across every column", 4, 500000, 32, 16, 64, 32, 7813},
        {"two rows of many channels: columns", 1, 2, 1 << 21, 4, 16, 131072, 1},
        {"few rows: pairs and columns", 2, 129, 1 << 15, 8, 32, 2048, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpsamplePlan plan = planUpsample(c.nbns, c.M);
        UpsampleRowMajorWork work;
        const WorkPieces pieces = upsampleRowMajorPieces(
            work, SimdPath::Portable, ConstRowMajorMatrix{c.M, c.N, nullptr, c.N}, plan,
            RowMajorMatrix{plan.outRows, c.N, nullptr, c.N}, c.threads);
        EXPECT_EQ(pieces.count, c.count);
        if (c.count > 0) {
            EXPECT_EQ(work.columnsPerPiece, c.columnsPerPiece);
            EXPECT_EQ(work.pairsPerPiece, c.pairsPerPiece);
        }
    }
}

}  // namespace
