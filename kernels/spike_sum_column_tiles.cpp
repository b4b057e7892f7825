// The pulse sums of ascending times in register tiles column by column:
// each column's waveform in segments of copies on the stack, the tiles in
// blocks, and the weighted sums' reads found once per block of tiles; one
// function per path.
#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_sums.hpp"
#include "kernels/spike_terms.hpp"
#include "kernels/spike_tiles.hpp"
#include "kernels/spike_tuning.hpp"

SPIKEFOLD_ROUND_EACH_OPERATION

namespace spikesums {
namespace {

// Tiles are summed in blocks of kTileBlock tiles, and the waveform in
// segments of kSegment(Lanes) terms: a tile's spike run reads, spike after
// spike, waveform terms from d = L - 1 down to d = -T + 1, so a segment's
// terms serve a run of the tile's spikes, and every tile of the block takes
// its spikes of one segment (from the last segment of the waveform to the
// first: the spikes in list order) before the next segment. In between, the
// sums of the block's tiles wait in a buffer (exact: a stored double is the
// value itself). A waveform of at most one segment (L + T - 1 <= kSegment)
// keeps each tile's sums in registers from +0 to the store.
constexpr int kTileBlock = 8;

// The terms of one segment of a column's waveform, d from x to x + kSegment
// + T - 1 (+0 outside 0 .. L - 1), in Lanes copies, copy m shifted by m
// terms: a vector of Lanes terms starting on any term d is then read from a
// copy where it starts on a boundary of its own size, never across a cache
// line (at(d)). The copies take 8 (kSegment + T + Lanes) Lanes bytes on the
// stack (10 KiB at 4 lanes, 23 KiB at 8), whatever L.
template <int Lanes, int T>
struct PhaseCopies {
    static constexpr Index kSpan = kSegment<Lanes> + T + Lanes;  // a multiple of Lanes
    double raw[Lanes * kSpan + Lanes];
    double* copies;  // copy m at copies + m kSpan, on a boundary of Lanes doubles
    Index x = 0;

    PhaseCopies() {
        const std::uintptr_t size = 8 * Lanes;
        copies = reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(raw) + size - 1) &
                                           ~(size - 1));
    }
    // Copy m, element j: waveform term x + j - m.
    void build(const double* w, Index L, Index segmentStart) {
        x = segmentStart;
        for (Index m = 0; m < Lanes; ++m) {
            double* c = copies + m * kSpan;
            const Index from = std::clamp<Index>(m - x, 0, kSpan);
            const Index to = std::clamp<Index>(m - x + L, from, kSpan);
            std::fill(c, c + from, 0.0);
            std::copy(w + (x + from - m), w + (x + to - m), c + from);
            std::fill(c + to, c + kSpan, 0.0);
        }
    }
    // Where terms d .. d + T - 1 start, from copies, on a boundary of
    // Lanes doubles, for d = a - p, given last = a - x (x <= d < x +
    // kSegment): in copy m = (-e) mod Lanes at e + m, e = d - x = last - p.
    // e is taken modulo kSegment (a power of two, a multiple of Lanes),
    // which leaves it as it is for every spike of the segment and keeps
    // the reads inside the copies for any p (a time rewritten since the
    // spike was found, or any 64-bit value truncatedTime gives).
    static Index offsetOf(Index last, Index p) {
        static_assert((kSegment<Lanes> & (kSegment<Lanes> - 1)) == 0, "a power of two");
        const auto q = static_cast<std::uint64_t>(p) - static_cast<std::uint64_t>(last);  // -e
        const auto e = (0 - q) & static_cast<std::uint64_t>(kSegment<Lanes> - 1);
        return copyOffset<Lanes>(static_cast<Index>(e), kSpan);
    }
    // The greatest offset whose T terms all lie inside the copies.
    static constexpr Index kLastOffset = Lanes * kSpan - T;
    // The waveform term on the first of the T terms read from offset: d for
    // the offset offsetOf gave (m + e < kSpan), some term for any other.
    Index firstTermAt(Index offset) const {
        const Index m = offset / kSpan;
        return x + offset - m * (kSpan + 1);
    }
};

// Spikes whose reads are found before their terms are added, at most this
// many at a time: the loads of a spike's terms then wait for no conversion
// of its time.
constexpr int kSpikeChunk = 32;

// Adds, to the sums of the tile starting on sample a, the terms of the
// spikes from i on (up to end) whose waveform term d = a - p on the tile's
// first row is at least the segment's first term (the spikes of the
// segment, in list order); returns where they stop. Row a + r of spike i
// takes term_i(waveform term d + r). Each spike's time is read once here;
// where it was rewritten since the tile's run was found, its reads still
// lie in the copies (offsetOf).
template <class Vec, int Lanes, int Vectors, bool CheckWeights, class ColumnWeights>
SPIKEFOLD_INLINE Index addSegmentSpikes(const double* s, Index i, Index end, Index a,
                                        const PhaseCopies<Lanes, Lanes * Vectors>& terms,
                                        const double* w, Index L, ColumnWeights weights,
                                        double* __restrict scratch, Vec (&sums)[Vectors]) {
    const Index last = a - terms.x;  // the segment's spikes have p <= last
    Index reads[kSpikeChunk];        // where each spike's terms start in terms
    bool more = true;
    while (more && i < end) {
        // The reads of the next spikes of the segment, then their terms.
        const Index most = std::min<Index>(kSpikeChunk, end - i);
        Index count = 0;
        for (; count < most; ++count) {
            const Index p = truncatedTime(s[i + count]);
            if (p > last) break;
            reads[count] = terms.offsetOf(last, p);
        }
        more = count == kSpikeChunk;
        for (Index c = 0; c < count; ++c, ++i) {
            const Index at = reads[c];
            addTileTerms<Vec, Lanes, Vectors, CheckWeights>(
                i, terms.copies + at, [&terms, at] { return terms.firstTermAt(at); }, w, L, weights,
                scratch, sums);
        }
    }
    return i;
}

// The reads of a block's spikes in one segment, found once for all the
// block's tiles: a spike's terms start, for tile g, g T doubles after where
// they start for tile 0 (its d and last both grow by T, a multiple of
// Lanes, so it stays in the same copy). At most kBlockReads spikes; a block
// whose segment holds more finds its reads tile by tile (addSegmentSpikes).
// Weighted sums only (kFindsReadsPerBlock): there a spike's multiplies and
// adds leave little room for finding its reads beside them (on AVX2 the
// dense weighted train gained about a sixth), while unweighted the reads
// found tile by tile run beside the adds and found per block measured a
// little slower.
template <class SpikeWeights>
constexpr bool kFindsReadsPerBlock = std::is_same_v<SpikeWeights, Weights>;

template <int Lanes, int T>
struct BlockReads {
    // Spike from + n: its reads for tile 0 at at[n], within the copies (the
    // spikes read here have -kSegment < p - last <= (tiles - 1) T).
    std::int32_t at[kBlockReads];
    Index from = 0;
    Index stop[kTileBlock];  // tile g: the segment's spikes have index below stop[g]

    // The reads of the spikes from `from` on for the tiles of the block,
    // tile g starting on sample a0 + g T; false where they are more than
    // kBlockReads. Spike i is in the segment for tile g when p <= a0 + g T -
    // x (below the run's end, as every spike read here). Each time is read
    // once; the spikes read here have p - last > -kSegment (as in
    // addSegmentSpikes), where a time rewritten since is held. Every spike
    // before stop[g] has p - last <= g T, whatever the times.
    bool find(const double* s, Index first, Index end, Index a0, Index tiles,
              const PhaseCopies<Lanes, T>& terms) {
        from = first;
        const Index last = a0 - terms.x;
        const Index most = (tiles - 1) * T;  // the greatest p - last of the block
        const Index cap = std::min(end, first + kBlockReads);
        Index g = 0, i = first;
        bool beyond = false;  // a spike past the block's tiles was read
        for (; i < cap; ++i) {
            const Index q = std::max(truncatedTime(s[i]), last + 1 - kSegment<Lanes>) - last;
            if (q > most) {
                beyond = true;
                break;
            }
            while (q > g * T) stop[g++] = i;
            // offsetOf's terms for tile 0, e = -q below 0 included (where
            // the spike is the next tiles'), not taken modulo kSegment.
            at[i - first] =
                static_cast<std::int32_t>(copyOffset<Lanes>(-q, PhaseCopies<Lanes, T>::kSpan));
        }
        for (; g < tiles; ++g) stop[g] = i;
        return beyond || i == end || truncatedTime(s[i]) > last + most;
    }
};

// Adds to the sums of tile g of the block the terms of its spikes of the
// segment from i on (up to end), from reads found for the block; returns
// where they stop. Spike i's terms for tile g start at g T + at (0 or more:
// its p - last is at most g T), held inside the copies where a time
// rewritten since the spikes were run through would take them past.
template <class Vec, int Lanes, int Vectors, bool CheckWeights, class ColumnWeights>
SPIKEFOLD_INLINE Index addBlockSpikes(Index i, Index end, Index g,
                                      const PhaseCopies<Lanes, Lanes * Vectors>& terms,
                                      const BlockReads<Lanes, Lanes * Vectors>& reads,
                                      const double* w, Index L, ColumnWeights weights,
                                      double* __restrict scratch, Vec (&sums)[Vectors]) {
    constexpr Index T = Index{Lanes} * Vectors;
    using Copies = PhaseCopies<Lanes, Lanes * Vectors>;
    const Index stop = std::min(end, reads.stop[g]);
    for (i = std::max(i, reads.from); i < stop; ++i) {
        const Index at = std::min(g * T + reads.at[i - reads.from], Copies::kLastOffset);
        addTileTerms<Vec, Lanes, Vectors, CheckWeights>(
            i, terms.copies + at, [&terms, at] { return terms.firstTermAt(at); }, w, L, weights,
            scratch, sums);
    }
    return i;
}

// Ascending spike times: every column in tiles of T rows, each tile's sums
// from +0 over the spikes that meet it, in list order, each element stored
// to out once.
template <class Vec, int Lanes, bool CheckWeights, class SpikeWeights>
SPIKEFOLD_INLINE void sumEachColumnInTiles(const double* s, Index begin, Index stop,
                                           const ConstDoubleMatrix& h, SpikeWeights weights,
                                           std::int32_t t0, std::int32_t t1,
                                           const DoubleMatrix& out) {
    constexpr int Vectors = kTileVectors;
    constexpr Index T = Index{Lanes} * Vectors;
    constexpr Index G = kTileBlock;
    const Index R = out.rows, L = h.rows;
    // Segments from the waveform's last terms to its first, which together
    // hold every term d > -T a tile reads.
    const Index segments = (L + T - 1 + kSegment<Lanes> - 1) / kSegment<Lanes>;
    auto segmentStart = [L](Index k) { return L - (k + 1) * kSegment<Lanes>; };
    auto p = [s](Index i) { return truncatedTime(s[i]); };  // compared only
    PhaseCopies<Lanes, T> terms;
    BlockReads<Lanes, T> reads;
    double blockRaw[G * T], scratchRaw[T];
    double* block = blockRaw;  // the sums of the block's tiles between segments
    double* scratch = scratchRaw;
    // Where the buffers lie is hidden, so that the vectors go to and from
    // them by unaligned moves.
    SPIKEFOLD_FRESH_ADDRESS(block);
    SPIKEFOLD_FRESH_ADDRESS(scratch);
    for (Index j = 0; j < out.cols; ++j) {
        const double* w = h.data + j * L;
        double* col = out.data + j * R;
        const auto columnWeights = weights.column(j);
        if (segments == 1) terms.build(w, L, segmentStart(0));
        // The spikes meeting tile g of the block, a - L < p <= min(a + T -
        // 1, t1): next[g] (the next to add) .. end[g] - 1.
        Index next[G], end[G];
        Index first = begin, last = begin;
        for (Index b0 = 0; b0 < R; b0 += G * T) {
            const Index tiles = std::min(G, (R - b0 + T - 1) / T);
            for (Index g = 0; g < tiles; ++g) {
                const Index a = Index{t0} + b0 + g * T;
                const Index hi = std::min(a + T - 1, Index{t1});
                slideTileRun(p, stop, a, hi, L, first, last);
                next[g] = first;
                end[g] = last;
            }
            for (Index k = 0; k < segments; ++k) {
                if (segments > 1) terms.build(w, L, segmentStart(k));
                const bool found =
                    kFindsReadsPerBlock<SpikeWeights> &&
                    reads.find(s, next[0], end[tiles - 1], Index{t0} + b0, tiles, terms);
                for (Index g = 0; g < tiles; ++g) {
                    const Index a = Index{t0} + b0 + g * T;
                    Vec sums[Vectors];
                    SPIKEFOLD_UNROLL
                    for (int v = 0; v < Vectors; ++v) {
                        if (k == 0) {
                            sums[v] = SPIKEFOLD_ROUNDED(Vec{});
                        } else {
                            std::memcpy(&sums[v], block + g * T + v * Lanes, sizeof(Vec));
                        }
                    }
                    if (found) {
                        next[g] = addBlockSpikes<Vec, Lanes, Vectors, CheckWeights>(
                            next[g], end[g], g, terms, reads, w, L, columnWeights, scratch, sums);
                    } else {
                        next[g] = addSegmentSpikes<Vec, Lanes, Vectors, CheckWeights>(
                            s, next[g], end[g], a, terms, w, L, columnWeights, scratch, sums);
                    }
                    // Between segments the sums wait in the block's buffer;
                    // after the last, a whole tile goes straight to the
                    // output, the window's last tile of fewer rows through
                    // scratch.
                    const Index rows = std::min(T, R - (b0 + g * T));
                    double* const tile = col + b0 + g * T;
                    storeSums<Vec, Lanes>(
                        sums, k + 1 < segments ? block + g * T : tileStore(rows, T, scratch, tile));
                    if (k + 1 == segments) finishTile(rows, T, scratch, tile);
                }
            }
        }
    }
}

// The tile sums of every column, column by column; the weights' check for
// infinite or NaN values only where some processed spike's weight is one.
template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumInColumnTiles(const SumJob& job, SpikeWeights weights) {
    if (job.h.rows == 0) {
        sumNoTerms(job.out);
        return;
    }
    const TileSpikes run = tileSpikes(job.s, job.range, job.t1);
    if (weights.allFinite(run.begin, run.stop, job.out.cols)) {
        sumEachColumnInTiles<Vec, Lanes, false>(job.s, run.begin, run.stop, job.h, weights, job.t0,
                                                job.t1, job.out);
    } else {
        sumEachColumnInTiles<Vec, Lanes, true>(job.s, run.begin, run.stop, job.h, weights, job.t0,
                                               job.t1, job.out);
    }
}

template <class Vec, int Lanes>
SPIKEFOLD_INLINE void columnTilesPath(const SumJob& job) {
    using Run = RunVectors<Vec, Lanes>;
    if (job.weights == nullptr) {
        sumInColumnTiles<typename Run::Type, Run::kLanes>(job, NoWeights{});
    } else {
        sumInColumnTiles<typename Run::Type, Run::kLanes>(job, weightsOf(job));
    }
}

SPIKEFOLD_PATH_FUNCTIONS(columnTiles)

}  // namespace

void sumInColumnTilesOn(SimdPath path, const SumJob& job) {
    runOnPath(path, columnTilesPaths, job);
}

std::int64_t columnTilesStackBytes(int lanes) {
    return withPathLanes(lanes, [](auto n) {
        constexpr Index T = Index{n} * kTileVectors;
        return static_cast<std::int64_t>(sizeof(PhaseCopies<n, T>) + sizeof(BlockReads<n, T>) +
                                         sizeof(double[(kTileBlock + 1) * T]));
    });
}

}  // namespace spikesums
