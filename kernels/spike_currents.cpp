// Windowed spike-current summation: skip phase, main phase, clipped adds.
#include "kernels/spike_currents.hpp"

#include <algorithm>

namespace {

// o[t] += w[t] for t = 0 .. count - 1: each element has its own sum, so the
// additions are independent and may run in any lane order.
void addRun(double* __restrict o, const double* __restrict w, std::int64_t count) {
    for (std::int64_t t = 0; t < count; ++t) {
        o[t] += w[t];
    }
}

// o[t] = +0 + w[t]: the same addition for elements that still hold the +0
// they had on entry, without reading them back from memory.
void addRunToZeros(double* __restrict o, const double* __restrict w, std::int64_t count) {
    for (std::int64_t t = 0; t < count; ++t) {
        o[t] = 0.0 + w[t];
    }
}

}  // namespace

void sumSpikeCurrents(const DoubleMatrix& spinds, const DoubleMatrix& h_currents, std::int32_t t0,
                      std::int32_t t1, const DoubleMatrix& out) {
    const std::int64_t n = spinds.rows;
    if (n <= 0) {
        return;
    }
    const double* s = spinds.data;
    const std::int64_t L = std::max<std::int64_t>(h_currents.rows, 0);
    const std::int64_t K = std::max<std::int64_t>(h_currents.cols, 0);
    const std::int64_t R = std::max<std::int64_t>(out.rows, 0);

    // Skip phase: one comparison per spike whose whole waveform ends before t0.
    const double skipBelow = static_cast<double>(std::int64_t{t0} - L + 1);
    std::int64_t i = 0;
    while (s[i] < skipBelow) {
        if (++i == n) {
            return;
        }
    }

    // Main phase: ends at the first spike at or beyond the stop threshold.
    // Samples from `untouched` on have received no term yet in any column,
    // so they still hold +0; with ascending spikes that is most of each
    // waveform, and those elements need not be read.
    const double stopAt = static_cast<double>(std::int64_t{t1} + 1);
    std::int64_t untouched = t0;
    for (; i < n; ++i) {
        const double time = s[i];
        if (!(time < stopAt)) {
            return;
        }
        if (time <= -2147483648.0) {
            continue;
        }
        // -2^31 < time < 2^31 here, so the truncation fits in 32 bits.
        const std::int64_t p = static_cast<std::int64_t>(time);
        const std::int64_t first = std::max<std::int64_t>(p, t0);
        const std::int64_t last = std::min<std::int64_t>(p + L - 1, t1);
        if (first > last) {
            continue;
        }
        // Samples first .. split - 1 may hold terms already; split .. last
        // hold +0.
        const std::int64_t split = std::min(std::max(untouched, first), last + 1);
        const std::int64_t added = split - first;
        for (std::int64_t j = 0; j < K; ++j) {
            double* o = out.data + (first - t0) + j * R;
            const double* w = h_currents.data + (first - p) + j * L;
            addRun(o, w, added);
            addRunToZeros(o + added, w + added, last + 1 - split);
        }
        untouched = std::max(untouched, last + 1);
    }
}
