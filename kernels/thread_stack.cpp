// The calling thread's stack bounds, from the system, kept per thread.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/thread_stack.hpp"

#include <cstddef>

#if defined(_WIN32)
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetCurrentThreadStackLimits: Windows 8 and later
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif defined(__APPLE__)
#include <pthread.h>
#elif defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
#include <pthread.h>
#if defined(__FreeBSD__) || defined(__OpenBSD__)
#include <pthread_np.h>
#endif
#endif

namespace {

// The usable stack of a thread: lowest and one past the highest address.
struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};

StackBounds askTheSystem() {
    StackBounds b;
#if defined(_WIN32)
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    // The reservation's lowest pages are the guard that grows the stack and
    // the one that stops it; a frame that reaches them ends the thread.
    b.low = static_cast<std::uintptr_t>(low) + 3 * 4096;
    b.high = static_cast<std::uintptr_t>(high);
#elif defined(__APPLE__)
    pthread_t self = pthread_self();
    b.high = reinterpret_cast<std::uintptr_t>(pthread_get_stackaddr_np(self));
    b.low = b.high - pthread_get_stacksize_np(self);
#elif defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    pthread_attr_t attr;
#if defined(__linux__) || defined(__NetBSD__)
    const int asked = pthread_getattr_np(pthread_self(), &attr);
#else
    pthread_attr_init(&attr);
    const int asked = pthread_attr_get_np(pthread_self(), &attr);
#endif
    if (asked == 0) {
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0) {
            b.low = reinterpret_cast<std::uintptr_t>(address);
            b.high = b.low + size;
        }
        pthread_attr_destroy(&attr);
    }
#endif
    return b;
}

}  // namespace

std::int64_t threadStackRoom() {
    // The bounds stay those of the thread while the caller's frame lies
    // inside them; a frame outside (a coroutine's own stack) asks again.
    static thread_local StackBounds known;
    const char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    if (at <= known.low || at >= known.high) {
        known = askTheSystem();
        if (at <= known.low || at >= known.high) return kUnknownStackRoom;
    }
    return static_cast<std::int64_t>(at - known.low);
}
