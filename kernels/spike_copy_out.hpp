// How the pulse sums' blocks leave their buffer for the output: the sizes
// that take streaming stores, and the copy.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>
#include <cstring>

#include "kernels/large_output.hpp"

#if defined(SPIKEFOLD_X86_PATHS)
#include <emmintrin.h>
#endif

namespace spikesums {

// How a block leaves the buffer, by the output's size in doubles (streaming
// stores on x86-64 only; elsewhere every copy is plain). A large output
// (kernels/large_output.hpp) is a new mapping whose pages the system zeroes
// on their first write, leaving them in the caches: plain stores write it
// there, where streaming stores, which first push the zeroed lines out,
// measured slower. Smaller outputs that outgrow the caches are mostly memory
// the allocator hands out again, not in the caches: streaming stores write
// it without first reading each line for ownership (measured faster).
// Outputs below 8 MiB are copied plainly and stay in the caches for the
// caller.
constexpr std::int64_t kStreamFrom = (std::int64_t{8} << 20) / sizeof(double);
constexpr std::int64_t kStreamBelow = kLargeOutputBytes / sizeof(double);

// Whether the blocks of an output of `storage` doubles leave by streaming
// stores (only the builds with the x86-64 paths have them).
constexpr bool blocksStream(std::int64_t storage) {
#if defined(SPIKEFOLD_X86_PATHS)
    constexpr bool kStreams = true;
#else
    constexpr bool kStreams = false;
#endif
    return kStreams && storage >= kStreamFrom && storage < kStreamBelow;
}

// dst[0 .. n) = src[0 .. n), by streaming stores where stream is set (and
// this build has them), the first element on its own when dst is not on a
// 16-byte boundary.
SPIKEFOLD_INLINE void copyOut(double* __restrict dst, const double* __restrict src, std::int64_t n,
                              bool stream) {
#if defined(SPIKEFOLD_X86_PATHS)
    if (stream) {
        std::int64_t t = 0;
        if (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 8u) != 0) {
            dst[0] = src[0];
            t = 1;
        }
        for (; t + 8 <= n; t += 8) {
            SPIKEFOLD_UNROLL
            for (int v = 0; v < 8; v += 2) _mm_stream_pd(dst + t + v, _mm_loadu_pd(src + t + v));
        }
        for (; t + 2 <= n; t += 2) _mm_stream_pd(dst + t, _mm_loadu_pd(src + t));
        if (t < n) dst[t] = src[t];
        return;
    }
#else
    (void)stream;
#endif
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(double));
}

}  // namespace spikesums
