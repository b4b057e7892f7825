// The kernels under a user's floating-point flags: this program is compiled,
// kernels and all, with one flag set (tests/flags/check_flag.cmake) and
// compares every kernel on every path with the plain loops, which a
// reference build of the same source (SPIKEFOLD_FLAG_REFERENCE, the
// project's flags) ran: each case's output bits as one digest a line.
//
//   flag_check_reference > ref.txt      the plain loops, project flags
//   flag_check ref.txt                  the kernels, the flag under test
//   flag_check_reference --load LIB     loads LIB (the kernels built with
//                                       the flag as a module is) as a host
//                                       would, and fails if that changed
//                                       the process's floating-point mode
//
// The cases are those a compiler that reassociated, contracted, dropped the
// sign of a zero or assumed finite values would get wrong, and subnormal
// inputs, products and sums, which a process put in flush-to-zero by a
// fast-math start file would get wrong.
#include "kernels/config.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernels/simd_paths.hpp"
#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/float_modes.hpp"
#include "tests/support/plain_loops.hpp"

#if defined(SPIKEFOLD_FLAG_REFERENCE)
#include <dlfcn.h>
#endif

namespace {

using Values = std::vector<double>;

// Full-precision doubles from a generator in its default state: a random sign, 52
// random fraction bits and an exponent in [-8, 8], put together from the
// generator's integers so that no flag under test changes the inputs (the
// distributions of <random> compute with doubles). Sums of them round.
Values randomValues(std::mt19937_64& rng, std::size_t count) {
    Values v(count);
    for (double& e : v) {
        const std::uint64_t r = rng();
        const std::uint64_t exponent = 1023 - 8 + (r >> 60);  // 2^-8 .. 2^7
        const std::uint64_t bits =
            (r & 0x800000000000000ull) << 4 | exponent << 52 | (rng() & 0xfffffffffffffull);
        std::memcpy(&e, &bits, sizeof e);
    }
    return v;
}

// FNV-1a over the output's bits; every NaN counts as one value, since its
// sign and payload are left open.
std::uint64_t digest(const Values& y) {
    std::uint64_t h = 14695981039346656037ull;
    for (double v : y) {
        std::uint64_t bits;
        if (v != v) {
            bits = 0x7ff8000000000000ull;
        } else {
            std::memcpy(&bits, &v, sizeof bits);
        }
        for (int b = 0; b < 8; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// One case: its name, and its output computed by the plain loops or by the
// kernel on a path.
struct Case {
    std::string name;
    std::function<Values(bool plainLoops, SimdPath path)> run;
    bool pathed;  // whether the kernel has vector paths
};

DoubleMatrix view(std::int32_t rows, std::int32_t cols, Values& v) {
    return DoubleMatrix{rows, cols, v.data()};
}

Case slideCase(const std::string& name, Values x, Values h) {
    return {"slidedot/" + name,
            [x, h](bool plainLoops, SimdPath path) {
                Values xs = x, hs = h, y(x.size(), -1.0);
                const auto n = static_cast<std::int32_t>(x.size());
                const auto m = static_cast<std::int32_t>(h.size());
                if (plainLoops) {
                    plain::slidingDot(view(1, n, xs), view(1, m, hs), view(1, n, y));
                } else {
                    forwardSlidingDotWith(path, view(1, n, xs), view(1, m, hs), view(1, n, y));
                }
                return y;
            },
            true};
}

Case densifyCase(const std::string& name, Values x, std::int32_t rows, double nbns) {
    return {"densify/" + name,
            [x, rows, nbns](bool plainLoops, SimdPath path) {
                Values xs = x;
                const auto cols = static_cast<std::int32_t>(x.size()) / rows;
                const UpsamplePlan plan = planUpsample(nbns, rows);
                Values y(static_cast<std::size_t>(plan.outRows) * static_cast<std::size_t>(cols));
                if (plainLoops) {
                    plain::upsample(view(rows, cols, xs), nbns, view(plan.outRows, cols, y));
                } else {
                    upsampleColumnsWith(path, view(rows, cols, xs), plan,
                                        view(plan.outRows, cols, y));
                }
                return y;
            },
            true};
}

Case pulseCase(const std::string& name, Values spikes, Values h, std::int32_t L, std::int32_t t0,
               std::int32_t t1) {
    return {"pulsesum/" + name,
            [spikes, h, L, t0, t1](bool plainLoops, SimdPath) {
                Values s = spikes, hs = h;
                const auto K = static_cast<std::int32_t>(h.size()) / L;
                const std::int32_t R = t1 - t0 + 1;
                Values out(static_cast<std::size_t>(R) * static_cast<std::size_t>(K), 0.0);
                const auto n = static_cast<std::int32_t>(s.size());
                if (plainLoops) {
                    plain::spikeCurrents(view(n, 1, s), view(L, K, hs), t0, t1, view(R, K, out));
                } else {
                    sumSpikeCurrents(view(n, 1, s), view(L, K, hs), t0, t1, view(R, K, out));
                }
                return out;
            },
            false};
}

// Weighted: every path, one weight per spike (weights of one column) or one
// per spike and waveform column.
Case weightedPulseCase(const std::string& name, Values spikes, Values h, std::int32_t L,
                       Values weights, std::int32_t t0, std::int32_t t1) {
    return {"pulsesum weighted/" + name,
            [spikes, h, L, weights, t0, t1](bool plainLoops, SimdPath path) {
                Values s = spikes, hs = h, ws = weights;
                const auto K = static_cast<std::int32_t>(h.size()) / L;
                const std::int32_t R = t1 - t0 + 1;
                Values out(static_cast<std::size_t>(R) * static_cast<std::size_t>(K), 0.0);
                const auto n = static_cast<std::int32_t>(s.size());
                const auto W = static_cast<std::int32_t>(ws.size()) / n;
                if (plainLoops) {
                    plain::spikeCurrents(view(n, 1, s), view(L, K, hs), view(n, W, ws), t0, t1,
                                         view(R, K, out));
                } else {
                    sumWeightedSpikeCurrentsWith(path, SpikeSumStrategy::Automatic, view(n, 1, s),
                                                 view(L, K, hs), view(n, W, ws), t0, t1,
                                                 view(R, K, out));
                }
                return out;
            },
            true};
}

std::vector<Case> cases() {
    std::mt19937_64 rng;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> all;

    // slidedot: sums whose order decides the result, every unrolled kernel
    // length and longer ones, zeros of either sign, non-finite values.
    all.push_back(slideCase("cancellation depends on order",
                            {1e16, 1.0, -1e16, 1.0, 1e16, -1.0, -1e16, 3.0, 0.5, 1e-16, 2.0},
                            {1.0, 1.0, 1.0, 1.0}));
    all.push_back(slideCase("products that a fused multiply-add keeps exact",
                            {0.1, 0.2, 0.3, 0.7, 1.0 / 3.0, 2.0 / 3.0, 0.9, 1.1, 1.3, 1.7},
                            {0.1, -0.2, 10.0 / 3.0}));
    all.push_back(slideCase("sum of negative zeros is +0", Values(20, 1.0), Values(5, -0.0)));
    all.push_back(slideCase("infinite and NaN kernel", randomValues(rng, 40), {1.0, inf, nan}));
    all.push_back(
        slideCase("infinity meets -infinity", {inf, 1.0, -inf, 2.0, 3.0, 4.0, 5.0}, {1.0, 1.0}));
    for (std::size_t m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 16, 17, 40, 130}) {
        Values x = randomValues(rng, 200);  // signal first: argument order is unspecified
        all.push_back(slideCase("random n 200 m " + std::to_string(m), x, randomValues(rng, m)));
    }
    Values shortSignal = randomValues(rng, 30);
    all.push_back(
        slideCase("random kernel longer than signal", shortSignal, randomValues(rng, 45)));

    // densify: weights of every factor form, one column and many, factors
    // from fractional nbns, non-finite samples.
    for (double nbns : {1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 8.0, 10.0, 16.0, 17.0, 33.0, 2.5, 3.7}) {
        all.push_back(densifyCase("one column nbns " + std::to_string(nbns), randomValues(rng, 25),
                                  25, nbns));
        all.push_back(densifyCase("nine columns nbns " + std::to_string(nbns),
                                  randomValues(rng, 9 * 13), 13, nbns));
    }
    all.push_back(densifyCase("one column with Inf and NaN",
                              {1.0, inf, 2.0, nan, 3.0, -inf, 0.1, 0.2, 0.3}, 9, 6.0));
    all.push_back(densifyCase("columns with Inf and NaN",
                              {1.0, inf, 2.0, nan, 3.0, -inf, 0.1, 0.2, 0.3, -0.0, 0.4, 0.5}, 4,
                              20.0));
    all.push_back(densifyCase("negative zeros", Values(12, -0.0), 4, 5.0));

    // pulsesum: spikes on the same sample summed in list order, ascending
    // and not, the stops at NaN and at the window's end.
    const std::int32_t L = 37;
    const Values waves = randomValues(rng, 3 * L);
    all.push_back(
        pulseCase("duplicate spikes", {3, 3, 3, 5, 5, 9, 9, 9, 9, 40, 40}, waves, L, 0, 80));
    all.push_back(
        pulseCase("cancelling waveforms", {1, 1, 1, 1}, {1e16, 1.0, -1e16, 1.0, 0.5}, 5, 0, 8));
    all.push_back(
        pulseCase("unsorted with duplicates", {20, 3, 20, 3, 7, 50, 7, 20}, waves, L, -10, 90));
    all.push_back(pulseCase("stops at NaN", {2, 4, nan, 6, 8}, waves, L, 0, 60));
    all.push_back(
        pulseCase("-Inf and far-below times add nothing", {-inf, -3e9, 2, 2}, waves, L, 0, 50));
    Values train;
    std::uniform_int_distribution<int> sample(0, 3000);
    for (int i = 0; i < 400; ++i) train.push_back(sample(rng));
    all.push_back(pulseCase("random unsorted train", train, waves, L, 100, 2900));
    std::sort(train.begin(), train.end());
    all.push_back(pulseCase("random ascending train", train, waves, L, 100, 2900));
    all.push_back(pulseCase("negative zero waveform", {1, 1}, Values(2 * L, -0.0), L, 0, 40));

    // Weighted pulsesum: products that a fused multiply-add would keep exact,
    // ascending (summed in blocks) and unsorted, one weight per spike and
    // one per spike and column, zeros of either sign and non-finite weights.
    all.push_back(weightedPulseCase("products a fused multiply-add keeps exact", {1, 1, 1, 2},
                                    {3.0, 0.1, 1.0 / 3.0}, 3, {0.1, -0.1, 0.7, 10.0 / 3.0}, 0, 6));
    all.push_back(weightedPulseCase("random ascending train, a weight per column", train, waves, L,
                                    randomValues(rng, 3 * train.size()), 100, 2900));
    Values unsorted = train;
    std::shuffle(unsorted.begin(), unsorted.end(), rng);
    all.push_back(weightedPulseCase("random unsorted train, one weight", unsorted, waves, L,
                                    randomValues(rng, unsorted.size()), 100, 2900));
    all.push_back(weightedPulseCase("negative zero and non-finite weights", {1, 1, 4, 4, 9},
                                    randomValues(rng, 2 * L), L, {-0.0, -0.0, inf, nan, 1.0}, 0,
                                    60));

    // Subnormal inputs, products and sums, on every kernel.
    const double tiny = 0x1p-1074;
    all.push_back(densifyCase("subnormal column", {tiny, -tiny, 3 * tiny, 0x1p-1060}, 4, 2.0));
    all.push_back(
        densifyCase("subnormal columns nbns 3", floatmodes::withExponents(rng, 60, 0, 2), 20, 3.0));
    all.push_back(slideCase("subnormal products",
                            floatmodes::withExponents(rng, 300, 1023 - 540, 1023 - 530),
                            floatmodes::withExponents(rng, 17, 1023 - 540, 1023 - 530)));
    all.push_back(slideCase("subnormal signal", floatmodes::withExponents(rng, 100, 0, 1),
                            randomValues(rng, 6)));
    all.push_back(pulseCase("subnormal waveforms", {1, 2, 2, 5, 9, 9},
                            floatmodes::withExponents(rng, 2 * 10, 0, 1), 10, 0, 30));
    all.push_back(pulseCase("sums that cross into the subnormals", {5, 5, 5, 6, 7},
                            {0x1p-1021, -0x1.8p-1021, tiny, -0x1p-1022, 3 * tiny}, 5, 0, 20));
    all.push_back(weightedPulseCase("subnormal products", {2, 2, 3, 8},
                                    floatmodes::withExponents(rng, 10, 1023 - 540, 1023 - 530), 10,
                                    floatmodes::withExponents(rng, 4, 1023 - 540, 1023 - 530), 0,
                                    20));
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Case> all = cases();
#if defined(SPIKEFOLD_FLAG_REFERENCE)
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
        const std::uint64_t before = floatmodes::control();
        if (dlopen(argv[2], RTLD_NOW | RTLD_LOCAL) == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", argv[2], dlerror());
            return 2;
        }
        const std::uint64_t after = floatmodes::control();
        volatile double small = 0x1p-1070;
        const double product = small * 3.0;
        if (after != before || product != 0x1.8p-1069) {
            std::printf(
                "loading %s changed the floating-point mode from %llx to %llx; "
                "2^-1070 * 3 is %a\n",
                argv[2], static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(after), product);
            return 1;
        }
        std::printf("loading the kernels keeps the floating-point mode (%llx) and subnormals\n",
                    static_cast<unsigned long long>(after));
        return 0;
    }
    for (const Case& c : all) {
        std::printf("%016llx %s\n",
                    static_cast<unsigned long long>(digest(c.run(true, SimdPath::Scalar))),
                    c.name.c_str());
    }
    return 0;
#else
    if (argc != 2) {
        std::fprintf(stderr, "usage: flag_check REFERENCE\n");
        return 2;
    }
    std::map<std::string, std::string> expected;
    std::ifstream in(argv[1]);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 17) expected[line.substr(17)] = line.substr(0, 16);
    }
    int compared = 0, wrong = 0;
    for (const Case& c : all) {
        const auto want = expected.find(c.name);
        if (want == expected.end()) {
            std::printf("no reference for %s\n", c.name.c_str());
            ++wrong;
            continue;
        }
        for (SimdPath path : kAllSimdPaths) {
            if (!simdPathAvailable(path) || (!c.pathed && path != SimdPath::Scalar)) continue;
            char got[17];
            std::snprintf(got, sizeof got, "%016llx",
                          static_cast<unsigned long long>(digest(c.run(false, path))));
            ++compared;
            if (want->second != got) {
                std::printf("other bits: %s on the %s path\n", c.name.c_str(),
                            c.pathed ? simdPathName(path) : "only");
                ++wrong;
            }
        }
    }
    std::printf("%d of %d case-path pairs give the plain loops' bits\n", compared - wrong,
                compared);
    return wrong == 0 && compared > 0 ? 0 : 1;
#endif
}
