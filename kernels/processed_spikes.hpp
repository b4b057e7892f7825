// Which spikes the pulse sums process, shared by the sums and the stop
// count: the skip phase, the stop, and the times that add nothing.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>

namespace spiketimes {

// The spikes that are processed: from the end of the skip phase to the
// first spike at or beyond the stop threshold.
struct Processed {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

inline Processed processedSpikes(const double* s, std::int64_t n, std::int64_t L, std::int32_t t0,
                                 std::int32_t t1) {
    Processed range;
    if (n <= 0) return range;
    // Skip phase: one comparison per spike whose whole waveform ends before t0.
    const double skipBelow = static_cast<double>(std::int64_t{t0} - L + 1);
    std::int64_t i = 0;
    while (i < n && s[i] < skipBelow) ++i;
    range.begin = i;
    // Main phase: ends at the first spike at or beyond the stop threshold
    // (NaN included).
    const double stopAt = static_cast<double>(std::int64_t{t1} + 1);
    while (i < n && s[i] < stopAt) ++i;
    range.end = i;
    return range;
}

// A time at or below -2^31 (-Inf included) adds nothing.
inline bool placed(double time) {
    return time > -2147483648.0;
}

}  // namespace spiketimes
