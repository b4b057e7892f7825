// Writing finished blocks of an output: through the caches, or, for outputs
// larger than the caches, with streaming stores that write each line to
// memory without reading it first (x86-64; elsewhere plain stores).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernels/config.hpp"

#if defined(SPIKEFOLD_X86_PATHS)
#include <emmintrin.h>
#endif

// dst[0 .. n) = src[0 .. n).
inline void copyOut(double* dst, const double* src, std::int64_t n, bool stream) {
#if defined(SPIKEFOLD_X86_PATHS)
    if (stream) {
        std::int64_t i = 0;
        if ((reinterpret_cast<std::uintptr_t>(dst) & 15) != 0 && n > 0) {
            dst[0] = src[0];  // to the 16-byte boundary that streaming stores need
            i = 1;
        }
        for (; i + 2 <= n; i += 2) {
            _mm_stream_pd(dst + i, _mm_loadu_pd(src + i));
        }
        if (i < n) dst[i] = src[i];
        return;
    }
#else
    (void)stream;
#endif
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(double));
}

// dst[0 .. n) = +0.
inline void fillZeros(double* dst, std::int64_t n, bool stream) {
#if defined(SPIKEFOLD_X86_PATHS)
    if (stream) {
        std::int64_t i = 0;
        if ((reinterpret_cast<std::uintptr_t>(dst) & 15) != 0 && n > 0) {
            dst[0] = 0.0;
            i = 1;
        }
        const __m128d zero = _mm_setzero_pd();
        for (; i + 2 <= n; i += 2) {
            _mm_stream_pd(dst + i, zero);
        }
        if (i < n) dst[i] = 0.0;
        return;
    }
#else
    (void)stream;
#endif
    std::fill(dst, dst + n, 0.0);
}

// Orders the streaming stores before whatever the caller does next.
inline void streamFence() {
#if defined(SPIKEFOLD_X86_PATHS)
    _mm_sfence();
#endif
}
