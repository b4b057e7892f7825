// Windowed spike-current summation, plain or weighted: skip phase, main
// phase, clipped adds, with the output walked in cache-sized blocks of rows;
// the adds in vectors of each path's width, chosen at run time.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/large_output.hpp"
#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_currents.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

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

// Whether the processed times never decrease; they are all below the stop
// threshold, so none is NaN.
bool ascending(const double* s, Processed range) {
    for (Index i = range.begin + 1; i < range.end; ++i) {
        if (s[i] < s[i - 1]) return false;
    }
    return true;
}

// ---- the terms of a spike ------------------------------------------------------
//
// A spike adds, in each column j, its terms w[q] = h_currents(q, j) as they
// are (Unit), or each one's product with the spike's weight for the
// column, rounded on its own before it is added (Scale). A term is formed
// in place (a vector by reference: wide vectors are never passed by value).
struct Unit {
    template <class V>
    SPIKEFOLD_INLINE void apply(V& w) const {
        static_cast<void>(w);
    }
};

struct Scale {
    double weight;
    template <class V>
    SPIKEFOLD_INLINE void apply(V& w) const {
        w = SPIKEFOLD_ROUNDED(weight * w);
    }
};

// Where the terms of spike i in a column come from: no weights (Unit
// terms), or the weights of the spikes, spike i's weight for column j at
// data[i + j * columnStride] (stride 0: one weight for every column). A
// spike's weight is read only when it adds a term.
struct NoWeights {
    NoWeights column(Index) const { return {}; }
    Unit termOf(Index) const { return {}; }
};

struct Weights {
    const double* data;
    Index columnStride;
    Weights column(Index j) const { return {data + j * columnStride, 0}; }
    Scale termOf(Index i) const { return {data[i]}; }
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
        if (!placed(s[i])) continue;
        const Index p = static_cast<Index>(s[i]);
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
        if (!placed(s[i])) continue;
        const Index p = static_cast<Index>(s[i]);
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
// order, and is copied to the output.
template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumInBlocks(const double* s, Processed range, const ConstDoubleMatrix& h,
                                  SpikeWeights weights, std::int32_t t0, const DoubleMatrix& out) {
    const Index R = out.rows, L = h.rows;
    const bool stream = out.storage() >= kStreamFrom && out.storage() < kStreamBelow;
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
            while (reach.begin < reach.end &&
                   (!placed(s[reach.begin]) || static_cast<Index>(s[reach.begin]) + L - 1 < lo)) {
                ++reach.begin;
            }
            Processed here = reach;
            here.end = here.begin;
            while (here.end < reach.end && static_cast<Index>(s[here.end]) <= hi) ++here.end;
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

template <class Vec, int Lanes, class SpikeWeights>
SPIKEFOLD_INLINE void sumWithWeights(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h,
                                     SpikeWeights weights, std::int32_t t0, std::int32_t t1,
                                     const DoubleMatrix& out) {
    const double* s = spinds.data;
    const Processed range = processedSpikes(s, spinds.rows, h.rows, t0, t1);
    if (ascending(s, range)) {
        sumInBlocks<Vec, Lanes>(s, range, h, weights, t0, out);
    } else {
        sumInListOrder<Vec, Lanes>(s, range, h, weights, t0, t1, out);
    }
}

// The sums on one path, the body of every path (SPIKEFOLD_PATH_FUNCTIONS):
// weights null for the unweighted form, else the spikes' weights
// (spinds.rows by 1 or by h.cols). The elements of a run go in the path's
// vectors; in a build without vector types one at a time on every path.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void sumOnPath(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h,
                                const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                                const DoubleMatrix& out) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    using RunVec = Vec;
    constexpr int runLanes = Lanes;
#else
    using RunVec = double;
    constexpr int runLanes = 1;
#endif
    if (weights == nullptr) {
        sumWithWeights<RunVec, runLanes>(spinds, h, NoWeights{}, t0, t1, out);
        return;
    }
    const Index stride = weights->cols == 1 ? 0 : weights->rows;
    sumWithWeights<RunVec, runLanes>(spinds, h, Weights{weights->data, stride}, t0, t1, out);
}

SPIKEFOLD_PATH_FUNCTIONS(sumOn)

// Every entry comes here: weights null for the unweighted form.
void sumOnChosenPath(SimdPath path, const ConstDoubleMatrix& spinds,
                     const ConstDoubleMatrix& h_currents, const ConstDoubleMatrix* weights,
                     std::int32_t t0, std::int32_t t1, const DoubleMatrix& out) {
    if (t1 < t0 || out.rows <= 0 || out.cols <= 0) {
        return;
    }
    const ConstDoubleMatrix h{std::max(h_currents.rows, 0), std::max(h_currents.cols, 0),
                              h_currents.data};
    runOnPath(path, sumOnPaths, spinds, h, weights, t0, t1, out);
}

SimdPath pathFor(const DoubleMatrix& out) {
    return simdPathForElements(out.storage());
}

}  // namespace

void sumSpikeCurrentsWith(SimdPath path, const ConstDoubleMatrix& spinds,
                          const ConstDoubleMatrix& h_currents, std::int32_t t0, std::int32_t t1,
                          const DoubleMatrix& out) {
    sumOnChosenPath(path, spinds, h_currents, nullptr, t0, t1, out);
}

void sumSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                      std::int32_t t0, std::int32_t t1, const DoubleMatrix& out) {
    sumOnChosenPath(pathFor(out), spinds, h_currents, nullptr, t0, t1, out);
}

void sumWeightedSpikeCurrentsWith(SimdPath path, const ConstDoubleMatrix& spinds,
                                  const ConstDoubleMatrix& h_currents,
                                  const ConstDoubleMatrix& weights, std::int32_t t0,
                                  std::int32_t t1, const DoubleMatrix& out) {
    sumOnChosenPath(path, spinds, h_currents, &weights, t0, t1, out);
}

void sumWeightedSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                              const ConstDoubleMatrix& weights, std::int32_t t0, std::int32_t t1,
                              const DoubleMatrix& out) {
    sumOnChosenPath(pathFor(out), spinds, h_currents, &weights, t0, t1, out);
}

bool spikeSumWritesEveryElement(std::int32_t t0, std::int32_t t1) {
    return t1 >= t0;
}
