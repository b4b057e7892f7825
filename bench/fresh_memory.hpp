// Fresh memory, as a host's new output gets it: mapped for the call, touched
// first by the writer, unmapped after. The floor of every kernel that writes
// a new output is the time to write the same bytes into such memory; the
// floor of a call whose pieces run on T threads is the same bytes written by
// T threads, each its share, started as the modules start theirs
// (host::runPieces, host/threads.cpp, which the users of this header link).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

#include "host/threads.hpp"

namespace fresh {

enum class Pages { Small, Huge };

// A new private anonymous mapping of `bytes`, advised as the host binding
// advises large outputs (Huge) or left to the system's default (Small).
inline double* map(std::size_t bytes, Pages pages) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise(p, bytes, pages == Pages::Huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    (void)pages;
#endif
    return static_cast<double*>(p);
}

inline void unmap(double* p, std::size_t bytes) {
    munmap(p, bytes);
}

// The floor: map, write every byte once, unmap.
inline void write(std::size_t bytes, Pages pages) {
    double* p = map(bytes, pages);
    if (p == nullptr) return;
    std::memset(p, 0x11, bytes);
    __asm__ volatile("" : : "r"(p) : "memory");
    unmap(p, bytes);
}

// Writes `bytes` at p in `shares` parts of whole 4 KiB pages (the last
// takes the rest), each share one piece of host::runPieces on `threads`
// threads: the calling thread and threads - 1 it starts, as a module's call
// runs its pieces.
inline void writeShares(double* p, std::size_t bytes, int threads) {
    struct Plan {
        unsigned char* data;
        std::size_t bytes, share;
    };
    const std::size_t pages = (bytes + 4095) / 4096;
    const std::size_t count = threads < 1 ? 1 : static_cast<std::size_t>(threads);
    const Plan plan{reinterpret_cast<unsigned char*>(p), bytes, (pages + count - 1) / count * 4096};
    WorkPieces work;
    work.count = static_cast<std::int64_t>(count);
    work.plan = &plan;
    work.run = [](const void* planned, std::int64_t piece) {
        const Plan& q = *static_cast<const Plan*>(planned);
        const std::size_t begin = static_cast<std::size_t>(piece) * q.share;
        if (begin >= q.bytes) return;
        const std::size_t end = begin + q.share < q.bytes ? begin + q.share : q.bytes;
        std::memset(q.data + begin, 0x11, end - begin);
    };
    host::runPieces(work, threads, host::InterruptWatch{});
    __asm__ volatile("" : : "r"(p) : "memory");
}

// The floor on `threads` threads: map, every thread writes its share once,
// unmap.
inline void writeThreaded(std::size_t bytes, Pages pages, int threads) {
    double* p = map(bytes, pages);
    if (p == nullptr) return;
    writeShares(p, bytes, threads);
    unmap(p, bytes);
}

}  // namespace fresh
