// Sliding dot product of a kernel over a signal: the forward form, the kernel
// cut short at the signal's end, and any range of lags, cut short at both ends.
//
// The kernels compute in the IEEE default floating-point mode (round to nearest, no flush-to-zero,
// no denormals-are-zero): called directly under denormals-are-zero the scalar and vector paths
// differ. The module entries run them under host/float_mode.hpp's guard.
#pragma once

#include <cstdint>

#include "kernels/double_matrix.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/work_pieces.hpp"

// With n = signal.cols and m = kernel.cols (either taken as 0 when its view
// has no rows), for i = 0 .. n - 1:
//   y[i] = h[0] x[i] + h[1] x[i + 1] + ... + h[L - 1] x[i + L - 1],  L = min(m, n - i)
// summed from +0.0 with l ascending, each product h[l] * x[i + l] rounded,
// then added to the running sum (sum on the left) and rounded. Terms past the
// signal's end are left out, never taken as zero. Output positions 0 .. n - 1
// are assigned; every later position is left untouched. m = 0 gives +0.0
// everywhere. Output i is cut short where m > n - i; a kernel longer than
// the signal (m > n) cuts every output short, y[0] to its n terms, with no
// other change.
void forwardSlidingDot(const ConstDoubleMatrix& signal, const ConstDoubleMatrix& kernel,
                       const DoubleMatrix& output);

// Whether forwardSlidingDot writes every element of an output of the
// signal's shape: it assigns positions 0 .. n - 1, which is all of them only
// for a signal of at most one row (or no columns). The rest of a taller
// output must start at +0.
bool slideWritesEveryElement(const ConstDoubleMatrix& signal);

// The same on a chosen path (see simd_paths.hpp); an unavailable path falls
// back to the portable one.
void forwardSlidingDotWith(SimdPath path, const ConstDoubleMatrix& signal,
                           const ConstDoubleMatrix& kernel, const DoubleMatrix& output);

// A range of lags of one signal. With n and m as above and count =
// output.cols (0 when output has no rows), for i = 0 .. count - 1 and lag
// k = firstLag + i:
//   y[i] = sum over l = 0 .. m - 1 with 0 <= k + l <= n - 1 of h[l] x[k + l]
// summed from +0.0 with l ascending, each product rounded, then added to
// the running sum and rounded. Only products of samples inside the signal
// are taken: at both ends the kernel is cut short, never met by zeros. A
// lag with no such product (k <= -m or k >= n, every lag when m = 0 or
// n = 0) gives +0.0. Lags 0 .. n - 1 are forwardSlidingDot's outputs, bit
// for bit. Output positions 0 .. count - 1 are assigned and no other; each
// element is the same wherever the range starts, so that a range cut into
// pieces gives the bits of the whole. The signal's n samples are read
// contiguously from signal.data, the kernel's m from kernel.data.
void slidingDotLags(const ConstDoubleMatrix& signal, const ConstDoubleMatrix& kernel,
                    std::int64_t firstLag, const DoubleMatrix& output);

// The same on a chosen path; an unavailable path falls back to the portable
// one. Every path gives the same bits.
void slidingDotLagsWith(SimdPath path, const ConstDoubleMatrix& signal,
                        const ConstDoubleMatrix& kernel, std::int64_t firstLag,
                        const DoubleMatrix& output);

// A call over many signals (channels) of n samples each and one kernel,
// cut into pieces: the lags firstLag .. firstLag + count - 1 of every
// channel, channel c's lag firstLag + k (its element slidingDotLags gives at
// k) written to outputs[c * channelStep + k * lagStep]. Channel c's samples
// lie contiguously from signals + c * signalStride. Every piece writes its
// own outputs, each computed whole: any number of threads running the pieces
// in any order gives the bits of slidingDotLags on each channel.
struct SlidingDotPlan {
    SimdPath path = SimdPath::Portable;
    const double* signals = nullptr;
    std::int64_t signalStride = 0;
    std::int64_t n = 0;
    const double* kernel = nullptr;
    std::int64_t m = 0;
    std::int64_t channels = 0;
    std::int64_t firstLag = 0;
    std::int64_t count = 0;
    double* outputs = nullptr;
    std::int64_t channelStep = 0;
    std::int64_t lagStep = 1;
    // How many pieces the outputs are cut into: piecesFor(slidingDotTerms(plan),
    // threads, channels * count) in an entry; at least 1.
    std::int64_t pieces = 1;
};

// The terms of a plan's work, for piecesFor: outputs times min(n, m), at
// least one term per output.
std::int64_t slidingDotTerms(const SlidingDotPlan& plan);

// The plan's pieces (none when it has no output); the plan outlives their
// run.
WorkPieces slidingDotPieces(const SlidingDotPlan& plan);

// Runs piece `piece` of the SlidingDotPlan at plan.
void runSlidingDotPiece(const void* plan, std::int64_t piece);
