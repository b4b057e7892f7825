// sumSpikeCurrents and its weighted form against hand-worked windows and
// plain loops that read the spikes one by one as listed.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/spike_currents.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"
#include "tests/support/spike_strategies.hpp"

using testbits::kInf;
using testbits::kNaN;
using testbits::sameBits;

namespace {

// The kernel writes every element of its output, so the output starts
// holding a value that no case gives.
constexpr double kNotWritten = -12345.678;

// The sums on the path under the strategy, into an output that starts
// `offset` elements into its buffer (so that its first element sits at
// every alignment the vector paths meet).
std::vector<double> pulses(SimdPath path, SpikeSumStrategy strategy, std::vector<double> spikes,
                           std::int32_t L, std::int32_t K, std::vector<double> h, std::int32_t t0,
                           std::int32_t t1, std::size_t offset = 0) {
    const std::int64_t R = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    std::vector<double> buffer(static_cast<std::size_t>(R * K) + offset, kNotWritten);
    sumSpikeCurrentsWith(path, strategy,
                         DoubleMatrix{static_cast<std::int32_t>(spikes.size()), 1, spikes.data()},
                         DoubleMatrix{L, K, h.data()}, t0, t1,
                         DoubleMatrix{static_cast<std::int32_t>(R), K, buffer.data() + offset});
    return std::vector<double>(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end());
}

// The entry that picks the path itself.
std::vector<double> pulses(std::vector<double> spikes, std::int32_t L, std::int32_t K,
                           std::vector<double> h, std::int32_t t0, std::int32_t t1) {
    const std::int64_t R = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    std::vector<double> out(static_cast<std::size_t>(R * K), kNotWritten);
    sumSpikeCurrents(DoubleMatrix{static_cast<std::int32_t>(spikes.size()), 1, spikes.data()},
                     DoubleMatrix{L, K, h.data()}, t0, t1,
                     DoubleMatrix{static_cast<std::int32_t>(R), K, out.data()});
    return out;
}

std::vector<double> reference(std::vector<double> s, std::int32_t L, std::int32_t K,
                              std::vector<double> h, std::int32_t t0, std::int32_t t1) {
    const std::int64_t R = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    std::vector<double> out(static_cast<std::size_t>(R * K), 0.0);
    plain::spikeCurrents(DoubleMatrix{static_cast<std::int32_t>(s.size()), 1, s.data()},
                         DoubleMatrix{L, K, h.data()}, t0, t1,
                         DoubleMatrix{static_cast<std::int32_t>(R), K, out.data()});
    return out;
}

// The weighted sums on the path under the strategy: weights is
// spikes.size() x W (W = 1 or K).
std::vector<double> weightedPulses(SimdPath path, SpikeSumStrategy strategy,
                                   std::vector<double> spikes, std::int32_t L, std::int32_t K,
                                   std::vector<double> h, std::vector<double> weights,
                                   std::int32_t W, std::int32_t t0, std::int32_t t1,
                                   std::size_t offset = 0) {
    const std::int64_t R = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    const auto n = static_cast<std::int32_t>(spikes.size());
    std::vector<double> buffer(static_cast<std::size_t>(R * K) + offset, kNotWritten);
    sumWeightedSpikeCurrentsWith(
        path, strategy, DoubleMatrix{n, 1, spikes.data()}, DoubleMatrix{L, K, h.data()},
        DoubleMatrix{n, W, weights.data()}, t0, t1,
        DoubleMatrix{static_cast<std::int32_t>(R), K, buffer.data() + offset});
    return std::vector<double>(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end());
}

// The weighted entry that picks the path itself.
std::vector<double> weightedPulses(std::vector<double> spikes, std::int32_t L, std::int32_t K,
                                   std::vector<double> h, std::vector<double> weights,
                                   std::int32_t W, std::int32_t t0, std::int32_t t1) {
    const std::int64_t R = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    const auto n = static_cast<std::int32_t>(spikes.size());
    std::vector<double> out(static_cast<std::size_t>(R * K), kNotWritten);
    sumWeightedSpikeCurrents(DoubleMatrix{n, 1, spikes.data()}, DoubleMatrix{L, K, h.data()},
                             DoubleMatrix{n, W, weights.data()}, t0, t1,
                             DoubleMatrix{static_cast<std::int32_t>(R), K, out.data()});
    return out;
}

std::vector<double> weightedReference(std::vector<double> s, std::int32_t L, std::int32_t K,
                                      std::vector<double> h, std::vector<double> weights,
                                      std::int32_t W, std::int32_t t0, std::int32_t t1) {
    const std::int64_t R = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    const auto n = static_cast<std::int32_t>(s.size());
    std::vector<double> out(static_cast<std::size_t>(R * K), 0.0);
    plain::spikeCurrents(DoubleMatrix{n, 1, s.data()}, DoubleMatrix{L, K, h.data()},
                         DoubleMatrix{n, W, weights.data()}, t0, t1,
                         DoubleMatrix{static_cast<std::int32_t>(R), K, out.data()});
    return out;
}

struct Case {
    const char* what;
    std::vector<double> spikes;
    std::int32_t L, K;
    std::vector<double> h;
    std::int32_t t0, t1;
    std::vector<double> want;
};

// A case prints as its description.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class PulseCases : public ::testing::TestWithParam<Case> {};

TEST_P(PulseCases, MatchesHandWorkedValues) {
    const Case& c = GetParam();
    EXPECT_TRUE(sameBits(pulses(c.spikes, c.L, c.K, c.h, c.t0, c.t1), c.want)) << c.what;
    for (SimdPath path : kAllSimdPaths) {
        if (!simdPathAvailable(path)) continue;
        for (SpikeSumStrategy strategy : testpaths::kAllSpikeSumStrategies) {
            EXPECT_TRUE(
                sameBits(pulses(path, strategy, c.spikes, c.L, c.K, c.h, c.t0, c.t1), c.want))
                << c.what << " on " << simdPathName(path) << ", "
                << testpaths::strategyName(strategy);
        }
    }
}

const std::vector<double> ramp4 = {1, 2, 3, 4};

INSTANTIATE_TEST_SUITE_P(
    Pulsesum, PulseCases,
    ::testing::Values(
        Case{"two waveforms, stop at 9",
             {1, 4, 6, 9, 2},
             3,
             2,
             {1, 2, 3, 10, 20, 30},
             3,
             8,
             {3, 1, 2, 4, 2, 3, 30, 10, 20, 40, 20, 30}},
        Case{"non-whole times", {2, 7.9, 8, 12.5, 14, 15}, 4, 1, ramp4, 10, 14, {7, 4, 1, 2, 4}},
        Case{"one-sample window", {3, 4, 5, 6}, 3, 1, {1, 2, 3}, 5, 5, {6}},
        Case{"no spikes", {}, 4, 1, ramp4, 10, 14, {0, 0, 0, 0, 0}},
        Case{"no waveform rows", {11, 12}, 0, 2, {}, 10, 12, {0, 0, 0, 0, 0, 0}},
        Case{"no waveform columns", {11, 12}, 4, 0, {}, 10, 14, {}},
        Case{"every spike skipped", {1, 2, 3}, 3, 1, {1, 2, 3}, 10, 14, {0, 0, 0, 0, 0}},
        Case{"tail reaches in", {8}, 4, 1, ramp4, 10, 14, {3, 4, 0, 0, 0}},
        Case{"late spike stops", {20, 11}, 4, 1, ramp4, 10, 14, {0, 0, 0, 0, 0}},
        Case{"just past the end", {14.5}, 4, 1, ramp4, 10, 14, {0, 0, 0, 0, 1}},
        Case{"unsorted", {12, 9, 20, 11}, 4, 1, ramp4, 10, 14, {2, 3, 5, 2, 3}},
        Case{"duplicates add twice", {4, 4}, 3, 1, {1, 2, 3}, 3, 8, {0, 2, 4, 6, 0, 0}},
        Case{"NaN stops", {11, kNaN, 12}, 4, 1, ramp4, 10, 14, {0, 1, 2, 3, 4}},
        Case{"leading NaN", {kNaN, 11}, 4, 1, ramp4, 10, 14, {0, 0, 0, 0, 0}},
        Case{
            "-Inf adds nothing and goes on", {11, -kInf, 12}, 4, 1, ramp4, 10, 14, {0, 1, 3, 5, 7}},
        Case{"leading -Inf skipped", {-kInf, 12}, 4, 1, ramp4, 10, 14, {0, 0, 1, 2, 3}},
        Case{"+Inf stops", {11, kInf, 12}, 4, 1, ramp4, 10, 14, {0, 1, 2, 3, 4}},
        Case{"negative time below A alone", {-2.5}, 4, 1, ramp4, 1, 4, {0, 0, 0, 0}},
        Case{"negative time moves up", {3, -2.5}, 4, 1, ramp4, 1, 4, {4, 0, 1, 2}},
        Case{"negative window", {-7, -5}, 3, 1, {1, 2, 3}, -6, -3, {2, 4, 2, 3}},
        Case{"all terms -0 read +0", {11, 12}, 2, 1, {-0.0, -0.0}, 10, 14, {0, 0, 0, 0, 0}},
        Case{"empty window", {11}, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 10, 9, {}},
        Case{"window at the top of the range",
             {2147483646, 2147483647.5},
             3,
             1,
             {1, 2, 3},
             2147483645,
             2147483647,
             {0, 1, 3}},
        Case{"window at the bottom of the range",
             {-2147483647.5, -2147483646},
             3,
             1,
             {1, 2, 3},
             -2147483648,
             -2147483646,
             {0, 1, 3}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        return testpaths::caseName(info.param.what);
    });

struct WeightedCase {
    const char* what;
    std::vector<double> spikes;
    std::int32_t L, K;
    std::vector<double> h;
    std::vector<double> weights;  // spikes.size() x W
    std::int32_t W, t0, t1;
    std::vector<double> want;
};

void PrintTo(const WeightedCase& c, std::ostream* os) {
    *os << c.what;
}

class WeightedPulseCases : public ::testing::TestWithParam<WeightedCase> {};

// Each term is weight * h, the product rounded on its own, then added. The
// weights of spikes that add nothing (skipped, stopping, lost, at -Inf) are
// NaN here: they are never read, so they never show.
TEST_P(WeightedPulseCases, MatchesHandWorkedValues) {
    const WeightedCase& c = GetParam();
    EXPECT_TRUE(
        sameBits(weightedPulses(c.spikes, c.L, c.K, c.h, c.weights, c.W, c.t0, c.t1), c.want))
        << c.what;
    for (SimdPath path : kAllSimdPaths) {
        if (!simdPathAvailable(path)) continue;
        for (SpikeSumStrategy strategy : testpaths::kAllSpikeSumStrategies) {
            EXPECT_TRUE(sameBits(
                weightedPulses(path, strategy, c.spikes, c.L, c.K, c.h, c.weights, c.W, c.t0, c.t1),
                c.want))
                << c.what << " on " << simdPathName(path) << ", "
                << testpaths::strategyName(strategy);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pulsesum, WeightedPulseCases,
    ::testing::Values(
        WeightedCase{"one weight per spike, skipped and stopping ones unread",
                     {2, 7.9, 8, 12.5, 14, 15},
                     4,
                     1,
                     ramp4,
                     {kNaN, 0.5, 2, -1, 10, kNaN},
                     1,
                     10,
                     14,
                     {8, 8, -1, -2, 7}},
        WeightedCase{"a weight per spike and column, lost spike unread",
                     {1, 4, 6, 9, 2},
                     3,
                     2,
                     {1, 2, 3, 10, 20, 30},
                     {2, 3, -1, kNaN, kNaN, 0.5, 0, 1, kNaN, kNaN},
                     2,
                     3,
                     8,
                     {6, 3, 6, 8, -2, -3, 15, 0, 0, 10, 20, 30}},
        WeightedCase{"one weight for both columns",
                     {4, 5},
                     2,
                     2,
                     {1, 2, 10, 20},
                     {3, -2},
                     1,
                     3,
                     7,
                     {0, 3, 4, -4, 0, 0, 30, 40, -40, 0}},
        WeightedCase{
            "products rounded before the add", {11, 11}, 1, 1, {3}, {0.1, -0.1}, 1, 11, 11, {0}},
        WeightedCase{"NaN and Inf weights propagate",
                     {11, 12},
                     4,
                     1,
                     ramp4,
                     {kInf, kNaN},
                     1,
                     10,
                     14,
                     {0, kInf, kNaN, kNaN, kNaN}},
        WeightedCase{"Inf weight times a zero term is NaN",
                     {11},
                     3,
                     1,
                     {1, 0, -1},
                     {kInf},
                     1,
                     10,
                     14,
                     {0, kInf, kNaN, -kInf, 0}},
        WeightedCase{"-Inf time's weight unread",
                     {11, -kInf, 12},
                     4,
                     1,
                     ramp4,
                     {1, kNaN, 2},
                     1,
                     10,
                     14,
                     {0, 1, 4, 7, 10}},
        WeightedCase{"NaN time stops, later weights unread",
                     {11, kNaN, 12},
                     4,
                     1,
                     ramp4,
                     {3, kNaN, kNaN},
                     1,
                     10,
                     14,
                     {0, 3, 6, 9, 12}},
        WeightedCase{"-0 weights sum to +0",
                     {11, 12},
                     2,
                     1,
                     {1, 1},
                     {-0.0, -0.0},
                     1,
                     10,
                     14,
                     {0, 0, 0, 0, 0}},
        WeightedCase{"unsorted, summed in list order",
                     {12, 9, 20, 11},
                     4,
                     1,
                     ramp4,
                     {1, 10, kNaN, kNaN},
                     1,
                     10,
                     14,
                     {20, 30, 41, 2, 3}},
        WeightedCase{"no spikes", {}, 4, 1, ramp4, {}, 1, 10, 14, {0, 0, 0, 0, 0}},
        WeightedCase{"no waveform columns", {11}, 4, 0, {}, {kNaN}, 1, 10, 14, {}}),
    [](const ::testing::TestParamInfo<WeightedCase>& info) {
        return testpaths::caseName(info.param.what);
    });

TEST(Pulsesum, TimeAtTheBottomOfTheRangeAddsNothing) {
    // -2^31 itself adds nothing; the next spike is still placed.
    EXPECT_TRUE(sameBits(
        pulses({-2147483648.0, -2147483647}, 2, 1, {1, 2}, -2147483648, -2147483647), {0, 1}));
}

TEST(Pulsesum, WritesNothingWhenTheWindowIsReversed) {
    std::vector<double> s = {0, 1, 2, 3};
    std::vector<double> h = {1, 2, 3};
    std::vector<double> out(4, 42.0);
    sumSpikeCurrents(DoubleMatrix{4, 1, s.data()}, DoubleMatrix{3, 1, h.data()}, 5, 1,
                     DoubleMatrix{0, 1, out.data()});
    EXPECT_TRUE(sameBits(out, std::vector<double>(4, 42.0)));
}

class PulseSums : public testpaths::EveryPathAndStrategy {};

TEST_P(PulseSums, MatchesThePlainLoopOnAwkwardValues) {
    testbits::NastyValues values(11u, 0.03);
    std::mt19937 rng(5u);
    std::uniform_real_distribution<double> time(-30.0, 60.0);
    for (int round = 0; round < 400; ++round) {
        const std::int32_t L = static_cast<std::int32_t>(rng() % 12);
        const std::int32_t K = static_cast<std::int32_t>(rng() % 4);
        const std::int32_t t0 = static_cast<std::int32_t>(rng() % 40) - 10;
        const std::int32_t t1 = t0 + static_cast<std::int32_t>(rng() % 30) - 2;
        std::vector<double> spikes(rng() % 40);
        for (double& s : spikes) s = round % 3 == 0 ? values.next() : time(rng);
        if (round % 2 == 0) std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(L) * K);
        EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, L, K, h, t0, t1, round % 4),
                             reference(spikes, L, K, h, t0, t1)))
            << "round " << round;
    }
}

// Long windows, under every strategy: spikes sit on and around the block edges, repeat, start
// before the window and run past it; every element must match the spike-by-spike loop. Outputs of 8
// MiB up to 32 MiB leave their blocks by streaming stores on x86-64, the others by plain copies:
// both are here, at every alignment of the output.
TEST_P(PulseSums, MatchesThePlainLoopAcrossBlocks) {
    struct Case {
        const char* what;
        std::int32_t L, K, t0, t1;
        bool ascending;
    };
    const Case cases[] = {
        {"short waveforms over many blocks", 7, 2, -100, 9000, true},
        {"waveform longer than a block", 5000, 1, 0, 12000, true},
        {"window not starting on a block edge", 33, 3, 17, 4500, true},
        {"long output, one column (streamed)", 100, 1, 0, 1100000, true},
        {"streamed output, odd rows, three columns", 33, 3, 1, 400000, true},
        {"output of 32 MiB and more (plain copies)", 7, 1, 0, 4200000, true},
        {"long output, odd rows, two columns", 64, 2, -5, 600000, true},
        {"unsorted spikes", 40, 2, 0, 20000, false},
        {"one-sample waveform", 1, 3, 3, 7000, true},
        {"more columns than a block holds rows", 3, 2100, 1, 40, true},
        {"unsorted, waveform longer than the window", 300, 1, 0, 250, false},
    };
    testbits::NastyValues values(21u, 0.01);
    for (const Case& c : cases) {
        std::mt19937 rng(7u);
        std::uniform_int_distribution<std::int64_t> at(std::int64_t{c.t0} - c.L - 10,
                                                       std::int64_t{c.t1} + 10);
        std::vector<double> spikes;
        for (int i = 0; i < 3000; ++i) spikes.push_back(static_cast<double>(at(rng)) + 0.5);
        for (std::int64_t edge = c.t0; edge <= c.t1; edge += 2048) {
            for (std::int64_t d : {-1, 0, 1}) spikes.push_back(static_cast<double>(edge + d));
            spikes.push_back(static_cast<double>(edge));  // the same time twice
        }
        if (c.ascending) std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L) * c.K);
        if (!testpaths::runsItsOwnCode(
                path(), strategy(),
                ConstDoubleMatrix{static_cast<std::int32_t>(spikes.size()), 1, spikes.data()},
                ConstDoubleMatrix{c.L, c.K, h.data()}, nullptr, c.t0, c.t1, c.K)) {
            continue;
        }
        const std::vector<double> want = reference(spikes, c.L, c.K, h, c.t0, c.t1);
        for (std::size_t offset = 0; offset < 4; ++offset) {
            EXPECT_TRUE(
                sameBits(pulses(path(), strategy(), spikes, c.L, c.K, h, c.t0, c.t1, offset), want))
                << c.what << ", output " << offset << " elements into its buffer";
        }
    }
}

// The runs of adds go in vectors of the path's width (four of them at a
// time), aligned to their own size in the output, the elements before the
// first boundary and after the last one in a 2-lane vector and one by one:
// every run length from 0 to 70 (each remainder of 2, 4, 8 and of the four
// vectors of 2, 4 and 8 lanes), starting on output rows of every alignment,
// clipped at either end of the window, and runs of successive spikes
// overlapping at every offset.
TEST_P(PulseSums, RunsOfEveryLengthAndOffsetMatchThePlainLoop) {
    testbits::NastyValues values(31u, 0.02);
    for (std::int32_t L = 1; L <= 70; ++L) {
        for (std::int32_t t0 = -3; t0 <= 4; ++t0) {
            for (const bool ascending : {true, false}) {
                std::vector<double> spikes;
                for (std::int32_t p = t0 - L; p <= t0 + 100; p += 1 + (p & 3)) {
                    spikes.push_back(p);
                }
                if (!ascending) std::reverse(spikes.begin() + 2, spikes.end());
                const std::int32_t t1 = t0 + 90;
                const std::vector<double> h = values.many(static_cast<std::size_t>(L) * 2);
                EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, L, 2, h, t0, t1),
                                     reference(spikes, L, 2, h, t0, t1)))
                    << "L " << L << ", t0 " << t0 << (ascending ? ", ascending" : ", unsorted");
            }
        }
    }
}

// The weighted form against its plain loop: awkward times and values
// (NaN, infinities, signed zeros, subnormals among the weights too), one
// weight per spike or one per spike and column, ascending and not, short
// windows and windows over several blocks, at every output alignment.
TEST_P(PulseSums, WeightedMatchesThePlainLoop) {
    testbits::NastyValues values(41u, 0.03);
    std::mt19937 rng(9u);
    std::uniform_real_distribution<double> time(-30.0, 60.0);
    for (int round = 0; round < 400; ++round) {
        const std::int32_t L = static_cast<std::int32_t>(rng() % 12);
        const std::int32_t K = static_cast<std::int32_t>(rng() % 4);
        const std::int32_t W = round % 4 < 2 ? 1 : K;
        const std::int32_t t0 = static_cast<std::int32_t>(rng() % 40) - 10;
        const std::int32_t t1 = t0 + static_cast<std::int32_t>(rng() % 30) - 2;
        std::vector<double> spikes(rng() % 40);
        for (double& s : spikes) s = round % 3 == 0 ? values.next() : time(rng);
        if (round % 2 == 0) std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(L) * K);
        const std::vector<double> w = values.many(spikes.size() * W);
        EXPECT_TRUE(
            sameBits(weightedPulses(path(), strategy(), spikes, L, K, h, w, W, t0, t1, round % 4),
                     weightedReference(spikes, L, K, h, w, W, t0, t1)))
            << "round " << round;
    }
    struct Long {
        const char* what;
        std::int32_t L, K, W, t0, t1;
        bool ascending;
    };
    const Long cases[] = {
        {"short waveforms over many blocks, a weight per column", 7, 2, 2, -100, 9000, true},
        {"waveform longer than a block", 5000, 1, 1, 0, 12000, true},
        {"window not starting on a block edge, one weight", 33, 3, 1, 17, 4500, true},
        {"unsorted spikes, a weight per column", 40, 2, 2, 0, 20000, false},
    };
    for (const Long& c : cases) {
        std::uniform_int_distribution<std::int64_t> at(std::int64_t{c.t0} - c.L - 10,
                                                       std::int64_t{c.t1} + 10);
        std::vector<double> spikes;
        for (int i = 0; i < 3000; ++i) spikes.push_back(static_cast<double>(at(rng)) + 0.5);
        for (std::int64_t edge = c.t0; edge <= c.t1; edge += 2048) {
            for (std::int64_t d : {-1, 0, 0, 1}) spikes.push_back(static_cast<double>(edge + d));
        }
        if (c.ascending) std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L) * c.K);
        const std::vector<double> w = values.many(spikes.size() * c.W);
        for (std::size_t offset = 0; offset < 2; ++offset) {
            EXPECT_TRUE(sameBits(
                weightedPulses(path(), strategy(), spikes, c.L, c.K, h, w, c.W, c.t0, c.t1, offset),
                weightedReference(spikes, c.L, c.K, h, w, c.W, c.t0, c.t1)))
                << c.what << ", output " << offset << " elements into its buffer";
        }
    }
}

// Every run length and offset of RunsOfEveryLengthAndOffsetMatchThePlainLoop,
// weighted: the products go through the same vectors, masks and one-by-one
// ends as the plain terms.
TEST_P(PulseSums, WeightedRunsOfEveryLengthAndOffsetMatchThePlainLoop) {
    testbits::NastyValues values(51u, 0.02);
    for (std::int32_t L = 1; L <= 70; ++L) {
        for (std::int32_t t0 = -3; t0 <= 4; ++t0) {
            for (const bool ascending : {true, false}) {
                std::vector<double> spikes;
                for (std::int32_t p = t0 - L; p <= t0 + 100; p += 1 + (p & 3)) {
                    spikes.push_back(p);
                }
                if (!ascending) std::reverse(spikes.begin() + 2, spikes.end());
                const std::int32_t t1 = t0 + 90;
                const std::int32_t W = ascending == (L % 2 == 0) ? 1 : 2;
                const std::vector<double> h = values.many(static_cast<std::size_t>(L) * 2);
                const std::vector<double> w = values.many(spikes.size() * W);
                EXPECT_TRUE(
                    sameBits(weightedPulses(path(), strategy(), spikes, L, 2, h, w, W, t0, t1),
                             weightedReference(spikes, L, 2, h, w, W, t0, t1)))
                    << "L " << L << ", t0 " << t0 << (ascending ? ", ascending" : ", unsorted")
                    << ", " << W << " weight column(s)";
            }
        }
    }
}

// Weights of ones give the unweighted bits (NaN, infinities and signed
// zeros in the waveforms included), and one weight per spike gives the
// bits of K equal columns of weights.
TEST_P(PulseSums, WeightsOfOnesAndRepeatedColumnsGiveTheSameBits) {
    struct Layout {
        const char* what;
        std::int32_t L, K, t0, t1;
        bool ascending;
    };
    const Layout layouts[] = {
        {"short window, ascending", 9, 3, -5, 60, true},
        {"short window, unsorted", 9, 3, -5, 60, false},
        {"several blocks, ascending", 300, 2, 0, 7000, true},
        {"several blocks, unsorted", 300, 2, 0, 7000, false},
    };
    testbits::NastyValues values(61u, 0.03);
    std::mt19937 rng(11u);
    for (const Layout& c : layouts) {
        std::uniform_int_distribution<std::int64_t> at(std::int64_t{c.t0} - c.L,
                                                       std::int64_t{c.t1} + 5);
        std::vector<double> spikes(400);
        for (double& s : spikes) s = static_cast<double>(at(rng)) + 0.25;
        if (c.ascending) std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L) * c.K);
        const std::vector<double> ones(spikes.size() * c.K, 1.0);
        const std::vector<double> plain =
            pulses(path(), strategy(), spikes, c.L, c.K, h, c.t0, c.t1);
        EXPECT_TRUE(sameBits(
            weightedPulses(path(), strategy(), spikes, c.L, c.K, h, ones, 1, c.t0, c.t1), plain))
            << c.what << ", one column of ones";
        EXPECT_TRUE(sameBits(
            weightedPulses(path(), strategy(), spikes, c.L, c.K, h, ones, c.K, c.t0, c.t1), plain))
            << c.what << ", a column of ones per waveform";
        const std::vector<double> one = values.many(spikes.size());
        std::vector<double> repeated;
        for (std::int32_t j = 0; j < c.K; ++j)
            repeated.insert(repeated.end(), one.begin(), one.end());
        EXPECT_TRUE(sameBits(
            weightedPulses(path(), strategy(), spikes, c.L, c.K, h, repeated, c.K, c.t0, c.t1),
            weightedPulses(path(), strategy(), spikes, c.L, c.K, h, one, 1, c.t0, c.t1)))
            << c.what << ", N x 1 against N x K";
    }
}

// Ascending trains in register tiles of T rows (12 vectors: 12, 24, 48 and
// 96 rows on the scalar, portable, AVX2 and AVX-512 paths) against the
// plain loops, unweighted and weighted (one weight per spike, and one per
// spike and column): waveforms shorter and longer than a tile and than one
// or several segments of the waveform's copies (1024, 512, 256 and 256
// terms), L = 1; spikes starting before, on and inside every tile, times
// repeated, non-whole and negative; windows whose edges cut tiles and
// leave a last tile of fewer rows. Dense trains, which the automatic rule
// sums in tiles; here under every strategy.
TEST_P(PulseSums, TilesMatchThePlainLoops) {
    struct Case {
        const char* what;
        std::int32_t L, K, t0, t1;
        int spikes;
    };
    const Case cases[] = {
        {"L = 1, window of one tile and a bit", 1, 2, 0, 100, 300},
        {"waveform shorter than a tile", 5, 1, -7, 300, 200},
        {"waveform of a few tiles", 30, 2, 3, 500, 400},
        {"waveforms of one tile, just under and over", 47, 1, 0, 400, 300},
        {"one tile of the AVX-512 path, and over", 97, 2, -50, 700, 500},
        {"waveform of 200 samples", 200, 1, 1, 1500, 600},
        {"waveform of several segments", 700, 1, -3, 3000, 1500},
        {"waveform longer than every path's segment", 1100, 2, 10, 4000, 1500},
        {"waveform longer than the window", 3000, 1, 0, 1000, 400},
    };
    testbits::NastyValues values(71u, 0.02);
    std::mt19937 rng(13u);
    for (const Case& c : cases) {
        std::uniform_int_distribution<std::int64_t> at(std::int64_t{c.t0} - c.L - 5, c.t1 + 5);
        std::uniform_int_distribution<int> kind(0, 5);
        std::vector<double> spikes;
        for (int i = 0; i < c.spikes; ++i) {
            const auto p = static_cast<double>(at(rng));
            switch (kind(rng)) {
                case 0:
                    spikes.push_back(p + 0.75);  // non-whole
                    break;
                case 1:
                    spikes.push_back(p);
                    spikes.push_back(p);  // the same time twice
                    break;
                default:
                    spikes.push_back(p);
            }
        }
        // On, just before and just after every tile edge of every path.
        for (std::int64_t edge = c.t0; edge <= c.t1; edge += 12) {
            for (std::int64_t d : {-1, 0, 1}) spikes.push_back(static_cast<double>(edge + d));
        }
        std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L) * c.K);
        EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, c.L, c.K, h, c.t0, c.t1, 1),
                             reference(spikes, c.L, c.K, h, c.t0, c.t1)))
            << c.what;
        for (const std::int32_t W : {1, c.K}) {
            const std::vector<double> w = values.many(spikes.size() * W);
            EXPECT_TRUE(sameBits(
                weightedPulses(path(), strategy(), spikes, c.L, c.K, h, w, W, c.t0, c.t1, 1),
                weightedReference(spikes, c.L, c.K, h, w, W, c.t0, c.t1)))
                << c.what << ", " << W << " weight column(s)";
        }
    }
}

// A tile adds the terms of a spike that covers it in part as whole vectors,
// +0 (or weight * +0) in the rows the spike does not reach; the sums, which
// start at +0 and so are never -0, keep their bits. Here with the values
// that could show a difference: sums of -0 terms (+0), subnormal sums,
// infinities and NaN, and weights of -0, subnormals, infinities and NaN
// (an infinite or NaN weight times +0 would be NaN: those spikes add their
// own rows alone), on spikes that start and end inside tiles.
TEST_P(PulseSums, PartlyCoveredTilesKeepTheirSums) {
    constexpr double kTiny = 4.9e-324;
    struct Case {
        const char* what;
        std::vector<double> h;       // the one waveform
        std::vector<double> weight;  // cycled over the spikes
    };
    const Case cases[] = {
        {"-0 terms", {-0.0, -0.0, -0.0}, {1}},
        {"subnormal terms", {kTiny, -kTiny, 2 * kTiny, kTiny, -0.0}, {1}},
        {"infinite and NaN terms", {kInf, 1, -kInf, kNaN, 2}, {1}},
        {"-0 weights", {1, -2, 3, 0.5}, {-0.0, 1, -0.0, -0.0, 2}},
        {"subnormal weights", {1, -0.5, 3, 1e-300}, {kTiny, -kTiny, 1}},
        {"infinite weights", {1, 0, -1, 2, -0.0}, {1, kInf, 2, 3, -kInf, 1, 1}},
        {"a NaN weight", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, kNaN, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        const auto L = static_cast<std::int32_t>(c.h.size());
        for (const std::int32_t t0 : {0, 5, -13}) {
            const std::int32_t t1 = t0 + 400;
            std::vector<double> spikes;
            for (std::int32_t p = t0 - L + 1; p <= t1; p += 1 + (p & 7)) spikes.push_back(p);
            std::vector<double> w(spikes.size());
            for (std::size_t i = 0; i < w.size(); ++i) w[i] = c.weight[i % c.weight.size()];
            const std::vector<double> ones(spikes.size(), 1.0);
            EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, L, 1, c.h, t0, t1, 3),
                                 reference(spikes, L, 1, c.h, t0, t1)))
                << c.what << ", t0 " << t0;
            EXPECT_TRUE(
                sameBits(weightedPulses(path(), strategy(), spikes, L, 1, c.h, w, 1, t0, t1, 3),
                         weightedReference(spikes, L, 1, c.h, w, 1, t0, t1)))
                << c.what << ", t0 " << t0 << ", weighted";
        }
    }
}

// Sparse and dense ascending trains over long windows, under every
// strategy against the plain loops, in both forms: long waveforms (more
// than one segment on every path) and short ones, one spike in 1000 to one
// in 4 rows, outputs under 8 MiB and of 8 to 32 MiB (where the blocks leave
// by streaming stores in the builds with the x86-64 paths).
TEST_P(PulseSums, SparseAndDenseLongWindowsMatchThePlainLoops) {
    struct Case {
        const char* what;
        std::int32_t L, t1;
        int spikes;
    };
    const Case cases[] = {
        {"long waveform, 1 spike in 100 rows", 1100, 99999, 1000},
        {"long waveform, 1 spike in 40 rows", 1500, 39999, 1000},
        {"long waveform, 1 spike in 30 rows", 1500, 29999, 1000},
        {"long waveform, dense", 1100, 19999, 5000},
        {"short waveform, 1 spike in 1000 rows", 8, 99999, 100},
        {"long waveform, streamed output", 1200, 1199999, 3000},
        {"short waveform, 1 spike in 40 rows, streamed output", 100, 1199999, 30000},
        {"short waveform, 1 spike in 30 rows, streamed output", 100, 1199999, 40000},
        {"short waveform, 1 spike in 40 rows, output under 8 MiB", 100, 999999, 25000},
    };
    testbits::NastyValues values(81u, 0.01);
    std::mt19937 rng(17u);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> at(-c.L - 3.0, c.t1 + 3.0);
        std::vector<double> spikes(static_cast<std::size_t>(c.spikes));
        for (double& s : spikes) s = at(rng);
        std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L));
        const std::vector<double> w = values.many(spikes.size());
        if (!testpaths::runsItsOwnCode(
                path(), strategy(),
                ConstDoubleMatrix{static_cast<std::int32_t>(spikes.size()), 1, spikes.data()},
                ConstDoubleMatrix{c.L, 1, h.data()}, nullptr, 0, c.t1, 1)) {
            continue;
        }
        EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, c.L, 1, h, 0, c.t1),
                             reference(spikes, c.L, 1, h, 0, c.t1)))
            << c.what;
        EXPECT_TRUE(sameBits(weightedPulses(path(), strategy(), spikes, c.L, 1, h, w, 1, 0, c.t1),
                             weightedReference(spikes, c.L, 1, h, w, 1, 0, c.t1)))
            << c.what << ", weighted";
    }
}

// Weighted, a block of tiles finds the reads of its spikes of one segment
// once for all its tiles when they are at most 1024, and tile by tile when
// they are more. Piles of spikes at one time on either side of that count,
// alone or followed (far enough on to lie past the pile's block on every
// path) by one spike per 7 rows, before and inside the window, over
// waveforms of one and of several segments, with finite weights and with an
// infinite one.
TEST_P(PulseSums, ManySpikesInOneBlockMatchThePlainLoop) {
    struct Case {
        const char* what;
        std::int32_t L;
        int pile;
        double at;
        bool followed, infinite;
    };
    const Case cases[] = {
        {"1023 spikes at one time", 20, 1023, 100, false, false},
        {"1024 spikes at one time", 20, 1024, 100, false, false},
        {"1025 spikes at one time", 20, 1025, 100, false, false},
        {"1024 spikes, then more", 20, 1024, 100, true, false},
        {"1025 spikes, then more", 20, 1025, 100, true, false},
        {"1025 spikes starting before the window", 20, 1025, -10, true, false},
        {"1025 spikes, an infinite weight", 20, 1025, 100, true, true},
        {"1024 spikes, several segments", 700, 1024, 350.5, true, false},
        {"1025 spikes, several segments", 700, 1025, 350.5, true, false},
        {"1025 spikes, several segments, an infinite weight", 700, 1025, 350.5, true, true},
    };
    constexpr std::int32_t t1 = 3999;
    testbits::NastyValues values(91u, 0.01);
    std::mt19937 rng(19u);
    std::uniform_real_distribution<double> weight(-2.0, 2.0);
    for (const Case& c : cases) {
        std::vector<double> spikes(static_cast<std::size_t>(c.pile), c.at);
        if (c.followed) {
            for (double p = c.at + 1200; p <= t1; p += 7) spikes.push_back(p);
        }
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L));
        std::vector<double> w(spikes.size());
        for (double& e : w) e = weight(rng);
        if (c.infinite) w[static_cast<std::size_t>(c.pile / 2)] = kInf;
        EXPECT_TRUE(sameBits(weightedPulses(path(), strategy(), spikes, c.L, 1, h, w, 1, 0, t1),
                             weightedReference(spikes, c.L, 1, h, w, 1, 0, t1)))
            << c.what;
        EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, c.L, 1, h, 0, t1),
                             reference(spikes, c.L, 1, h, 0, t1)))
            << c.what << ", unweighted";
    }
}

// Several columns over waveforms of one segment, which the grouped tiles
// sum together (the spikes of each tile found once for a group of
// columns), under every strategy: every column against the plain loops,
// unweighted and weighted (one weight per spike, and one per spike and
// column), for groups of two to the most that fit, matrices split into
// several groups, evenly and not, the longest waveform whose copies fit
// with AVX-512, and a tile met by more spikes than the reads found once
// hold (1025 at one time). The weights are finite but for the cases that
// put an infinite or a NaN weight in one chosen column (the first, a
// middle one or the last) of one spike in the middle of the window: only
// that column's terms of the spike need forming apart, and a check of the
// weights' finiteness that missed the column would show there.
TEST_P(PulseSums, ColumnsSummedTogetherMatchThePlainLoops) {
    constexpr int kNone = -1;
    struct Case {
        const char* what;
        std::int32_t L, K, t0, t1;
        int spikes, pile;
        int column;     // the column of the weight that is not finite, or kNone
        double weight;  // that weight
    };
    const Case cases[] = {
        {"two columns, L = 1", 1, 2, 0, 300, 400, 0, kNone, 0},
        {"three columns, waveforms of about a tile", 47, 3, -20, 900, 600, 0, kNone, 0},
        {"ten columns of 100 samples", 100, 10, 5, 3000, 1500, 0, kNone, 0},
        {"seven columns, groups of unequal size", 150, 7, -3, 2000, 800, 0, kNone, 0},
        {"sixteen columns of a few samples", 9, 16, 0, 1000, 700, 0, kNone, 0},
        {"the longest waveform that fits AVX-512's copies", 161, 2, 0, 2000, 900, 0, kNone, 0},
        {"a pile of 1025 spikes at one time", 20, 3, 0, 2000, 200, 1025, kNone, 0},
        {"an infinite weight in the first column", 60, 4, 0, 1500, 600, 0, 0, kInf},
        {"an infinite weight in a middle column", 60, 4, 0, 1500, 600, 0, 2, kInf},
        {"an infinite weight in the last column", 60, 4, 0, 1500, 600, 0, 3, kInf},
        {"a NaN weight in the first column", 30, 5, -7, 1200, 500, 0, 0, kNaN},
        {"a NaN weight in a middle column", 30, 5, -7, 1200, 500, 0, 2, kNaN},
        {"a -Inf weight in the last column, ten columns", 100, 10, 5, 3000, 1500, 0, 9, -kInf},
    };
    testbits::NastyValues values(101u, 0.02);
    std::mt19937 rng(23u);
    std::uniform_real_distribution<double> finite(-4.0, 4.0);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> at(c.t0 - c.L - 5.0, c.t1 + 5.0);
        std::vector<double> spikes(static_cast<std::size_t>(c.spikes));
        for (double& t : spikes) t = at(rng);
        spikes.insert(spikes.end(), static_cast<std::size_t>(c.pile), 100.0);
        std::sort(spikes.begin(), spikes.end());
        const std::vector<double> h = values.many(static_cast<std::size_t>(c.L) * c.K);
        EXPECT_TRUE(sameBits(pulses(path(), strategy(), spikes, c.L, c.K, h, c.t0, c.t1, 1),
                             reference(spikes, c.L, c.K, h, c.t0, c.t1)))
            << c.what;
        for (const std::int32_t W : {1, c.K}) {
            std::vector<double> w(spikes.size() * W);
            for (double& e : w) e = finite(rng);
            // The chosen column's weight (with one weight column, the only
            // one) of a spike in the middle of the window.
            if (c.column != kNone) {
                w[(W == 1 ? 0 : c.column) * spikes.size() + spikes.size() / 2] = c.weight;
            }
            EXPECT_TRUE(sameBits(
                weightedPulses(path(), strategy(), spikes, c.L, c.K, h, w, W, c.t0, c.t1, 1),
                weightedReference(spikes, c.L, c.K, h, w, W, c.t0, c.t1)))
                << c.what << ", " << W << " weight column(s)";
        }
    }
}

SPIKEFOLD_ON_EVERY_PATH_AND_STRATEGY(Pulsesum, PulseSums);

// ---- the rule for ascending times, at its bounds ---------------------------------
//
// ascendingSumsOn and tileColumnCount against the rule as spike_currents.hpp
// states it, with each path's lanes from this table, not the kernel's.

// The lanes of an available path: 1 scalar; 2 portable, 1 in a build without
// vector types; 4 AVX2; 8 AVX-512.
int statedLanes(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar:
            return 1;
        case SimdPath::Portable:
#if defined(SPIKEFOLD_VECTOR_TYPES)
            return 2;
#else
            return 1;
#endif
        case SimdPath::Avx2:
            return 4;
        case SimdPath::Avx512:
            return 8;
    }
    return 0;
}

// The rule as stated, for a path of `lanes` lanes.
struct StatedRule {
    std::int64_t lanes;

    std::int64_t T() const { return 12 * lanes; }
    std::int64_t S() const { return lanes >= 8 ? 256 : 1024 / lanes; }
    std::int64_t G() const { return lanes >= 8 ? 6144 : 4096; }
    // The longest waveform of one segment.
    std::int64_t longestInOneSegment() const { return S() - T() + 1; }
    std::int64_t fit(std::int64_t L) const {
        const std::int64_t span = (L + 2 * T() + 2 * lanes - 3) / lanes * lanes;
        return G() / (lanes * span);
    }
    std::int64_t columns(std::int64_t L, std::int64_t K) const {
        if (K < 2 || L + T() - 1 > S() || fit(L) < 2) return 1;
        const std::int64_t groups = (K + fit(L) - 1) / fit(L);
        return (K + groups - 1) / groups;
    }
    static bool streams(std::int64_t doubles) {
#if defined(SPIKEFOLD_X86_PATHS)
        return doubles >= (std::int64_t{1} << 20) && doubles < (std::int64_t{1} << 22);
#else
        static_cast<void>(doubles);
        return false;
#endif
    }
    AscendingSums sums(std::int64_t spikes, std::int64_t rows, std::int64_t L,
                       std::int64_t K) const {
        if (spikes * 32 >= rows) return AscendingSums::Tiles;
        if (L + T() - 1 > S()) return AscendingSums::Blocks;
        if (columns(L, K) == 1 && streams(rows * K)) return AscendingSums::Blocks;
        return AscendingSums::Tiles;
    }
};

const char* nameOf(AscendingSums sums) {
    return sums == AscendingSums::Tiles ? "tiles" : "blocks";
}

class SpikeSumRule : public testpaths::EveryPath {};

TEST_P(SpikeSumRule, AscendingSumsAtTheBounds) {
    const StatedRule rule{statedLanes(GetParam())};
    const std::int64_t oneSegment = rule.longestInOneSegment();
    const std::int64_t pastOneSegment = oneSegment + 1;
    struct Case {
        const char* what;
        std::int64_t spikes, rows, L, K;
        AscendingSums want;  // where the rule does not depend on the path
    };
    constexpr auto kTiles = AscendingSums::Tiles;
    constexpr auto kBlocks = AscendingSums::Blocks;
    constexpr std::int64_t kFrom = std::int64_t{1} << 20, kBelow = std::int64_t{1} << 22;
#if defined(SPIKEFOLD_X86_PATHS)
    constexpr auto kStreamed = AscendingSums::Blocks;
#else
    constexpr auto kStreamed = AscendingSums::Tiles;
#endif
    const Case cases[] = {
        // One spike per 32 rows: spikes * 32 against rows, past one segment.
        {"sparse bound, one row fewer", 1000, 31999, pastOneSegment, 1, kTiles},
        {"sparse bound, equal", 1000, 32000, pastOneSegment, 1, kTiles},
        {"sparse bound, one row more", 1000, 32001, pastOneSegment, 1, kBlocks},
        {"sparse bound, one spike", 1, 32, pastOneSegment, 1, kTiles},
        {"sparse bound, one spike, 33 rows", 1, 33, pastOneSegment, 1, kBlocks},
        {"sparse, no spikes", 0, 1, pastOneSegment, 1, kBlocks},
        // L + T - 1 against the segment, sparse, output under 8 MiB.
        {"one-segment bound, one sample under", 10, 100000, oneSegment - 1, 1, kTiles},
        {"one-segment bound, equal", 10, 100000, oneSegment, 1, kTiles},
        {"one-segment bound, one sample over", 10, 100000, pastOneSegment, 1, kBlocks},
        {"one-segment bound, dense, one sample over", 4000, 100000, pastOneSegment, 1, kTiles},
        // The streaming stores' range of rows * K doubles, sparse, one
        // segment, column by column.
        {"below the streamed sizes", 10, kFrom - 1, 20, 1, kTiles},
        {"the least streamed size", 10, kFrom, 20, 1, kStreamed},
        {"the greatest streamed size", 10, kBelow - 1, 20, 1, kStreamed},
        {"above the streamed sizes", 10, kBelow, 20, 1, kTiles},
        {"streamed size, one segment exactly", 10, kFrom, oneSegment, 1, kStreamed},
        {"streamed size, dense", kFrom / 32, kFrom, 20, 1, kTiles},
        {"streamed size, one under dense", kFrom / 32 - 1, kFrom, 20, 1, kStreamed},
        // Columns the tiles take together are not streamed into blocks.
        {"streamed size of two grouped columns", 10, kFrom / 2, 20, 2, kTiles},
        {"streamed size of three grouped columns", 10, kFrom / 3 + 1, 20, 3, kTiles},
        {"below the streamed sizes, two columns", 10, kFrom / 2 - 1, 20, 2, kTiles},
        {"streamed size of two columns past one segment", 10, kFrom / 2, pastOneSegment, 2,
         kBlocks},
    };
    for (const Case& c : cases) {
        const AscendingSums stated = rule.sums(c.spikes, c.rows, c.L, c.K);
        ASSERT_EQ(stated, c.want) << c.what << ": the table and the stated rule disagree";
        const AscendingSums got =
            ascendingSumsOn(GetParam(), c.spikes, c.rows, static_cast<std::int32_t>(c.L),
                            static_cast<std::int32_t>(c.K));
        EXPECT_EQ(got, stated) << c.what << " (L " << c.L << "): " << nameOf(got) << ", want "
                               << nameOf(stated);
    }
    // K left out is one column.
    EXPECT_EQ(ascendingSumsOn(GetParam(), 10, 100000, static_cast<std::int32_t>(pastOneSegment)),
              AscendingSums::Blocks);
}

// The column count at the one-segment bound and wherever the count of
// columns whose copies fit changes, for matrices of 1 to 17 columns.
TEST_P(SpikeSumRule, TileColumnCountAtTheBounds) {
    const StatedRule rule{statedLanes(GetParam())};
    const std::int64_t oneSegment = rule.longestInOneSegment();
    std::vector<std::int64_t> lengths = {1, oneSegment - 1, oneSegment, oneSegment + 1};
    for (std::int64_t L = 2; L <= oneSegment; ++L) {
        if (rule.fit(L) != rule.fit(L - 1)) {
            lengths.push_back(L - 1);
            lengths.push_back(L);
        }
    }
    ASSERT_GT(lengths.size(), 4u) << "no change of fit within one segment";
    for (const std::int64_t L : lengths) {
        for (std::int64_t K = 1; K <= 17; ++K) {
            EXPECT_EQ(tileColumnCount(GetParam(), static_cast<std::int32_t>(L),
                                      static_cast<std::int32_t>(K)),
                      rule.columns(L, K))
                << "L " << L << ", K " << K << " (fit " << rule.fit(L) << ")";
        }
    }
}

// The stated figures themselves, hand-worked for AVX2 (48-row tiles,
// segments of 256 terms, 32 KiB of copies, 4 ((L + 101) / 4 * 4) doubles a
// column), so that the table above cannot drift from the documentation.
TEST(SpikeSumRuleStated, HandWorkedForAvx2) {
    const StatedRule rule{4};
    EXPECT_EQ(rule.longestInOneSegment(), 209);
    EXPECT_EQ(rule.columns(100, 1), 1);
    EXPECT_EQ(rule.columns(210, 4), 1);
    EXPECT_EQ(rule.columns(209, 2), 2);
    EXPECT_EQ(rule.columns(209, 7), 3);
    EXPECT_EQ(rule.columns(100, 10), 5);
    EXPECT_EQ(rule.columns(100, 12), 4);
    EXPECT_EQ(StatedRule{8}.longestInOneSegment(), 161);
}

SPIKEFOLD_ON_EVERY_PATH(Pulsesum, SpikeSumRule);

}  // namespace
