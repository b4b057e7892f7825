// Windowed spike-current summation, plain or weighted: skip phase, main
// phase, clipped adds, ascending trains summed in register tiles of rows or
// in cache-sized blocks of rows; the adds in vectors of each path's width,
// chosen at run time.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/large_output.hpp"
#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/thread_stack.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(SPIKEFOLD_X86_PATHS)
#include <emmintrin.h>
#endif

// Products meet sums in the weighted form: each operation rounded on its own
// (config.hpp).
SPIKEFOLD_ROUND_EACH_OPERATION

namespace {

using Index = std::int64_t;

// Rows of one output column summed together in a block that stays in the
// first-level cache: 16 KiB, in a buffer on the stack, then copied to the
// output.
constexpr Index kBlockRows = 2048;

// How a block leaves the buffer, by the output's size in doubles (streaming
// stores on x86-64 only; elsewhere every copy is plain). A large output
// (kernels/large_output.hpp) is a new mapping whose pages the system zeroes
// on their first write, leaving them in the caches: plain stores write it
// there, where streaming stores, which first push the zeroed lines out,
// measured slower. Smaller outputs that outgrow the caches are mostly memory
// the allocator hands out again, not in the caches: streaming stores write
// it without first reading each line for ownership (measured faster).
// Outputs below 8 MiB are copied plainly and stay in the caches for the
// caller.
constexpr std::int64_t kStreamFrom = (std::int64_t{8} << 20) / sizeof(double);
constexpr std::int64_t kStreamBelow = kLargeOutputBytes / sizeof(double);

// Whether the blocks of an output of `storage` doubles leave by streaming
// stores (only the builds with the x86-64 paths have them).
constexpr bool blocksStream(std::int64_t storage) {
#if defined(SPIKEFOLD_X86_PATHS)
    constexpr bool kStreams = true;
#else
    constexpr bool kStreams = false;
#endif
    return kStreams && storage >= kStreamFrom && storage < kStreamBelow;
}

// dst[0 .. n) = src[0 .. n), by streaming stores where stream is set (and
// this build has them), the first element on its own when dst is not on a
// 16-byte boundary.
SPIKEFOLD_INLINE void copyOut(double* __restrict dst, const double* __restrict src, Index n,
                              bool stream) {
#if defined(SPIKEFOLD_X86_PATHS)
    if (stream) {
        Index t = 0;
        if (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 8u) != 0) {
            dst[0] = src[0];
            t = 1;
        }
        for (; t + 8 <= n; t += 8) {
            SPIKEFOLD_UNROLL
            for (int v = 0; v < 8; v += 2) _mm_stream_pd(dst + t + v, _mm_loadu_pd(src + t + v));
        }
        for (; t + 2 <= n; t += 2) _mm_stream_pd(dst + t, _mm_loadu_pd(src + t));
        if (t < n) dst[t] = src[t];
        return;
    }
#else
    (void)stream;
#endif
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(double));
}

// Which spikes are processed, and which times add nothing
// (kernels/processed_spikes.hpp).
using spiketimes::placed;
using spiketimes::Processed;
using spiketimes::processedSpikes;
using spiketimes::sampleOf;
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

// ---- the terms of a spike ------------------------------------------------------
//
// A spike adds, in each column j, its terms w[q] = h_currents(q, j) as they
// are (Unit), or each one's product with the spike's weight for the
// column, rounded on its own before it is added (Scale). A term is formed
// in place (a vector by reference: wide vectors are never passed by value).
//
// zeroTermIsZero() says whether the term formed from a waveform value of +0
// is a zero (+0 or -0): always for Unit, for Scale when the weight is finite
// (an infinite or NaN weight times +0 is NaN). The register tiles below add
// such terms where a spike covers only part of a tile.
struct Unit {
    template <class V>
    SPIKEFOLD_INLINE void apply(V& w) const {
        static_cast<void>(w);
    }
    bool zeroTermIsZero() const { return true; }
    Unit identity() const { return {}; }
};

struct Scale {
    double weight;
    template <class V>
    SPIKEFOLD_INLINE void apply(V& w) const {
        w = SPIKEFOLD_ROUNDED(weight * w);
    }
    bool zeroTermIsZero() const { return SPIKEFOLD_ROUNDED(weight * 0.0) == 0.0; }
    Scale identity() const { return {1.0}; }
};

// Where the terms of spike i in a column come from: no weights (Unit
// terms), or the weights of the spikes, spike i's weight for column j at
// data[i + j * columnStride] (stride 0: one weight for every column). A
// spike's weight is read only when it adds a term.
struct NoWeights {
    NoWeights column(Index) const { return {}; }
    Unit termOf(Index) const { return {}; }
    bool allFinite(Index, Index, Index) const { return true; }
};

struct Weights {
    const double* data;
    Index columnStride;
    Weights column(Index j) const { return {data + j * columnStride, 0}; }
    Scale termOf(Index i) const { return {data[i]}; }
    // Whether the weights of spikes from .. to - 1 for the first `columns`
    // columns are all finite.
    bool allFinite(Index from, Index to, Index columns) const {
        bool finite = true;
        for (Index j = 0; j < (columnStride == 0 ? 1 : columns); ++j) {
            for (Index i = from; i < to; ++i)
                finite = finite && column(j).termOf(i).zeroTermIsZero();
        }
        return finite;
    }
};

#if defined(SPIKEFOLD_VECTOR_TYPES)
// o[0 .. n) = o[0 .. n) + term(w[0 .. n)) in one vector add, n the lanes of
// Vec.
template <class Vec, class Term>
SPIKEFOLD_INLINE void addVector(double* __restrict o, const double* __restrict w, Term term) {
    Vec a, b;
    std::memcpy(&a, o, sizeof a);
    std::memcpy(&b, w, sizeof b);
    term.apply(b);
    a = a + b;
    std::memcpy(o, &a, sizeof a);
}
#endif

// o[t] = o[t] + term(w[t]) for t = 0 .. count - 1: each element has its own
// sum, one rounded add (after the rounded product of a weighted term), so
// the elements run side by side in the lanes of Vec (Lanes of them; 1: the
// plain loop). The vectors of o start on boundaries
// of their own size, the elements before the first boundary and after the
// last one going in a 2-lane vector and one by one: the runs of successive
// spikes overlap at any offset, and a load that only partly overlaps the
// store of the run before it waits for that store to reach the cache, while
// one that matches it exactly takes its value straight from it.
template <class Vec, int Lanes, class Term>
SPIKEFOLD_INLINE void addRun(double* __restrict o, const double* __restrict w, Index count,
                             Term term) {
    Index t = 0;
#if defined(SPIKEFOLD_VECTOR_TYPES)
    if constexpr (Lanes > 1) {
        const auto address = reinterpret_cast<std::uintptr_t>(o);
        if (count > 0 && (address & 8u) != 0) {
            double b = w[0];
            term.apply(b);
            o[0] = o[0] + b;
            t = 1;
        }
        while (Lanes > 2 && t + 2 <= count && ((address + 8 * t) & (8 * Lanes - 1)) != 0) {
            addVector<SpikefoldVec2>(o + t, w + t, term);
            t += 2;
        }
        for (; t + 4 * Lanes <= count; t += 4 * Lanes) {
            SPIKEFOLD_UNROLL
            for (int v = 0; v < 4 * Lanes; v += Lanes) addVector<Vec>(o + t + v, w + t + v, term);
        }
        for (; t + Lanes <= count; t += Lanes) addVector<Vec>(o + t, w + t, term);
        while (Lanes > 2 && t + 2 <= count) {
            addVector<SpikefoldVec2>(o + t, w + t, term);
            t += 2;
        }
    }
#endif
    for (; t < count; ++t) {
        double b = w[t];
        term.apply(b);
        o[t] = o[t] + b;
    }
}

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

// ---- ascending times: blocks in a stack buffer, whole chunks ----------------
//
// The block is summed in a buffer on the stack that starts on a 64-byte
// boundary, in chunks of Lanes rows that start on multiples of Lanes: every
// vector load of a chunk then matches the one store of the same chunk before
// it, so the runs of successive spikes, which overlap at any offset, pass
// their sums on without waiting for the cache. A chunk a waveform covers in
// part (its first or last terms) takes the sum in the lanes it covers and
// keeps the other lanes as they are (a select, not an add).

#if defined(SPIKEFOLD_VECTOR_TYPES)
// The integer vector of a Vec's lanes: the select masks.
template <class Vec>
struct MaskOf {
    typedef std::int64_t Type __attribute__((vector_size(sizeof(Vec))));
};
#endif

// One column's waveform w (L terms) padded around its two ends, so that a
// chunk that reaches past either end reads whole vectors: first[e] holds
// term e - Lanes, last[e] term L - 2 Lanes + e, with a clear mask where that
// term does not exist. There it holds NaN, which no select lets through: a
// wrong mask would show in every test that reaches it.
constexpr double kNoTerm = std::numeric_limits<double>::quiet_NaN();

template <int Lanes>
struct WaveEnds {
    double first[2 * Lanes], last[4 * Lanes];
    std::int64_t firstMask[2 * Lanes], lastMask[4 * Lanes];

    WaveEnds(const double* w, Index L) {
        for (Index e = 0; e < 2 * Lanes; ++e) {
            const Index a = e - Lanes;
            first[e] = a >= 0 && a < L ? w[a] : kNoTerm;
            firstMask[e] = a >= 0 && a < L ? -1 : 0;
        }
        for (Index e = 0; e < 4 * Lanes; ++e) {
            const Index b = L - 2 * Lanes + e;
            last[e] = b >= 0 && b < L ? w[b] : kNoTerm;
            lastMask[e] = b >= 0 && b < L ? -1 : 0;
        }
    }
};

#if defined(SPIKEFOLD_VECTOR_TYPES)
// o[0 .. Lanes) = o + term(w) in the lanes whose mask is set; the others
// keep their value.
template <class Vec, class Term>
SPIKEFOLD_INLINE void addWhere(double* __restrict o, const double* __restrict w,
                               const std::int64_t* mask, Term term) {
    using Mask = typename MaskOf<Vec>::Type;
    Vec a, b;
    Mask m;
    std::memcpy(&a, o, sizeof a);
    std::memcpy(&b, w, sizeof b);
    std::memcpy(&m, mask, sizeof m);
    term.apply(b);
    const Vec sum = a + b;
    a = m != 0 ? sum : a;
    std::memcpy(o, &a, sizeof a);
}
#endif

// Adds the terms of the processed spikes in list order into the block
// buffer o (rows lo .. hi of one column, o 64-byte aligned): o[t - lo] +=
// term_i(w[t - p]) for the samples t of the block the spike's waveform
// covers, the terms of spike i from the column's weights.
template <class Vec, int Lanes, class ColumnWeights>
SPIKEFOLD_INLINE void addSpikesInChunks(const double* s, Processed range, const double* w,
                                        const WaveEnds<Lanes>& ends, ColumnWeights weights, Index L,
                                        Index lo, Index hi, double* __restrict o) {
    static_cast<void>(ends);  // only the vector chunks read the padded ends
    for (Index i = range.begin; i < range.end; ++i) {
        // Read once: every chunk below is placed from this p, inside the
        // block's clip of it.
        const double time = s[i];
        if (!placed(time)) continue;
        const Index p = sampleOf(time);
        const Index first = std::max(p, lo);
        const Index last = std::min(p + L - 1, hi);
        if (first > last) continue;
        const auto term = weights.termOf(i);
#if defined(SPIKEFOLD_VECTOR_TYPES)
        if constexpr (Lanes > 1) {
            if (L >= Lanes && first == p && last == p + L - 1) {
                // A whole waveform inside the block, in as many chunks for
                // every spike whatever its alignment: its first chunk under
                // a mask, the L / Lanes - 1 chunks it covers whole at any
                // alignment, and two more under a mask, the last of which
                // may cover nothing (it may reach up to 2 Lanes rows past
                // the block's rows, in the buffer's zeroed margin).
                const Index c = (p - lo) / Lanes * Lanes;
                const Index d = c - (p - lo);  // term of the first chunk's first lane
                addWhere<Vec>(o + c, ends.first + (d + Lanes), ends.firstMask + (d + Lanes), term);
                const Index interior = L / Lanes - 1;
                double* oc = o + c + Lanes;
                const double* wd = w + (d + Lanes);
                for (Index k = 0; k < interior; ++k) {
                    addVector<Vec>(oc + k * Lanes, wd + k * Lanes, term);
                }
                const Index e = d + (interior + 1) * Lanes - (L - 2 * Lanes);
                oc += interior * Lanes;
                addWhere<Vec>(oc, ends.last + e, ends.lastMask + e, term);
                addWhere<Vec>(oc + Lanes, ends.last + e + Lanes, ends.lastMask + e + Lanes, term);
                continue;
            }
            Index c = (first - lo) / Lanes * Lanes;  // block row of the first chunk
            const Index cEnd = last - lo;            // the last chunk holds this row
            Index d = c + lo - p;                    // term of the chunk's first lane
            if (d < 0) {
                addWhere<Vec>(o + c, ends.first + (d + Lanes), ends.firstMask + (d + Lanes), term);
                c += Lanes;
                d += Lanes;
            }
            for (; c <= cEnd && d + Lanes <= L; c += Lanes, d += Lanes) {
                addVector<Vec>(o + c, w + d, term);
            }
            if (c <= cEnd) {
                const Index e = d - (L - 2 * Lanes);
                addWhere<Vec>(o + c, ends.last + e, ends.lastMask + e, term);
            }
            continue;
        }
#endif
        addRun<double, 1>(o + (first - lo), w + (first - p), last - first + 1, term);
    }
}

// Ascending spike times: each block of rows of a column is set to +0 in the
// buffer and then takes the terms of the spikes that reach it, in list
// order, and is copied to the output: by streaming stores where the whole
// call's output (callStorage doubles, of which out may be a piece) is of a
// size that takes them.
template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumInBlocks(const double* s, Processed range, const ConstDoubleMatrix& h,
                                  SpikeWeights weights, std::int32_t t0, const DoubleMatrix& out,
                                  std::int64_t callStorage) {
    const Index R = out.rows, L = h.rows;
    const bool stream = blocksStream(callStorage);
    double raw[kBlockRows + 8 + 16];
    double* buffer = reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(raw) + 63) &
                                               ~std::uintptr_t{63});
    for (Index j = 0; j < out.cols; ++j) {
        double* col = out.data + j * R;
        const double* w = h.data + j * L;
        const WaveEnds<Lanes> ends(w, L);
        const auto columnWeights = weights.column(j);
        Processed reach = range;  // the spikes from reach.begin on may reach this block
        for (Index b0 = 0; b0 < R; b0 += kBlockRows) {
            const Index rows = std::min(kBlockRows, R - b0);
            const Index lo = Index{t0} + b0, hi = lo + rows - 1;
            // Spikes whose last sample lies before the block reach no later
            // block either: the times ascend, and so do their last samples.
            for (; reach.begin < reach.end; ++reach.begin) {
                const double time = s[reach.begin];
                if (placed(time) && sampleOf(time) + L - 1 >= lo) break;
            }
            Processed here = reach;
            here.end = here.begin;
            while (here.end < reach.end && sampleOf(s[here.end]) <= hi) ++here.end;
            // Whole chunks: the last ones may reach past the block's rows,
            // into a zeroed margin of the buffer that is summed and not
            // copied.
            std::fill(buffer, buffer + (rows + 7) / 8 * 8 + 16, 0.0);
            addSpikesInChunks<Vec, Lanes>(s, here, w, ends, columnWeights, L, lo, hi, buffer);
            copyOut(col + b0, buffer, rows, stream);
        }
    }
#if defined(SPIKEFOLD_X86_PATHS)
    if (stream) _mm_sfence();  // the streamed stores reach memory before the caller reads
#endif
}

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

template <int Lanes>
constexpr Index kSegment = Lanes >= 8 ? 256 : 1024 / Lanes;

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
        const auto m = q & (Lanes - 1);
        return static_cast<Index>(m * (kSpan + 1) + e);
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

// Whether a spike with waveform term d on the tile's first row covers only
// part of the tile's T rows.
inline bool coversInPart(Index d, Index L, Index T) {
    return d < 0 || d + T > L;
}

// Spikes whose reads are found before their terms are added, at most this
// many at a time: the loads of a spike's terms then wait for no conversion
// of its time.
constexpr int kSpikeChunk = 32;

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
// Weighted sums only: there a spike's multiplies and adds leave little room
// for finding its reads beside them (on AVX2 the dense weighted train gained
// about a sixth), while unweighted the reads found tile by tile run beside
// the adds and found per block measured a little slower.
constexpr Index kBlockReads = 1024;

template <class SpikeWeights>
constexpr bool kBlockReadsFor = std::is_same_v<SpikeWeights, Weights>;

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
            const auto u = static_cast<std::uint64_t>(q);
            const auto m = u & (Lanes - 1);
            at[i - first] = static_cast<std::int32_t>(
                static_cast<Index>(m * (PhaseCopies<Lanes, T>::kSpan + 1) - u));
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
// group: as many as kGroupDoubles<Lanes> doubles hold; the matrix's columns
// are shared out evenly between its groups.
template <int Lanes>
constexpr Index kGroupDoubles = Lanes >= 8 ? 6144 : 4096;  // 48 or 32 KiB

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
        const Index e = std::clamp<Index>(next - p, 1, length + T - 1);
        const auto m = static_cast<Index>(static_cast<std::uint64_t>(-e) & (Lanes - 1));
        return m * (span + 1) + e;
    }
    // The waveform term d on the first of the T terms read from an offset
    // offsetOf gave (m + e < span).
    Index firstTermAt(Index offset) const {
        const Index m = offset / span;
        return offset - m * (span + 1) - T;
    }
};

// The columns summed together on a path of Lanes lanes: 1 (column by
// column) unless there are several, the waveform fits one segment and the
// copies of at least two columns fit a group.
template <int Lanes>
Index groupColumnsOnPath(Index L, Index K) {
    constexpr Index T = Index{Lanes} * kTileVectors;
    if (K < 2 || L + T - 1 > kSegment<Lanes>) return 1;
    const Index fit = GroupCopies<Lanes, T>::columnsFor(L);
    if (fit < 2) return 1;
    const Index groups = (K + fit - 1) / fit;
    return (K + groups - 1) / groups;
}

// Ascending spike times, groupColumns (at least 2) columns at a time: each
// tile of rows a .. a + T - 1 takes, in every column of the group, the
// spikes that meet it, a - L < p <= min(a + T - 1, t1), in list order; their
// reads are found once for the group (up to kBlockReads of them; beyond,
// column by column).
template <class Vec, int Lanes, bool CheckWeights, class SpikeWeights>
SPIKEFOLD_INLINE void sumColumnsInTiles(const double* s, Index begin, Index stop,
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
            while (last < stop && p(last) <= hi) ++last;
            while (first < last && p(first) <= a - L) ++first;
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
                double* to = rows < T ? scratch : col + b0;
                SPIKEFOLD_UNROLL
                for (int v = 0; v < Vectors; ++v) {
                    std::memcpy(to + v * Lanes, &sums[v], sizeof(Vec));
                }
                if (rows < T) std::copy(scratch, scratch + rows, col + b0);
            }
        }
    }
}

// Ascending spike times: every column in tiles of T rows, each tile's sums
// from +0 over the spikes that meet it, in list order, each element stored
// to out once.
template <class Vec, int Lanes, bool CheckWeights, class SpikeWeights>
SPIKEFOLD_INLINE void sumInTilesWith(const double* s, Index begin, Index stop,
                                     const ConstDoubleMatrix& h, SpikeWeights weights,
                                     std::int32_t t0, std::int32_t t1, const DoubleMatrix& out) {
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
                while (last < stop && p(last) <= hi) ++last;
                while (first < last && p(first) <= a - L) ++first;
                next[g] = first;
                end[g] = last;
            }
            for (Index k = 0; k < segments; ++k) {
                if (segments > 1) terms.build(w, L, segmentStart(k));
                const bool found =
                    kBlockReadsFor<SpikeWeights> &&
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
                    double* to = k + 1 < segments ? block + g * T
                                 : rows < T       ? scratch
                                                  : col + b0 + g * T;
                    SPIKEFOLD_UNROLL
                    for (int v = 0; v < Vectors; ++v) {
                        std::memcpy(to + v * Lanes, &sums[v], sizeof(Vec));
                    }
                    if (k + 1 == segments && rows < T) {
                        std::copy(scratch, scratch + rows, col + b0 + g * T);
                    }
                }
            }
        }
    }
}

// The tile sums of every column, groupColumns columns together (1: column
// by column); the weights' check for infinite or NaN values only where some
// processed spike's weight is one.
template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumInTiles(const double* s, Processed range, const ConstDoubleMatrix& h,
                                 SpikeWeights weights, std::int32_t t0, std::int32_t t1,
                                 const DoubleMatrix& out, Index groupColumns) {
    if (h.rows == 0) {
        // No terms (and no weight is read).
        for (Index j = 0; j < out.cols; ++j) {
            std::fill(out.data + j * out.rows, out.data + (j + 1) * out.rows, 0.0);
        }
        return;
    }
    // Times at or below -2^31 add nothing; ascending, they lead the run.
    Index begin = range.begin;
    while (begin < range.end && !placed(s[begin])) ++begin;
    // Every spike from begin on with p <= t1 adds a term: it has p >= t0 -
    // L + 1 (at or beyond the skip threshold).
    Index stop = range.end;
    while (stop > begin && truncatedTime(s[stop - 1]) > Index{t1}) --stop;
    const bool finite = weights.allFinite(begin, stop, out.cols);
    if (groupColumns > 1) {
        if (finite) {
            sumColumnsInTiles<Vec, Lanes, false>(s, begin, stop, h, weights, t0, t1, out,
                                                 groupColumns);
        } else {
            sumColumnsInTiles<Vec, Lanes, true>(s, begin, stop, h, weights, t0, t1, out,
                                                groupColumns);
        }
    } else if (finite) {
        sumInTilesWith<Vec, Lanes, false>(s, begin, stop, h, weights, t0, t1, out);
    } else {
        sumInTilesWith<Vec, Lanes, true>(s, begin, stop, h, weights, t0, t1, out);
    }
}

// ---- choosing the strategy for ascending times ----------------------------------
//
// Register tiles, except where the train is sparse, under one processed
// spike per kSparseRows window rows, and either
//   - the waveform takes more than one segment on the path (its copies are
//     then made again for every block of tiles, spikes or not): the blocks
//     measured faster there (the crossover lay between 1 in 50 and 1 in 20
//     rows, for waveforms of 300 to 4000 samples on AVX2), or
//   - the tiles go column by column (tileColumnsTogether is 1) and the
//     blocks leave by streaming stores (an output of 8 to 32 MiB): there the
//     blocks, which add fewer terms than the tiles' whole vectors at this
//     density and write the output without reading it, measured 15-25%
//     faster into fresh memory (1 spike in 40 rows, waveforms of 20 to 200
//     samples, 1.5e6 to 4e6 rows on AVX2), while the tiles were faster in
//     the caches (13% at 1e5 rows) and above 32 MiB as fast.
// Tiles were faster at every other density for waveforms of one segment,
// from 1 to 200 samples.
constexpr Index kSparseRows = 32;

template <int Lanes>
bool tilesOnPath(Index spikes, Index rows, Index L, Index K) {
    constexpr Index T = Index{Lanes} * kTileVectors;
    if (spikes * kSparseRows >= rows) return true;
    if (L + T - 1 > kSegment<Lanes>) return false;
    return !blocksStream(rows * K) || groupColumnsOnPath<Lanes>(L, K) > 1;
}

// f(std::integral_constant<int, Lanes>{}) for a path's lanes (1, 2, 4 or 8),
// where a rule is asked outside the path's own code.
template <class F>
auto withLanes(int lanes, F f) {
    switch (lanes) {
        case 1:
            return f(std::integral_constant<int, 1>{});
        case 2:
            return f(std::integral_constant<int, 2>{});
        case 4:
            return f(std::integral_constant<int, 4>{});
        default:
            return f(std::integral_constant<int, 8>{});
    }
}

bool tilesFor(int lanes, Index spikes, Index rows, Index L, Index K) {
    return withLanes(lanes, [&](auto n) { return tilesOnPath<n>(spikes, rows, L, K); });
}

Index groupColumnsFor(int lanes, Index L, Index K) {
    return withLanes(lanes, [&](auto n) { return groupColumnsOnPath<n>(L, K); });
}

// The lanes of a path's vectors, on the path it falls back to where this
// build or CPU lacks it.
int lanesOf(SimdPath path) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    constexpr int kPortableLanes = 2;
#else
    constexpr int kPortableLanes = 1;
#endif
    if (!simdPathAvailable(path)) return kPortableLanes;
    switch (path) {
        case SimdPath::Scalar:
            return 1;
        case SimdPath::Portable:
            return kPortableLanes;
#if defined(SPIKEFOLD_X86_PATHS)
        case SimdPath::Avx2:
            return 4;
        case SimdPath::Avx512:
            return 8;
#endif
        default:
            return kPortableLanes;
    }
}

}  // namespace

AscendingSums ascendingSumsOn(SimdPath path, std::int64_t spikes, std::int64_t rows, std::int32_t L,
                              std::int32_t K) {
    return tilesFor(lanesOf(path), spikes, rows, std::max(L, 0), std::max(K, 1))
               ? AscendingSums::Tiles
               : AscendingSums::Blocks;
}

std::int64_t tileColumnsTogether(SimdPath path, std::int32_t L, std::int32_t K) {
    return groupColumnsFor(lanesOf(path), std::max(L, 0), std::max(K, 0));
}

namespace {

// ---- one function per strategy and path -----------------------------------------
//
// Each strategy is a function of its own on every path, so that a call's
// stack frame holds only the buffers of the strategy it takes: the tiles of
// several columns their copies of the group's waveforms, the tiles column
// by column one column's copies and reads, the blocks their block of rows,
// one spike after another nothing of size.
enum class Strategy { ListOrder, Blocks, ColumnTiles, GroupedTiles };

// What a strategy sums: the processed spikes of s, weights null for the
// unweighted form, else the spikes' weights (spinds.rows by 1 or by h.cols),
// into out, rows t0 .. t1 of the window, a piece of the call's output of
// callStorage doubles.
struct SumJob {
    const double* s;
    Processed range;
    ConstDoubleMatrix h;
    const ConstDoubleMatrix* weights;
    std::int32_t t0, t1;
    DoubleMatrix out;
    std::int64_t callStorage;
};

template <Strategy S, class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumBy(const SumJob& job, SpikeWeights weights) {
    if constexpr (S == Strategy::ListOrder) {
        sumInListOrder<Vec, Lanes>(job.s, job.range, job.h, weights, job.t0, job.t1, job.out);
    } else if constexpr (S == Strategy::Blocks) {
        sumInBlocks<Vec, Lanes>(job.s, job.range, job.h, weights, job.t0, job.out, job.callStorage);
    } else {
        const Index columns =
            S == Strategy::GroupedTiles ? groupColumnsOnPath<Lanes>(job.h.rows, job.out.cols) : 1;
        sumInTiles<Vec, Lanes>(job.s, job.range, job.h, weights, job.t0, job.t1, job.out, columns);
    }
}

// A strategy on one path. The elements of a run go in the path's vectors;
// in a build without vector types one at a time on every path.
template <Strategy S, class Vec, int Lanes>
SPIKEFOLD_INLINE void sumByOnPath(const SumJob& job) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    using RunVec = Vec;
    constexpr int runLanes = Lanes;
#else
    using RunVec = double;
    constexpr int runLanes = 1;
#endif
    if (job.weights == nullptr) {
        sumBy<S, RunVec, runLanes>(job, NoWeights{});
        return;
    }
    const Index stride = job.weights->cols == 1 ? 0 : job.weights->rows;
    sumBy<S, RunVec, runLanes>(job, Weights{job.weights->data, stride});
}

// The bodies of the path functions (SPIKEFOLD_PATH_FUNCTIONS), one set per
// strategy.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void listOrderPath(const SumJob& job) {
    sumByOnPath<Strategy::ListOrder, Vec, Lanes>(job);
}
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void blocksPath(const SumJob& job) {
    sumByOnPath<Strategy::Blocks, Vec, Lanes>(job);
}
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void columnTilesPath(const SumJob& job) {
    sumByOnPath<Strategy::ColumnTiles, Vec, Lanes>(job);
}
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void groupedTilesPath(const SumJob& job) {
    sumByOnPath<Strategy::GroupedTiles, Vec, Lanes>(job);
}

SPIKEFOLD_PATH_FUNCTIONS(listOrder)
SPIKEFOLD_PATH_FUNCTIONS(blocks)
SPIKEFOLD_PATH_FUNCTIONS(columnTiles)
SPIKEFOLD_PATH_FUNCTIONS(groupedTiles)

// The stack a strategy's buffers take on a path of Lanes lanes; the rest of
// its frame, and what it calls, within kStackMargin.
constexpr std::int64_t kStackMargin = 16384;

template <int Lanes>
std::int64_t stackBytesOnPath(Strategy strategy) {
    constexpr Index T = Index{Lanes} * kTileVectors;
    switch (strategy) {
        case Strategy::Blocks:
            return sizeof(double[kBlockRows + 8 + 16]);
        case Strategy::ColumnTiles:
            return sizeof(PhaseCopies<Lanes, T>) + sizeof(BlockReads<Lanes, T>) +
                   sizeof(double[(kTileBlock + 1) * T]);
        case Strategy::GroupedTiles:
            return sizeof(GroupCopies<Lanes, T>) + sizeof(std::int32_t[kBlockReads]) +
                   sizeof(double[T]);
        default:
            return 0;
    }
}

// The chosen strategy where the calling thread's stack has room for it,
// else the next that has (the grouped tiles column by column, the tiles in
// blocks, the blocks one spike after another): every one gives the same
// bits, and one spike after another needs no room of its own.
Strategy strategyWithinStack(Strategy chosen, int lanes) {
    if (chosen == Strategy::ListOrder) return chosen;
    const std::int64_t room = threadStackRoom();
    for (Strategy s = chosen; s != Strategy::ListOrder;
         s = static_cast<Strategy>(static_cast<int>(s) - 1)) {
        const std::int64_t need =
            withLanes(lanes, [s](auto n) { return stackBytesOnPath<n>(s); }) + kStackMargin;
        if (need <= room) return s;
    }
    return Strategy::ListOrder;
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

// kPieceRows, the rows of a piece of rows, is a multiple of every path's
// block of tiles and of the blocks' rows.
static_assert(kPieceRows % kBlockRows == 0, "pieces of whole blocks");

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
    auto strategy = static_cast<Strategy>(plan.strategy);
    if (strategy != Strategy::ListOrder && (r0 > 0 || r1 < R)) {
        range.begin = firstAfter(plan.s, range.begin, range.end, Index{t0} - L);
        range.end = firstAfter(plan.s, range.begin, range.end, Index{t1});
    }
    if (strategy == Strategy::GroupedTiles && j1 - j0 == 1) strategy = Strategy::ColumnTiles;
    const DoubleMatrix out{static_cast<std::int32_t>(r1 - r0), static_cast<std::int32_t>(j1 - j0),
                           plan.out.data + j0 * R + r0};
    const SumJob job{plan.s, range, h,   plan.weighted ? &weights : nullptr,
                     t0,     t1,    out, plan.out.storage()};
    switch (strategy) {
        case Strategy::ListOrder:
            runOnPath(plan.path, listOrderPaths, job);
            return;
        case Strategy::Blocks:
            runOnPath(plan.path, blocksPaths, job);
            return;
        case Strategy::ColumnTiles:
            runOnPath(plan.path, columnTilesPaths, job);
            return;
        case Strategy::GroupedTiles:
            runOnPath(plan.path, groupedTilesPaths, job);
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

SpikeSumPlan planSpikeSums(SimdPath path, const ConstDoubleMatrix& spinds,
                           const ConstDoubleMatrix& h_currents, const ConstDoubleMatrix* weights,
                           std::int32_t t0, std::int32_t t1, const DoubleMatrix& out) {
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
    const int lanes = lanesOf(path);
    Strategy strategy = Strategy::ListOrder;
    if (ascending(plan.s, range)) {
        if (!tilesFor(lanes, range.end - range.begin, out.rows, plan.h.rows, out.cols)) {
            strategy = Strategy::Blocks;
        } else if (plan.h.cols > 1 && groupColumnsFor(lanes, plan.h.rows, out.cols) > 1) {
            strategy = Strategy::GroupedTiles;
        } else {
            strategy = Strategy::ColumnTiles;
        }
    }
    plan.strategy = static_cast<int>(strategyWithinStack(strategy, lanes));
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

void sumSpikeCurrentsWith(SimdPath path, const ConstDoubleMatrix& spinds,
                          const ConstDoubleMatrix& h_currents, std::int32_t t0, std::int32_t t1,
                          const DoubleMatrix& out) {
    SpikeSumPlan plan = planSpikeSums(path, spinds, h_currents, nullptr, t0, t1, out);
    cutSpikeSums(plan, 1);
    runEveryPiece(plan);
}

void sumSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                      std::int32_t t0, std::int32_t t1, const DoubleMatrix& out) {
    sumSpikeCurrentsWith(pathFor(out), spinds, h_currents, t0, t1, out);
}

void sumWeightedSpikeCurrentsWith(SimdPath path, const ConstDoubleMatrix& spinds,
                                  const ConstDoubleMatrix& h_currents,
                                  const ConstDoubleMatrix& weights, std::int32_t t0,
                                  std::int32_t t1, const DoubleMatrix& out) {
    SpikeSumPlan plan = planSpikeSums(path, spinds, h_currents, &weights, t0, t1, out);
    cutSpikeSums(plan, 1);
    runEveryPiece(plan);
}

void sumWeightedSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                              const ConstDoubleMatrix& weights, std::int32_t t0, std::int32_t t1,
                              const DoubleMatrix& out) {
    sumWeightedSpikeCurrentsWith(pathFor(out), spinds, h_currents, weights, t0, t1, out);
}

SpikeSumPlan planSpikeSums(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                           const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                           const DoubleMatrix& out) {
    return planSpikeSums(pathFor(out), spinds, h_currents, weights, t0, t1, out);
}

bool spikeSumWritesEveryElement(std::int32_t t0, std::int32_t t1) {
    return t1 >= t0;
}
