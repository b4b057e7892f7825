// How much of the calling thread's stack lies below the caller: what a
// kernel asks before it sets a large buffer aside on the stack.
#pragma once

#include <cstdint>
#include <limits>

// The bytes between the caller's frame and the lowest usable address of the
// calling thread's stack (its guard page excluded), as the system states
// the thread's stack: POSIX threads on Linux and the BSDs, macOS, Windows.
// Where the system says nothing (another system, a stack it does not know,
// such as a coroutine's), kUnknownStackRoom: room is assumed. Asked of the
// system once per thread, then by one comparison.
constexpr std::int64_t kUnknownStackRoom = std::numeric_limits<std::int64_t>::max();
std::int64_t threadStackRoom();
