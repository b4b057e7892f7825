// Linear-interpolation upsampling of every column by a whole factor.
//
// The kernels compute in the IEEE default floating-point mode (round to nearest, no flush-to-zero,
// no denormals-are-zero): called directly under denormals-are-zero the scalar and vector paths
// differ. The module entries run them under host/float_mode.hpp's guard.
#pragma once

#include <cstdint>

#include "kernels/double_matrix.hpp"
#include "kernels/simd_paths.hpp"

// What planUpsample derives from nbns and the row count M of x.
struct UpsamplePlan {
    std::int32_t factor = 0;    // nb: nbns truncated toward zero (-2^31 for NaN, Inf, out of range)
    double step = 0.0;          // dt = 1.0 / nbns, from the untruncated nbns
    std::int32_t tailRows = 0;  // h = nb / 2, truncated toward zero
    std::int32_t headRows = 0;  // k = nb - h
    std::int32_t outRows = 0;   // R = nb * M as a 32-bit two's-complement product
};

UpsamplePlan planUpsample(double nbns, std::int32_t inRows);

// Fills y (plan.outRows x x.cols) from x when nb >= 1; writes nothing when
// nb <= 0. With h = nb / 2, k = nb - h and R = nb * M, for every column j:
//   head     y[q - 1]  = x[0] * ((q + h) * dt),                q = 1 .. k
//   interior y[k + (m - 1) nb + q - 1], m = 1 .. M - 1, q = 1 .. nb:
//            N != 1:  (q * dt) * x[m] + ((nb - q) * dt) * x[m - 1]
//            N == 1:  (q * x[m] + (nb - q) * x[m - 1]) * dt
//   tail     y[R - h + i] = x[M - 1] * ((nb - 1 - i) * dt),     i = 0 .. h - 1
// Every product and sum is rounded on its own in the order written; the
// x[m - 1] term is evaluated even where its weight is zero, so a non-finite
// sample also reaches the row after it. Requires M >= 1 when nb >= 1 and
// x.cols > 0, R >= 0, and y laid out with row count R.
void upsampleColumns(const ConstDoubleMatrix& x, const UpsamplePlan& plan, const DoubleMatrix& y);

// The input position each output row stands for, in x's sample numbers
// counted from 1, as the fill weighs it: row r of the pair of samples m and
// m + 1 (m = 0 for the zero before the first sample, M for the last sample
// and the zero after it) is at m + w, where w = q * dt is the weight the row
// gives sample m + 1:
//   head     t[q - 1]                = 0 + (q + h) * dt,        q = 1 .. k
//   interior t[k + (m - 1) nb + q - 1] = m + q * dt,  m = 1 .. M - 1, q = 1 .. nb
//   tail     t[R - h + i]            = M + (i + 1) * dt,        i = 0 .. h - 1
// each product and sum rounded on its own. With nb <= 0 no row stands for
// a position: every element is NaN. Writes every one of the max(R, 0)
// elements of t (a column); requires M >= 1 when nb >= 1.
void upsampleRowPositions(const UpsamplePlan& plan, std::int32_t inRows, const DoubleMatrix& t);

// Whether upsampleColumns(x, plan, y) writes every element of y
// (plan.outRows x cols, a negative row count taken as 0), for x of inRows x
// cols: it does when nb >= 1 and x has rows, and writes nothing when
// nb <= 0, where the 32-bit product nb * M can still wrap to a positive row
// count. An output it does not fill must start at +0.
bool upsampleWritesEveryElement(const UpsamplePlan& plan, std::int32_t inRows, std::int32_t cols);

// The same on a chosen path (see simd_paths.hpp); an unavailable path falls
// back to the portable one.
void upsampleColumnsWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                         const DoubleMatrix& y);
