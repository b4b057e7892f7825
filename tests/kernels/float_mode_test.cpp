// Every kernel on every path, run under the guard every call runs under,
// gives the default mode's bits whatever mode the thread was left in
// (flush-to-zero, denormals-are-zero, another rounding, unmasked traps),
// and the thread has its own mode back after the guard.
#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/float_mode.hpp"
#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/float_modes.hpp"
#include "tests/support/paths.hpp"

namespace {

#if defined(SPIKEFOLD_TEST_FLOAT_MODES)

using Values = std::vector<double>;

using floatmodes::ordinary;
using floatmodes::withExponents;

// One kernel call on a path: its output.
struct KernelCase {
    std::string name;
    std::function<Values(SimdPath)> run;
};

KernelCase densifyCase(std::string name, Values x, std::int32_t rows, double nbns) {
    return {std::move(name), [x, rows, nbns](SimdPath path) {
                const auto cols = static_cast<std::int32_t>(x.size()) / rows;
                const UpsamplePlan plan = planUpsample(nbns, rows);
                Values y(static_cast<std::size_t>(plan.outRows) * static_cast<std::size_t>(cols));
                upsampleColumnsWith(path, ConstDoubleMatrix{rows, cols, x.data()}, plan,
                                    DoubleMatrix{plan.outRows, cols, y.data()});
                return y;
            }};
}

KernelCase pulseCase(std::string name, Values spikes, Values h, std::int32_t L, std::int32_t t0,
                     std::int32_t t1) {
    return {std::move(name), [spikes, h, L, t0, t1](SimdPath path) {
                const auto K = static_cast<std::int32_t>(h.size()) / L;
                const std::int32_t R = t1 - t0 + 1;
                Values out(static_cast<std::size_t>(R) * static_cast<std::size_t>(K), 0.0);
                const auto n = static_cast<std::int32_t>(spikes.size());
                sumSpikeCurrentsWith(
                    path, SpikeSumStrategy::Automatic, ConstDoubleMatrix{n, 1, spikes.data()},
                    ConstDoubleMatrix{L, K, h.data()}, t0, t1, DoubleMatrix{R, K, out.data()});
                return out;
            }};
}

KernelCase slideCase(std::string name, Values x, Values h) {
    return {std::move(name), [x, h](SimdPath path) {
                const auto n = static_cast<std::int32_t>(x.size());
                const auto m = static_cast<std::int32_t>(h.size());
                Values y(x.size());
                forwardSlidingDotWith(path, ConstDoubleMatrix{1, n, x.data()},
                                      ConstDoubleMatrix{1, m, h.data()},
                                      DoubleMatrix{1, n, y.data()});
                return y;
            }};
}

// Subnormal inputs, products and sums, and ordinary values whose rounding
// another rounding direction changes.
std::vector<KernelCase> kernelCases() {
    std::mt19937_64 rng;
    const double tiny = 0x1p-1074;
    std::vector<KernelCase> all;
    all.push_back(
        densifyCase("densify_subnormal_column", {tiny, -tiny, 3 * tiny, 0x1p-1060}, 4, 2));
    all.push_back(
        densifyCase("densify_subnormal_columns_factor_3", withExponents(rng, 40 * 3, 0, 2), 40, 3));
    all.push_back(densifyCase("densify_ordinary_factor_7", ordinary(rng, 300), 100, 7));
    all.push_back(densifyCase("densify_ordinary_columns_factor_10", ordinary(rng, 64 * 5), 64, 10));
    const std::int32_t L = 40;
    Values train;
    for (int i = 0; i < 300; ++i) train.push_back(static_cast<double>(rng() % 900));
    Values sorted = train;
    std::sort(sorted.begin(), sorted.end());
    all.push_back(pulseCase("pulsesum_subnormal_waveforms", sorted, withExponents(rng, 2 * L, 0, 1),
                            L, 0, 899));
    all.push_back(pulseCase("pulsesum_sums_crossing_into_subnormals", {5, 5, 5, 6, 7},
                            {0x1p-1021, -0x1.8p-1021, 0x1p-1074, -0x1p-1022, 3 * tiny}, 5, 0, 20));
    all.push_back(
        pulseCase("pulsesum_ordinary_unsorted", train, ordinary(rng, 3 * L), L, 100, 800));
    all.push_back(
        pulseCase("pulsesum_ordinary_ascending", sorted, ordinary(rng, 3 * L), L, 0, 950));
    all.push_back(slideCase("slidedot_ordinary_m_37", ordinary(rng, 5000), ordinary(rng, 37)));
    all.push_back(slideCase("slidedot_ordinary_m_512", ordinary(rng, 3000), ordinary(rng, 512)));
    all.push_back(slideCase("slidedot_subnormal_products",
                            withExponents(rng, 700, 1023 - 540, 1023 - 530),
                            withExponents(rng, 33, 1023 - 540, 1023 - 530)));
    all.push_back(
        slideCase("slidedot_subnormal_signal", withExponents(rng, 300, 0, 1), ordinary(rng, 9)));
    const double inf = testbits::kInf;
    all.push_back(slideCase("slidedot_invalid_and_overflow",
                            {inf, 1e308, -1e308, 1.0, inf, 2.0, 1e300, 3.0}, {0.0, 1e10, 1e308}));
    return all;
}

class FloatModePaths : public testpaths::EveryPath {};

TEST_P(FloatModePaths, EveryKernelGivesTheDefaultModesBitsUnderTheCallGuard) {
    const SimdPath path = GetParam();
    for (const KernelCase& c : kernelCases()) {
        const Values want = c.run(path);
        for (const floatmodes::Mode& mode : floatmodes::nonDefaultModes()) {
            Values got;
            std::uint64_t after;
            {
                floatmodes::InMode callerMode(mode.bits);
                {
                    host::DefaultFloatMode guard;
                    got = c.run(path);
                }
                after = floatmodes::control();
            }
            EXPECT_TRUE(testbits::sameBits(got, want)) << c.name << " in mode " << mode.name;
            EXPECT_EQ(after, mode.bits)
                << c.name << ": the mode " << mode.name << " not given back";
        }
    }
}

SPIKEFOLD_ON_EVERY_PATH(FloatMode, FloatModePaths);

// The cases do tell the modes apart: without the guard, each mode changes
// some case's bits (a kernel that ignored the mode would pass the test
// above without the guard doing anything).
TEST(FloatMode, TheCasesDependOnTheModeWithoutTheGuard) {
    const std::vector<KernelCase> all = kernelCases();
    for (const floatmodes::Mode& mode : floatmodes::nonDefaultModes()) {
        if (mode.name.find("traps") != std::string::npos) {
            continue;  // traps change nothing where no exception is raised
        }
        bool differs = false;
        for (const KernelCase& c : all) {
            const Values want = c.run(SimdPath::Scalar);
            Values got;
            {
                floatmodes::InMode callerMode(mode.bits);
                got = c.run(SimdPath::Scalar);
            }
            differs = differs || !testbits::sameBits(got, want);
        }
        EXPECT_TRUE(differs) << "no case shows the mode " << mode.name;
    }
}

// Around the host's own calls (an error, a warning) the caller's mode is
// back, and the default again after them.
TEST(FloatMode, TheGuardGivesTheCallersModeBackAndTakesTheDefaultAgain) {
    for (const floatmodes::Mode& mode : floatmodes::nonDefaultModes()) {
        floatmodes::InMode callerMode(mode.bits);
        host::DefaultFloatMode guard;
        EXPECT_EQ(floatmodes::control(), floatmodes::kDefault) << mode.name;
        guard.leave();
        EXPECT_EQ(floatmodes::control(), mode.bits) << mode.name;
        guard.enter();
        EXPECT_EQ(floatmodes::control(), floatmodes::kDefault) << mode.name;
    }
}

// The exception flags are the caller's, before, through and after the
// guard, also where it writes the control register (a mode other than the
// default): what the caller raised before the call is still raised inside
// it and after it, and what the call raised inside (overflow, invalid),
// and the caller between leave() and enter() (underflow), is still raised
// after it. Each flag raised by one operation on volatile values, every
// exception masked where it is raised (the traps modes unmask invalid and
// overflow: those are raised in the default mode only). x86-64: the MXCSR
// status bits, which the guard writes together with the control bits;
// arm64: FPSR, beside the FPCR the guard writes.
double raised(double a, double b, char op) {
    volatile double x = a, y = b;
    volatile double r = op == '*' ? x * y : x / y;
    return r;
}

int flagsNow() {
    return std::fetestexcept(FE_ALL_EXCEPT);
}

TEST(FloatMode, TheGuardKeepsTheRaisedFlags) {
    constexpr int kBefore = FE_DIVBYZERO;                // 1 / 0, by the caller before the call
    constexpr int kInside = FE_OVERFLOW | FE_INEXACT;    // 1e308 * 10, inside
    constexpr int kBetween = FE_UNDERFLOW | FE_INEXACT;  // 1e-300 * 1e-300, after leave()
    constexpr int kAfterEnter = FE_INVALID;              // 0 / 0, after enter()
    for (const floatmodes::Mode& mode : floatmodes::nonDefaultModes()) {
        std::feclearexcept(FE_ALL_EXCEPT);
        {
            floatmodes::InMode callerMode(mode.bits);
            raised(1.0, 0.0, '/');
            ASSERT_EQ(flagsNow(), kBefore) << mode.name;
            {
                host::DefaultFloatMode guard;
                ASSERT_EQ(floatmodes::control(), floatmodes::kDefault) << mode.name;
                EXPECT_EQ(flagsNow(), kBefore) << mode.name << ": the caller's flags lost on entry";
                raised(1e308, 10.0, '*');
                EXPECT_EQ(flagsNow(), kBefore | kInside) << mode.name;
                guard.leave();
                EXPECT_EQ(floatmodes::control(), mode.bits) << mode.name;
                EXPECT_EQ(flagsNow(), kBefore | kInside)
                    << mode.name << ": the flags raised inside lost by leave()";
                raised(1e-300, 1e-300, '*');
                EXPECT_EQ(flagsNow(), kBefore | kInside | kBetween) << mode.name;
                guard.enter();
                EXPECT_EQ(floatmodes::control(), floatmodes::kDefault) << mode.name;
                EXPECT_EQ(flagsNow(), kBefore | kInside | kBetween)
                    << mode.name << ": the flags lost by enter()";
                raised(0.0, 0.0, '/');
            }
            EXPECT_EQ(floatmodes::control(), mode.bits) << mode.name;
            EXPECT_EQ(flagsNow(), kBefore | kInside | kBetween | kAfterEnter)
                << mode.name << ": the flags raised inside lost at the guard's end";
        }
        EXPECT_EQ(flagsNow(), kBefore | kInside | kBetween | kAfterEnter) << mode.name;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

#endif

}  // namespace
