// Benchmarks of the kernels against the plain loops, memset of the same
// output, and (for slidedot and the dense pulsesum train) the
// multiply-plus-add ceiling of the vector units, all measured in one run. After the run a table
// gives the ratios. The machine's limits are measured on one thread and on
// the threads a module's large call takes (host::threadsForCall:
// SPIKEFOLD_NUM_THREADS, else every CPU the process may use): the fresh
// write by that many threads, each its share, and the ceiling run on that
// many threads at once, their rates summed. The JSON output's context gives
// that count as spikefold_threads, for the Octave and Python benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/fresh_memory.hpp"
#include "host/threads.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/plain_loops.hpp"

namespace {

// The threads of the threaded limits: as many as a module's large call
// takes in this process.
int limitThreads() {
    static const int threads = host::threadsForCall(0);
    return threads;
}

std::vector<double> randomValues(std::size_t count, std::uint32_t start) {
    std::mt19937 rng(start);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& e : v) e = value(rng);
    return v;
}

// ---- slidedot -----------------------------------------------------------

struct SlideCase {
    std::int32_t n, m;
};

double slideTerms(std::int64_t n, std::int64_t m) {
    const std::int64_t q = std::max<std::int64_t>(n - m + 1, 0);
    const std::int64_t shortRows = std::min(m - 1, n);
    return static_cast<double>(m * q + shortRows * (shortRows + 1) / 2);
}

void registerSlidedot() {
    const SlideCase cases[] = {{100000, 8},   {100000, 64},   {100000, 512}, {1000000, 8},
                               {1000000, 64}, {1000000, 512}, {10000, 10000}};
    for (const SlideCase c : cases) {
        const std::string group =
            "slidedot[n=" + std::to_string(c.n) + ",m=" + std::to_string(c.m) + "]";
        auto run =
            [c](benchmark::State& state,
                std::function<void(const DoubleMatrix&, const DoubleMatrix&, const DoubleMatrix&)>
                    fn) {
                std::vector<double> x = randomValues(static_cast<std::size_t>(c.n), 1);
                std::vector<double> h = randomValues(static_cast<std::size_t>(c.m), 2);
                std::vector<double> y(static_cast<std::size_t>(c.n));
                const DoubleMatrix xs{1, c.n, x.data()}, hs{1, c.m, h.data()}, ys{1, c.n, y.data()};
                for (auto _ : state) {
                    fn(xs, hs, ys);
                    benchmark::DoNotOptimize(y.data());
                    benchmark::ClobberMemory();
                }
                state.counters["terms/s"] = benchmark::Counter(
                    slideTerms(c.n, c.m) * static_cast<double>(state.iterations()),
                    benchmark::Counter::kIsRate);
            };
        benchmark::RegisterBenchmark((group + "/plain").c_str(), run, plain::slidingDot)
            ->Unit(benchmark::kMillisecond);
        // The copy bandwidth of the same arrays: read the signal, write the
        // output. With the multiply-add ceiling it bounds the kernel.
        benchmark::RegisterBenchmark((group + "/copy").c_str(), [c](benchmark::State& state) {
            std::vector<double> x = randomValues(static_cast<std::size_t>(c.n), 1);
            std::vector<double> y(static_cast<std::size_t>(c.n));
            for (auto _ : state) {
                std::memcpy(y.data(), x.data(), x.size() * sizeof(double));
                benchmark::DoNotOptimize(y.data());
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMillisecond);
        for (SimdPath path : kAllSimdPaths) {
            if (!simdPathAvailable(path)) continue;
            benchmark::RegisterBenchmark(
                (group + "/" + simdPathName(path)).c_str(), run,
                [path](const DoubleMatrix& x, const DoubleMatrix& h, const DoubleMatrix& y) {
                    forwardSlidingDotWith(path, x, h, y);
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// The multiply-plus-add ceiling: independent sums in registers, each step
// one rounded product of a broadcast factor and a loaded vector and one
// rounded sum per lane, as the kernels' inner loops do. Returns a value that
// depends on every step so nothing is left out.
constexpr int kCeilingChains = 12;

// The loop of each ceiling, written out in each of the functions below, so
// that its asm statement stands in the function whose target it runs on:
// Clang checks the size of a vector operand against the features of the
// function the statement is written in.
// Twelve sums and the factor: thirteen registers, within the sixteen of
// SSE2 and AVX2, and chains enough to cover the add latency of two adders
// (six would just cover it, and measured up to a third slower). The
// vectors come from a first-level-cache array whose address the optimiser
// cannot see through, so each is loaded and every product formed again in
// every step; the empty statement on the factor keeps it from being
// folded.
#define SPIKEFOLD_CEILING_STEPS(Vec, steps)                                 \
    alignas(64) Vec xs[kCeilingChains];                                     \
    Vec acc[kCeilingChains];                                                \
    _Pragma("GCC unroll 16") for (int i = 0; i < kCeilingChains; ++i) {     \
        acc[i] = Vec{} + (0.5 + i);                                         \
        xs[i] = Vec{} + (1.0 + i * 1e-3);                                   \
    }                                                                       \
    Vec h = Vec{} + 0.999;                                                  \
    for (std::int64_t s = 0; s < (steps); ++s) {                            \
        const Vec* x = xs;                                                  \
        __asm__("" : "+r"(x));                                              \
        __asm__ volatile("" : "+v"(h));                                     \
        _Pragma("GCC unroll 16") for (int i = 0; i < kCeilingChains; ++i) { \
            acc[i] = acc[i] + h * x[i];                                     \
        }                                                                   \
    }                                                                       \
    double sum = 0;                                                         \
    for (int i = 0; i < kCeilingChains; ++i) sum += firstLane(acc[i]);      \
    return sum

// The ceiling's vector of Lanes doubles, a GCC vector type whatever the
// kernels of the build take; of one lane, a double.
template <int Lanes>
struct CeilingVector {
    typedef double Type __attribute__((vector_size(Lanes * sizeof(double))));
};
template <>
struct CeilingVector<1> {
    typedef double Type;
};

template <class Vec>
double firstLane(const Vec& v) {
    double first;
    std::memcpy(&first, &v, sizeof first);
    return first;
}

// The ceiling of every row of the path table this build has, ceiling<Id>,
// with the row's target attributes and vectors of its lanes, and the table
// of them by row (null for the rows the build lacks).
#define SPIKEFOLD_CEILING_FUNCTION(context, Id, name, Vec, lanes, target, cpu, built, ...) \
    SPIKEFOLD_WHEN(                                                                        \
        built, target double ceiling##Id(std::int64_t steps) {                             \
            SPIKEFOLD_CEILING_STEPS(CeilingVector<lanes>::Type, steps);                    \
        })
SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_CEILING_FUNCTION, ~)
#undef SPIKEFOLD_CEILING_FUNCTION

using CeilingLoop = double (*)(std::int64_t);
#define SPIKEFOLD_CEILING_ENTRY(context, Id, name, Vec, lanes, target, cpu, built, ...) \
    SPIKEFOLD_WHEN_ELSE(built, &ceiling##Id, nullptr),
constexpr CeilingLoop kCeilings[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_CEILING_ENTRY, ~)};
#undef SPIKEFOLD_CEILING_ENTRY

void runCeiling(benchmark::State& state, SimdPath path) {
    constexpr std::int64_t kSteps = 1 << 20;
    const CeilingLoop loop = kCeilings[static_cast<int>(path)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(loop(kSteps));
    }
    // The wide loops leave the vector unit as the kernels do (the row's
    // leave column): clean, so that the plain loops after them are timed at
    // their own speed.
    leaveSimdPath(path);
    state.counters["terms/s"] =
        benchmark::Counter(static_cast<double>(kSteps) * kCeilingChains * simdPathLanes(path) *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The same ceiling on limitThreads() threads at once: the calling thread
// and the others, started once for the benchmark's run, each run the loop
// from a common start in every iteration and time their own run. The
// iteration's time is the one in which the threads' rates summed do all
// threads' steps, so that terms/s is that sum.
void runThreadedCeiling(benchmark::State& state, SimdPath path) {
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t kSteps = 1 << 20;
    const CeilingLoop loop = kCeilings[static_cast<int>(path)];
    const int threads = limitThreads();
    const double work = static_cast<double>(kSteps) * kCeilingChains * simdPathLanes(path);
    std::mutex lock;
    std::condition_variable changed;
    std::int64_t round = 0;
    int finished = 0;
    bool quit = false;
    std::vector<double> seconds(static_cast<std::size_t>(threads), 0.0);
    auto timed = [&](int t) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(loop(kSteps));
        seconds[static_cast<std::size_t>(t)] =
            std::chrono::duration<double>(Clock::now() - start).count();
        leaveSimdPath(path);
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) {
        others.emplace_back([&, t] {
            std::int64_t seen = 0;
            for (;;) {
                {
                    std::unique_lock<std::mutex> held(lock);
                    changed.wait(held, [&] { return quit || round != seen; });
                    if (quit) return;
                    seen = round;
                }
                timed(t);
                {
                    const std::lock_guard<std::mutex> held(lock);
                    ++finished;
                }
                changed.notify_all();
            }
        });
    }
    for (auto _ : state) {
        {
            const std::lock_guard<std::mutex> held(lock);
            finished = 0;
            ++round;
        }
        changed.notify_all();
        timed(0);
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return finished == threads - 1; });
        }
        double rate = 0;
        for (const double s : seconds) rate += work / s;
        state.SetIterationTime(work * threads / rate);
    }
    {
        const std::lock_guard<std::mutex> held(lock);
        quit = true;
    }
    changed.notify_all();
    for (std::thread& t : others) t.join();
    state.counters["terms/s"] = benchmark::Counter(
        work * threads * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A ceiling for every path of the table this machine runs, "ceiling/" and
// "ceiling-threads/" and the path's name.
void registerCeilings() {
    for (SimdPath path : kAllSimdPaths) {
        if (!simdPathAvailable(path) || kCeilings[static_cast<int>(path)] == nullptr) continue;
        const std::string name = simdPathName(path);
        benchmark::RegisterBenchmark(("ceiling/" + name).c_str(), runCeiling, path);
        benchmark::RegisterBenchmark(("ceiling-threads/" + name).c_str(), runThreadedCeiling, path)
            ->UseManualTime();
    }
}

// ---- the floor: memset, and a write of fresh memory of the same size -------

// Bytes of output written per second.
void countOutputBytes(benchmark::State& state, std::size_t doubles) {
    state.counters["bytes/s"] = benchmark::Counter(
        static_cast<double>(doubles * sizeof(double)) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Where a kernel writes: the plain loop and the kernel into one output
// reused by every iteration, or the kernel into a fresh mapping each time,
// as a host's new output is (advised for huge pages, as the bindings do).
enum class Mode { Plain, Kernel, Fresh };

// An output for one iteration: the reused vector, or a fresh mapping.
class Output {
public:
    Output(Mode mode, std::vector<double>& reused) : bytes_(reused.size() * sizeof(double)) {
        data_ = mode == Mode::Fresh ? fresh::map(bytes_, fresh::Pages::Huge) : reused.data();
        mapped_ = mode == Mode::Fresh;
    }
    ~Output() {
        if (mapped_) fresh::unmap(data_, bytes_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    double* data() const { return data_; }

private:
    std::size_t bytes_;
    double* data_;
    bool mapped_;
};

void registerFloor(const std::string& group, std::size_t doubles) {
    benchmark::RegisterBenchmark((group + "/memset").c_str(), [doubles](benchmark::State& state) {
        std::vector<double> y(doubles, 1.0);
        for (auto _ : state) {
            std::memset(y.data(), 0, doubles * sizeof(double));
            benchmark::ClobberMemory();
        }
        countOutputBytes(state, doubles);
    })->Unit(benchmark::kMillisecond);
    for (const fresh::Pages pages : {fresh::Pages::Huge, fresh::Pages::Small}) {
        const char* name = pages == fresh::Pages::Huge ? "/floor-huge" : "/floor-4k";
        benchmark::RegisterBenchmark((group + name).c_str(), [doubles,
                                                              pages](benchmark::State& state) {
            for (auto _ : state) fresh::write(doubles * sizeof(double), pages);
            countOutputBytes(state, doubles);
        })->Unit(benchmark::kMillisecond);
    }
    // The floor of a threaded call's output: the same fresh memory (huge
    // pages advised) written by limitThreads() threads, each its share; the
    // wall time, as the caller waits for it.
    benchmark::RegisterBenchmark((group + "/floor-huge-threads").c_str(),
                                 [doubles](benchmark::State& state) {
                                     for (auto _ : state) {
                                         fresh::writeThreaded(doubles * sizeof(double),
                                                              fresh::Pages::Huge, limitThreads());
                                     }
                                     countOutputBytes(state, doubles);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The plain loop, the kernel (into reused and into fresh memory) and the
// floors of the same output, side by side.
template <class Run>
void registerMemoryBound(const std::string& group, Run run, std::size_t outputDoubles) {
    benchmark::RegisterBenchmark((group + "/plain").c_str(), run, Mode::Plain)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "/kernel").c_str(), run, Mode::Kernel)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "/fresh").c_str(), run, Mode::Fresh)
        ->Unit(benchmark::kMillisecond);
    registerFloor(group, outputDoubles);
}

// ---- densify --------------------------------------------------------------

void registerDensify() {
    struct Shape {
        std::int32_t M, N;
    };
    for (const Shape s : {Shape{1000000, 1}, Shape{10000, 100}, Shape{100, 10000}}) {
        for (const int nb : {4, 10}) {
            const std::string group = "densify[" + std::to_string(s.M) + "x" + std::to_string(s.N) +
                                      ",nb=" + std::to_string(nb) + "]";
            const std::size_t out = static_cast<std::size_t>(s.M) * nb * s.N;
            auto run = [s, nb, out](benchmark::State& state, Mode mode) {
                std::vector<double> x = randomValues(static_cast<std::size_t>(s.M) * s.N, 3);
                std::vector<double> y(out, 1.0);
                const DoubleMatrix xs{s.M, s.N, x.data()};
                const UpsamplePlan plan = planUpsample(nb, s.M);
                for (auto _ : state) {
                    Output o(mode, y);
                    const DoubleMatrix ys{s.M * nb, s.N, o.data()};
                    if (mode == Mode::Plain) {
                        plain::upsample(xs, nb, ys);
                    } else {
                        upsampleColumns(xs, plan, ys);
                    }
                    benchmark::ClobberMemory();
                }
                countOutputBytes(state, out);
            };
            registerMemoryBound(group, run, out);
        }
    }
}

// ---- pulsesum ----------------------------------------------------------------

// Sorted spikes over a window, with and without weights (one per spike):
// the long window of few-sample waveforms, with one and ten waveforms, and
// the synapses of a network simulation (1e5 spikes of whole sample times
// over a 1e5-sample window, waveforms of 2000 samples). The weighted call
// runs beside the unweighted one on the same spikes, into the same reused
// output; the ratio table gives their ratio.
void registerPulsesum() {
    struct Case {
        std::int32_t spikes, window, L, K;
        bool wholeTimes;
        const char* name;
    };
    const Case cases[] = {
        {100000, 4000000, 100, 1, false, "pulsesum[spikes=1e5,window=4e6,L=100,K=1]"},
        {100000, 4000000, 100, 10, false, "pulsesum[spikes=1e5,window=4e6,L=100,K=10]"},
        {100000, 100000, 2000, 1, true, "pulsesum[spikes=1e5,window=1e5,L=2000,K=1]"},
    };
    for (const Case c : cases) {
        const std::string group = c.name;
        const std::size_t out = static_cast<std::size_t>(c.window) * c.K;
        auto sums = [c, out](benchmark::State& state, Mode mode, bool weighted) {
            std::vector<double> s(static_cast<std::size_t>(c.spikes));
            std::mt19937 rng(4);
            std::uniform_real_distribution<double> time(0.0, c.window);
            for (double& e : s) e = c.wholeTimes ? std::floor(time(rng)) : time(rng);
            std::sort(s.begin(), s.end());
            std::vector<double> h = randomValues(static_cast<std::size_t>(c.L) * c.K, 5);
            std::vector<double> w = randomValues(s.size(), 6);
            std::vector<double> y(out, 0.0);
            const ConstDoubleMatrix ss{c.spikes, 1, s.data()}, hs{c.L, c.K, h.data()},
                ws{c.spikes, 1, w.data()};
            for (auto _ : state) {
                Output o(mode, y);
                const DoubleMatrix ys{c.window, c.K, o.data()};
                // The plain loop adds into zeros, which it must write first;
                // the kernel writes every element itself.
                if (mode == Mode::Plain) {
                    std::fill(y.begin(), y.end(), 0.0);
                    plain::spikeCurrents(ss, hs, 0, c.window - 1, ys);
                } else if (weighted) {
                    sumWeightedSpikeCurrents(ss, hs, ws, 0, c.window - 1, ys);
                } else {
                    sumSpikeCurrents(ss, hs, 0, c.window - 1, ys);
                }
                benchmark::ClobberMemory();
            }
            countOutputBytes(state, out);
        };
        registerMemoryBound(
            group, [sums](benchmark::State& state, Mode mode) { sums(state, mode, false); }, out);
        benchmark::RegisterBenchmark((group + "/weighted").c_str(), sums, Mode::Kernel, true)
            ->Unit(benchmark::kMillisecond);
    }
}

// The dense train of a network simulation beside the multiply-then-add
// ceiling: 99,171 ascending spikes at whole sample times drawn at random
// over a 1e5-sample window (about one per sample), waveforms of 2000
// samples, one column, on every path, unweighted and weighted (one weight
// per spike). The terms are the samples the spikes' waveforms cover in the
// window; the ratio table gives terms per second against the path's ceiling.
void registerDensePulsesum() {
    constexpr std::int32_t kSpikes = 99171, kWindow = 100000, kL = 2000;
    const std::string group = "pulsesum-dense[spikes=99171,window=1e5,L=2000,K=1]";
    std::vector<double> times(kSpikes);
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> time(0.0, kWindow);
    for (double& e : times) e = std::floor(time(rng));
    std::sort(times.begin(), times.end());
    double terms = 0;
    for (const double t : times) {
        const auto p = static_cast<std::int64_t>(t);
        terms += static_cast<double>(std::min<std::int64_t>(p + kL - 1, kWindow - 1) - p + 1);
    }
    for (SimdPath path : kAllSimdPaths) {
        if (!simdPathAvailable(path)) continue;
        for (const bool weighted : {false, true}) {
            const std::string name =
                group + "/" + simdPathName(path) + (weighted ? "-weighted" : "");
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                std::vector<double> s = times;
                std::vector<double> h = randomValues(kL, 5);
                std::vector<double> w = randomValues(s.size(), 6);
                std::vector<double> y(kWindow);
                const ConstDoubleMatrix ss{kSpikes, 1, s.data()}, hs{kL, 1, h.data()},
                    ws{kSpikes, 1, w.data()};
                const DoubleMatrix ys{kWindow, 1, y.data()};
                for (auto _ : state) {
                    if (weighted) {
                        sumWeightedSpikeCurrentsWith(path, SpikeSumStrategy::Automatic, ss, hs, ws,
                                                     0, kWindow - 1, ys);
                    } else {
                        sumSpikeCurrentsWith(path, SpikeSumStrategy::Automatic, ss, hs, 0,
                                             kWindow - 1, ys);
                    }
                    benchmark::ClobberMemory();
                }
                state.counters["terms/s"] = benchmark::Counter(
                    terms * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

// ---- the ratio table ----------------------------------------------------------

// Whether a run ended in an error or was skipped: Google Benchmark 1.8 and
// later say so in Run::skipped, earlier releases (Debian 12's 1.7) in
// Run::error_occurred.
template <typename Run>
auto runWasSkipped(const Run& run, int) -> decltype(run.skipped != decltype(run.skipped){}) {
    return run.skipped != decltype(run.skipped){};
}
template <typename Run>
bool runWasSkipped(const Run& run, long) {
    return run.error_occurred;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (runWasSkipped(run, 0) || run.run_type != Run::RT_Iteration) continue;
            // The name as registered, without the "/real_time" or
            // "/manual_time" the library adds for those timings.
            const std::string name = run.run_name.function_name;
            const auto slash = name.rfind('/');
            Entry& e = table_[name.substr(0, slash)][name.substr(slash + 1)];
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            e.seconds.push_back(seconds);
            for (const auto& [key, counter] : run.counters) {
                e.work = counter.value * seconds;  // terms or bytes of one run
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Each figure against the machine's limit measured in the same run, best
    // (the run least disturbed by the rest of the machine) and median.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-46s %-9s %21s %21s %s\n", "case", "variant", "best", "median",
                    "share of the limit");
        const auto ceiling = table_.find("ceiling");
        const auto threadedCeiling = table_.find("ceiling-threads");
        for (const auto& [group, variants] : table_) {
            if (group.rfind("ceiling", 0) == 0) continue;
            const auto plainRun = variants.find("plain");
            const auto floorRun = variants.find("floor-huge");
            const auto floor4k = variants.find("floor-4k");
            const auto copyRun = variants.find("copy");
            for (const auto& [variant, e] : variants) {
                if (variant == "plain" || variant == "memset" || variant == "copy" ||
                    variant.rfind("floor", 0) == 0) {
                    continue;
                }
                const double vsPlain =
                    plainRun == variants.end() ? 0 : plainRun->second.best() / e.best();
                // A path's variants ("avx2", "avx2-weighted") against the
                // path's ceiling.
                const std::string path = variant.substr(0, variant.find('-'));
                if (ceiling != table_.end() && ceiling->second.count(path) != 0) {
                    // Arithmetic: terms per second against the path's measured
                    // ceiling; the roofline also holds the copy of the arrays.
                    const Entry& c = ceiling->second.at(path);
                    const double limit = c.work / c.best();
                    const double copy = copyRun == variants.end() ? 0 : copyRun->second.best();
                    const double bound = std::max(e.work / limit, copy);
                    std::printf(
                        "%-46s %-9s %10.3g terms/s %10.3g terms/s %5.0f%% / %3.0f%% of "
                        "the ceiling %.3g (roofline %.0f%%, %.2fx plain)\n",
                        group.c_str(), variant.c_str(), e.work / e.best(), e.work / e.median(),
                        100 * e.work / e.best() / limit, 100 * e.work / e.median() / limit, limit,
                        100 * bound / e.best(), vsPlain);
                    continue;
                }
                if (floorRun == variants.end()) continue;
                // Memory: time against a fresh write of the same bytes.
                const Entry& f = floorRun->second;
                std::printf(
                    "%-46s %-9s %13.2f ms %17.2f ms %5.2fx / %.2fx the fresh write "
                    "(%.2f / %.2f ms huge, %.2f ms 4k), %.2fx plain\n",
                    group.c_str(), variant.c_str(), 1e3 * e.best(), 1e3 * e.median(),
                    e.best() / f.best(), e.median() / f.median(), 1e3 * f.best(), 1e3 * f.median(),
                    floor4k == variants.end() ? 0.0 : 1e3 * floor4k->second.best(), vsPlain);
            }
        }
        // The weighted call against the unweighted one on the same spikes,
        // both into a reused output.
        for (const auto& [group, variants] : table_) {
            const auto weighted = variants.find("weighted");
            const auto kernel = variants.find("kernel");
            if (weighted == variants.end() || kernel == variants.end()) continue;
            std::printf("%-46s %-9s %10.3fx best %10.3fx median  weighted / unweighted\n",
                        group.c_str(), "weighted", weighted->second.best() / kernel->second.best(),
                        weighted->second.median() / kernel->second.median());
        }
        if (ceiling != table_.end()) {
            for (const auto& [variant, e] : ceiling->second) {
                std::printf("%-46s %-9s %10.3g terms/s %10.3g terms/s\n",
                            "multiply-then-add ceiling", variant.c_str(), e.work / e.best(),
                            e.work / e.median());
            }
        }
        // The limits on the threads a module's large call takes, beside the
        // one-thread ones: the kernels here run on one thread, so these are
        // the limits of the modules' threaded calls (bench/octave_bench.m,
        // bench/python_bench.py).
        const int threads = limitThreads();
        std::printf(
            "\nthe limits on %d threads (a module's large call; SPIKEFOLD_NUM_THREADS, "
            "else every CPU the process may use)\n",
            threads);
        if (threadedCeiling != table_.end()) {
            for (const auto& [variant, e] : threadedCeiling->second) {
                const double one = ceiling != table_.end() && ceiling->second.count(variant) != 0
                                       ? ceiling->second.at(variant).best()
                                       : 0;
                const double oneRate = one > 0 ? ceiling->second.at(variant).work / one : 0;
                std::printf(
                    "%-46s %-9s %10.3g terms/s %10.3g terms/s %6.2fx one thread's best\n",
                    ("multiply-then-add ceiling, " + std::to_string(threads) + " threads").c_str(),
                    variant.c_str(), e.work / e.best(), e.work / e.median(),
                    oneRate > 0 ? e.work / e.best() / oneRate : 0.0);
            }
        }
        for (const auto& [group, variants] : table_) {
            const auto shared = variants.find("floor-huge-threads");
            const auto single = variants.find("floor-huge");
            const auto fresh = variants.find("fresh");
            if (shared == variants.end() || single == variants.end()) continue;
            const Entry& f = shared->second;
            std::printf(
                "%-46s %-9s %13.2f ms %17.2f ms %5.2fx / %.2fx one thread's speed "
                "(%.2f ms)",
                group.c_str(), "floor-T", 1e3 * f.best(), 1e3 * f.median(),
                single->second.best() / f.best(), single->second.median() / f.median(),
                1e3 * single->second.best());
            if (fresh != variants.end()) {
                std::printf("; the one-thread kernel into fresh memory %.2fx its time",
                            fresh->second.best() / f.best());
            }
            std::printf("\n");
        }
    }

private:
    struct Entry {
        std::vector<double> seconds;
        double work = 0;
        double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
        double median() const {
            std::vector<double> s = seconds;
            std::sort(s.begin(), s.end());
            return s.size() % 2 == 1 ? s[s.size() / 2]
                                     : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
        }
    };
    std::map<std::string, std::map<std::string, Entry>> table_;
};

}  // namespace

int main(int argc, char** argv) {
    registerCeilings();
    registerSlidedot();
    registerDensify();
    registerPulsesum();
    registerDensePulsesum();
    // Five repetitions, interleaved at random with the other benchmarks
    // (the machine may be shared), unless told otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    }
    if (!given) args.push_back(repetitions.data());
    args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::AddCustomContext("spikefold_threads", std::to_string(limitThreads()));
    // The rows of the path table, narrowest first: the paths whose ceilings
    // the Octave and Python benchmarks look for.
    std::string paths;
    for (SimdPath path : kAllSimdPaths)
        paths += (paths.empty() ? "" : " ") + std::string(simdPathName(path));
    benchmark::AddCustomContext("spikefold_paths", paths);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
