// The pulse sums' strategies for the kernel tests: every one by name, and a
// fixture whose tests run on every path under every strategy
// (SPIKEFOLD_ON_EVERY_PATH_AND_STRATEGY), each pair a test of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "kernels/spike_currents.hpp"
#include "tests/support/paths.hpp"

namespace testpaths {

constexpr SpikeSumStrategy kAllSpikeSumStrategies[] = {
    SpikeSumStrategy::Automatic,   SpikeSumStrategy::ListOrder,    SpikeSumStrategy::Blocks,
    SpikeSumStrategy::ColumnTiles, SpikeSumStrategy::GroupedTiles,
};

inline const char* strategyName(SpikeSumStrategy strategy) {
    switch (strategy) {
        case SpikeSumStrategy::Automatic:
            return "automatic";
        case SpikeSumStrategy::ListOrder:
            return "list_order";
        case SpikeSumStrategy::Blocks:
            return "blocks";
        case SpikeSumStrategy::ColumnTiles:
            return "column_tiles";
        case SpikeSumStrategy::GroupedTiles:
            return "grouped_tiles";
    }
    return "?";
}

// A test's path (path()) and strategy (strategy()); a path this build or CPU
// lacks shows as skipped.
class EveryPathAndStrategy
    : public ::testing::TestWithParam<std::tuple<SimdPath, SpikeSumStrategy>> {
protected:
    void SetUp() override {
        if (!simdPathAvailable(path())) {
            GTEST_SKIP() << simdPathName(path()) << " is not available here";
        }
    }
    SimdPath path() const { return std::get<0>(GetParam()); }
    SpikeSumStrategy strategy() const { return std::get<1>(GetParam()); }
};

inline std::string pathAndStrategyName(
    const ::testing::TestParamInfo<std::tuple<SimdPath, SpikeSumStrategy>>& info) {
    return std::string(simdPathName(std::get<0>(info.param))) + "_" +
           strategyName(std::get<1>(info.param));
}

// Whether the sums of spinds (of h's waveforms into K columns over t0 ..
// t1, weighted where weights is not null) on the path under the strategy
// run that strategy's own code: a strategy asked where it does not apply
// gives way to another (kernels/spike_currents.hpp), and the automatic
// choice takes one of the four, whose own instance of the test runs that
// code on the same case; the long cases leave such repeats out. (The
// choice itself is tested at the rule's bounds and by the shorter tables,
// which run under it too.)
inline bool runsItsOwnCode(SimdPath path, SpikeSumStrategy strategy,
                           const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h,
                           const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                           std::int32_t K) {
    if (strategy == SpikeSumStrategy::Automatic) return false;
    const std::int64_t rows = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
    const DoubleMatrix out{static_cast<std::int32_t>(rows), K, nullptr};  // not written
    return planSpikeSums(path, strategy, spinds, h, weights, t0, t1, out).strategy == strategy;
}

}  // namespace testpaths

// A strategy prints as its name in GoogleTest's messages.
inline void PrintTo(SpikeSumStrategy strategy, std::ostream* os) {
    *os << testpaths::strategyName(strategy);
}

// Runs every TEST_P of fixture (derived from testpaths::EveryPathAndStrategy)
// on every path under every strategy, the tests named
// prefix/fixture.test/path_strategy.
#define SPIKEFOLD_ON_EVERY_PATH_AND_STRATEGY(prefix, fixture)                       \
    INSTANTIATE_TEST_SUITE_P(                                                       \
        prefix, fixture,                                                            \
        ::testing::Combine(::testing::ValuesIn(kAllSimdPaths),                      \
                           ::testing::ValuesIn(testpaths::kAllSpikeSumStrategies)), \
        testpaths::pathAndStrategyName)
