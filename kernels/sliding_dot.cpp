// Forward sliding dot product: a scalar loop and blocked vector paths with
// one accumulator per output, chosen at run time.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/sliding_dot.hpp"

#include "kernels/lane_transpose.hpp"
#include "kernels/simd_paths.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

// Products meet sums here: each operation rounded on its own (config.hpp).
SPIKEFOLD_ROUND_EACH_OPERATION

namespace {

using Index = std::ptrdiff_t;

struct Problem {
    const double* x;
    const double* h;
    double* y;
    Index n;
    Index m;
    Index outputs;  // outputs 0 .. outputs - 1 are computed (outputs <= n)

    // Number of terms in the sum of output i.
    Index terms(Index i) const { return std::min(m, n - i); }
};

Problem problemOf(const ConstDoubleMatrix& signal, const ConstDoubleMatrix& kernel,
                  const DoubleMatrix& output) {
    Problem p;
    p.x = signal.data;
    p.h = kernel.data;
    p.y = output.data;
    p.n = signal.rows > 0 ? std::max<Index>(signal.cols, 0) : 0;
    p.m = kernel.rows > 0 ? std::max<Index>(kernel.cols, 0) : 0;
    p.outputs = p.n;
    return p;
}

// Outputs [from, to), one at a time, in the stated order.
void slideScalar(const Problem& p, Index from, Index to) {
    for (Index i = from; i < to; ++i) {
        const Index count = p.terms(i);
        double acc = SPIKEFOLD_ROUNDED(0.0);
        for (Index l = 0; l < count; ++l) {
            acc = acc + SPIKEFOLD_ROUNDED(p.h[l] * p.x[i + l]);
        }
        p.y[i] = acc;
    }
}

// Finishes the outputs [i0, i0 + width) whose first `done` terms are already
// summed in y: output i0 + w still has terms l = done .. terms(i0 + w) - 1.
// Loops l outside and outputs inside so the sums advance side by side.
void finishCutShort(const Problem& p, Index i0, Index width, Index done) {
    const Index longest = p.terms(i0);
    for (Index l = done; l < longest; ++l) {
        const double hl = p.h[l];
        for (Index w = 0; w < width && l < p.terms(i0 + w); ++w) {
            p.y[i0 + w] = p.y[i0 + w] + SPIKEFOLD_ROUNDED(hl * p.x[i0 + w + l]);
        }
    }
}

// Term l of every output of a block: lane t of accumulator v, for output
// i0 + v * Lanes + t, adds the rounded product h[l] * x[i0 + v * Lanes + t + l].
template <class Vec, int Lanes, int Vectors>
SPIKEFOLD_INLINE void addTerm(Vec* acc, const double* xs, double hl, Index l) {
    SPIKEFOLD_UNROLL
    for (int v = 0; v < Vectors; ++v) {
        Vec xv;
        std::memcpy(&xv, xs + l + v * Lanes, sizeof xv);
        acc[v] = acc[v] + SPIKEFOLD_ROUNDED(hl * xv);
    }
}

// Outputs [from, outputs) in blocks of Lanes * Vectors consecutive outputs, the
// last fewer than a block by the scalar loop. Every output has its own lane
// of an accumulator; for l ascending, each lane takes the rounded product
// h[l] * x[i + l] and adds it to its running sum. The terms all outputs of a
// block share run in vectors; the few left for the shorter
// sums of a cut-short block are finished one by one, in order. Kernels of
// FixedM elements (1 .. 16; 0 for any other length) have the loop over l
// unrolled: the same sums, in the same order. Each accumulator goes straight
// to the output with an unaligned store, so no vector needs an aligned stack
// slot.
template <class Vec, int Lanes, int Vectors, int FixedM>
SPIKEFOLD_INLINE void slideBlocks(const Problem& p, Index from) {
    constexpr Index width = Index{Lanes} * Vectors;
    Index i0 = from;
    for (; i0 + width <= p.outputs; i0 += width) {
        const Index common = p.terms(i0 + width - 1);
        Vec acc[Vectors];
        SPIKEFOLD_UNROLL
        for (int v = 0; v < Vectors; ++v) {
            acc[v] = SPIKEFOLD_ROUNDED(Vec{});
        }
        const double* xs = p.x + i0;
        if (FixedM > 0 && common == FixedM) {
            SPIKEFOLD_UNROLL
            for (Index l = 0; l < FixedM; ++l) {
                addTerm<Vec, Lanes, Vectors>(acc, xs, p.h[l], l);
            }
        } else {
            for (Index l = 0; l < common; ++l) {
                addTerm<Vec, Lanes, Vectors>(acc, xs, p.h[l], l);
            }
        }
        SPIKEFOLD_UNROLL
        for (int v = 0; v < Vectors; ++v) {
            std::memcpy(p.y + i0 + v * Lanes, &acc[v], sizeof acc[v]);
        }
        if (p.terms(i0) > common) {
            finishCutShort(p, i0, width, common);
        }
    }
    slideScalar(p, i0, p.outputs);
}

// Kernels of at least this many elements take interleaved tiles
// (slideInterleaved) for all but the last outputs.
constexpr Index kInterleavedKernel = 32;

// Interleaved tiles, for long kernels: the same sums in the same order, with
// every load of x aligned to the vector.
//
// A tile is Lanes stripes of S consecutive outputs: lane j of a vector holds
// output T0 + j * S + o, for the tile's first output T0 and o < S. Its x is
// copied once into a stack buffer with the stripes side by side, row k
// holding x[T0 + j * S + k] in lane j, so that term l of the outputs o is
// row o + l, one aligned vector, and each row serves Vectors successive term
// steps of Vectors accumulators (outputs o .. o + Vectors - 1 of every
// stripe), from the first-level cache. Terms are summed in passes of up to
// `chunk` (the rows of a pass are copied before it); the sums wait in a
// second buffer between passes (doubles either way, so the bits are those of
// one pass), and after the last each block's sums are turned back into the
// stripes of the output.
// Only tiles whose every output has all m terms are taken; returns the first
// output left to the other paths.
template <class Vec, int Lanes, int Vectors>
SPIKEFOLD_INLINE Index slideInterleaved(const Problem& p) {
    constexpr Index rowCapacity = (24 * 1024) / (Index{Lanes} * sizeof(double));  // 24 KiB
    static_assert(rowCapacity > 2 * Vectors, "too few rows for one block");
    alignas(64) double rows[rowCapacity * Lanes];
    alignas(64) double sums[rowCapacity * Lanes];
    const Index chunk = std::min(p.m, rowCapacity / 2);
    const Index S = (rowCapacity - chunk) / Vectors * Vectors;  // outputs per stripe

    Index T0 = 0;
    for (; T0 + Index{Lanes} * S + p.m - 1 <= p.n && T0 + Index{Lanes} * S <= p.outputs;
         T0 += Index{Lanes} * S) {
        for (Index l0 = 0; l0 < p.m; l0 += chunk) {
            const Index count = std::min(chunk, p.m - l0);
            // Row k of this pass: x[T0 + j * S + l0 + k] in lane j, for the
            // rows o + l - l0 the pass reads (o < S, l < l0 + count).
            lanes::interleave<Vec, Lanes>(p.x + T0 + l0, S, rows, S + count - 1);
            const double* h = p.h + l0;
            // While the rows are summed, each block asks for a share of
            // the lines the tile reads and writes next: the next tile's x
            // (the last pass) or this tile's next pass, and the output of
            // this tile, so that the copies in and out find them in cache.
            const bool last = l0 + count >= p.m;
            const Index ahead = last ? std::min(T0 + Index{Lanes} * S, p.n) : T0 + l0 + count;
            const Index aheadEnd = last ? std::min(T0 + 2 * Index{Lanes} * S + p.m, p.n)
                                        : std::min(T0 + Index{Lanes} * S + l0 + 2 * count, p.n);
            const Index outEnd = last ? T0 + Index{Lanes} * S : T0;
            const Index groups = S / Vectors;
            const Index aheadShare = (aheadEnd - ahead + groups - 1) / groups;
            const Index outShare = (outEnd - T0 + groups - 1) / groups;
            for (Index o = 0; o < S; o += Vectors) {
                const Index g = o / Vectors;
                for (Index e = ahead + g * aheadShare;
                     e < std::min(aheadEnd, ahead + (g + 1) * aheadShare); e += 8) {
                    SPIKEFOLD_PREFETCH(p.x + e);
                }
                for (Index e = T0 + g * outShare; e < std::min(outEnd, T0 + (g + 1) * outShare);
                     e += 8) {
                    SPIKEFOLD_PREFETCH_FOR_WRITE(p.y + e);
                }
                Vec acc[Vectors];
                SPIKEFOLD_UNROLL
                for (int v = 0; v < Vectors; ++v) {
                    if (l0 == 0) {
                        acc[v] = SPIKEFOLD_ROUNDED(Vec{});
                    } else {
                        std::memcpy(&acc[v], sums + (o + v) * Lanes, sizeof acc[v]);
                    }
                }
                SPIKEFOLD_UNROLL_BY_2
                for (Index d = 0; d < count; ++d) {
                    // Term l0 + d: accumulator v reads row o + v + d.
                    const double hl = h[d];
                    const double* at = rows + (o + d) * Lanes;
                    SPIKEFOLD_FRESH_ADDRESS(at);
                    SPIKEFOLD_UNROLL
                    for (int v = 0; v < Vectors; ++v) {
                        Vec xv;
                        std::memcpy(&xv, at + v * Lanes, sizeof xv);
                        acc[v] = acc[v] + SPIKEFOLD_ROUNDED(hl * xv);
                    }
                }
                // After the last pass, y[T0 + j * S + o + v] = lane j of
                // accumulator v; before it, the sums wait.
                SPIKEFOLD_UNROLL
                for (int v = 0; v < Vectors; ++v) {
                    std::memcpy(sums + (o + v) * Lanes, &acc[v], sizeof acc[v]);
                }
                if (last) {
                    lanes::deinterleave<Vec, Lanes>(sums + o * Lanes, p.y + T0 + o, S, Vectors);
                }
            }
        }
    }
    return T0;
}

// The block loop for this kernel length: unrolled for the lengths of
// FixedLengths, the general loop for any other.
template <class Vec, int Lanes, int Vectors, int... FixedLengths>
SPIKEFOLD_INLINE void slideAnyLength(const Problem& p,
                                     std::integer_sequence<int, FixedLengths...>) {
    const bool unrolled =
        ((p.m == FixedLengths && (slideBlocks<Vec, Lanes, Vectors, FixedLengths>(p, 0), true)) ||
         ...);
    if (!unrolled) {
        slideBlocks<Vec, Lanes, Vectors, 0>(p, 0);
    }
}

// Kernels of 1 .. 16 elements have the loop over l unrolled; kernels of
// kInterleavedKernel elements and more take interleaved tiles (of
// InterleavedVectors accumulators) and blocks for the last outputs.
template <class Vec, int Lanes, int Vectors, int InterleavedVectors>
SPIKEFOLD_INLINE void slideAnyLength(const Problem& p) {
    if (p.m >= kInterleavedKernel) {
        const Index from = slideInterleaved<Vec, Lanes, InterleavedVectors>(p);
        slideBlocks<Vec, Lanes, Vectors, 0>(p, from);
        return;
    }
    using Lengths = std::make_integer_sequence<int, 17>;  // 0 .. 16: 0 is the general loop
    slideAnyLength<Vec, Lanes, Vectors>(p, Lengths{});
}

// The body of every path (SPIKEFOLD_PATH_FUNCTIONS): one lane, every output
// by the scalar loop; wider, blocks of the path's vectors (the portable
// path's plain arrays in a build without vector types), with as many
// accumulators as the row's tuning gives (slideVectors, slideTileVectors
// in the interleaved tiles: as many as its registers hold).
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void slideOnPath(const Problem& p) {
    if constexpr (Lanes == 1) {
        slideScalar(p, 0, p.outputs);
    } else {
        constexpr PathTuning tuning = tuningOfLanes<Lanes>();
        slideAnyLength<Vec, Lanes, tuning.slideVectors, tuning.slideTileVectors>(p);
    }
}

SPIKEFOLD_PATH_FUNCTIONS(slideOn)

// Lags first .. first + count - 1 of signal x (n samples) and kernel h (m
// elements) into y[0 .. count - 1], y[i] at lag first + i, each sum in the
// order forwardSlidingDot states, by forward problems on the path:
//   lags 0 .. n - 1: the forward outputs at those lags, a problem whose
//     signal starts at the first lag and whose output count is limited;
//   lags -(m - 1) .. -1: lag k sums h[l] x[k + l] for l = -k .. up, which
//     is, with j = k + l ascending from 0, x[j] h[-k + j]: the forward
//     output at lag -k of the problem with signal and kernel swapped (each
//     product the same rounded value, as multiplication commutes exactly,
//     the terms in the same order). That problem's outputs run the other
//     way, so they are computed into place and then reversed;
//   every other lag has no term: +0.
void slideLags(SimdPath path, const double* x, Index n, const double* h, Index m, Index first,
               double* y, Index count) {
    const Index end = first + count;
    // Lags before -(m - 1), or from n on: no term.
    for (Index i = 0; i < count; ++i) {
        const Index lag = first + i;
        if (lag <= -m || lag >= n) y[i] = 0.0;
    }
    const Index negFrom = std::max(first, -(m - 1));
    const Index negTo = std::min(end, Index{0});  // lags negFrom .. negTo - 1
    if (negFrom < negTo) {
        Problem q;
        q.x = h + (1 - negTo);  // the swapped problem's signal, from output 1 - negTo on
        q.n = m - (1 - negTo);
        q.h = x;
        q.m = n;
        q.y = y + (negFrom - first);
        q.outputs = negTo - negFrom;
        runOnPath(path, slideOnPaths, q);
        // Reversed by hand: std::reverse's std::swap<double> would be a weak
        // symbol of default visibility, exported by every kind of module.
        for (Index a = 0, b = q.outputs - 1; a < b; ++a, --b) {
            const double held = q.y[a];
            q.y[a] = q.y[b];
            q.y[b] = held;
        }
    }
    const Index posFrom = std::max(first, Index{0});
    const Index posTo = std::min(end, n);  // lags posFrom .. posTo - 1
    if (posFrom < posTo) {
        Problem q;
        q.x = x + posFrom;
        q.n = n - posFrom;
        q.h = h;
        q.m = m;
        q.y = y + (posFrom - first);
        q.outputs = posTo - posFrom;
        runOnPath(path, slideOnPaths, q);
    }
}

Index lengthOf(const ConstDoubleMatrix& a) {
    return a.rows > 0 ? std::max<Index>(a.cols, 0) : 0;
}

}  // namespace

bool slideWritesEveryElement(const ConstDoubleMatrix& signal) {
    return signal.rows <= 1 || signal.cols <= 0;
}

void forwardSlidingDotWith(SimdPath path, const ConstDoubleMatrix& signal,
                           const ConstDoubleMatrix& kernel, const DoubleMatrix& output) {
    runOnPath(path, slideOnPaths, problemOf(signal, kernel, output));
}

void forwardSlidingDot(const ConstDoubleMatrix& signal, const ConstDoubleMatrix& kernel,
                       const DoubleMatrix& output) {
    forwardSlidingDotWith(simdPathForElements(signal.cols), signal, kernel, output);
}

void slidingDotLagsWith(SimdPath path, const ConstDoubleMatrix& signal,
                        const ConstDoubleMatrix& kernel, std::int64_t firstLag,
                        const DoubleMatrix& output) {
    slideLags(path, signal.data, lengthOf(signal), kernel.data, lengthOf(kernel),
              static_cast<Index>(firstLag), output.data, lengthOf(output));
}

void slidingDotLags(const ConstDoubleMatrix& signal, const ConstDoubleMatrix& kernel,
                    std::int64_t firstLag, const DoubleMatrix& output) {
    slidingDotLagsWith(simdPathForElements(lengthOf(output)), signal, kernel, firstLag, output);
}

std::int64_t slidingDotTerms(const SlidingDotPlan& plan) {
    const std::int64_t perOutput = std::max<std::int64_t>(1, std::min(plan.n, plan.m));
    return plan.channels * plan.count * perOutput;
}

WorkPieces slidingDotPieces(const SlidingDotPlan& plan) {
    WorkPieces work;
    work.count = plan.channels > 0 && plan.count > 0 ? std::max<std::int64_t>(plan.pieces, 1) : 0;
    work.run = runSlidingDotPiece;
    work.plan = &plan;
    return work;
}

// Piece p of P covers the outputs p * T / P .. (p + 1) * T / P - 1 of the
// T = channels * count in channel-major order: a run of lags of one channel,
// or the end of one and the start of the next ones. Each run is one lags
// call; a strided output (lagStep > 1) is computed in blocks of kBlock into
// a buffer on the stack and copied to its places.
void runSlidingDotPiece(const void* planAddress, std::int64_t piece) {
    const SlidingDotPlan& plan = *static_cast<const SlidingDotPlan*>(planAddress);
    const std::int64_t total = plan.channels * plan.count;
    const std::int64_t pieces = std::max<std::int64_t>(plan.pieces, 1);
    // total * piece fits: total <= 2^62 is far above any output a host makes.
    const std::int64_t from = total / pieces * piece + total % pieces * piece / pieces;
    const std::int64_t to = total / pieces * (piece + 1) + total % pieces * (piece + 1) / pieces;
    const ConstDoubleMatrix kernel{1, static_cast<std::int32_t>(plan.m), plan.kernel};
    for (std::int64_t at = from; at < to;) {
        const std::int64_t channel = at / plan.count;
        const std::int64_t k0 = at % plan.count;
        const std::int64_t k1 = std::min(plan.count, k0 + (to - at));
        const ConstDoubleMatrix signal{1, static_cast<std::int32_t>(plan.n),
                                       plan.signals + channel * plan.signalStride};
        double* out = plan.outputs + channel * plan.channelStep;
        if (plan.lagStep == 1) {
            slidingDotLagsWith(plan.path, signal, kernel, plan.firstLag + k0,
                               DoubleMatrix{1, static_cast<std::int32_t>(k1 - k0), out + k0});
        } else {
            constexpr std::int64_t kBlock = 256;
            double block[kBlock];
            for (std::int64_t k = k0; k < k1; k += kBlock) {
                const std::int64_t count = std::min(kBlock, k1 - k);
                slidingDotLagsWith(plan.path, signal, kernel, plan.firstLag + k,
                                   DoubleMatrix{1, static_cast<std::int32_t>(count), block});
                for (std::int64_t i = 0; i < count; ++i) {
                    out[(k + i) * plan.lagStep] = block[i];
                }
            }
        }
        at += k1 - k0;
    }
}
