// Thread counts from the setting and the system, and the run of a call's
// pieces on them.
#include "host/threads.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/float_mode.hpp"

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
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace host {

namespace {

// A whole number from 1 on, as written in the setting (blanks around it
// allowed); 0 for anything else.
int parseCount(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    long long value = 0;
    bool digits = false;
    for (; *text >= '0' && *text <= '9'; ++text) {
        digits = true;
        if (value < kMostThreads) value = value * 10 + (*text - '0');
    }
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (!digits || *text != '\0' || value < 1) return 0;
    return value > kMostThreads ? kMostThreads : static_cast<int>(value);
}

#if defined(__linux__)
// The cgroup's CPU quota rounded up to whole CPUs, 0 where none is set:
// cgroup v2's cpu.max ("max 100000" or "quota period"), else v1's
// cpu.cfs_quota_us and cpu.cfs_period_us. Read once per process.
long long readNumbers(const char* path, long long* second) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -2;
    char text[128] = {0};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    if (std::strncmp(text, "max", 3) == 0) return -1;
    char* end = nullptr;
    const long long first = std::strtoll(text, &end, 10);
    if (second != nullptr) *second = std::strtoll(end, nullptr, 10);
    return first;
}

int quotaCpus() {
    static const int cpus = [] {
        long long period = 0;
        long long quota = readNumbers("/sys/fs/cgroup/cpu.max", &period);
        if (quota == -2) {
            quota = readNumbers("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", nullptr);
            period = readNumbers("/sys/fs/cgroup/cpu/cpu.cfs_period_us", nullptr);
        }
        if (quota <= 0 || period <= 0) return 0;
        const long long whole = (quota + period - 1) / period;
        return static_cast<int>(whole < kMostThreads ? whole : kMostThreads);
    }();
    return cpus;
}
#endif

}  // namespace

int cpusAvailable() {
    int cpus = 1;
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        cpus = 0;
        for (DWORD_PTR m = process; m != 0; m &= m - 1) ++cpus;
    }
    // A process on more than one processor group has no single mask.
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (active > 0 && static_cast<int>(active) > cpus && process == system) {
        cpus = static_cast<int>(active);
    }
#elif defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = CPU_COUNT(&set);
    } else {
        cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    }
    const int quota = quotaCpus();
    if (quota > 0 && quota < cpus) cpus = quota;
#else
    cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
#endif
    if (cpus < 1) cpus = 1;
    return cpus > kMostThreads ? kMostThreads : cpus;
}

int threadsForCall(int hostLimit) {
    int threads = parseCount(std::getenv("SPIKEFOLD_NUM_THREADS"));
    if (threads == 0) threads = cpusAvailable();
    if (hostLimit > 0 && hostLimit < threads) threads = hostLimit;
    return threads;
}

namespace {

// What the threads of one run share.
struct Run {
    const WorkPieces* work;
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
};

// Takes the next piece until none is left or the run stops.
void takePieces(Run& run) {
    for (;;) {
        if (run.stop.load(std::memory_order_relaxed)) return;
        const std::int64_t piece = run.next.fetch_add(1, std::memory_order_relaxed);
        if (piece >= run.work->count) return;
        run.work->run(run.work->plan, piece);
    }
}

void workOn(Run& run) {
    DefaultFloatMode mode;
    takePieces(run);
}

#if defined(_WIN32)
using Thread = HANDLE;
DWORD WINAPI threadMain(LPVOID run) {
    workOn(*static_cast<Run*>(run));
    return 0;
}
bool start(Thread& thread, Run& run) {
    thread = CreateThread(nullptr, static_cast<SIZE_T>(kWorkerStackBytes), threadMain, &run,
                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return thread != nullptr;
}
void join(Thread thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
#else
using Thread = pthread_t;
void* threadMain(void* run) {
    workOn(*static_cast<Run*>(run));
    return nullptr;
}
bool start(Thread& thread, Run& run) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, static_cast<std::size_t>(kWorkerStackBytes));
    const bool started = pthread_create(&thread, &attr, threadMain, &run) == 0;
    pthread_attr_destroy(&attr);
    return started;
}
void join(Thread thread) {
    pthread_join(thread, nullptr);
}
#endif

}  // namespace

bool runPieces(const WorkPieces& work, int threads, const InterruptWatch& watch) {
    Run run;
    run.work = &work;
    if (threads > work.count) threads = static_cast<int>(work.count);
    // No container templates: a MEX module exports every symbol it has
    // (MATLAB's mex gives them default visibility), and their weak copies
    // would clash with the host's.
    Thread started[kMostThreads];
    int count = 0;
    for (; count + 1 < threads; ++count) {
        if (!start(started[count], run)) break;
    }
    // The calling thread takes pieces too, and asks the watch between them.
    using Clock = std::chrono::steady_clock;
    const auto every =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kWatchSeconds));
    auto asked = Clock::now();
    bool interrupted = false;
    for (;;) {
        if (watch.pending != nullptr) {
            const auto now = Clock::now();
            if (now - asked >= every) {
                asked = now;
                if (watch.pending(watch.context)) {
                    interrupted = true;
                    run.stop.store(true, std::memory_order_relaxed);
                    break;
                }
            }
        }
        const std::int64_t piece = run.next.fetch_add(1, std::memory_order_relaxed);
        if (piece >= work.count) break;
        work.run(work.plan, piece);
    }
    // Every piece is taken: the threads finish the ones they hold (an
    // interrupt that comes meanwhile is the host's to see after the call).
    for (int t = 0; t < count; ++t) join(started[t]);
    return !interrupted;
}

}  // namespace host
