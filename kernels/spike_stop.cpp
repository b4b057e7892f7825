// Where the pulse sums stop before the last spike, and the spikes after the
// stop that would still have added to the window (findSpikeStop, declared
// in spike_currents.hpp).
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/processed_spikes.hpp"
#include "kernels/spike_currents.hpp"

#include <algorithm>
#include <cstdint>

using spiketimes::placed;
using spiketimes::Processed;
using spiketimes::processedSpikes;
using spiketimes::sampleOf;

SpikeStop findSpikeStop(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                        std::int32_t t0, std::int32_t t1) {
    SpikeStop stop;
    const std::int64_t n = std::max(spinds.rows, 0);
    const std::int64_t L = std::max(h_currents.rows, 0);
    const double* s = spinds.data;
    const Processed range = processedSpikes(s, n, L, t0, t1);
    if (range.end + 1 >= n) {
        return stop;  // processing ran to the last spike, or stopped at it
    }
    stop.at = range.end;
    stop.time = range.stopTime;
    if (t1 < t0 || L == 0 || h_currents.cols <= 0) {
        return stop;
    }
    const double stopAt = static_cast<double>(std::int64_t{t1} + 1);
    for (std::int64_t i = range.end + 1; i < n; ++i) {
        const double time = s[i];  // read once
        if (!(time < stopAt) || !placed(time)) continue;
        const std::int64_t p = sampleOf(time);
        if (p <= t1 && p + L - 1 >= t0) ++stop.leftOut;
    }
    return stop;
}
