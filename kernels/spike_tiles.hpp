// The register tiles that sum ascending times, shared by both tile
// strategies (column by column, and several columns together): the tile's
// terms and their adds, where a spike's terms start in copies of the
// waveform, the run of spikes that meets each tile, and the tile's store.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernels/double_matrix.hpp"
#include "kernels/processed_spikes.hpp"
#include "kernels/spike_terms.hpp"

namespace spikesums {

using spiketimes::placed;
using spiketimes::Processed;
using spiketimes::truncatedTime;

// ---- ascending times: register tiles ---------------------------------------------
//
// Each column is summed in tiles of T = Lanes * kTileVectors consecutive
// rows, a .. a + T - 1 (the last tile of a column may run past the window:
// its rows beyond t1 are summed and not stored). A tile's sums are held in
// kTileVectors vector registers, set to +0; then every spike whose waveform
// meets the tile's rows of the window adds, in list order, one term to every
// row of the tile: row a + r takes the term of waveform row d + r, d = a - p;
// and the tile is stored once. Since the times ascend, the spikes that meet a
// tile, a - L < p <= min(a + T - 1, t1), are one run of the processed
// spikes, which slides forward from tile to tile. A term per row and spike:
// one load (and one multiply by the spike's broadcast weight) and one add,
// no store. The waveform's terms are read from copies on the stack, of a
// bounded size whatever L (PhaseCopies), where every vector load starts on a
// boundary of its own size.
//
// A spike covers the tile only in part when d < 0 (it starts inside the
// tile) or d + T > L (it ends inside the tile). It then adds a whole tile of
// terms all the same: the copies hold +0 around the waveform's ends, so in
// each row it does not cover the term is formed from +0. That leaves every
// sum's bits as the plain loop has them, which adds nothing there:
//   - every running sum starts at +0, and with rounding to nearest x + y is
//     -0 only when x and y are both -0; so, by induction over its terms, no
//     running sum is ever -0;
//   - for any v that is not -0, v + (+0) and v + (-0) are v, bit for bit: a
//     finite nonzero v (subnormal included) is the exact sum; +0 + (+0) and
//     +0 + (-0) are +0 with rounding to nearest; an infinity stays; a NaN
//     stays a NaN (the only NaN operand, already quiet);
//   - so a term that is +0 or -0 leaves the sum as it was. Unweighted, the
//     padding term is +0 itself. Weighted, it is the rounded product
//     weight * (+0): +0 or -0 for every finite weight, and NaN for an
//     infinite or NaN weight. A spike with such a weight that covers the tile
//     in part has its terms formed apart instead, the rounded products in
//     the rows it covers and +0 in the others, which are then added as they
//     are (multiplied by 1, which leaves every value as it is, NaN
//     included). Trains without such weights skip the check.
// The entries run in the default floating-point mode (rounding to nearest,
// subnormals kept: the host's call guard), where all of this holds.

// Vectors of sums per tile: twelve accumulators leave the registers for the
// waveform's vectors and the broadcast weight in the sixteen of SSE2 and
// AVX2, and are enough independent sums to cover the add latency.
constexpr int kTileVectors = 12;

// The most spikes whose reads a tile strategy finds at once, for a block
// of tiles (column by column) or for a group of columns: beyond, it finds
// them spike by spike.
constexpr Index kBlockReads = 1024;

// Whether a spike with waveform term d on the tile's first row covers only
// part of the tile's T rows.
inline bool coversInPart(Index d, Index L, Index T) {
    return d < 0 || d + T > L;
}

// Adds to the tile's sums the terms of spike i, read from src (T terms),
// whose waveform term d = a - p on the tile's first row is firstTerm(): the
// term where src starts in the copies, not the spike's time read again.
// CheckWeights: a weight may be infinite or NaN, so that a spike covering
// the tile in part needs its terms formed here, +0 in the rows it does not
// cover, and added as they are (a product with 1 is the value itself, NaN
// included).
template <class Vec, int Lanes, int Vectors, bool CheckWeights, class ColumnWeights,
          class FirstTerm>
SPIKEFOLD_INLINE void addTileTerms(Index i, const double* src, FirstTerm firstTerm, const double* w,
                                   Index L, ColumnWeights weights, double* __restrict scratch,
                                   Vec (&sums)[Vectors]) {
    constexpr Index T = Index{Lanes} * Vectors;
    auto term = weights.termOf(i);
    if (CheckWeights && !term.zeroTermIsZero()) {
        const Index d = firstTerm();
        if (coversInPart(d, L, T)) {
            for (Index r = 0; r < T; ++r) {
                const Index k = d + r;
                double b = 0.0;
                if (k >= 0 && k < L) {
                    b = w[k];
                    term.apply(b);
                }
                scratch[r] = b;
            }
            src = scratch;
            term = term.identity();
        }
    }
    SPIKEFOLD_UNROLL
    for (int v = 0; v < Vectors; ++v) {
        Vec b;
        std::memcpy(&b, src + v * Lanes, sizeof b);
        term.apply(b);
        sums[v] = sums[v] + b;
    }
}

// Copies of a waveform's terms, `span` doubles each, copy m shifted by m
// terms (copy m's element k holds the term that copy 0 holds at k - m):
// the terms from element e of copy 0 on start in copy m = (-e) mod Lanes
// at element e + m, on a boundary of Lanes doubles when the copies and span
// are, at m (span + 1) + e from the first copy. e may be negative (then
// the offset is from a first copy some whole tiles before the one read).
template <int Lanes>
SPIKEFOLD_INLINE Index copyOffset(Index e, Index span) {
    const auto m = static_cast<Index>(static_cast<std::uint64_t>(-e) & (Lanes - 1));
    return m * (span + 1) + e;
}

// The spikes that meet the tile starting on sample a, a - L < p <= hi (hi =
// min(a + T - 1, t1)): first .. last - 1, slid forward from the previous
// tile's (the times ascend) up to stop, p(i) the sample compared for spike
// i.
template <class SampleOf>
SPIKEFOLD_INLINE void slideTileRun(SampleOf p, Index stop, Index a, Index hi, Index L, Index& first,
                                   Index& last) {
    while (last < stop && p(last) <= hi) ++last;
    while (first < last && p(first) <= a - L) ++first;
}

// Where a tile's sums are stored, then its rows: a whole tile (rows == T)
// straight to the output at col; the window's last tile of fewer rows
// through scratch, of which finishTile copies the rows to col.
SPIKEFOLD_INLINE double* tileStore(Index rows, Index T, double* scratch, double* col) {
    return rows < T ? scratch : col;
}
SPIKEFOLD_INLINE void finishTile(Index rows, Index T, const double* scratch, double* col) {
    if (rows < T) std::copy(scratch, scratch + rows, col);
}

// Stores the Vectors vectors of sums to `to`.
template <class Vec, int Lanes, int Vectors>
SPIKEFOLD_INLINE void storeSums(const Vec (&sums)[Vectors], double* to) {
    SPIKEFOLD_UNROLL
    for (int v = 0; v < Vectors; ++v) {
        std::memcpy(to + v * Lanes, &sums[v], sizeof(Vec));
    }
}

// The spikes the tiles of a window take, begin .. stop - 1, of the
// processed ones: times at or below -2^31 add nothing (ascending, they lead
// the run), and every spike from begin on with p <= t1 adds a term (it has
// p >= t0 - L + 1, at or beyond the skip threshold).
struct TileSpikes {
    Index begin, stop;
};
SPIKEFOLD_INLINE TileSpikes tileSpikes(const double* s, Processed range, std::int32_t t1) {
    Index begin = range.begin;
    while (begin < range.end && !placed(s[begin])) ++begin;
    Index stop = range.end;
    while (stop > begin && truncatedTime(s[stop - 1]) > Index{t1}) --stop;
    return {begin, stop};
}

// The tiles' output for a waveform of no rows: no terms (and no weight is
// read), every element +0.
inline void sumNoTerms(const DoubleMatrix& out) {
    for (Index j = 0; j < out.cols; ++j) {
        std::fill(out.data + j * out.rows, out.data + (j + 1) * out.rows, 0.0);
    }
}

}  // namespace spikesums
