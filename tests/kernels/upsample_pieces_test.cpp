// upsampleColumns cut into pieces of columns and of sample pairs, the pieces
// run by host::runPieces on 1, 2, 3, 7 and 16 threads: every element has the
// bits of the one-thread call and of a plain loop, on every path, for many
// columns and one, factors 1 to 17, samples with NaN, infinities, signed
// zeros and subnormals among them.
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
constexpr int kThreadCounts[] = {1, 2, 3, 7, 16};

struct Shape {
    const char* what;
    std::int32_t M, N;
    double specials;  // the share of non-finite, signed-zero and subnormal samples
};

struct Cut {
    std::int64_t columnsPerPiece, pairsPerPiece;
};

std::vector<double> samples(const Shape& shape, std::uint32_t start) {
    testbits::NastyValues values(start, shape.specials);
    return values.many(static_cast<std::size_t>(shape.M) * static_cast<std::size_t>(shape.N));
}

std::vector<double> plainLoop(const std::vector<double>& x, const Shape& shape, double nbns) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.N, 0.0);
    plain::upsample(ConstDoubleMatrix{shape.M, shape.N, x.data()}, nbns,
                    DoubleMatrix{plan.outRows, shape.N, y.data()});
    return y;
}

std::vector<double> oneThread(SimdPath path, const std::vector<double>& x, const Shape& shape,
                              double nbns) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.N, kUnwritten);
    upsampleColumnsWith(path, ConstDoubleMatrix{shape.M, shape.N, x.data()}, plan,
                        DoubleMatrix{plan.outRows, shape.N, y.data()});
    return y;
}

// The pieces of the cut (or, with no cut, of the cut for `threads`) run on
// `threads` threads.
std::vector<double> onThreads(SimdPath path, const std::vector<double>& x, const Shape& shape,
                              double nbns, int threads, const Cut* cut,
                              std::int64_t* pieceCount = nullptr) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.N, kUnwritten);
    const ConstDoubleMatrix xv{shape.M, shape.N, x.data()};
    const DoubleMatrix yv{plan.outRows, shape.N, y.data()};
    UpsampleWork work;
    const WorkPieces pieces =
        cut != nullptr
            ? upsamplePiecesOf(work, path, xv, plan, yv, cut->columnsPerPiece, cut->pairsPerPiece)
            : upsamplePieces(work, path, xv, plan, yv, threads);
    if (pieceCount != nullptr) *pieceCount = pieces.count;
    EXPECT_TRUE(host::runPieces(pieces, threads, {}));
    return y;
}

// The cut's pieces on one thread, last piece first: a piece that wrote into
// a later piece's elements would leave its own values there.
std::vector<double> backwards(SimdPath path, const std::vector<double>& x, const Shape& shape,
                              double nbns, const Cut& cut) {
    const UpsamplePlan plan = planUpsample(nbns, shape.M);
    std::vector<double> y(static_cast<std::size_t>(plan.outRows) * shape.N, kUnwritten);
    UpsampleWork work;
    const WorkPieces pieces = upsamplePiecesOf(
        work, path, ConstDoubleMatrix{shape.M, shape.N, x.data()}, plan,
        DoubleMatrix{plan.outRows, shape.N, y.data()}, cut.columnsPerPiece, cut.pairsPerPiece);
    for (std::int64_t piece = pieces.count - 1; piece >= 0; --piece) pieces.run(pieces.plan, piece);
    return y;
}

class UpsamplePieces : public testpaths::EveryPath {};

SPIKEFOLD_ON_EVERY_PATH(Densify, UpsamplePieces);

// Small inputs cut every way, down to pieces of one column and one pair:
// each boundary between pieces of pairs lies inside the vector runs. The
// pieces also run on one thread last piece first.
TEST_P(UpsamplePieces, EveryCutOnEveryThreadCountGivesTheOneThreadBits) {
    const Shape shapes[] = {
        {"many short columns, a partial block of 32", 40, 37, 0.0},
        {"many columns with non-finite samples", 40, 37, 0.05},
        {"long columns in blocks of 8, non-finite samples", 700, 11, 0.05},
        {"two columns", 90, 2, 0.02},
        {"one column", 200, 1, 0.0},
        {"one column with non-finite samples", 200, 1, 0.05},
        {"one sample", 1, 1, 0.0},
        {"a row of one-sample signals", 1, 9, 0.1},
    };
    std::uint32_t start = 1;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Cut cuts[] = {{1, 1}, {3, 2}, {8, 5}, {shape.N, 1}, {1, shape.M}, {32, 64}};
        for (int nb = 1; nb <= 17; ++nb) {
            SCOPED_TRACE("nb " + std::to_string(nb));
            const std::vector<double> x = samples(shape, start++);
            const std::vector<double> want = plainLoop(x, shape, nb);
            ASSERT_TRUE(sameBits(oneThread(GetParam(), x, shape, nb), want));
            // Every cut in reverse on one thread; on threads, each cut at
            // one count, the counts taking turns from factor to factor (the
            // pieces do not change with the count, and every count meets
            // every cut and shape across the factors).
            int turn = nb;
            for (const Cut& cut : cuts) {
                ASSERT_TRUE(sameBits(backwards(GetParam(), x, shape, nb, cut), want))
                    << cut.columnsPerPiece << " columns, " << cut.pairsPerPiece
                    << " pairs per piece, last piece first";
                const int threads = kThreadCounts[turn++ % std::size(kThreadCounts)];
                {
                    SCOPED_TRACE(std::to_string(cut.columnsPerPiece) + " columns, " +
                                 std::to_string(cut.pairsPerPiece) + " pairs per piece, " +
                                 std::to_string(threads) + " threads");
                    ASSERT_TRUE(sameBits(onThreads(GetParam(), x, shape, nb, threads, &cut), want));
                }
            }
        }
    }
}

// Calls large enough for threads, cut as the module cuts them.
TEST_P(UpsamplePieces, TheModulesCutGivesTheOneThreadBits) {
    struct Large {
        Shape shape;
        double nbns;
    };
    const Large cases[] = {
        {{"one long column", 300000, 1, 0.001}, 8},
        {{"one long column, factor 17", 130000, 1, 0.001}, 17},
        {{"long columns cut by columns and pairs", 4000, 100, 0.001}, 7},
        {{"many short columns cut by blocks of 32", 100, 5000, 0.001}, 5},
    };
    std::uint32_t start = 1000;
    for (const Large& c : cases) {
        SCOPED_TRACE(c.shape.what);
        const std::vector<double> x = samples(c.shape, start++);
        const std::vector<double> want = plainLoop(x, c.shape, c.nbns);
        ASSERT_TRUE(sameBits(oneThread(GetParam(), x, c.shape, c.nbns), want));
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

// How the module cuts: one piece below kThreadedFromTerms elements whatever
// the threads, none where nothing is written, ranges of whole column blocks
// while there are enough, at least kUpsamplePiecePairs pairs per range.
TEST(UpsampleCut, PiecesFollowTheSizeAndTheColumnBlocks) {
    struct Case {
        const char* what;
        double nbns;
        std::int32_t M, N;
        int threads;
        std::int64_t count, columnsPerPiece, pairsPerPiece;
    };
    const Case cases[] = {
        {"small call, one piece", 4, 1000, 100, 16, 1, 100, 999},
        {"just below the threaded size", 4, (1 << 19) - 1, 1, 16, 1, 1, (1 << 19) - 2},
        {"nothing written at nb 0", 0.5, 1000, 100, 16, 0, 1, 1},
        {"one long column: pairs", 8, 1 << 20, 1, 4, 16, 1, 65536},
        {"short columns: blocks of 32", 4, 100, 32 * 200, 16, 50, 128, 99},
        {"long columns: blocks of 8", 2, 10000, 8 * 200, 4, 16, 104, 9999},
        {"few blocks: cut into pairs too", 8, 1 << 16, 16, 8, 32, 8, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpsamplePlan plan = planUpsample(c.nbns, c.M);
        UpsampleWork work;
        const WorkPieces pieces =
            upsamplePieces(work, SimdPath::Portable, ConstDoubleMatrix{c.M, c.N, nullptr}, plan,
                           DoubleMatrix{plan.outRows, c.N, nullptr}, c.threads);
        EXPECT_EQ(pieces.count, c.count);
        if (c.count > 0) {
            EXPECT_EQ(work.columnsPerPiece, c.columnsPerPiece);
            EXPECT_EQ(work.pairsPerPiece, c.pairsPerPiece);
        }
    }
}

}  // namespace
