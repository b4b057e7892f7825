// The path table and what is made of it: which paths ran, their names, the
// automatic choice, and every kernel on every row of the table.
//
// The test command names, in SPIKEFOLD_EXPECT_PATHS, the paths this CPU and
// build should have, narrowest first (read from the CPU's flags, not from
// the kernels' own detection); any of them missing fails, so a path cannot
// silently drop out of the tests.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"

using testbits::sameBits;

namespace {

// The names SPIKEFOLD_EXPECT_PATHS lists, in its order; empty when unset.
std::vector<std::string> expectedPaths() {
    std::vector<std::string> names;
    if (const char* expected = std::getenv("SPIKEFOLD_EXPECT_PATHS")) {
        std::istringstream words(expected);
        for (std::string name; words >> name;) names.push_back(name);
    }
    return names;
}

TEST(SimdPaths, EveryPathThisMachineHasRuns) {
    std::string ran, missing;
    for (SimdPath p : kAllSimdPaths) {
        (simdPathAvailable(p) ? ran : missing) += std::string(" ") + simdPathName(p);
    }
    std::printf("paths run:%s\npaths this build or CPU lacks:%s\n", ran.c_str(),
                missing.empty() ? " none" : missing.c_str());
    if (std::getenv("SPIKEFOLD_EXPECT_PATHS") == nullptr) {
        GTEST_SKIP() << "SPIKEFOLD_EXPECT_PATHS is not set: nothing to hold the paths to";
    }
    for (const std::string& name : expectedPaths()) {
        bool found = false;
        for (SimdPath p : kAllSimdPaths) {
            if (name == simdPathName(p)) {
                found = true;
                EXPECT_TRUE(simdPathAvailable(p)) << "path " << name << " did not run";
            }
        }
        EXPECT_TRUE(found) << "no path is called " << name;
    }
}

// The names tell the paths apart in SPIKEFOLD_EXPECT_PATHS and name the
// tests of every path (GoogleTest takes letters, digits and "_" only).
TEST(SimdPaths, EveryRowHasANameOfItsOwn) {
    std::set<std::string> seen;
    for (SimdPath p : kAllSimdPaths) {
        const std::string name = simdPathName(p);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        })) << name;
        EXPECT_TRUE(seen.insert(name).second) << "two rows called " << name;
    }
}

// The columns of each row agree with one another: lanes distinct and
// ascending, each built row's Vec of its lanes' doubles, each row's tuning
// the one its lanes look up and within what the kernels take of it.
TEST(SimdPaths, EachRowsColumnsAgree) {
    for (int row = 0; row < kSimdPathCount; ++row) {
        const SimdPath path = kAllSimdPaths[row];
        const int lanes = simdPathLanes(path);
        const PathTuning tuning = simdPathTuning(path);
        SCOPED_TRACE(simdPathName(path));
        EXPECT_EQ(static_cast<int>(path), row);
        EXPECT_GE(lanes, 1);
        if (row > 0) {
            EXPECT_GT(lanes, simdPathLanes(kAllSimdPaths[row - 1])) << "narrowest first";
            EXPECT_GE(tuning.upsampleFromFactor,
                      simdPathTuning(kAllSimdPaths[row - 1]).upsampleFromFactor)
                << "a wider run only for factors that take the narrower one";
        }
        EXPECT_EQ(simdPathRowOfLanes(lanes), row);
        EXPECT_EQ(kSimdPathCommonLanes % lanes, 0);
        EXPECT_GE(tuning.slideVectors, 1);
        EXPECT_GE(tuning.slideTileVectors, 1);
        EXPECT_GT(tuning.spikeSegmentTerms, 0);
        EXPECT_EQ(tuning.spikeSegmentTerms & (tuning.spikeSegmentTerms - 1), 0) << "a power of two";
        EXPECT_EQ(tuning.spikeSegmentTerms % lanes, 0);
        EXPECT_GT(tuning.spikeGroupDoubles, 0);
        EXPECT_EQ(tuning.spikeGroupDoubles % lanes, 0);
    }
    EXPECT_EQ(simdPathRowOfLanes(0), -1);
    EXPECT_EQ(simdPathRowOfLanes(3), -1);
    EXPECT_EQ(simdPathLanes(SimdPath::Scalar), 1);
    EXPECT_EQ(simdPathLanes(SimdPath::Portable), 2);
}

// What the kernels' templates look up by lanes is the row's own: its Vec
// holds its lanes, its tuning and the row before it are the table's, and
// the lane switch calls with its lanes; for every row this build has.
#define SPIKEFOLD_ROW_BY_LANES(context, Id, name, Vec, lanes, target, cpu, built, leave, above,   \
                               tuning)                                                            \
    SPIKEFOLD_WHEN(built, {                                                                       \
        SCOPED_TRACE(name);                                                                       \
        constexpr PathTuning byLanes = tuningOfLanes<lanes>();                                    \
        constexpr PathTuning ofRow = simdPathTuning(SimdPath::Id);                                \
        EXPECT_EQ(sizeof(Vec), lanes * sizeof(double));                                           \
        EXPECT_EQ(byLanes.slideVectors, ofRow.slideVectors);                                      \
        EXPECT_EQ(byLanes.slideTileVectors, ofRow.slideTileVectors);                              \
        EXPECT_EQ(byLanes.upsampleFromFactor, ofRow.upsampleFromFactor);                          \
        EXPECT_EQ(byLanes.spikeSegmentTerms, ofRow.spikeSegmentTerms);                            \
        EXPECT_EQ(byLanes.spikeGroupDoubles, ofRow.spikeGroupDoubles);                            \
        const int row = static_cast<int>(SimdPath::Id);                                           \
        EXPECT_EQ(lanesBefore<lanes>(), row > 0 ? kSimdPathLanes[row - 1] : 0);                   \
        EXPECT_EQ(withPathLanes(lanes, [](auto n) { return decltype(n)::value; }), lanes);        \
        EXPECT_EQ(withPathLanes(lanes,                                                            \
                                [](auto n) {                                                      \
                                    return tuningOfLanes<decltype(n)::value>().spikeSegmentTerms; \
                                }),                                                               \
                  ofRow.spikeSegmentTerms);                                                       \
        rowsBuilt.push_back(SimdPath::Id);                                                        \
    })
TEST(SimdPaths, WhatTheLanesLookUpIsTheirRows) {
    std::vector<SimdPath> rowsBuilt;
    SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_ROW_BY_LANES, ~)
    ASSERT_GE(rowsBuilt.size(), 2u);
    EXPECT_EQ(rowsBuilt[0], SimdPath::Scalar);
    EXPECT_EQ(rowsBuilt[1], SimdPath::Portable);
    // Every path this machine runs is a row this build has.
    for (SimdPath p : kAllSimdPaths) {
        if (simdPathAvailable(p)) {
            EXPECT_NE(std::find(rowsBuilt.begin(), rowsBuilt.end(), p), rowsBuilt.end())
                << simdPathName(p);
        }
    }
}
#undef SPIKEFOLD_ROW_BY_LANES

// lanesOfPath: an available path's own lanes, the portable path's where it
// is not; in a build without vector types one lane on every path.
TEST(SimdPaths, ThePathsCodeRunsOnItsRowsLanesOrThePortableRows) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    const int portable = 2;
#else
    const int portable = 1;
#endif
    EXPECT_EQ(lanesOfPath(SimdPath::Portable), portable);
    for (SimdPath p : kAllSimdPaths) {
        SCOPED_TRACE(simdPathName(p));
        if (!simdPathAvailable(p)) {
            EXPECT_EQ(lanesOfPath(p), portable);
            continue;
        }
#if defined(SPIKEFOLD_VECTOR_TYPES)
        EXPECT_EQ(lanesOfPath(p), simdPathLanes(p));
#else
        EXPECT_EQ(lanesOfPath(p), 1);
#endif
        // The switch takes every count of lanes the paths give.
        EXPECT_EQ(withPathLanes(lanesOfPath(p), [](auto n) { return decltype(n)::value; }),
                  lanesOfPath(p));
    }
}

// The row names the build's scripts read from the table's source
// (cmake/SimdPaths.cmake), in SPIKEFOLD_TABLE_PATHS by the test that sets
// it, are the rows the compiler sees, in their order.
TEST(SimdPaths, TheScriptsReadTheRowsTheCompilerSees) {
    const char* read = std::getenv("SPIKEFOLD_TABLE_PATHS");
    if (read == nullptr) {
        GTEST_SKIP() << "SPIKEFOLD_TABLE_PATHS is not set: no names read from the table's source";
    }
    std::vector<std::string> names;
    std::istringstream words(read);
    for (std::string name; words >> name;) names.push_back(name);
    std::vector<std::string> rows;
    for (SimdPath p : kAllSimdPaths) rows.push_back(simdPathName(p));
    EXPECT_EQ(names, rows);
}

// Small inputs take the portable path, large ones the widest path the CPU's
// flags show (the last one SPIKEFOLD_EXPECT_PATHS names), and a larger input
// never takes a narrower path; the choice is always one the machine runs,
// never the scalar loops.
TEST(SimdPaths, TheAutomaticChoiceTakesTheWidestPathWorthEntering) {
    const std::int64_t counts[] = {std::numeric_limits<std::int64_t>::min(),
                                   -1,
                                   0,
                                   1,
                                   kSmallInput,
                                   kSmallInput + 1,
                                   std::int64_t{1} << 20,
                                   std::numeric_limits<std::int64_t>::max()};
    int previous = -1;
    for (std::int64_t count : counts) {
        const SimdPath chosen = simdPathForElements(count);
        EXPECT_TRUE(simdPathAvailable(chosen)) << count;
        EXPECT_NE(chosen, SimdPath::Scalar) << count;
        if (count <= kSmallInput) {
            EXPECT_EQ(chosen, SimdPath::Portable) << count;
        }
        EXPECT_GE(static_cast<int>(chosen), previous) << count;
        previous = static_cast<int>(chosen);
    }
    EXPECT_EQ(bestSimdPath(), simdPathForElements(std::numeric_limits<std::int64_t>::max()));
    const std::vector<std::string> expected = expectedPaths();
    if (expected.empty()) {
        GTEST_SKIP() << "SPIKEFOLD_EXPECT_PATHS is not set: no widest path to hold the choice to";
    }
    EXPECT_EQ(simdPathName(bestSimdPath()), expected.back());
    EXPECT_EQ(simdPathName(simdPathForElements(kSmallInput + 1)), expected.back());
}

// SPIKEFOLD_WIDEST_PATH keeps the automatic choice to the row it names and
// those before it; unset, or naming no row, it keeps nothing. The tests run
// this once per row with the variable set, and once without.
TEST(SimdPaths, TheWidestPathSettingHoldsTheChoice) {
    const char* name = std::getenv("SPIKEFOLD_WIDEST_PATH");
    int named = kSimdPathCount - 1;
    for (int row = 0; name != nullptr && row < kSimdPathCount; ++row) {
        if (std::string(name) == simdPathName(kAllSimdPaths[row])) named = row;
    }
    EXPECT_EQ(widestAutomaticRow(), named);
    for (std::int64_t count : {std::int64_t{0}, kSmallInput + 1, std::int64_t{1} << 40}) {
        const SimdPath chosen = simdPathForElements(count);
        EXPECT_LE(static_cast<int>(chosen), named) << count;
        EXPECT_TRUE(simdPathAvailable(chosen)) << count;
        if (named == static_cast<int>(SimdPath::Scalar)) {
            EXPECT_EQ(chosen, SimdPath::Scalar) << count;
        }
    }
    // The named row where this machine has it, for the largest inputs.
    if (named > static_cast<int>(SimdPath::Scalar) && simdPathAvailable(kAllSimdPaths[named])) {
        EXPECT_EQ(static_cast<int>(simdPathForElements(std::int64_t{1} << 40)), named);
    }
}

// ---- every kernel on every row ---------------------------------------------
//
// Each kernel's With() on every row of the table, those this build or CPU
// lacks too (they fall back to the portable path), and its entry that
// chooses the path itself, give the plain loop's bits, on inputs small and
// large enough for every path to be chosen, and sizes that take each of
// the narrower vectors a wide path picks for itself.

// A kernel run: on a path, or by the automatic choice when path is null.
using Run = std::function<std::vector<double>(const SimdPath* path)>;

struct KernelCase {
    const char* what;
    Run run;
    Run reference;
};

std::vector<double> values(std::size_t count, std::uint32_t start) {
    return testbits::NastyValues(start, 0.02).many(count);
}

KernelCase densifyCase(const char* what, double nbns, std::int32_t M, std::int32_t N) {
    const std::vector<double> x = values(static_cast<std::size_t>(M) * N, 3u);
    const UpsamplePlan plan = planUpsample(nbns, M);
    auto run = [=](const SimdPath* path) {
        std::vector<double> in = x, y(static_cast<std::size_t>(plan.outRows) * N, -1.5);
        const ConstDoubleMatrix xm{M, N, in.data()};
        const DoubleMatrix ym{plan.outRows, N, y.data()};
        path != nullptr ? upsampleColumnsWith(*path, xm, plan, ym) : upsampleColumns(xm, plan, ym);
        return y;
    };
    auto reference = [=](const SimdPath*) {
        std::vector<double> in = x, y(static_cast<std::size_t>(plan.outRows) * N, 0.0);
        plain::upsample(DoubleMatrix{M, N, in.data()}, nbns,
                        DoubleMatrix{plan.outRows, N, y.data()});
        return y;
    };
    return {what, run, reference};
}

// Spikes at every 7th sample of the window (ascending) or shuffled, with a
// weight per spike and column when weighted.
KernelCase pulsesumCase(const char* what, std::int32_t L, std::int32_t K, std::int32_t R,
                        bool ascending, bool weighted) {
    std::vector<double> s;
    for (std::int32_t t = -L; t < R + L; t += 7) s.push_back(t + 0.25);
    if (!ascending) std::shuffle(s.begin(), s.end(), std::mt19937(9u));
    const auto n = static_cast<std::int32_t>(s.size());
    const std::vector<double> h = values(static_cast<std::size_t>(L) * K, 5u);
    const std::vector<double> w = values(s.size() * K, 7u);
    auto run = [=](const SimdPath* path) {
        std::vector<double> sv = s, hv = h, wv = w, out(static_cast<std::size_t>(R) * K, -1.5);
        const ConstDoubleMatrix sm{n, 1, sv.data()}, hm{L, K, hv.data()}, wm{n, K, wv.data()};
        const DoubleMatrix om{R, K, out.data()};
        if (weighted) {
            path != nullptr ? sumWeightedSpikeCurrentsWith(*path, SpikeSumStrategy::Automatic, sm,
                                                           hm, wm, 0, R - 1, om)
                            : sumWeightedSpikeCurrents(sm, hm, wm, 0, R - 1, om);
        } else {
            path != nullptr
                ? sumSpikeCurrentsWith(*path, SpikeSumStrategy::Automatic, sm, hm, 0, R - 1, om)
                : sumSpikeCurrents(sm, hm, 0, R - 1, om);
        }
        return out;
    };
    auto reference = [=](const SimdPath*) {
        std::vector<double> sv = s, hv = h, wv = w, out(static_cast<std::size_t>(R) * K, 0.0);
        const ConstDoubleMatrix sm{n, 1, sv.data()}, hm{L, K, hv.data()}, wm{n, K, wv.data()};
        const DoubleMatrix om{R, K, out.data()};
        weighted ? plain::spikeCurrents(sm, hm, wm, 0, R - 1, om)
                 : plain::spikeCurrents(sm, hm, 0, R - 1, om);
        return out;
    };
    return {what, run, reference};
}

KernelCase slidedotCase(const char* what, std::int32_t n, std::int32_t m) {
    const std::vector<double> x = values(static_cast<std::size_t>(n), 11u);
    const std::vector<double> h = values(static_cast<std::size_t>(m), 13u);
    auto run = [=](const SimdPath* path) {
        std::vector<double> xv = x, hv = h, y(static_cast<std::size_t>(n), -1.5);
        const ConstDoubleMatrix xm{1, n, xv.data()}, hm{1, m, hv.data()};
        const DoubleMatrix ym{1, n, y.data()};
        path != nullptr ? forwardSlidingDotWith(*path, xm, hm, ym) : forwardSlidingDot(xm, hm, ym);
        return y;
    };
    auto reference = [=](const SimdPath*) {
        std::vector<double> xv = x, hv = h, y(static_cast<std::size_t>(n), 0.0);
        plain::slidingDot(DoubleMatrix{1, n, xv.data()}, DoubleMatrix{1, m, hv.data()},
                          DoubleMatrix{1, n, y.data()});
        return y;
    };
    return {what, run, reference};
}

TEST(SimdPaths, EveryKernelGivesThePlainLoopsBitsOnEveryRow) {
    const KernelCase cases[] = {
        densifyCase("densify, one column, small output", 3.0, 5, 1),
        densifyCase("densify, one column, factor 2 (2-lane runs)", 2.0, 300, 1),
        densifyCase("densify, one column, factor 5 (4-lane runs)", 5.0, 300, 1),
        densifyCase("densify, one column, factor 17 (8-lane runs)", 17.5, 100, 1),
        densifyCase("densify, many columns, factor 2", 2.0, 120, 9),
        densifyCase("densify, many columns, factor 7", 7.0, 120, 9),
        densifyCase("densify, many columns, factor 33", 33.0, 40, 3),
        pulsesumCase("pulsesum, small window", 3, 2, 20, true, false),
        pulsesumCase("pulsesum, ascending", 37, 2, 3000, true, false),
        pulsesumCase("pulsesum, in any order", 37, 2, 700, false, false),
        pulsesumCase("pulsesum, weighted, ascending", 21, 3, 2500, true, true),
        pulsesumCase("pulsesum, weighted, in any order", 21, 3, 700, false, true),
        slidedotCase("slidedot, short signal", 40, 5),
        slidedotCase("slidedot, short kernel", 2000, 7),
        slidedotCase("slidedot, long kernel (interleaved tiles)", 9000, 100),
    };
    for (const KernelCase& c : cases) {
        const std::vector<double> want = c.reference(nullptr);
        EXPECT_TRUE(sameBits(c.run(nullptr), want)) << c.what << ", path chosen by the kernel";
        for (SimdPath path : kAllSimdPaths) {
            EXPECT_TRUE(sameBits(c.run(&path), want)) << c.what << " on " << simdPathName(path);
        }
    }
}

}  // namespace
