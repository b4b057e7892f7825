// Reads whether the upper halves of the x86 vector registers are in use
// (XGETBV with ECX = 1, the XINUSE bitmap), for the tests that hold every
// wide path to leave them clean.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>

namespace vectorstate {

// XINUSE bits whose state makes later SSE code slow: the upper 128 bits of
// ymm0-15 (bit 2) and the upper 256 bits of zmm0-15 (bit 6). The opmask
// registers and zmm16-31 (bits 5 and 7) cost legacy SSE code nothing.
constexpr std::uint64_t kDirtyUpperBits = (1u << 2) | (1u << 6);

// Whether this CPU reports XINUSE (CPUID.(EAX=0DH, ECX=1):EAX bit 2).
inline bool readable() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d)) return false;
    unsigned a1 = 0, b1 = 0, c1 = 0, d1 = 0;
    if (!__get_cpuid(1, &a1, &b1, &c1, &d1)) return false;
    const bool osxsave = (c1 & (1u << 27)) != 0;
    return osxsave && (a & (1u << 2)) != 0;
}

inline std::uint64_t inUse() {
    std::uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (std::uint64_t{hi} << 32) | lo;
}

// Upper register state left dirty: nonzero bits of kDirtyUpperBits.
inline std::uint64_t dirtyUpper() {
    return inUse() & kDirtyUpperBits;
}

// Starts from a clean state (only on a CPU with AVX).
inline void clean() {
    __asm__ volatile("vzeroupper" ::: "memory");
}

}  // namespace vectorstate

#define SPIKEFOLD_TEST_VECTOR_STATE 1
#endif
