// The pulse sums one spike after another in list order, for times in any
// order: each spike's clipped terms added into the output itself; one
// function per path.
#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstdint>

#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_sums.hpp"
#include "kernels/spike_terms.hpp"

SPIKEFOLD_ROUND_EACH_OPERATION

namespace spikesums {
namespace {

using spiketimes::placed;
using spiketimes::Processed;
using spiketimes::sampleOf;

// Adds, for every processed spike in list order, its terms that fall on
// samples lo .. hi (a clip of the window) into acc, which holds those
// samples of one column: acc[t - lo] += term_i(w[t - p]), the terms of
// spike i from the column's weights.
template <class Vec, int Lanes, class ColumnWeights>
SPIKEFOLD_INLINE void addSpikes(const double* s, Processed range, const double* w,
                                ColumnWeights weights, Index L, Index lo, Index hi, double* acc) {
    for (Index i = range.begin; i < range.end; ++i) {
        const double time = s[i];  // read once: the clip below bounds the run
        if (!placed(time)) continue;
        const Index p = sampleOf(time);
        const Index first = std::max(p, lo);
        const Index last = std::min(p + L - 1, hi);
        if (first <= last) {
            addRun<Vec, Lanes>(acc + (first - lo), w + (first - p), last - first + 1,
                               weights.termOf(i));
        }
    }
}

// Spike times in any order: the output starts at +0, then every spike's
// clipped terms are added, spikes in list order.
template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumInListOrder(const double* s, Processed range, const ConstDoubleMatrix& h,
                                     SpikeWeights weights, std::int32_t t0, std::int32_t t1,
                                     const DoubleMatrix& out) {
    const Index R = out.rows, L = h.rows;
    for (Index j = 0; j < out.cols; ++j) {
        double* col = out.data + j * R;
        std::fill(col, col + R, 0.0);
        addSpikes<Vec, Lanes>(s, range, h.data + j * L, weights.column(j), L, t0, t1, col);
    }
}

template <class Vec, int Lanes>
SPIKEFOLD_INLINE void listOrderPath(const SumJob& job) {
    using Run = RunVectors<Vec, Lanes>;
    if (job.weights == nullptr) {
        sumInListOrder<typename Run::Type, Run::kLanes>(job.s, job.range, job.h, NoWeights{},
                                                        job.t0, job.t1, job.out);
    } else {
        sumInListOrder<typename Run::Type, Run::kLanes>(job.s, job.range, job.h, weightsOf(job),
                                                        job.t0, job.t1, job.out);
    }
}

SPIKEFOLD_PATH_FUNCTIONS(listOrder)

}  // namespace

void sumInListOrderOn(SimdPath path, const SumJob& job) {
    runOnPath(path, listOrderPaths, job);
}

}  // namespace spikesums
