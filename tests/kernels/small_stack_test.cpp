// The kernels on a thread with a 64 KiB stack, as on musl's threads, a
// host's worker threads or a Python thread made after
// threading.stack_size(64 * 1024): every kernel completes there on every
// path, whichever way its sums would go on an ordinary thread, with the
// plain loop's bits. The thread's stack room as the system states it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/thread_stack.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"
#include "tests/support/spike_strategies.hpp"

using testbits::sameBits;

namespace {

constexpr std::size_t kSmallStack = 64 * 1024;

// AddressSanitizer keeps every buffer of a frame apart, each in red zones,
// where the builds users run share their slots: its frames are several
// times larger (a pulsesum strategy's up to 280 KiB). There the thread has
// 16 times the size, and the test checks the bits on another thread.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kInstrumentation = 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kInstrumentation = 16;
#else
constexpr std::size_t kInstrumentation = 1;
#endif
#else
constexpr std::size_t kInstrumentation = 1;
#endif

// Runs f on a new thread whose whole stack is smallStackSize() bytes, and
// waits for it.
// The size asked for: kSmallStack (times kInstrumentation), or the least the
// system gives a thread where that is more (128 KiB on arm64 Linux).
std::size_t smallStackSize() {
    std::size_t size = kSmallStack * kInstrumentation;
#if !defined(_WIN32)
    const long least = sysconf(_SC_THREAD_STACK_MIN);
    if (least > 0 && static_cast<std::size_t>(least) > size) size = static_cast<std::size_t>(least);
#endif
    return size;
}

void onSmallStack(const std::function<void()>& f) {
    const std::size_t size = smallStackSize();
#if defined(_WIN32)
    auto run = [](LPVOID arg) -> DWORD {
        (*static_cast<const std::function<void()>*>(arg))();
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, size, run, const_cast<std::function<void()>*>(&f),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

TEST(ThreadStack, TheRoomIsThatOfTheThreadItIsAskedOn) {
    const std::int64_t here = threadStackRoom();
    if (here == kUnknownStackRoom) GTEST_SKIP() << "this system does not state a thread's stack";
    EXPECT_GT(here, std::int64_t{256 * 1024}) << "the test's own thread";
    std::int64_t small = 0;
    onSmallStack([&] { small = threadStackRoom(); });
    EXPECT_GT(small, std::int64_t{32 * 1024});
#if !defined(_WIN32)
    // (Windows may reserve more than a thread asks for: wine gives every
    // thread at least the program's own reservation.)
    EXPECT_LT(small, static_cast<std::int64_t>(smallStackSize()));
#endif
}

std::vector<double> uniform(std::mt19937& rng, std::size_t n, double lo, double hi) {
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

// One kernel call on a path and the plain loop's answer.
struct StackCase {
    std::string what;
    std::function<std::vector<double>(SimdPath)> run;
    std::function<std::vector<double>()> plain;
};

StackCase pulseCase(std::string what, SpikeSumStrategy strategy, std::int32_t n, std::int32_t rows,
                    std::int32_t L, std::int32_t K, std::int32_t W, bool ascending) {
    std::mt19937 rng;
    auto s = std::make_shared<std::vector<double>>(uniform(rng, n, -L / 2.0, rows - 1.0));
    if (ascending) {
        std::sort(s->begin(), s->end());
    } else {
        std::shuffle(s->begin(), s->end(), rng);
    }
    auto h = std::make_shared<std::vector<double>>(uniform(rng, std::size_t(L) * K, -1, 1));
    auto w = std::make_shared<std::vector<double>>(uniform(rng, std::size_t(n) * W, -2, 2));
    auto call = [=](bool plainLoop, SimdPath path) {
        std::vector<double> out(std::size_t(rows) * K, 0.0);
        const ConstDoubleMatrix spinds{n, 1, s->data()}, waves{L, K, h->data()},
            weights{n, W, w->data()};
        const DoubleMatrix y{rows, K, out.data()};
        if (W == 0) {
            if (plainLoop) {
                plain::spikeCurrents(spinds, waves, 0, rows - 1, y);
            } else {
                sumSpikeCurrentsWith(path, strategy, spinds, waves, 0, rows - 1, y);
            }
        } else if (plainLoop) {
            plain::spikeCurrents(spinds, waves, weights, 0, rows - 1, y);
        } else {
            sumWeightedSpikeCurrentsWith(path, strategy, spinds, waves, weights, 0, rows - 1, y);
        }
        return out;
    };
    return {std::move(what) + ", " + testpaths::strategyName(strategy),
            [call](SimdPath path) { return call(false, path); },
            [call] { return call(true, SimdPath::Scalar); }};
}

std::vector<StackCase> stackCases() {
    std::mt19937 rng;
    auto x = std::make_shared<std::vector<double>>(uniform(rng, 3000 * 4, -1, 1));
    auto signal = std::make_shared<std::vector<double>>(uniform(rng, 20000, -1, 1));
    auto upsampled = [x](bool plainLoop, SimdPath path) {
        const ConstDoubleMatrix in{3000, 4, x->data()};
        const UpsamplePlan plan = planUpsample(7, 3000);
        std::vector<double> y(std::size_t(plan.outRows) * 4, 0.0);
        const DoubleMatrix out{plan.outRows, 4, y.data()};
        if (plainLoop) {
            plain::upsample(in, 7, out);
        } else {
            upsampleColumnsWith(path, in, plan, out);
        }
        return y;
    };
    auto slid = [signal](std::int32_t m) {
        return [signal, m](bool plainLoop, SimdPath path) {
            const ConstDoubleMatrix in{1, 20000, signal->data()}, kernel{1, m, signal->data()};
            std::vector<double> y(20000, 0.0);
            const DoubleMatrix out{1, 20000, y.data()};
            if (plainLoop) {
                plain::slidingDot(in, kernel, out);
            } else {
                forwardSlidingDotWith(path, in, kernel, out);
            }
            return y;
        };
    };
    auto wrap = [](std::string what, auto f) {
        return StackCase{std::move(what), [f](SimdPath path) { return f(false, path); },
                         [f] { return f(true, SimdPath::Scalar); }};
    };
    std::vector<StackCase> all = {
        wrap("densify, 4 columns", upsampled),
        wrap("slidedot, kernel of 9", slid(9)),
        wrap("slidedot, kernel of 512", slid(512)),
    };
    // The pulse sums under every strategy: the one asked for, or the next
    // that fits the thread's stack.
    for (SpikeSumStrategy strategy : testpaths::kAllSpikeSumStrategies) {
        auto pulse = [&all, strategy](std::string what, std::int32_t n, std::int32_t rows,
                                      std::int32_t L, std::int32_t K, std::int32_t W,
                                      bool ascending) {
            all.push_back(pulseCase(std::move(what), strategy, n, rows, L, K, W, ascending));
        };
        pulse("pulsesum, dense, one column", 20000, 20000, 100, 1, 0, true);
        pulse("pulsesum, dense, several segments", 4000, 8000, 1200, 1, 0, true);
        pulse("pulsesum, dense, 10 columns", 20000, 20000, 100, 10, 0, true);
        pulse("pulsesum, sparse", 300, 200000, 2000, 1, 0, true);
        pulse("pulsesum, unsorted", 20000, 20000, 100, 10, 0, false);
        pulse("weighted, dense, one column", 20000, 20000, 100, 1, 1, true);
        pulse("weighted, dense, 10 columns, a weight per column", 20000, 20000, 100, 10, 10, true);
        pulse("weighted, dense, 10 columns, one weight", 20000, 20000, 100, 10, 1, true);
        pulse("weighted, sparse", 300, 200000, 2000, 1, 1, true);
        pulse("weighted, unsorted", 20000, 20000, 100, 3, 3, false);
    }
    return all;
}

class SmallStack : public testpaths::EveryPath {};

TEST_P(SmallStack, EveryKernelCompletesWithThePlainLoopsBits) {
    const SimdPath path = GetParam();
    for (const StackCase& c : stackCases()) {
        SCOPED_TRACE(c.what);
        const std::vector<double> want = c.plain();
        std::vector<double> got;
        onSmallStack([&] { got = c.run(path); });
        EXPECT_TRUE(sameBits(got, want));
    }
}

SPIKEFOLD_ON_EVERY_PATH(Kernels, SmallStack);

}  // namespace
