// The pulse sums of ascending times in register tiles of several columns
// together: the copies of a group's waveforms side by side on the stack,
// the spikes that meet each tile and their reads found once for the group;
// one function per path.
#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_sums.hpp"
#include "kernels/spike_terms.hpp"
#include "kernels/spike_tiles.hpp"
#include "kernels/spike_tuning.hpp"

SPIKEFOLD_ROUND_EACH_OPERATION

namespace spikesums {
namespace {

using spiketimes::sampleOf;

// ---- ascending times: the tiles of several columns together -------------------
//
// Where the waveform fits one segment, the spikes that meet a tile, and where
// their terms start in the copies, are the same in every column: they are
// found once per tile for a group of columns whose copies lie side by side
// on the stack (GroupCopies), and each column's tile then takes them as
// above, from +0 in list order, and is stored once. This saves the finding,
// and the mispredicted branches on the varying number of spikes per tile,
// for all but one column of a group (measured on AVX2: a 10-column output of
// 4e6 rows from 1e5 spikes with 100-sample waveforms, fresh memory, from
// 1.6x to about 1.2x the time of writing that memory). The columns of a
// group: as many as kGroupDoubles<Lanes> doubles hold (spike_tuning.hpp);
// the matrix's columns are shared out evenly between its groups
// (groupColumnsFor).

// Each column's tile asks for its output lines this many doubles (12 KiB)
// ahead of where it stores: a fresh output's lines then come into the cache
// while the spikes are summed, where the stores of a group's columns,
// spread over as many places in memory, otherwise wait for them (measured
// 5-10% faster into fresh memory).
constexpr Index kStoreAhead = 1536;
constexpr Index kLineDoubles = 64 / sizeof(double);  // a cache line

// The copies of the waveforms of a group's columns, for tiles whose first
// row has term d, -T < d < L: column c's copy m at copies + (c Lanes + m)
// span, its element k holding waveform term k - m - T (+0 outside 0 .. L -
// 1). As in PhaseCopies, the T terms from d on then start in copy m = (-e)
// mod Lanes at element e + m, e = d + T, on a boundary of Lanes doubles, and
// end at element L + 2 T + Lanes - 3 at most.
template <int Lanes, int T>
struct GroupCopies {
    double raw[kGroupDoubles<Lanes> + Lanes];
    double* copies;  // on a boundary of Lanes doubles
    Index span;      // a multiple of Lanes
    Index length;    // L

    static Index spanOf(Index L) { return (L + 2 * T + 2 * Lanes - 3) / Lanes * Lanes; }
    // How many columns' copies fit (0 or more).
    static Index columnsFor(Index L) { return kGroupDoubles<Lanes> / (Lanes * spanOf(L)); }

    explicit GroupCopies(Index L) : span(spanOf(L)), length(L) {
        const std::uintptr_t size = 8 * Lanes;
        copies = reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(raw) + size - 1) &
                                           ~(size - 1));
    }
    // The copies of `columns` (at most columnsFor(L)) waveforms of L terms
    // each, one after another from w.
    void build(const double* w, Index L, Index columns) {
        for (Index c = 0; c < columns; ++c) {
            for (Index m = 0; m < Lanes; ++m) {
                double* copy = column(c) + m * span;
                const Index from = m + T, to = m + T + L;  // to <= span
                std::fill(copy, copy + from, 0.0);
                std::copy(w + c * L, w + (c + 1) * L, copy + from);
                std::fill(copy + to, copy + span, 0.0);
            }
        }
    }
    const double* column(Index c) const { return copies + c * Lanes * span; }
    double* column(Index c) { return copies + c * Lanes * span; }
    // Where, in a column's copies, the terms for the tile starting on sample
    // a start for the spike at p, given next = a + T (e = next - p). e is
    // taken within 1 .. L + T - 1, where it lies for every spike that meets
    // the tile (a - L < p <= a + T - 1): a time rewritten since the spike
    // was found still reads inside the copies.
    Index offsetOf(Index next, Index p) const {
        return copyOffset<Lanes>(std::clamp<Index>(next - p, 1, length + T - 1), span);
    }
    // The waveform term d on the first of the T terms read from an offset
    // offsetOf gave (m + e < span).
    Index firstTermAt(Index offset) const {
        const Index m = offset / span;
        return offset - m * (span + 1) - T;
    }
};

// Ascending spike times, groupColumns (at least 2) columns at a time: each
// tile of rows a .. a + T - 1 takes, in every column of the group, the
// spikes that meet it, a - L < p <= min(a + T - 1, t1), in list order; their
// reads are found once for the group (up to kBlockReads of them; beyond,
// column by column).
template <class Vec, int Lanes, bool CheckWeights, class SpikeWeights>
SPIKEFOLD_INLINE void sumGroupsInTiles(const double* s, Index begin, Index stop,
                                       const ConstDoubleMatrix& h, SpikeWeights weights,
                                       std::int32_t t0, std::int32_t t1, const DoubleMatrix& out,
                                       Index groupColumns) {
    constexpr int Vectors = kTileVectors;
    constexpr Index T = Index{Lanes} * Vectors;
    const Index R = out.rows, L = h.rows, K = out.cols;
    auto p = [s](Index i) { return sampleOf(s[i]); };
    GroupCopies<Lanes, T> terms(L);
    std::int32_t reads[kBlockReads];
    double scratchRaw[T];
    double* scratch = scratchRaw;
    SPIKEFOLD_FRESH_ADDRESS(scratch);
    // Groups of at most groupColumns columns: j0 .. j1 - 1.
    const Index groups = (K + groupColumns - 1) / groupColumns;
    for (Index group = 0; group < groups; ++group) {
        const Index j0 = group * K / groups, j1 = (group + 1) * K / groups;
        terms.build(h.data + j0 * L, L, j1 - j0);
        Index first = begin, last = begin;
        for (Index b0 = 0; b0 < R; b0 += T) {
            const Index a = Index{t0} + b0;
            const Index hi = std::min(a + T - 1, Index{t1});
            slideTileRun(p, stop, a, hi, L, first, last);
            const Index n = last - first;
            const bool found = n <= kBlockReads;
            if (found) {
                for (Index c = 0; c < n; ++c) {
                    reads[c] = static_cast<std::int32_t>(terms.offsetOf(a + T, p(first + c)));
                }
            }
            const Index rows = std::min(T, R - b0);
            const bool ahead = b0 + kStoreAhead + T <= R;
            for (Index j = j0; j < j1; ++j) {
                const double* w = h.data + j * L;
                const double* copies = terms.column(j - j0);
                const auto columnWeights = weights.column(j);
                double* col = out.data + j * R;
                if (ahead) {
                    for (Index r = 0; r < T; r += kLineDoubles) {
                        SPIKEFOLD_PREFETCH_FOR_WRITE(col + b0 + kStoreAhead + r);
                    }
                }
                Vec sums[Vectors];
                SPIKEFOLD_UNROLL
                for (int v = 0; v < Vectors; ++v) sums[v] = SPIKEFOLD_ROUNDED(Vec{});
                if (found) {
                    for (Index c = 0; c < n; ++c) {
                        const Index at = reads[c];
                        addTileTerms<Vec, Lanes, Vectors, CheckWeights>(
                            first + c, copies + at, [&terms, at] { return terms.firstTermAt(at); },
                            w, L, columnWeights, scratch, sums);
                    }
                } else {
                    for (Index i = first; i < last; ++i) {
                        const Index at = terms.offsetOf(a + T, p(i));
                        addTileTerms<Vec, Lanes, Vectors, CheckWeights>(
                            i, copies + at, [&terms, at] { return terms.firstTermAt(at); }, w, L,
                            columnWeights, scratch, sums);
                    }
                }
                // A whole tile straight to the output; the window's last
                // tile of fewer rows through scratch.
                storeSums<Vec, Lanes>(sums, tileStore(rows, T, scratch, col + b0));
                finishTile(rows, T, scratch, col + b0);
            }
        }
    }
}

// The tile sums of every column, job.groupColumns columns together; the
// weights' check for infinite or NaN values only where some processed
// spike's weight is one.
template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumInGroupedTiles(const SumJob& job, SpikeWeights weights) {
    if (job.h.rows == 0) {
        sumNoTerms(job.out);
        return;
    }
    // The group's copies never take more than this function's own buffer
    // holds, whatever the plan asked: where not even one column's fit, the
    // columns go one by one.
    constexpr Index T = Index{Lanes} * kTileVectors;
    const Index columns =
        std::min<Index>(job.groupColumns, GroupCopies<Lanes, T>::columnsFor(job.h.rows));
    if (columns < 1) {
        sumInColumnTilesOn(job.path, job);
        return;
    }
    const TileSpikes run = tileSpikes(job.s, job.range, job.t1);
    if (weights.allFinite(run.begin, run.stop, job.out.cols)) {
        sumGroupsInTiles<Vec, Lanes, false>(job.s, run.begin, run.stop, job.h, weights, job.t0,
                                            job.t1, job.out, columns);
    } else {
        sumGroupsInTiles<Vec, Lanes, true>(job.s, run.begin, run.stop, job.h, weights, job.t0,
                                           job.t1, job.out, columns);
    }
}

template <class Vec, int Lanes>
SPIKEFOLD_INLINE void groupedTilesPath(const SumJob& job) {
    using Run = RunVectors<Vec, Lanes>;
    if (job.weights == nullptr) {
        sumInGroupedTiles<typename Run::Type, Run::kLanes>(job, NoWeights{});
    } else {
        sumInGroupedTiles<typename Run::Type, Run::kLanes>(job, weightsOf(job));
    }
}

SPIKEFOLD_PATH_FUNCTIONS(groupedTiles)

}  // namespace

void sumInGroupedTilesOn(SimdPath path, const SumJob& job) {
    runOnPath(path, groupedTilesPaths, job);
}

std::int64_t groupedTilesStackBytes(int lanes) {
    return withPathLanes(lanes, [](auto n) {
        constexpr Index T = Index{n} * kTileVectors;
        return static_cast<std::int64_t>(sizeof(GroupCopies<n, T>) +
                                         sizeof(std::int32_t[kBlockReads]) + sizeof(double[T]));
    });
}

std::int64_t groupCopiesFit(int lanes, std::int64_t L) {
    return withPathLanes(lanes, [L](auto n) {
        constexpr Index T = Index{n} * kTileVectors;
        return GroupCopies<n, T>::columnsFor(L);
    });
}

}  // namespace spikesums
