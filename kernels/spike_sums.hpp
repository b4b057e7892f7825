// What the pulse sums' plan (spike_currents.cpp) and its strategies share:
// the job a strategy sums, each strategy's entry for a path and the stack
// its buffers take, and the rule that chooses among them
// (spike_sum_rule.cpp). Each strategy is a source of its own
// (spike_sum_list_order.cpp, spike_sum_blocks.cpp,
// spike_sum_column_tiles.cpp, spike_sum_grouped_tiles.cpp) with a function
// of its own per path, whose frame holds only its own buffers.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>

#include "kernels/double_matrix.hpp"
#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/spike_terms.hpp"

namespace spikesums {

// What a strategy sums: the processed spikes of s, weights null for the
// unweighted form, else the spikes' weights (spinds.rows by 1 or by h.cols),
// into out, rows t0 .. t1 of the window, a piece of the call's output of
// callStorage doubles, on `path`; the grouped tiles take groupColumns (at
// least 2) columns at a time.
struct SumJob {
    const double* s;
    spiketimes::Processed range;
    ConstDoubleMatrix h;
    const ConstDoubleMatrix* weights;
    std::int32_t t0, t1;
    DoubleMatrix out;
    std::int64_t callStorage;
    std::int64_t groupColumns;
    SimdPath path;
};

// The vectors a strategy's runs go in on a path of Vec and Lanes: the
// path's own, or in a build without vector types one element at a time on
// every path.
template <class Vec, int Lanes>
struct RunVectors {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    using Type = Vec;
    static constexpr int kLanes = Lanes;
#else
    using Type = double;
    static constexpr int kLanes = 1;
#endif
};

// The weights of a weighted job (job.weights not null).
inline Weights weightsOf(const SumJob& job) {
    const Index stride = job.weights->cols == 1 ? 0 : job.weights->rows;
    return Weights{job.weights->data, stride};
}

// Each strategy on a path (one that this build or CPU lacks falls back to
// the portable one), for a job it takes: any order for the list order,
// ascending times for the others, and for the grouped tiles a waveform of
// one segment and groupColumns columns that fit (groupColumnsFor).
void sumInListOrderOn(SimdPath path, const SumJob& job);
void sumInBlocksOn(SimdPath path, const SumJob& job);
void sumInColumnTilesOn(SimdPath path, const SumJob& job);
void sumInGroupedTilesOn(SimdPath path, const SumJob& job);

// The stack a strategy's buffers take on a path of `lanes` lanes (the list
// order takes none of size).
std::int64_t blocksStackBytes(int lanes);
std::int64_t columnTilesStackBytes(int lanes);
std::int64_t groupedTilesStackBytes(int lanes);

// How many columns' copies of a waveform of L samples fit the grouped
// tiles' stack space on a path of `lanes` lanes (0 or more).
std::int64_t groupCopiesFit(int lanes, std::int64_t L);

// The rule (spike_sum_rule.cpp), on a path of `lanes` lanes: how ascending
// times of `spikes` processed spikes over `rows` rows are summed into K
// columns from waveforms of L samples, waveformColumns of them (1 with K
// weight columns), and how many columns the tiles take together.
SpikeSumStrategy ascendingStrategy(int lanes, std::int64_t spikes, std::int64_t rows,
                                   std::int64_t L, std::int64_t K, std::int64_t waveformColumns);
std::int64_t groupColumnsFor(int lanes, std::int64_t L, std::int64_t K);

}  // namespace spikesums
