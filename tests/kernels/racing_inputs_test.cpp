// The kernels while another thread keeps rewriting their inputs, as a
// caller's thread may while the Python binding runs a module without the
// interpreter lock: whatever the values become during a call, every read
// and write stays inside the arrays (the sanitizer builds end the process
// at the first that does not). What a raced call gives is not checked;
// once the writer has stopped and the inputs hold their first values again,
// a call gives the plain loop's bits.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"
#include "tests/support/spike_strategies.hpp"

using testbits::kInf;
using testbits::kNaN;
using testbits::sameBits;

namespace {

// Calls made while the writer runs, per case and path.
constexpr int kRacedCalls = 20;

// An array the writer rewrites: spike times (kept ascending most of the
// time, as a recorder's buffer, with runs of wild values) or any values.
enum class Kind { SpikeTimes, Values };

struct Target {
    double* data;
    std::size_t count;
    Kind kind;
    std::vector<double> first;  // the values the call starts from, put back at the end
};

Target target(std::vector<double>& v, Kind kind) {
    return Target{v.data(), v.size(), kind, v};
}

// Times that no processing is ready for: NaN, the infinities, beyond the
// 32-bit samples and beyond what any integer holds, on and around -2^31.
constexpr double kWildTimes[] = {
    kNaN,          kInf,          -kInf,        1e300,        -1e300,
    9.3e18,        -9.3e18,       2147483648.0, 4294967296.5, -2147483648.0,
    -2147483647.5, -2147483649.0, 2147483647.0, -1e-300,      0.0};

// Values that stress the arithmetic, for waveforms, weights, signals.
constexpr double kWildValues[] = {kNaN, kInf, -kInf, 0.0, -0.0, 4.9e-324, 1e308, -1e308, 1.5, -3.0};

// A thread that rewrites the targets, one after another, until stopped;
// stores through volatile, so that each reaches memory as the kernel runs.
// Stopping puts every target's first values back.
class Rewriter {
public:
    Rewriter(std::vector<Target> targets, double lowTime, double highTime)
        : targets_(std::move(targets)), low_(lowTime), high_(highTime) {
        thread_ = std::thread([this] { run(); });
    }
    ~Rewriter() { stop(); }

    void stop() {
        done_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
        for (Target& t : targets_) std::copy(t.first.begin(), t.first.end(), t.data);
    }

private:
    void run() {
        std::mt19937 rng;
        while (!done_.load(std::memory_order_relaxed)) {
            for (Target& t : targets_) {
                if (t.count == 0) continue;
                if (t.kind == Kind::SpikeTimes) {
                    rewriteTimes(t, rng);
                } else {
                    rewriteValues(t, rng);
                }
            }
        }
    }

    // One of: the whole buffer shifted by a whole or fractional number of
    // samples, small or past the window, front to back or back to front
    // (ascending before and after, not while it is written); the oldest
    // times dropped and new ones appended, as a recorder refills; single
    // times set to random or wild values; the first times put back.
    void rewriteTimes(Target& t, std::mt19937& rng) {
        volatile double* s = t.data;
        const std::size_t n = t.count;
        std::uniform_int_distribution<int> what(0, 9);
        std::uniform_real_distribution<double> time(low_, high_);
        const double span = high_ - low_;
        switch (what(rng)) {
            case 0:
            case 1:
            case 2: {
                std::uniform_real_distribution<double> small(-0.1 * span, 0.1 * span);
                const double shifts[] = {
                    small(rng), std::floor(small(rng)), span, -span, 0.5 * span, 3e9};
                std::uniform_int_distribution<std::size_t> pick(0, std::size(shifts) - 1);
                const double shift = shifts[pick(rng)];
                if (rng() % 2 == 0) {
                    for (std::size_t k = 0; k < n; ++k) s[k] = t.first[k] + shift;
                } else {
                    for (std::size_t k = n; k-- > 0;) s[k] = t.first[k] + shift;
                }
                break;
            }
            case 3:
            case 4: {
                const std::size_t m = 1 + rng() % std::max<std::size_t>(1, n / 8);
                if (m >= n) break;
                for (std::size_t k = 0; k + m < n; ++k) s[k] = s[k + m];
                const double step = span / static_cast<double>(n);
                for (std::size_t k = n - m; k < n; ++k) s[k] = s[k - 1] + step;
                break;
            }
            case 5:
            case 6: {
                std::uniform_int_distribution<std::size_t> at(0, n - 1);
                for (int k = 0; k < 64; ++k) s[at(rng)] = time(rng);
                break;
            }
            case 7:
            case 8: {
                std::uniform_int_distribution<std::size_t> at(0, n - 1);
                std::uniform_int_distribution<std::size_t> pick(0, std::size(kWildTimes) - 1);
                for (int k = 0; k < 16; ++k) s[at(rng)] = kWildTimes[pick(rng)];
                break;
            }
            default:
                for (std::size_t k = 0; k < n; ++k) s[k] = t.first[k];
        }
    }

    // A few elements set to wild values, or all put back.
    static void rewriteValues(Target& t, std::mt19937& rng) {
        volatile double* v = t.data;
        std::uniform_int_distribution<std::size_t> at(0, t.count - 1);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(kWildValues) - 1);
        if (rng() % 8 == 0) {
            for (std::size_t k = 0; k < t.count; ++k) v[k] = t.first[k];
            return;
        }
        for (int k = 0; k < 16; ++k) v[at(rng)] = kWildValues[pick(rng)];
    }

    std::vector<Target> targets_;
    double low_, high_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// ---- pulsesum ---------------------------------------------------------------

struct PulseCase {
    const char* what;
    std::int32_t spikes, rows, L, K;
    std::int32_t W;    // weight columns: 0 unweighted, 1 or K
    bool ascending;    // the times start ascending (else shuffled)
    bool wildWeights;  // some weights start infinite or NaN
};

// Spike times for a case, from t0 - L / 2 to t1 - 1: every one processed.
std::vector<double> spikeTimes(const PulseCase& c, std::int32_t t0, std::int32_t t1) {
    std::mt19937 rng;
    std::uniform_real_distribution<double> time(t0 - c.L / 2, t1 - 1);
    std::vector<double> s(static_cast<std::size_t>(c.spikes));
    for (double& t : s) t = time(rng);
    if (c.ascending) {
        std::sort(s.begin(), s.end());
    } else {
        std::shuffle(s.begin(), s.end(), rng);
    }
    return s;
}

class RacingPulses : public testpaths::EveryPathAndStrategy {};

// Every case under every strategy that runs its own code on it (unsorted
// times, for one, always go in list order: the list order's instance runs
// them).
TEST_P(RacingPulses, StayInsideTheirArraysWhileTheInputsChange) {
    const PulseCase cases[] = {
        {"dense, one column, L 8", 20000, 40000, 8, 1, 0, true, false},
        {"dense, one column, L 100", 20000, 40000, 100, 1, 0, true, false},
        {"dense, several segments, two columns, L 1100", 4000, 8000, 1100, 2, 0, true, false},
        {"dense, several segments, L 1200", 4000, 8000, 1200, 1, 0, true, false},
        {"dense, 10 columns, L 20", 20000, 40000, 20, 10, 0, true, false},
        {"dense, 3 columns, L 8", 20000, 40000, 8, 3, 0, true, false},
        {"sparse, L 1500", 1000, 60000, 1500, 2, 0, true, false},
        {"unsorted, L 50", 20000, 40000, 50, 2, 0, false, false},
        {"weighted, dense, one weight per spike, L 100", 20000, 40000, 100, 1, 1, true, false},
        {"weighted, dense, more reads than a block of tiles holds", 20000, 4000, 30, 1, 1, true,
         false},
        {"weighted, several segments, a weight per column", 4000, 8000, 1200, 2, 2, true, false},
        {"weighted, dense, infinite and NaN weights", 20000, 40000, 100, 1, 1, true, true},
        {"weighted, dense, 4 columns, a weight per column", 20000, 40000, 20, 4, 4, true, false},
        {"weighted, dense, 4 columns, infinite and NaN weights", 20000, 40000, 20, 4, 1, true,
         true},
        {"weighted, sparse", 1000, 60000, 1500, 1, 1, true, true},
        {"weighted, unsorted", 20000, 40000, 50, 3, 3, false, true},
    };
    const SimdPath path = this->path();
    const SpikeSumStrategy strategy = this->strategy();
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t t0 = -17, t1 = t0 + c.rows - 1;
        std::vector<double> s = spikeTimes(c, t0, t1);
        testbits::NastyValues values(3u, 0.0);
        std::vector<double> h = values.many(static_cast<std::size_t>(c.L) * c.K);
        std::vector<double> weights = values.many(static_cast<std::size_t>(c.spikes) * c.W);
        if (c.wildWeights) {
            for (std::size_t k = 5; k < weights.size(); k += 997) weights[k] = k % 2 ? kInf : kNaN;
        }
        const DoubleMatrix spinds{c.spikes, 1, s.data()};
        const DoubleMatrix waves{c.L, c.K, h.data()};
        const DoubleMatrix weighting{c.spikes, std::max(c.W, 1), weights.data()};
        std::vector<double> out(static_cast<std::size_t>(c.rows) * c.K);
        const DoubleMatrix y{c.rows, c.K, out.data()};
        const ConstDoubleMatrix weightsRead = weighting;
        if (!testpaths::runsItsOwnCode(path, strategy, spinds, waves,
                                       c.W == 0 ? nullptr : &weightsRead, t0, t1, c.K)) {
            continue;
        }
        auto sum = [&] {
            findSpikeStop(spinds, waves, t0, t1);
            if (c.W == 0) {
                sumSpikeCurrentsWith(path, strategy, spinds, waves, t0, t1, y);
            } else {
                sumWeightedSpikeCurrentsWith(path, strategy, spinds, waves, weighting, t0, t1, y);
            }
        };
        {
            std::vector<Target> targets = {target(s, Kind::SpikeTimes), target(h, Kind::Values)};
            if (c.W > 0) targets.push_back(target(weights, Kind::Values));
            Rewriter writer(std::move(targets), t0 - 2.0 * c.L, t1 + 50.0);
            for (int call = 0; call < kRacedCalls; ++call) sum();
        }
        sum();
        std::vector<double> want(out.size(), 0.0);
        const DoubleMatrix wanted{c.rows, c.K, want.data()};
        if (c.W == 0) {
            plain::spikeCurrents(spinds, waves, t0, t1, wanted);
        } else {
            plain::spikeCurrents(spinds, waves, weighting, t0, t1, wanted);
        }
        EXPECT_TRUE(sameBits(out, want));
    }
}

SPIKEFOLD_ON_EVERY_PATH_AND_STRATEGY(Racing, RacingPulses);

// ---- densify and slidedot ---------------------------------------------------

class RacingValues : public testpaths::EveryPath {};

TEST_P(RacingValues, UpsamplingStaysInsideItsArraysWhileTheSamplesChange) {
    struct Case {
        const char* what;
        std::int32_t M, N;
        double nbns;
    };
    const Case cases[] = {
        {"one column, factor 3", 20000, 1, 3.0},
        {"eight columns, factor 4", 5000, 8, 4.0},
        {"two columns, factor 40", 1000, 2, 40.0},
    };
    const SimdPath path = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testbits::NastyValues values(5u, 0.0);
        std::vector<double> x = values.many(static_cast<std::size_t>(c.M) * c.N);
        const UpsamplePlan plan = planUpsample(c.nbns, c.M);
        std::vector<double> out(static_cast<std::size_t>(plan.outRows) * c.N);
        const DoubleMatrix xs{c.M, c.N, x.data()};
        const DoubleMatrix y{plan.outRows, c.N, out.data()};
        {
            Rewriter writer({target(x, Kind::Values)}, 0.0, 1.0);
            for (int call = 0; call < kRacedCalls; ++call) upsampleColumnsWith(path, xs, plan, y);
        }
        upsampleColumnsWith(path, xs, plan, y);
        std::vector<double> want(out.size(), 0.0);
        plain::upsample(xs, c.nbns, DoubleMatrix{plan.outRows, c.N, want.data()});
        EXPECT_TRUE(sameBits(out, want));
    }
}

TEST_P(RacingValues, SlidingDotStaysInsideItsArraysWhileTheInputsChange) {
    struct Case {
        const char* what;
        std::int32_t n, m;
    };
    const Case cases[] = {
        {"short kernel, unrolled", 20000, 7},
        {"long kernel, interleaved tiles", 20000, 100},
        {"kernel longer than the signal", 300, 500},
    };
    const SimdPath path = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testbits::NastyValues values(7u, 0.0);
        std::vector<double> x = values.many(static_cast<std::size_t>(c.n));
        std::vector<double> h = values.many(static_cast<std::size_t>(c.m));
        std::vector<double> out(x.size());
        const DoubleMatrix signal{1, c.n, x.data()};
        const DoubleMatrix kernel{1, c.m, h.data()};
        const DoubleMatrix y{1, c.n, out.data()};
        {
            Rewriter writer({target(x, Kind::Values), target(h, Kind::Values)}, 0.0, 1.0);
            for (int call = 0; call < kRacedCalls; ++call) {
                forwardSlidingDotWith(path, signal, kernel, y);
            }
        }
        forwardSlidingDotWith(path, signal, kernel, y);
        std::vector<double> want(out.size(), 0.0);
        plain::slidingDot(signal, kernel, DoubleMatrix{1, c.n, want.data()});
        EXPECT_TRUE(sameBits(out, want));
    }
}

SPIKEFOLD_ON_EVERY_PATH(Racing, RacingValues);

}  // namespace
