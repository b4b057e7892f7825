// Linear-interpolation upsampling of every column by a whole factor.
//
// The kernels compute in the IEEE default floating-point mode (round to nearest, no flush-to-zero,
// no denormals-are-zero): called directly under denormals-are-zero the scalar and vector paths
// differ. The module entries run them under host/float_mode.hpp's guard.
#pragma once

#include <cstdint>

#include "kernels/double_matrix.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/work_pieces.hpp"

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

// A share of a call: the columns [j0, j1) and, of each, the interior rows of the
// sample pairs (m - 1, m) for m in [m0, m1) (1 <= m0 <= m1 <= M; rows
// k + (m0 - 1) nb .. k + (m1 - 1) nb - 1), the head rows too where m0 = 1 and
// the tail rows where m1 = M. Each element has the bits upsampleColumns gives
// it: the formula follows the column count N of the whole x, so a range of
// one column of a wider x takes the multi-column form.
struct UpsampleRange {
    std::int32_t j0 = 0, j1 = 0;
    std::int32_t m0 = 1, m1 = 1;
};

// Writes the range's elements of y, and nothing else, on a chosen path (an
// unavailable one falls back to the portable path); nothing when nb <= 0.
void upsampleRangeWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                       const DoubleMatrix& y, const UpsampleRange& range);

// The columns [j0, j1) whole: every row of each.
void upsampleColumnRangeWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                             const DoubleMatrix& y, std::int32_t j0, std::int32_t j1);

// A call of upsampleColumnsWith cut into pieces (kernels/work_pieces.hpp):
// ranges of columnsPerPiece columns, each cut into ranges of pairsPerPiece
// sample pairs, piece c * pairPieces + p the column range c and pair range
// p. Pieces write disjoint elements, together every element
// upsampleColumnsWith writes, with its bits.
struct UpsampleWork {
    SimdPath path = SimdPath::Portable;
    ConstDoubleMatrix x;
    UpsamplePlan plan;
    DoubleMatrix y;
    std::int64_t columnsPerPiece = 1, pairsPerPiece = 1;
    std::int64_t columnPieces = 0, pairPieces = 0;
};

// A range of pairs of a piece holds at least this many pairs (but where
// the column has fewer): the vector runs' scalar rest at its end stays small.
constexpr std::int64_t kUpsamplePiecePairs = 64;

// The pieces for `threads` threads (piecesFor): ranges of whole column
// blocks of the kernel (8 columns, 32 for outputs of at most 4096 rows)
// while there are enough of them, else one block per range, each cut into
// ranges of pairs; one piece below kThreadedFromTerms output elements, none
// when nothing is written (nb <= 0, no rows or no columns). The pieces refer
// to work, which must outlive their run.
WorkPieces upsamplePieces(UpsampleWork& work, SimdPath path, const ConstDoubleMatrix& x,
                          const UpsamplePlan& plan, const DoubleMatrix& y, int threads);

// The pieces of a chosen cut: columnsPerPiece (1 .. N) columns and
// pairsPerPiece (from 1) pairs per piece, either taken within its range.
WorkPieces upsamplePiecesOf(UpsampleWork& work, SimdPath path, const ConstDoubleMatrix& x,
                            const UpsamplePlan& plan, const DoubleMatrix& y,
                            std::int64_t columnsPerPiece, std::int64_t pairsPerPiece);

// ---- x and y stored row by row -------------------------------------------
//
// The same elements, bit for bit, for x read row by row (x(m, j) at
// x.data[m * x.stride + j]: a C-ordered array, or rows or columns of one)
// into y stored row by row (y(r, j) at y.data[r * y.stride + j]): every row
// is the formula above across the columns, which follows x's column count
// N (N == 1: the single-column form). Vector paths run across the columns
// of a row, consecutive j in lanes, with each lane's roundings those of its
// element. Writes the range's elements and nothing else (the same ranges as
// upsampleRangeWith); nothing when nb <= 0; an unavailable path falls back
// to the portable one.
void upsampleRowMajorRangeWith(SimdPath path, const ConstRowMajorMatrix& x,
                               const UpsamplePlan& plan, const RowMajorMatrix& y,
                               const UpsampleRange& range);

// The whole of y (plan.outRows x x.cols, laid out row by row).
void upsampleRowMajorWith(SimdPath path, const ConstRowMajorMatrix& x, const UpsamplePlan& plan,
                          const RowMajorMatrix& y);

// A row-by-row call cut into pieces, as UpsampleWork: piece
// c * pairPieces + p the column range c and pair range p.
struct UpsampleRowMajorWork {
    SimdPath path = SimdPath::Portable;
    ConstRowMajorMatrix x;
    UpsamplePlan plan;
    RowMajorMatrix y;
    std::int64_t columnsPerPiece = 1, pairsPerPiece = 1;
    std::int64_t columnPieces = 0, pairPieces = 0;
};

// The columns of a piece of a row-by-row call, where its rows are not
// enough to cut (a multiple of every path's lanes): 256 columns, 2 KiB of
// each row.
constexpr std::int64_t kUpsampleRowPieceColumns = 256;

// The pieces for `threads` threads: ranges of sample pairs across all
// columns (each piece a run of whole output rows) while there are enough
// of them, else each cut into ranges of kUpsampleRowPieceColumns columns;
// one piece below kThreadedFromTerms output elements, none when nothing is
// written.
WorkPieces upsampleRowMajorPieces(UpsampleRowMajorWork& work, SimdPath path,
                                  const ConstRowMajorMatrix& x, const UpsamplePlan& plan,
                                  const RowMajorMatrix& y, int threads);

// The pieces of a chosen cut, as upsamplePiecesOf.
WorkPieces upsampleRowMajorPiecesOf(UpsampleRowMajorWork& work, SimdPath path,
                                    const ConstRowMajorMatrix& x, const UpsamplePlan& plan,
                                    const RowMajorMatrix& y, std::int64_t columnsPerPiece,
                                    std::int64_t pairsPerPiece);
