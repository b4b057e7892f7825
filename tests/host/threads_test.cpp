// The threads of a call without a host (host/threads.cpp): every piece run
// exactly once at every thread count, the run stopped by its watch, and the
// count read from SPIKEFOLD_NUM_THREADS, the system and the host's bound.
#include "host/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// How often each piece ran, and for how long each takes.
struct Tally {
    std::vector<std::atomic<int>> runs;
    std::chrono::microseconds each{0};
    explicit Tally(std::int64_t pieces) : runs(static_cast<std::size_t>(pieces)) {}
};

void countPiece(const void* plan, std::int64_t piece) {
    const Tally& tally = *static_cast<const Tally*>(plan);
    if (tally.each.count() > 0) std::this_thread::sleep_for(tally.each);
    const_cast<Tally&>(tally).runs[static_cast<std::size_t>(piece)].fetch_add(1);
}

WorkPieces piecesOf(const Tally& tally) {
    WorkPieces work;
    work.count = static_cast<std::int64_t>(tally.runs.size());
    work.run = &countPiece;
    work.plan = &tally;
    return work;
}

// The variable set for the scope's lifetime (null: unset), as it was after.
class Setting {
public:
    explicit Setting(const char* value) {
        const char* before = std::getenv(kName);
        had_ = before != nullptr;
        if (had_) before_ = before;
        set(value);
    }
    ~Setting() { set(had_ ? before_.c_str() : nullptr); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    static constexpr const char* kName = "SPIKEFOLD_NUM_THREADS";
    static void set(const char* value) {
#if defined(_WIN32)
        _putenv_s(kName, value == nullptr ? "" : value);
#else
        if (value == nullptr) {
            unsetenv(kName);
        } else {
            setenv(kName, value, 1);
        }
#endif
    }
    bool had_ = false;
    std::string before_;
};

bool neverInterrupted(void*) {
    return false;
}

bool alwaysInterrupted(void* asked) {
    static_cast<std::atomic<int>*>(asked)->fetch_add(1);
    return true;
}

TEST(RunPieces, RunsEveryPieceOnceAtEveryCount) {
    for (int threads : {1, 2, 3, 7, 16}) {
        for (std::int64_t pieces : {1, 2, 5, 16, 1000}) {
            Tally tally(pieces);
            const host::InterruptWatch watch{&neverInterrupted, nullptr};
            EXPECT_TRUE(host::runPieces(piecesOf(tally), threads, watch));
            for (std::int64_t p = 0; p < pieces; ++p) {
                EXPECT_EQ(tally.runs[static_cast<std::size_t>(p)].load(), 1)
                    << "piece " << p << " of " << pieces << " on " << threads << " threads";
            }
        }
    }
}

TEST(RunPieces, RunsEveryPieceOnceWithoutAWatch) {
    Tally tally(100);
    EXPECT_TRUE(host::runPieces(piecesOf(tally), 4, host::InterruptWatch{}));
    for (const auto& runs : tally.runs) EXPECT_EQ(runs.load(), 1);
}

// Pieces of 1 ms, 2000 of them: seconds of work, stopped at the first ask
// (after kWatchSeconds); what ran ran once, and nothing runs after the
// return (the threads are joined).
TEST(RunPieces, StopsWhenTheWatchSaysInterrupted) {
    for (int threads : {1, 4}) {
        Tally tally(2000);
        tally.each = std::chrono::microseconds(1000);
        std::atomic<int> asked{0};
        const host::InterruptWatch watch{&alwaysInterrupted, &asked};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(host::runPieces(piecesOf(tally), threads, watch));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(asked.load(), 1) << threads << " threads";
        int ran = 0;
        for (const auto& runs : tally.runs) {
            EXPECT_LE(runs.load(), 1);
            ran += runs.load();
        }
        EXPECT_LT(ran, 2000) << threads << " threads";
        EXPECT_LT(seconds, 1.5) << threads << " threads";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int after = 0;
        for (const auto& runs : tally.runs) after += runs.load();
        EXPECT_EQ(after, ran) << "a piece ran after the return, " << threads << " threads";
    }
}

TEST(ThreadsForCall, ReadsTheSetting) {
    const int cpus = host::cpusAvailable();
    ASSERT_GE(cpus, 1);
    ASSERT_LE(cpus, host::kMostThreads);
    struct Case {
        const char* name;
        const char* value;  // null: unset
        int expected;       // 0: the CPUs available
    };
    const Case cases[] = {
        {"unset", nullptr, 0},
        {"one", "1", 1},
        {"three", "3", 3},
        {"blanks around", " \t5 \n", 5},
        {"leading zeros", "007", 7},
        {"above the most", "300", host::kMostThreads},
        {"far above the most", "99999999999999999999", host::kMostThreads},
        {"empty", "", 0},
        {"zero", "0", 0},
        {"negative", "-2", 0},
        {"plus sign", "+2", 0},
        {"fraction", "2.5", 0},
        {"trailing letters", "4x", 0},
        {"word", "auto", 0},
        {"two numbers", "2 3", 0},
    };
    for (const Case& c : cases) {
        const Setting setting(c.value);
        const int expected = c.expected == 0 ? cpus : c.expected;
        EXPECT_EQ(host::threadsForCall(0), expected) << c.name;
    }
}

TEST(ThreadsForCall, KeepsWithinTheHostsBound) {
    {
        const Setting setting("8");
        EXPECT_EQ(host::threadsForCall(0), 8);
        EXPECT_EQ(host::threadsForCall(3), 3);
        EXPECT_EQ(host::threadsForCall(1), 1);
        EXPECT_EQ(host::threadsForCall(20), 8);
        EXPECT_EQ(host::threadsForCall(-1), 8);
    }
    const Setting unset(nullptr);
    EXPECT_EQ(host::threadsForCall(1), 1);
    EXPECT_EQ(host::threadsForCall(host::kMostThreads), host::cpusAvailable());
}

}  // namespace
