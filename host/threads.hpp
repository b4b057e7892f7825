// The threads a large call shares its pieces among: how many, and the run.
#pragma once

#include <cstdint>

#include "kernels/work_pieces.hpp"

namespace host {

// The most threads one call starts, whatever the machine or the setting.
constexpr int kMostThreads = 256;

// The threads a large call may use: SPIKEFOLD_NUM_THREADS when it is set to
// a whole number from 1 on (1: the calling thread only; above kMostThreads,
// kMostThreads); else the CPUs this process may run on (its affinity mask,
// and on Linux its cgroup's CPU quota rounded up, as a batch system or a
// container sets them). hostLimit, where above 0, is a further bound the
// host sets (MATLAB's maxNumCompThreads).
int threadsForCall(int hostLimit);

// The automatic count alone: the CPUs this process may run on.
int cpusAvailable();

// What the calling thread asks, between pieces, at most every
// kWatchSeconds: whether the host was interrupted. Null: never asked.
struct InterruptWatch {
    bool (*pending)(void* context) = nullptr;
    void* context = nullptr;
};
constexpr double kWatchSeconds = 0.02;

// Runs every piece of work once, on `threads` threads: the calling one and
// threads - 1 it starts (each in the IEEE default floating-point mode, on a
// stack of kWorkerStackBytes), joined before it returns. The pieces go to
// whichever thread is free next. Returns false when the watch said the host
// was interrupted: no further piece is then started, and the output holds
// whatever the pieces already run wrote. Where the system refuses a thread,
// the others run its pieces.
constexpr std::int64_t kWorkerStackBytes = std::int64_t{1} << 20;
bool runPieces(const WorkPieces& work, int threads, const InterruptWatch& watch);

}  // namespace host
