// Windowed spike-current summation, plain or weighted: the entries, the
// plan of a call (its processed spikes, its strategy within the thread's
// stack) and its pieces. The strategies are sources of their own
// (spike_sums.hpp), the rule that chooses among them spike_sum_rule.cpp.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/spike_sums.hpp"
#include "kernels/spike_tuning.hpp"
#include "kernels/thread_stack.hpp"

#include <algorithm>
#include <cstdint>

namespace {

using spikesums::Index;
using spikesums::SumJob;
using spiketimes::Processed;
using spiketimes::processedSpikes;
using spiketimes::truncatedTime;

// Whether the processed times never decrease; they are all below the stop
// threshold, so none is NaN. Each is read once.
bool ascending(const double* s, Processed range) {
    if (range.begin >= range.end) return true;
    double before = s[range.begin];
    for (Index i = range.begin + 1; i < range.end; ++i) {
        const double time = s[i];
        if (time < before) return false;
        before = time;
    }
    return true;
}

// ---- the strategy within the thread's stack ----------------------------------------

// The stack a strategy's buffers take on a path of `lanes` lanes; the rest
// of its frame, and what it calls, within kStackMargin.
constexpr std::int64_t kStackMargin = 16384;

std::int64_t stackBytesOf(SpikeSumStrategy strategy, int lanes) {
    switch (strategy) {
        case SpikeSumStrategy::Blocks:
            return spikesums::blocksStackBytes(lanes);
        case SpikeSumStrategy::ColumnTiles:
            return spikesums::columnTilesStackBytes(lanes);
        case SpikeSumStrategy::GroupedTiles:
            return spikesums::groupedTilesStackBytes(lanes);
        default:
            return 0;
    }
}

// The strategy to try where a thread's stack has no room for this one.
SpikeSumStrategy nextWithinStack(SpikeSumStrategy strategy) {
    switch (strategy) {
        case SpikeSumStrategy::GroupedTiles:
            return SpikeSumStrategy::ColumnTiles;
        case SpikeSumStrategy::ColumnTiles:
            return SpikeSumStrategy::Blocks;
        default:
            return SpikeSumStrategy::ListOrder;
    }
}

// The chosen strategy where the calling thread's stack has room for it,
// else the next that has (the grouped tiles column by column, the tiles in
// blocks, the blocks one spike after another): every one gives the same
// bits, and one spike after another needs no room of its own.
SpikeSumStrategy strategyWithinStack(SpikeSumStrategy chosen, int lanes) {
    if (chosen == SpikeSumStrategy::ListOrder) return chosen;
    const std::int64_t room = threadStackRoom();
    for (SpikeSumStrategy s = chosen; s != SpikeSumStrategy::ListOrder; s = nextWithinStack(s)) {
        if (stackBytesOf(s, lanes) + kStackMargin <= room) return s;
    }
    return SpikeSumStrategy::ListOrder;
}

// The strategy a call takes for its processed spikes (before the stack's
// say): list order for times that do not ascend, whatever was asked; for
// ascending times the rule's choice (Automatic) or the one asked, the
// grouped tiles column by column where the columns cannot be grouped.
SpikeSumStrategy strategyFor(SpikeSumStrategy asked, int lanes, bool ascends, Index spikes,
                             Index rows, Index L, Index K, Index waveformColumns) {
    if (!ascends) return SpikeSumStrategy::ListOrder;
    if (asked == SpikeSumStrategy::Automatic) {
        return spikesums::ascendingStrategy(lanes, spikes, rows, L, K, waveformColumns);
    }
    if (asked == SpikeSumStrategy::GroupedTiles &&
        (waveformColumns < 2 || spikesums::groupColumnsFor(lanes, L, K) < 2)) {
        return SpikeSumStrategy::ColumnTiles;
    }
    return asked;
}

// ---- the call as pieces ------------------------------------------------------
//
// A piece is a range of columns over every row of the window, or one
// column over a range of rows: each element is summed whole by one piece,
// over the same processed spikes in the same order, so any cut gives the
// same bits. The spikes to process and whether their times ascend are found
// once for the whole window; a piece of rows t0' .. t1' of ascending times
// takes only the run of them that can reach it, trunc(t) from t0' - L + 1
// to t1' (found by bisection), which are the ones that add to its rows.

const SpikeSumPlan& planOf(const void* plan) {
    return *static_cast<const SpikeSumPlan*>(plan);
}

// The first of spikes begin .. end - 1 whose truncated time exceeds
// `after`; the times ascend (when another thread rewrites them, some index
// in the range).
Index firstAfter(const double* s, Index begin, Index end, Index after) {
    while (begin < end) {
        const Index mid = begin + (end - begin) / 2;
        if (truncatedTime(s[mid]) > after) {
            end = mid;
        } else {
            begin = mid + 1;
        }
    }
    return begin;
}

void runPiece(const void* planData, std::int64_t piece) {
    const SpikeSumPlan& plan = planOf(planData);
    const Index K = plan.out.cols, R = plan.out.rows, L = plan.h.rows;
    Index j0 = 0, j1 = 0, r0 = 0, r1 = R;
    if (plan.rowPieces == 1) {
        j0 = piece * plan.columnsPerPiece;
        j1 = std::min(K, j0 + plan.columnsPerPiece);
    } else {
        j0 = piece / plan.rowPieces;
        j1 = j0 + 1;
        r0 = (piece % plan.rowPieces) * plan.rowsPerPiece;
        r1 = std::min(R, r0 + plan.rowsPerPiece);
    }
    if (j0 >= j1 || r0 >= r1) return;
    // One waveform for every weight column: each piece is one column.
    const bool oneWaveform = plan.h.cols == 1 && K > 1;
    const ConstDoubleMatrix h{plan.h.rows, static_cast<std::int32_t>(j1 - j0),
                              plan.h.data + (oneWaveform ? 0 : j0 * L)};
    ConstDoubleMatrix weights = plan.weights;
    if (plan.weighted && weights.cols > 1) {
        weights = ConstDoubleMatrix{weights.rows, static_cast<std::int32_t>(j1 - j0),
                                    weights.data + j0 * weights.rows};
    }
    const std::int32_t t0 = static_cast<std::int32_t>(plan.t0 + r0);
    const std::int32_t t1 = static_cast<std::int32_t>(plan.t0 + r1 - 1);
    Processed range{plan.begin, plan.end, 0.0};
    SpikeSumStrategy strategy = plan.strategy;
    if (strategy != SpikeSumStrategy::ListOrder && (r0 > 0 || r1 < R)) {
        range.begin = firstAfter(plan.s, range.begin, range.end, Index{t0} - L);
        range.end = firstAfter(plan.s, range.begin, range.end, Index{t1});
    }
    // A piece of one column (or of columns that cannot be grouped) takes the
    // grouped tiles' sums column by column.
    const Index groupColumns = strategy == SpikeSumStrategy::GroupedTiles
                                   ? spikesums::groupColumnsFor(lanesOfPath(plan.path), L, j1 - j0)
                                   : 1;
    if (strategy == SpikeSumStrategy::GroupedTiles && groupColumns < 2) {
        strategy = SpikeSumStrategy::ColumnTiles;
    }
    const DoubleMatrix out{static_cast<std::int32_t>(r1 - r0), static_cast<std::int32_t>(j1 - j0),
                           plan.out.data + j0 * R + r0};
    const SumJob job{plan.s,       range,    h,   plan.weighted ? &weights : nullptr,
                     t0,           t1,       out, plan.out.storage(),
                     groupColumns, plan.path};
    switch (strategy) {
        case SpikeSumStrategy::Automatic:
        case SpikeSumStrategy::ListOrder:
            spikesums::sumInListOrderOn(plan.path, job);
            return;
        case SpikeSumStrategy::Blocks:
            spikesums::sumInBlocksOn(plan.path, job);
            return;
        case SpikeSumStrategy::ColumnTiles:
            spikesums::sumInColumnTilesOn(plan.path, job);
            return;
        case SpikeSumStrategy::GroupedTiles:
            spikesums::sumInGroupedTilesOn(plan.path, job);
            return;
    }
}

SimdPath pathFor(const DoubleMatrix& out) {
    return simdPathForElements(out.storage());
}

// Every piece in turn on the calling thread.
void runEveryPiece(const SpikeSumPlan& plan) {
    const WorkPieces work = spikeSumPieces(plan);
    for (std::int64_t piece = 0; piece < work.count; ++piece) work.run(work.plan, piece);
}

}  // namespace

SpikeSumPlan planSpikeSums(SimdPath path, SpikeSumStrategy strategy,
                           const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                           const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                           const DoubleMatrix& out) {
    SpikeSumPlan plan;
    if (t1 < t0 || out.rows <= 0 || out.cols <= 0) {
        return plan;  // no pieces: nothing is written
    }
    plan.path = path;
    plan.s = spinds.data;
    plan.h = ConstDoubleMatrix{std::max(h_currents.rows, 0), std::max(h_currents.cols, 0),
                               h_currents.data};
    plan.weighted = weights != nullptr;
    if (plan.weighted) plan.weights = *weights;
    plan.t0 = t0;
    plan.t1 = t1;
    plan.out = out;
    const Processed range = processedSpikes(plan.s, spinds.rows, plan.h.rows, t0, t1);
    plan.begin = range.begin;
    plan.end = range.end;
    const int lanes = lanesOfPath(path);
    const SpikeSumStrategy taken =
        strategyFor(strategy, lanes, ascending(plan.s, range), range.end - range.begin, out.rows,
                    plan.h.rows, out.cols, plan.h.cols);
    plan.strategy = strategyWithinStack(taken, lanes);
    plan.terms = (range.end - range.begin) * Index{plan.h.rows} * out.cols + out.storage();
    cutSpikeSums(plan, 1);
    return plan;
}

void cutSpikeSums(SpikeSumPlan& plan, int threads) {
    const Index K = plan.out.cols, R = plan.out.rows;
    if (K <= 0 || R <= 0) return;
    const Index rowUnits = (R + kPieceRows - 1) / kPieceRows;
    cutSpikeSumsInto(plan, piecesFor(plan.terms, threads, K * rowUnits));
}

void cutSpikeSumsInto(SpikeSumPlan& plan, std::int64_t pieces) {
    const Index K = plan.out.cols, R = plan.out.rows;
    if (K <= 0 || R <= 0) return;
    const Index rowUnits = (R + kPieceRows - 1) / kPieceRows;
    pieces = std::max<Index>(1, std::min(pieces, K * rowUnits));
    const bool oneWaveform = plan.h.cols == 1 && K > 1;
    if (pieces <= K && !oneWaveform) {
        plan.columnsPerPiece = (K + pieces - 1) / pieces;
        plan.rowsPerPiece = R;
        plan.rowPieces = 1;
        plan.pieces = (K + plan.columnsPerPiece - 1) / plan.columnsPerPiece;
        return;
    }
    const Index perColumn = std::min(rowUnits, std::max<Index>(1, (pieces + K - 1) / K));
    plan.columnsPerPiece = 1;
    plan.rowsPerPiece = std::max<Index>(1, rowUnits / perColumn) * kPieceRows;
    plan.rowPieces = (R + plan.rowsPerPiece - 1) / plan.rowsPerPiece;
    plan.pieces = plan.rowPieces * K;
}

WorkPieces spikeSumPieces(const SpikeSumPlan& plan) {
    return WorkPieces{plan.pieces, &runPiece, &plan};
}

void sumSpikeCurrentsWith(SimdPath path, SpikeSumStrategy strategy, const ConstDoubleMatrix& spinds,
                          const ConstDoubleMatrix& h_currents, std::int32_t t0, std::int32_t t1,
                          const DoubleMatrix& out) {
    SpikeSumPlan plan = planSpikeSums(path, strategy, spinds, h_currents, nullptr, t0, t1, out);
    cutSpikeSums(plan, 1);
    runEveryPiece(plan);
}

void sumSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                      std::int32_t t0, std::int32_t t1, const DoubleMatrix& out) {
    sumSpikeCurrentsWith(pathFor(out), SpikeSumStrategy::Automatic, spinds, h_currents, t0, t1,
                         out);
}

void sumWeightedSpikeCurrentsWith(SimdPath path, SpikeSumStrategy strategy,
                                  const ConstDoubleMatrix& spinds,
                                  const ConstDoubleMatrix& h_currents,
                                  const ConstDoubleMatrix& weights, std::int32_t t0,
                                  std::int32_t t1, const DoubleMatrix& out) {
    SpikeSumPlan plan = planSpikeSums(path, strategy, spinds, h_currents, &weights, t0, t1, out);
    cutSpikeSums(plan, 1);
    runEveryPiece(plan);
}

void sumWeightedSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                              const ConstDoubleMatrix& weights, std::int32_t t0, std::int32_t t1,
                              const DoubleMatrix& out) {
    sumWeightedSpikeCurrentsWith(pathFor(out), SpikeSumStrategy::Automatic, spinds, h_currents,
                                 weights, t0, t1, out);
}

SpikeSumPlan planSpikeSums(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                           const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                           const DoubleMatrix& out) {
    return planSpikeSums(pathFor(out), SpikeSumStrategy::Automatic, spinds, h_currents, weights, t0,
                         t1, out);
}

bool spikeSumWritesEveryElement(std::int32_t t0, std::int32_t t1) {
    return t1 >= t0;
}
