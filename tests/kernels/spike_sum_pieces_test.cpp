// The spike sums cut into pieces and run on threads as the modules run them
// (host/threads.cpp), with no host: every cut and every thread count gives
// the bits of the plain loops.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/threads.hpp"
#include "kernels/spike_currents.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"
#include "tests/support/spike_strategies.hpp"

using testbits::sameBits;

namespace {

constexpr double kNotWritten = -12345.678;

// A train, its waveforms and weights (weights empty: the unweighted form;
// one waveform column with weights of K columns: K output columns).
struct Case {
    const char* what;
    std::vector<double> spikes;
    std::int32_t L, K;           // waveform rows and columns
    std::int32_t weightColumns;  // 0: unweighted
    std::int32_t t0, t1;
    std::vector<double> h, weights;
};

std::mt19937_64& generator() {
    static std::mt19937_64 g;
    return g;
}

std::vector<double> uniform(std::size_t n, double lo, double hi) {
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = u(generator());
    return v;
}

std::vector<double> ascending(std::size_t n, double lo, double hi) {
    std::vector<double> v = uniform(n, lo, hi);
    std::sort(v.begin(), v.end());
    return v;
}

Case make(const char* what, std::vector<double> spikes, std::int32_t L, std::int32_t K,
          std::int32_t weightColumns, std::int32_t t0, std::int32_t t1) {
    Case c{what, std::move(spikes), L, K, weightColumns, t0, t1, {}, {}};
    c.h = uniform(static_cast<std::size_t>(L) * K, -1.0, 1.0);
    c.weights = uniform(c.spikes.size() * static_cast<std::size_t>(weightColumns), -2.0, 2.0);
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    // Dense and ascending: register tiles, pieces of rows cutting through
    // waveforms of 700 samples.
    all.push_back(
        make("dense train one column", ascending(3000, -600, 40000), 700, 1, 0, 0, 39999));
    all.push_back(make("dense train weighted", ascending(3000, -600, 40000), 700, 1, 1, 0, 39999));
    // Many short columns: tiles of several columns together, pieces of
    // columns.
    all.push_back(make("many short columns", ascending(4000, 0, 30000), 40, 24, 24, 0, 29999));
    // Sparse with a long waveform: blocks.
    all.push_back(make("sparse long waveform", ascending(300, -3000, 60000), 3000, 2, 1, 0, 59999));
    // Out of order, with duplicates and a descending run: one spike after
    // another, every piece over the whole list.
    {
        std::vector<double> s = uniform(1500, -500, 30000);
        for (int i = 0; i < 100; ++i) s.push_back(s[static_cast<std::size_t>(i)]);
        for (int i = 0; i < 200; ++i) s.push_back(29000.0 - 100.0 * i);
        all.push_back(make("unsorted duplicates descending", s, 1200, 3, 3, 0, 29999));
    }
    // Duplicate times in an ascending train.
    {
        std::vector<double> s = ascending(1500, 0, 25000);
        std::vector<double> twice;
        for (double t : s) {
            twice.push_back(t);
            twice.push_back(t);
        }
        all.push_back(make("ascending duplicates", twice, 900, 1, 1, 0, 24999));
    }
    // One waveform, K weight columns.
    all.push_back(make("one waveform seven weight columns", ascending(2000, -100, 30000), 600, 1, 7,
                       0, 29999));
    // Infinite and NaN weights in one column only.
    {
        Case c = make("non-finite weights in one column", ascending(2500, 0, 30000), 500, 4, 4, 0,
                      29999);
        c.weights[2 * c.spikes.size() + 10] = std::numeric_limits<double>::infinity();
        c.weights[2 * c.spikes.size() + 900] = std::numeric_limits<double>::quiet_NaN();
        all.push_back(c);
    }
    // A train that stops early at a NaN: the later spikes stay out of every
    // piece.
    {
        std::vector<double> s = ascending(2000, 0, 20000);
        s.insert(s.begin() + 1000, std::numeric_limits<double>::quiet_NaN());
        all.push_back(make("stops at a NaN", s, 800, 1, 0, 0, 19999));
    }
    // A window that starts late: the skip phase's leading times.
    all.push_back(
        make("window starting late", ascending(3000, 0, 50000), 1000, 2, 0, 20000, 49999));
    return all;
}

// The plain loops' bits: the waveform repeated for one waveform with K
// weight columns.
std::vector<double> reference(const Case& c) {
    const std::int32_t R = c.t1 - c.t0 + 1;
    const bool oneWaveform = c.K == 1 && c.weightColumns > 1;
    const std::int32_t K = oneWaveform ? c.weightColumns : c.K;
    std::vector<double> h = c.h;
    if (oneWaveform) {
        h.clear();
        for (std::int32_t j = 0; j < K; ++j) h.insert(h.end(), c.h.begin(), c.h.end());
    }
    std::vector<double> out(static_cast<std::size_t>(R) * K, 0.0);
    std::vector<double> s = c.spikes, w = c.weights;
    const ConstDoubleMatrix sv{static_cast<std::int32_t>(s.size()), 1, s.data()};
    const ConstDoubleMatrix hv{c.L, K, h.data()};
    const DoubleMatrix ov{R, K, out.data()};
    if (c.weightColumns == 0) {
        plain::spikeCurrents(sv, hv, c.t0, c.t1, ov);
    } else {
        plain::spikeCurrents(sv, hv, ConstDoubleMatrix{sv.rows, c.weightColumns, w.data()}, c.t0,
                             c.t1, ov);
    }
    return out;
}

// The plan on `path` under `strategy`, cut into `pieces` (0: as the modules
// cut it for `threads`), run on `threads` threads.
std::vector<double> onThreads(SimdPath path, SpikeSumStrategy strategy, const Case& c, int threads,
                              std::int64_t pieces) {
    const std::int32_t R = c.t1 - c.t0 + 1;
    const std::int32_t K = c.K == 1 && c.weightColumns > 1 ? c.weightColumns : c.K;
    std::vector<double> out(static_cast<std::size_t>(R) * K, kNotWritten);
    const ConstDoubleMatrix s{static_cast<std::int32_t>(c.spikes.size()), 1, c.spikes.data()};
    const ConstDoubleMatrix h{c.L, c.K, c.h.data()};
    const ConstDoubleMatrix w{s.rows, c.weightColumns, c.weights.data()};
    SpikeSumPlan plan = planSpikeSums(path, strategy, s, h, c.weightColumns == 0 ? nullptr : &w,
                                      c.t0, c.t1, DoubleMatrix{R, K, out.data()});
    if (pieces == 0) {
        cutSpikeSums(plan, threads);
    } else {
        cutSpikeSumsInto(plan, pieces);
    }
    EXPECT_TRUE(host::runPieces(spikeSumPieces(plan), threads, {}));
    return out;
}

class SpikeSumPieces : public testpaths::EveryPathAndStrategy {};

TEST_P(SpikeSumPieces, EveryCutAndThreadCountGivesThePlainLoopsBits) {
    // Each thread count with the modules' cut and one other, the others
    // taking turns from case to case (the pieces do not change with the
    // count, and every count meets every cut across the cases).
    int turn = 0;
    for (const Case& c : cases()) {
        const std::vector<double> want = reference(c);
        for (int threads : {1, 2, 3, 7, 16}) {
            const std::int64_t others[] = {std::int64_t{threads}, std::int64_t{5} * threads + 1,
                                           std::int64_t{1000}};
            for (std::int64_t pieces : {std::int64_t{0}, others[turn++ % 3]}) {
                const std::vector<double> got = onThreads(path(), strategy(), c, threads, pieces);
                ASSERT_TRUE(sameBits(got, want))
                    << c.what << ", " << threads << " threads, " << pieces << " pieces";
            }
        }
    }
}

SPIKEFOLD_ON_EVERY_PATH_AND_STRATEGY(Pulsesum, SpikeSumPieces);

// The strategy a plan takes: the one asked for where it is valid. Times
// that do not ascend always go in list order; the grouped tiles go column
// by column where the columns cannot be grouped (one column, one waveform
// for several weight columns, a waveform past one segment); Automatic takes
// the rule's choice. On this thread the stack has room for every strategy.
class SpikeSumStrategies : public testpaths::EveryPath {};

TEST_P(SpikeSumStrategies, AStrategyAskedForIsTakenWhereItIsValid) {
    using S = SpikeSumStrategy;
    constexpr S kAsked = S::Automatic;  // in `want`: the strategy asked for
    struct Shape {
        const char* what;
        bool ascending;
        std::int32_t L, K, weightColumns;
        S grouped;  // what GroupedTiles becomes
    };
    const Shape shapes[] = {
        {"ascending, one column", true, 20, 1, 0, S::ColumnTiles},
        {"ascending, three short columns", true, 20, 3, 0, kAsked},
        {"ascending, three short columns, a weight per column", true, 20, 3, 3, kAsked},
        {"ascending, one waveform for three weight columns", true, 20, 1, 3, S::ColumnTiles},
        {"ascending, two columns past one segment on every path", true, 1100, 2, 0, S::ColumnTiles},
        {"not ascending, three short columns", false, 20, 3, 0, S::ListOrder},
    };
    const std::int32_t R = 4000;
    for (const Shape& c : shapes) {
        std::vector<double> s = ascending(500, -c.L, R);
        if (!c.ascending) std::swap(s[100], s[200]);
        const std::vector<double> h(static_cast<std::size_t>(c.L) * c.K, 0.5);
        const std::vector<double> w(s.size() * static_cast<std::size_t>(c.weightColumns), 2.0);
        const std::int32_t K = c.K == 1 && c.weightColumns > 1 ? c.weightColumns : c.K;
        std::vector<double> out(static_cast<std::size_t>(R) * K);
        const ConstDoubleMatrix sv{static_cast<std::int32_t>(s.size()), 1, s.data()};
        const ConstDoubleMatrix wv{sv.rows, c.weightColumns, w.data()};
        for (S asked : testpaths::kAllSpikeSumStrategies) {
            const SpikeSumPlan plan = planSpikeSums(
                GetParam(), asked, sv, ConstDoubleMatrix{c.L, c.K, h.data()},
                c.weightColumns == 0 ? nullptr : &wv, 0, R - 1, DoubleMatrix{R, K, out.data()});
            S want = asked;
            if (!c.ascending) {
                want = S::ListOrder;
            } else if (asked == S::GroupedTiles && c.grouped != kAsked) {
                want = c.grouped;
            } else if (asked == S::Automatic) {
                // Dense enough for the tiles on every path: together where
                // the columns can be grouped.
                want = c.grouped == kAsked ? S::GroupedTiles : S::ColumnTiles;
            }
            EXPECT_EQ(plan.strategy, want)
                << c.what << ", " << testpaths::strategyName(asked) << " asked";
        }
    }
}

SPIKEFOLD_ON_EVERY_PATH(Pulsesum, SpikeSumStrategies);

// The module's cut: one piece below the threshold, whatever the threads;
// above it, enough for every thread and none larger than about
// kPieceTerms.
TEST(SpikeSumCut, SmallCallsStayOnePiece) {
    std::vector<double> s = {1, 5, 9};
    std::vector<double> h = {1, 2, 3};
    std::vector<double> out(100);
    SpikeSumPlan plan =
        planSpikeSums(ConstDoubleMatrix{3, 1, s.data()}, ConstDoubleMatrix{3, 1, h.data()}, nullptr,
                      0, 99, DoubleMatrix{100, 1, out.data()});
    cutSpikeSums(plan, 16);
    EXPECT_EQ(plan.pieces, 1);
}

TEST(SpikeSumCut, LargeCallsGiveEveryThreadSeveralPieces) {
    std::vector<double> s = ascending(100000, 0, 1000000);
    std::vector<double> h(2000, 1.0);
    std::vector<double> out(1000000);
    SpikeSumPlan plan =
        planSpikeSums(ConstDoubleMatrix{100000, 1, s.data()}, ConstDoubleMatrix{2000, 1, h.data()},
                      nullptr, 0, 999999, DoubleMatrix{1000000, 1, out.data()});
    cutSpikeSums(plan, 15);
    EXPECT_GE(plan.pieces, 60);
    EXPECT_LE(plan.terms / plan.pieces, 2 * kPieceTerms);
}

}  // namespace
