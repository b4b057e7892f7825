// A SlidingDotPlan's pieces run on 1, 2, 3, 7 and 16 threads by the hosts'
// runner (host/threads.cpp): every path, many channels, both output layouts,
// the bits of one thread and of the plain loop on each channel.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "host/threads.hpp"
#include "kernels/sliding_dot.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"

using testbits::sameBits;

namespace {

struct Layout {
    const char* what;
    std::int64_t channels, n, m, firstLag, count;
    bool strided;  // outputs as the rows of a channels x count matrix
};

// Runs the plan on `threads` threads in `pieces` pieces.
std::vector<double> run(SimdPath path, const Layout& c, const std::vector<double>& x,
                        const std::vector<double>& h, int threads, std::int64_t pieces) {
    std::vector<double> y(static_cast<std::size_t>(c.channels * c.count), 42.0);
    SlidingDotPlan plan;
    plan.path = path;
    plan.signals = x.data();
    plan.signalStride = c.n;
    plan.n = c.n;
    plan.kernel = h.data();
    plan.m = c.m;
    plan.channels = c.channels;
    plan.firstLag = c.firstLag;
    plan.count = c.count;
    plan.outputs = y.data();
    plan.channelStep = c.strided ? 1 : c.count;
    plan.lagStep = c.strided ? c.channels : 1;
    plan.pieces = pieces;
    EXPECT_TRUE(host::runPieces(slidingDotPieces(plan), threads, {}));
    return y;
}

class PiecePaths : public testpaths::EveryPath {};

SPIKEFOLD_ON_EVERY_PATH(Slidedot, PiecePaths);

TEST_P(PiecePaths, EveryThreadCountGivesTheBitsOfOne) {
    testbits::NastyValues values(41u, 0.01);
    const Layout cases[] = {
        {"many short channels, full", 37, 300, 12, -11, 311, false},
        {"a few long channels, forward", 3, 20000, 40, 0, 20000, false},
        {"channels as rows, same", 9, 2500, 101, -50, 2500, true},
        {"kernel longer than the signals, full", 5, 70, 300, -299, 369, true},
        {"one channel, valid", 1, 50000, 1000, 0, 49001, false},
    };
    for (const Layout& c : cases) {
        const std::vector<double> x = values.many(static_cast<std::size_t>(c.channels * c.n));
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.m));
        // Each channel by the plain loop, placed as the plan places it.
        std::vector<double> want(static_cast<std::size_t>(c.channels * c.count));
        for (std::int64_t ch = 0; ch < c.channels; ++ch) {
            std::vector<double> one(static_cast<std::size_t>(c.count));
            plain::slidingDotLags(
                ConstDoubleMatrix{1, static_cast<std::int32_t>(c.n), x.data() + ch * c.n},
                ConstDoubleMatrix{1, static_cast<std::int32_t>(c.m), h.data()}, c.firstLag,
                DoubleMatrix{1, static_cast<std::int32_t>(c.count), one.data()});
            for (std::int64_t k = 0; k < c.count; ++k) {
                want[static_cast<std::size_t>(c.strided ? ch + k * c.channels : ch * c.count + k)] =
                    one[static_cast<std::size_t>(k)];
            }
        }
        const std::vector<double> single = run(GetParam(), c, x, h, 1, 1);
        EXPECT_TRUE(sameBits(single, want)) << c.what;
        for (int threads : {1, 2, 3, 7, 16}) {
            for (std::int64_t pieces :
                 {std::int64_t{threads}, std::int64_t{4} * threads + 1, c.channels * c.count}) {
                EXPECT_TRUE(sameBits(run(GetParam(), c, x, h, threads, pieces), single))
                    << c.what << ": " << threads << " threads, " << pieces << " pieces";
            }
        }
    }
}

// The terms a plan counts, and the pieces it makes.
TEST(SlidedotPlan, CountsTermsAndPieces) {
    SlidingDotPlan plan;
    plan.channels = 4;
    plan.count = 100;
    plan.n = 50;
    plan.m = 7;
    EXPECT_EQ(slidingDotTerms(plan), 4 * 100 * 7);
    plan.m = 0;
    EXPECT_EQ(slidingDotTerms(plan), 4 * 100);
    plan.pieces = 3;
    EXPECT_EQ(slidingDotPieces(plan).count, 3);
    plan.count = 0;
    EXPECT_EQ(slidingDotPieces(plan).count, 0);
}

}  // namespace
