// Which spikes the pulse sums process, shared by the sums and the stop
// count: the skip phase, the stop, and the times that add nothing.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace spiketimes {

// The spikes that are processed: from the end of the skip phase to the
// first spike at or beyond the stop threshold.
struct Processed {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    double stopTime = 0.0;  // the time at end, as read, when end < n
};

// The two phases read each time once, up to the one processing stops at.
inline Processed processedSpikes(const double* s, std::int64_t n, std::int64_t L, std::int32_t t0,
                                 std::int32_t t1) {
    Processed range;
    if (n <= 0) return range;
    // Skip phase: one comparison per spike whose whole waveform ends before t0.
    const double skipBelow = static_cast<double>(std::int64_t{t0} - L + 1);
    std::int64_t i = 0;
    double time = s[0];  // s[i] while i < n
    while (time < skipBelow && ++i < n) time = s[i];
    range.begin = i;
    // Main phase: ends at the first spike at or beyond the stop threshold
    // (NaN included).
    const double stopAt = static_cast<double>(std::int64_t{t1} + 1);
    while (i < n && time < stopAt && ++i < n) time = s[i];
    range.end = i;
    range.stopTime = time;
    return range;
}

// A time at or below -2^31 (-Inf included) adds nothing.
inline bool placed(double time) {
    return time > -2147483648.0;
}

// The sample of a time: trunc(time), taken within -2^31 .. 2^31 (NaN as
// -2^31). Every processed, placed time lies inside, so its sample is
// trunc(time); a time that another thread rewrites after it was first read
// gives a sample there too, which every offset the sums take from it
// clips or clamps, so that their reads and writes stay inside the arrays
// whatever the times become during a call.
// On x86-64 in three instructions without a branch (maxsd takes its second
// operand where the first is NaN).
inline std::int64_t sampleOf(double time) {
    constexpr double kLowest = -2147483648.0, kHighest = 2147483648.0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d above = _mm_max_sd(_mm_set_sd(time), _mm_set_sd(kLowest));
    return _mm_cvttsd_si64(_mm_min_sd(above, _mm_set_sd(kHighest)));
#else
    const double above = time > kLowest ? time : kLowest;
    return static_cast<std::int64_t>(above < kHighest ? above : kHighest);
#endif
}

// trunc(time) where it fits 64 bits, and some 64-bit value for any other
// time (NaN included), never an undefined conversion: one instruction where
// the processor's own conversion is at hand. Only for comparisons, and for
// offsets that wrap into their buffer (PhaseCopies), never for sums.
inline std::int64_t truncatedTime(double time) {
#if defined(__SSE2__) || defined(_M_X64)
    return _mm_cvttsd_si64(_mm_set_sd(time));
#elif defined(__aarch64__)
    return vcvtd_s64_f64(time);
#else
    return sampleOf(time);
#endif
}

}  // namespace spiketimes
