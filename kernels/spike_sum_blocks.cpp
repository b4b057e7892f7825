// The pulse sums of ascending times in cache-sized blocks of rows: each
// block summed from +0 in a stack buffer, in whole chunks of the path's
// lanes under masks at the waveform's ends, then copied out (by streaming
// stores for outputs of some sizes); one function per path.
#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernels/processed_spikes.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/spike_copy_out.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/spike_sums.hpp"
#include "kernels/spike_terms.hpp"

#if defined(SPIKEFOLD_X86_PATHS)
#include <emmintrin.h>
#endif

SPIKEFOLD_ROUND_EACH_OPERATION

namespace spikesums {
namespace {

using spiketimes::placed;
using spiketimes::Processed;
using spiketimes::sampleOf;

// Rows of one output column summed together in a block that stays in the
// first-level cache: 16 KiB, in a buffer on the stack, then copied to the
// output.
constexpr Index kBlockRows = 2048;

// kPieceRows, the rows of a piece of rows, is a multiple of the blocks'
// rows.
static_assert(kPieceRows % kBlockRows == 0, "pieces of whole blocks");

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

template <class Vec, int Lanes>
SPIKEFOLD_INLINE void blocksPath(const SumJob& job) {
    using Run = RunVectors<Vec, Lanes>;
    if (job.weights == nullptr) {
        sumInBlocks<typename Run::Type, Run::kLanes>(job.s, job.range, job.h, NoWeights{}, job.t0,
                                                     job.out, job.callStorage);
    } else {
        sumInBlocks<typename Run::Type, Run::kLanes>(job.s, job.range, job.h, weightsOf(job),
                                                     job.t0, job.out, job.callStorage);
    }
}

SPIKEFOLD_PATH_FUNCTIONS(blocks)

}  // namespace

void sumInBlocksOn(SimdPath path, const SumJob& job) {
    runOnPath(path, blocksPaths, job);
}

std::int64_t blocksStackBytes(int) {
    return sizeof(double[kBlockRows + 8 + 16]);
}

}  // namespace spikesums
