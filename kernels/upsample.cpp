// Linear-interpolation upsampling: the plan and both interior forms.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/upsample.hpp"

#include "kernels/simd_paths.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

// Products meet sums here: each operation rounded on its own (config.hpp).
SPIKEFOLD_ROUND_EACH_OPERATION

UpsamplePlan planUpsample(double nbns, std::int32_t inRows) {
    UpsamplePlan plan;
    plan.factor = truncateToInt32(nbns);
    plan.step = 1.0 / nbns;
    plan.tailRows = plan.factor / 2;
    plan.headRows = plan.factor - plan.tailRows;
    plan.outRows = static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.factor) *
                                             static_cast<std::uint32_t>(inRows));
    return plan;
}

bool upsampleWritesEveryElement(const UpsamplePlan& plan, std::int32_t inRows, std::int32_t cols) {
    if (cols <= 0) {
        return true;  // no elements
    }
    if (plan.factor >= 1) {
        return inRows >= 1;
    }
    return plan.outRows <= 0;  // nothing is written, so only an empty output is filled
}

void upsampleRowPositions(const UpsamplePlan& plan, std::int32_t inRows, const DoubleMatrix& t) {
    const std::int64_t R = std::max(plan.outRows, 0);
    double* out = t.data;
    if (plan.factor < 1 || inRows < 1) {
        for (std::int64_t r = 0; r < R; ++r) out[r] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const std::int64_t nb = plan.factor, h = plan.tailRows, k = plan.headRows, M = inRows;
    const double dt = plan.step;
    for (std::int64_t q = 1; q <= k; ++q) {
        *out++ = SPIKEFOLD_ROUNDED(0.0) + SPIKEFOLD_ROUNDED(static_cast<double>(q + h) * dt);
    }
    for (std::int64_t m = 1; m < M; ++m) {
        for (std::int64_t q = 1; q <= nb; ++q) {
            *out++ = static_cast<double>(m) + SPIKEFOLD_ROUNDED(static_cast<double>(q) * dt);
        }
    }
    for (std::int64_t i = 0; i < h; ++i) {
        *out++ = static_cast<double>(M) + SPIKEFOLD_ROUNDED(static_cast<double>(i + 1) * dt);
    }
}

namespace {

using Index = std::ptrdiff_t;

// Columns handled together in the multi-column form: each row's weights are
// computed once per block and applied across the block's columns.
constexpr Index kColumnBlock = 8;

// Columns of at most this many rows (32 KiB) are written one after another
// within their block, the block's output front to back; longer ones pair by
// pair across the block, one stream per column.
constexpr Index kShortColumnRows = 4096;

// Short columns go in wider blocks: a block's fixed work (the weights of its
// runs, its head and tail loops) then spreads over more columns, which
// matters for many columns of few rows (100 x 1e4 at nb 4). Long columns
// keep kColumnBlock streams.
constexpr Index kShortColumnBlock = 32;

// ---- the loops as written: rows in order, each row across its columns ----

// Head rows of the columns [0, width) of a block, each row across the block.
// Head and tail rows are the same in both forms.
void scalarHead(const double* __restrict x, Index M, const UpsamplePlan& p, double* __restrict y,
                Index R, Index width) {
    for (Index q = 1; q <= p.headRows; ++q) {
        const double w = static_cast<double>(q + p.tailRows) * p.step;
        for (Index j = 0; j < width; ++j) y[(q - 1) + j * R] = x[j * M] * w;
    }
}

// Interior rows of the single-column form for the sample pairs [fromM,
// toM), in order.
void singleInterior(const double* __restrict x, const UpsamplePlan& p, double* __restrict y,
                    Index fromM, Index toM) {
    const Index nb = p.factor;
    double* out = y + p.headRows + (fromM - 1) * nb;
    for (Index m = fromM; m < toM; ++m) {
        const double cur = x[m];
        const double prev = x[m - 1];
        for (Index q = 1; q <= nb; ++q) {
            const double sum = SPIKEFOLD_ROUNDED(static_cast<double>(q) * cur) +
                               SPIKEFOLD_ROUNDED(static_cast<double>(nb - q) * prev);
            *out++ = sum * p.step;
        }
    }
}

// Interior rows of the multi-column form for the sample pairs [fromM, toM),
// each row across the columns [0, width) of a block.
void scalarInterior(const double* __restrict x, Index M, const UpsamplePlan& p,
                    double* __restrict y, Index R, Index width, Index fromM, Index toM) {
    const Index nb = p.factor;
    for (Index m = fromM; m < toM; ++m) {
        Index r = p.headRows + (m - 1) * nb;
        for (Index q = 1; q <= nb; ++q, ++r) {
            const double a = static_cast<double>(q) * p.step;
            const double b = static_cast<double>(nb - q) * p.step;
            for (Index j = 0; j < width; ++j) {
                y[r + j * R] =
                    SPIKEFOLD_ROUNDED(a * x[m + j * M]) + SPIKEFOLD_ROUNDED(b * x[m - 1 + j * M]);
            }
        }
    }
}

// Tail rows of the columns [0, width) of a block, each row across the block.
void scalarTail(const double* __restrict x, Index M, const UpsamplePlan& p, double* __restrict y,
                Index R, Index width) {
    const Index h = p.tailRows;
    for (Index i = 0; i < h; ++i) {
        const double w = static_cast<double>(p.factor - 1 - i) * p.step;
        for (Index j = 0; j < width; ++j) y[R - h + i + j * R] = x[M - 1 + j * M] * w;
    }
}

// The column block of an output of R rows.
Index columnBlock(Index R) {
    return R <= kShortColumnRows ? kShortColumnBlock : kColumnBlock;
}

// The column blocks of the range's columns in turn, from its first column:
// head rows (where the range starts at the first pair), the interior rows
// of the range's sample pairs that Runs::interior writes in vector runs (it
// returns the first pair it left), the remaining ones one by one, tail rows
// (where the range ends at the last pair). The formula follows x's column
// count N, whatever the range's width.
template <class Runs>
SPIKEFOLD_INLINE void upsampleBlocks(const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                                     const DoubleMatrix& y, const UpsampleRange& range) {
    const Index N = x.cols;
    const Index M = x.rows;
    const Index R = plan.outRows;
    const Index block = columnBlock(R);
    const Index m0 = range.m0, m1 = range.m1;
    for (Index j0 = range.j0; j0 < range.j1; j0 += block) {
        const Index width = std::min<Index>(block, range.j1 - j0);
        const double* xb = x.data + j0 * M;
        double* yb = y.data + j0 * R;
        if (m0 == 1) scalarHead(xb, M, plan, yb, R, width);
        const Index m = Runs::interior(xb, M, N, plan, yb, R, width, m0, m1);
        if (N == 1) {
            singleInterior(xb, plan, yb, m, m1);
        } else {
            scalarInterior(xb, M, plan, yb, R, width, m, m1);
        }
        if (m1 == M) scalarTail(xb, M, plan, yb, R, width);
    }
}

// No vector runs: every interior row by the scalar loops.
struct NoRuns {
    SPIKEFOLD_INLINE static Index interior(const double*, Index, Index, const UpsamplePlan&,
                                           double*, Index, Index, Index m0, Index) {
        return m0;
    }
};

void upsampleScalar(const ConstDoubleMatrix& x, const UpsamplePlan& plan, const DoubleMatrix& y,
                    const UpsampleRange& range) {
    upsampleBlocks<NoRuns>(x, plan, y, range);
}

// ---- vector paths -------------------------------------------------------
//
// The interior rows of sample pair (m - 1, m) are written in runs of Lanes
// rows: lane t of a run holds row q = q0 + t. A run may reach past the pair's
// nb rows into the next pair's rows of the same column; those are written
// again, with their own values, when that pair comes, so only the last
// value of every element counts and each is the formula's. Runs that would
// reach past the interior rows of the range's pairs (m0 .. m1 - 1, rows
// k + (m0 - 1) nb .. k + (m1 - 1) nb - 1; with m1 = M the tail's first row)
// are left to the scalar loop, as are the head and tail rows, so nothing
// outside the range's rows of its columns is written: ranges of pairs that
// other threads fill at the same time stay untouched.
// Every lane evaluates the formula of its row with the same roundings:
//   single column: ((q * cur) + ((nb - q) * prev)) * dt
//   multi column:  ((q * dt) * cur) + (((nb - q) * dt) * prev)

#if defined(SPIKEFOLD_VECTOR_TYPES)

// Factors of at most kHeldRuns runs per pair form the weights of every run
// once and hold them for the whole column block (heldInterior below).
constexpr int kHeldRuns = 4;

// Runs of Lanes rows for the sample pairs [m0, m1) of one column block, up
// to the first pair whose runs would reach past the range's last row.
template <class Vec, int Lanes>
struct VectorRuns {
    // The weights of the run from row q0 of a pair: up = q0 + lane,
    // down = nb - q0 - lane (offsets holds the lane numbers).
    SPIKEFOLD_INLINE static void weighRun(Index nb, Index q0, const Vec& offsets, Vec& up,
                                          Vec& down) {
        const Vec zero = Vec{};
        up = (zero + static_cast<double>(q0)) + offsets;
        down = (zero + static_cast<double>(nb - q0)) - offsets;
    }

    // The held runs of one pair of one column of the multi-column form:
    // out[t * Lanes + lane] = (a[t] * cur) + (b[t] * prev) for t < runs.
    SPIKEFOLD_INLINE static void heldColumnRuns(double* out, double cur, double prev, const Vec* a,
                                                const Vec* b, Index runs) {
        SPIKEFOLD_UNROLL
        for (int t = 0; t < kHeldRuns; ++t) {
            if (t < runs) {
                const Vec v = SPIKEFOLD_ROUNDED(a[t] * cur) + SPIKEFOLD_ROUNDED(b[t] * prev);
                std::memcpy(out + t * Lanes, &v, sizeof v);
            }
        }
    }

    SPIKEFOLD_INLINE static Index interior(const double* xb, Index M, Index N,
                                           const UpsamplePlan& plan, double* yb, Index R,
                                           Index width, Index m0, Index m1) {
        const Index nb = plan.factor;
        if ((nb + Lanes - 1) / Lanes <= kHeldRuns) {
            return heldInterior(xb, M, N, plan, yb, R, width, m0, m1);
        }
        const Index k = plan.headRows;
        const Index interiorEnd = k + (m1 - 1) * nb;  // the row after the range's last
        const double dt = plan.step;
        Vec offsets;
        for (int t = 0; t < Lanes; ++t) offsets[t] = static_cast<double>(t);
        Index m = m0;
        for (; m < m1; ++m) {
            const Index r0 = k + (m - 1) * nb;
            if (r0 + ((nb - 1) / Lanes) * Lanes + Lanes > interiorEnd) {
                break;  // a run of this pair would reach the tail
            }
            for (Index q0 = 1; q0 <= nb; q0 += Lanes) {
                Vec up, down;
                weighRun(nb, q0, offsets, up, down);
                double* out = yb + r0 + (q0 - 1);
                if (N == 1) {
                    const Vec v =
                        (SPIKEFOLD_ROUNDED(up * xb[m]) + SPIKEFOLD_ROUNDED(down * xb[m - 1])) * dt;
                    std::memcpy(out, &v, sizeof v);
                } else {
                    const Vec a = up * dt;
                    const Vec b = down * dt;
                    for (Index j = 0; j < width; ++j) {
                        const Vec v = SPIKEFOLD_ROUNDED(a * xb[m + j * M]) +
                                      SPIKEFOLD_ROUNDED(b * xb[m - 1 + j * M]);
                        std::memcpy(out + j * R, &v, sizeof v);
                    }
                }
            }
        }
        return m;
    }

    // The same runs, with the same values, for factors of at most kHeldRuns
    // runs per pair: run t of a pair holds its rows q = 1 + t * Lanes + lane,
    // weighed by up = q, down = nb - q (a = up * dt, b = down * dt), formed
    // once for the block; each column's two samples are loaded once for all
    // the runs of its pair. Per run only the two products, the sum (single
    // column: and the scaling by dt) and the store remain, so more stores
    // are in flight while a new output's lines are fetched on first write.
    // Short columns (kShortColumnRows) are written column by column, long
    // ones pair by pair across the block.
    SPIKEFOLD_INLINE static Index heldInterior(const double* xb, Index M, Index N,
                                               const UpsamplePlan& plan, double* yb, Index R,
                                               Index width, Index m0, Index m1) {
        const Index nb = plan.factor;
        const Index k = plan.headRows;
        const Index interiorEnd = k + (m1 - 1) * nb;  // the row after the range's last
        const Index runs = (nb + Lanes - 1) / Lanes;
        const double dt = plan.step;
        Vec offsets;
        for (int t = 0; t < Lanes; ++t) offsets[t] = static_cast<double>(t);
        Vec up[kHeldRuns], down[kHeldRuns], a[kHeldRuns], b[kHeldRuns];
        SPIKEFOLD_UNROLL
        for (int t = 0; t < kHeldRuns; ++t) {
            weighRun(nb, 1 + Index{t} * Lanes, offsets, up[t], down[t]);
            a[t] = up[t] * dt;
            b[t] = down[t] * dt;
        }
        // The pairs [m0, mEnd) whose runs end at or before the row after
        // the range's last: k + (m - 1) * nb + runs * Lanes <= k + (m1 - 1) nb.
        Index mEnd = m0;
        if (k + runs * Lanes <= interiorEnd) {
            mEnd = std::max(m0, std::min<Index>(m1, (interiorEnd - k - runs * Lanes) / nb + 2));
        }
        if (N == 1) {
            for (Index m = m0; m < mEnd; ++m) {
                const Index r0 = k + (m - 1) * nb;
                const double cur = xb[m];
                const double prev = xb[m - 1];
                SPIKEFOLD_UNROLL
                for (int t = 0; t < kHeldRuns; ++t) {
                    if (t < runs) {
                        const Vec v =
                            (SPIKEFOLD_ROUNDED(up[t] * cur) + SPIKEFOLD_ROUNDED(down[t] * prev)) *
                            dt;
                        std::memcpy(yb + r0 + t * Lanes, &v, sizeof v);
                    }
                }
            }
            return mEnd;
        }
        if (R <= kShortColumnRows) {
            for (Index j = 0; j < width; ++j) {
                const double* xj = xb + j * M;
                double* out = yb + k + (m0 - 1) * nb + j * R;  // row k + (m - 1) nb of column j
                for (Index m = m0; m < mEnd; ++m, out += nb) {
                    heldColumnRuns(out, xj[m], xj[m - 1], a, b, runs);
                }
            }
            return mEnd;
        }
        for (Index m = m0; m < mEnd; ++m) {
            const Index r0 = k + (m - 1) * nb;
            for (Index j = 0; j < width; ++j) {
                heldColumnRuns(yb + r0 + j * R, xb[m + j * M], xb[m - 1 + j * M], a, b, runs);
            }
        }
        return mEnd;
    }
};

template <class Vec, int Lanes>
SPIKEFOLD_INLINE void upsampleVector(const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                                     const DoubleMatrix& y, const UpsampleRange& range) {
    upsampleBlocks<VectorRuns<Vec, Lanes>>(x, plan, y, range);
}

// Runs of the widest row of at most Lanes lanes whose upsampleFromFactor
// (its tuning column) the factor reaches, checked from the widest down; a
// row of one lane takes the scalar loops.
template <int Lanes>
SPIKEFOLD_INLINE void upsampleRuns(const ConstDoubleMatrix& x, const UpsamplePlan& p,
                                   const DoubleMatrix& y, const UpsampleRange& range) {
    if constexpr (Lanes <= 1) {
        upsampleScalar(x, p, y, range);
    } else {
        using Vec = typename SpikefoldVectorOf<Lanes>::Type;
        constexpr std::int32_t from = tuningOfLanes<Lanes>().upsampleFromFactor;
        if constexpr (from > 1) {
            if (p.factor >= from) {
                upsampleVector<Vec, Lanes>(x, p, y, range);
                return;
            }
            upsampleRuns<lanesBefore<Lanes>()>(x, p, y, range);
        } else {
            upsampleVector<Vec, Lanes>(x, p, y, range);
        }
    }
}

#endif

// The body of every path (SPIKEFOLD_PATH_FUNCTIONS): runs of at most Lanes
// rows, by the factor (upsampleRuns; the tuning column: 2 lanes for factors
// 1 and 2, 4 from factor 3 on, 8 (AVX-512) from factor 16 on). A run may be
// wider than the factor (4 lanes at factor 3): its last rows belong to the
// next pair and are written again with that pair's values; 8 lanes only for
// large factors, where few rows of a run are written twice. A path of one
// lane, or any path of a build without vector types, takes the scalar
// loops.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void upsampleOnPath(const ConstDoubleMatrix& x, const UpsamplePlan& p,
                                     const DoubleMatrix& y, const UpsampleRange& range) {
    static_assert(sizeof(Vec) == Lanes * sizeof(double), "one double per lane");
#if defined(SPIKEFOLD_VECTOR_TYPES)
    upsampleRuns<Lanes>(x, p, y, range);
#else
    upsampleScalar(x, p, y, range);
#endif
}

SPIKEFOLD_PATH_FUNCTIONS(upsampleOn)

}  // namespace

void upsampleColumnsWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                         const DoubleMatrix& y) {
    upsampleRangeWith(path, x, plan, y, UpsampleRange{0, x.cols, 1, x.rows});
}

void upsampleColumns(const ConstDoubleMatrix& x, const UpsamplePlan& plan, const DoubleMatrix& y) {
    upsampleColumnsWith(simdPathForElements(y.storage()), x, plan, y);
}

void upsampleRangeWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                       const DoubleMatrix& y, const UpsampleRange& range) {
    if (plan.factor < 1 || x.cols <= 0 || x.rows <= 0 || range.j0 >= range.j1 ||
        range.m0 > range.m1) {
        return;
    }
    runOnPath(path, upsampleOnPaths, x, plan, y, range);
}

void upsampleColumnRangeWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                             const DoubleMatrix& y, std::int32_t j0, std::int32_t j1) {
    upsampleRangeWith(path, x, plan, y, UpsampleRange{j0, j1, 1, x.rows});
}

namespace {

// The columns and sample pairs of piece `piece` of either layout's cut.
template <class Work>
UpsampleRange rangeOfPiece(const Work& work, std::int64_t piece) {
    const std::int64_t c = piece / work.pairPieces;
    const std::int64_t p = piece % work.pairPieces;
    const std::int64_t N = work.x.cols, M = work.x.rows;
    UpsampleRange range;
    range.j0 = static_cast<std::int32_t>(c * work.columnsPerPiece);
    range.j1 = static_cast<std::int32_t>(std::min(N, (c + 1) * work.columnsPerPiece));
    range.m0 = static_cast<std::int32_t>(1 + p * work.pairsPerPiece);
    range.m1 = static_cast<std::int32_t>(std::min(M, 1 + (p + 1) * work.pairsPerPiece));
    return range;
}

void runUpsamplePiece(const void* plan, std::int64_t piece) {
    const UpsampleWork& work = *static_cast<const UpsampleWork*>(plan);
    upsampleRangeWith(work.path, work.x, work.plan, work.y, rangeOfPiece(work, piece));
}

}  // namespace

namespace {

// The work of either layout cut into ranges of columnsPerPiece columns by
// pairsPerPiece sample pairs, each a piece run by run.
template <class Work, class X, class Y>
WorkPieces cutInto(Work& work, SimdPath path, const X& x, const UpsamplePlan& plan, const Y& y,
                   std::int64_t columnsPerPiece, std::int64_t pairsPerPiece,
                   void (*run)(const void*, std::int64_t)) {
    work.path = path;
    work.x = x;
    work.plan = plan;
    work.y = y;
    WorkPieces pieces;
    if (plan.factor < 1 || x.cols <= 0 || x.rows <= 0) {
        return pieces;  // nothing to write
    }
    const std::int64_t N = x.cols, pairs = std::int64_t{x.rows} - 1;
    work.columnsPerPiece = std::max<std::int64_t>(1, std::min<std::int64_t>(columnsPerPiece, N));
    work.pairsPerPiece =
        std::max<std::int64_t>(1, std::min(pairsPerPiece, std::max<std::int64_t>(pairs, 1)));
    work.columnPieces = (N + work.columnsPerPiece - 1) / work.columnsPerPiece;
    work.pairPieces = pairs < 1 ? 1 : (pairs + work.pairsPerPiece - 1) / work.pairsPerPiece;
    pieces.count = work.columnPieces * work.pairPieces;
    pieces.run = run;
    pieces.plan = &work;
    return pieces;
}

}  // namespace

WorkPieces upsamplePiecesOf(UpsampleWork& work, SimdPath path, const ConstDoubleMatrix& x,
                            const UpsamplePlan& plan, const DoubleMatrix& y,
                            std::int64_t columnsPerPiece, std::int64_t pairsPerPiece) {
    return cutInto(work, path, x, plan, y, columnsPerPiece, pairsPerPiece, runUpsamplePiece);
}

WorkPieces upsamplePieces(UpsampleWork& work, SimdPath path, const ConstDoubleMatrix& x,
                          const UpsamplePlan& plan, const DoubleMatrix& y, int threads) {
    if (plan.factor < 1 || x.cols <= 0 || x.rows <= 0) {
        return upsamplePiecesOf(work, path, x, plan, y, 1, 1);
    }
    const std::int64_t N = x.cols, M = x.rows, R = plan.outRows;
    if (R * N < kThreadedFromTerms) {
        return upsamplePiecesOf(work, path, x, plan, y, N, M);  // one piece, at once
    }
    const std::int64_t block = columnBlock(R);
    const std::int64_t columnUnits = (N + block - 1) / block;
    const std::int64_t pairUnits = std::max<std::int64_t>(1, (M - 1) / kUpsamplePiecePairs);
    const std::int64_t count = piecesFor(R * N, threads, columnUnits * pairUnits);
    if (count <= columnUnits) {
        const std::int64_t blocksPerPiece = (columnUnits + count - 1) / count;
        return upsamplePiecesOf(work, path, x, plan, y, blocksPerPiece * block, M);
    }
    const std::int64_t pairPieces = (count + columnUnits - 1) / columnUnits;
    return upsamplePiecesOf(work, path, x, plan, y, block, (M - 1 + pairPieces - 1) / pairPieces);
}

// ---- x and y stored row by row ------------------------------------------
//
// Every output row is one formula across its columns: the head and tail
// rows x's first or last row times a weight, the interior rows of the
// multi-column form (a * x[m]) + (b * x[m - 1]) with a = q * dt and
// b = (nb - q) * dt, as scalarInterior computes each row, or with one
// column the single-column form. Vector runs take consecutive columns of a
// row, each lane's operations those of its element; the rest of a row goes
// in narrower runs, then one by one. A row's elements outside the range's
// columns are never written.

namespace {

// y[j] = x[j] * w for j in [j, j1), Lanes at a time then narrower; returns
// the first column left.
template <int Lanes>
SPIKEFOLD_INLINE Index scaleRowRuns(const double* __restrict x, double w, double* __restrict y,
                                    Index j, Index j1) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    if constexpr (Lanes >= 2) {
        using Vec = typename SpikefoldVectorOf<Lanes>::Type;
        for (; j + Lanes <= j1; j += Lanes) {
            Vec v;
            std::memcpy(&v, x + j, sizeof v);
            v = v * w;
            std::memcpy(y + j, &v, sizeof v);
        }
        if constexpr (Lanes > 2) j = scaleRowRuns<Lanes / 2>(x, w, y, j, j1);
    }
#else
    static_cast<void>(x);
    static_cast<void>(w);
    static_cast<void>(y);
    static_cast<void>(j1);
#endif
    return j;
}

template <int Lanes>
SPIKEFOLD_INLINE void scaleRow(const double* __restrict x, double w, double* __restrict y, Index j0,
                               Index j1) {
    for (Index j = scaleRowRuns<Lanes>(x, w, y, j0, j1); j < j1; ++j) y[j] = x[j] * w;
}

// y[j] = (a * cur[j]) + (b * prev[j]) for j in [j, j1), Lanes at a time then
// narrower; returns the first column left.
template <int Lanes>
SPIKEFOLD_INLINE Index mixRowRuns(const double* __restrict cur, const double* __restrict prev,
                                  double a, double b, double* __restrict y, Index j, Index j1) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    if constexpr (Lanes >= 2) {
        using Vec = typename SpikefoldVectorOf<Lanes>::Type;
        for (; j + Lanes <= j1; j += Lanes) {
            Vec c, p;
            std::memcpy(&c, cur + j, sizeof c);
            std::memcpy(&p, prev + j, sizeof p);
            const Vec v = SPIKEFOLD_ROUNDED(a * c) + SPIKEFOLD_ROUNDED(b * p);
            std::memcpy(y + j, &v, sizeof v);
        }
        if constexpr (Lanes > 2) j = mixRowRuns<Lanes / 2>(cur, prev, a, b, y, j, j1);
    }
#else
    static_cast<void>(cur);
    static_cast<void>(prev);
    static_cast<void>(a);
    static_cast<void>(b);
    static_cast<void>(y);
    static_cast<void>(j1);
#endif
    return j;
}

template <int Lanes>
SPIKEFOLD_INLINE void mixRow(const double* __restrict cur, const double* __restrict prev, double a,
                             double b, double* __restrict y, Index j0, Index j1) {
    for (Index j = mixRowRuns<Lanes>(cur, prev, a, b, y, j0, j1); j < j1; ++j) {
        y[j] = SPIKEFOLD_ROUNDED(a * cur[j]) + SPIKEFOLD_ROUNDED(b * prev[j]);
    }
}

// The range's rows in order: head rows (where it starts at the first pair),
// the interior rows of its pairs, tail rows (where it ends at the last).
template <int Lanes>
SPIKEFOLD_INLINE void upsampleRowsOnLanes(const ConstRowMajorMatrix& x, const UpsamplePlan& p,
                                          const RowMajorMatrix& y, const UpsampleRange& range) {
    const Index N = x.cols, M = x.rows, R = p.outRows;
    const Index sx = x.stride, sy = y.stride;
    const Index nb = p.factor, k = p.headRows, h = p.tailRows;
    const double dt = p.step;
    const Index j0 = range.j0, j1 = range.j1;
    if (range.m0 == 1) {
        for (Index q = 1; q <= k; ++q) {
            const double w = static_cast<double>(q + h) * dt;
            scaleRow<Lanes>(x.data, w, y.data + (q - 1) * sy, j0, j1);
        }
    }
    for (Index m = range.m0; m < range.m1; ++m) {
        const double* cur = x.data + m * sx;
        const double* prev = cur - sx;
        double* out = y.data + (k + (m - 1) * nb) * sy;
        if (N == 1) {
            const double c = cur[0];
            const double v = prev[0];
            for (Index q = 1; q <= nb; ++q, out += sy) {
                const double sum = SPIKEFOLD_ROUNDED(static_cast<double>(q) * c) +
                                   SPIKEFOLD_ROUNDED(static_cast<double>(nb - q) * v);
                out[0] = sum * dt;
            }
            continue;
        }
        for (Index q = 1; q <= nb; ++q, out += sy) {
            const double a = static_cast<double>(q) * dt;
            const double b = static_cast<double>(nb - q) * dt;
            mixRow<Lanes>(cur, prev, a, b, out, j0, j1);
        }
    }
    if (range.m1 == M) {
        const double* last = x.data + (M - 1) * sx;
        for (Index i = 0; i < h; ++i) {
            const double w = static_cast<double>(nb - 1 - i) * dt;
            scaleRow<Lanes>(last, w, y.data + (R - h + i) * sy, j0, j1);
        }
    }
}

// The body of every path: runs of the path's lanes across the columns (a
// range narrower than them takes narrower runs); a path of one lane, or a
// build without vector types, one element at a time.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void upsampleRowMajorOnPath(const ConstRowMajorMatrix& x, const UpsamplePlan& p,
                                             const RowMajorMatrix& y, const UpsampleRange& range) {
    static_assert(sizeof(Vec) == Lanes * sizeof(double), "one double per lane");
#if defined(SPIKEFOLD_VECTOR_TYPES)
    upsampleRowsOnLanes<Lanes>(x, p, y, range);
#else
    upsampleRowsOnLanes<1>(x, p, y, range);
#endif
}

SPIKEFOLD_PATH_FUNCTIONS(upsampleRowMajorOn)

void runUpsampleRowMajorPiece(const void* plan, std::int64_t piece) {
    const UpsampleRowMajorWork& work = *static_cast<const UpsampleRowMajorWork*>(plan);
    upsampleRowMajorRangeWith(work.path, work.x, work.plan, work.y, rangeOfPiece(work, piece));
}

}  // namespace

void upsampleRowMajorRangeWith(SimdPath path, const ConstRowMajorMatrix& x,
                               const UpsamplePlan& plan, const RowMajorMatrix& y,
                               const UpsampleRange& range) {
    if (plan.factor < 1 || x.cols <= 0 || x.rows <= 0 || range.j0 >= range.j1 ||
        range.m0 > range.m1) {
        return;
    }
    runOnPath(path, upsampleRowMajorOnPaths, x, plan, y, range);
}

void upsampleRowMajorWith(SimdPath path, const ConstRowMajorMatrix& x, const UpsamplePlan& plan,
                          const RowMajorMatrix& y) {
    upsampleRowMajorRangeWith(path, x, plan, y, UpsampleRange{0, x.cols, 1, x.rows});
}

WorkPieces upsampleRowMajorPiecesOf(UpsampleRowMajorWork& work, SimdPath path,
                                    const ConstRowMajorMatrix& x, const UpsamplePlan& plan,
                                    const RowMajorMatrix& y, std::int64_t columnsPerPiece,
                                    std::int64_t pairsPerPiece) {
    return cutInto(work, path, x, plan, y, columnsPerPiece, pairsPerPiece,
                   runUpsampleRowMajorPiece);
}

WorkPieces upsampleRowMajorPieces(UpsampleRowMajorWork& work, SimdPath path,
                                  const ConstRowMajorMatrix& x, const UpsamplePlan& plan,
                                  const RowMajorMatrix& y, int threads) {
    if (plan.factor < 1 || x.cols <= 0 || x.rows <= 0) {
        return upsampleRowMajorPiecesOf(work, path, x, plan, y, 1, 1);
    }
    const std::int64_t N = x.cols, M = x.rows, R = plan.outRows;
    const std::int64_t pairUnits = std::max<std::int64_t>(1, (M - 1) / kUpsamplePiecePairs);
    const std::int64_t columnUnits = (N + kUpsampleRowPieceColumns - 1) / kUpsampleRowPieceColumns;
    const std::int64_t count = piecesFor(R * N, threads, pairUnits * columnUnits);
    if (count <= pairUnits) {
        return upsampleRowMajorPiecesOf(work, path, x, plan, y, N, (M - 1 + count - 1) / count);
    }
    const std::int64_t columnPieces = (count + pairUnits - 1) / pairUnits;
    const std::int64_t columns = (N + columnPieces - 1) / columnPieces;
    const std::int64_t lanes = kSimdPathCommonLanes;  // a multiple of every path's lanes
    return upsampleRowMajorPiecesOf(work, path, x, plan, y, (columns + lanes - 1) / lanes * lanes,
                                    (M - 1 + pairUnits - 1) / pairUnits);
}
