// Linear-interpolation upsampling: the plan and both interior forms.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/upsample.hpp"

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

// Interior rows of the single-column form for the sample pairs from fromM
// on, in order.
void singleInterior(const double* __restrict x, Index M, const UpsamplePlan& p,
                    double* __restrict y, Index fromM) {
    const Index nb = p.factor;
    double* out = y + p.headRows + (fromM - 1) * nb;
    for (Index m = fromM; m < M; ++m) {
        const double cur = x[m];
        const double prev = x[m - 1];
        for (Index q = 1; q <= nb; ++q) {
            const double sum = SPIKEFOLD_ROUNDED(static_cast<double>(q) * cur) +
                               SPIKEFOLD_ROUNDED(static_cast<double>(nb - q) * prev);
            *out++ = sum * p.step;
        }
    }
}

// Interior rows of the multi-column form for the sample pairs from fromM on,
// each row across the columns [0, width) of a block.
void scalarInterior(const double* __restrict x, Index M, const UpsamplePlan& p,
                    double* __restrict y, Index R, Index width, Index fromM) {
    const Index nb = p.factor;
    for (Index m = fromM; m < M; ++m) {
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

// Every column block of x in turn: head rows, the interior rows of the
// sample pairs that Runs::interior writes in vector runs (it returns the
// first pair it left), the remaining interior rows one by one, tail rows.
template <class Runs>
SPIKEFOLD_INLINE void upsampleBlocks(const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                                     const DoubleMatrix& y) {
    const Index N = x.cols;
    const Index M = x.rows;
    const Index R = plan.outRows;
    const Index block = R <= kShortColumnRows ? kShortColumnBlock : kColumnBlock;
    for (Index j0 = 0; j0 < N; j0 += block) {
        const Index width = std::min(block, N - j0);
        const double* xb = x.data + j0 * M;
        double* yb = y.data + j0 * R;
        scalarHead(xb, M, plan, yb, R, width);
        const Index m = Runs::interior(xb, M, N, plan, yb, R, width);
        if (N == 1) {
            singleInterior(xb, M, plan, yb, m);
        } else {
            scalarInterior(xb, M, plan, yb, R, width, m);
        }
        scalarTail(xb, M, plan, yb, R, width);
    }
}

// No vector runs: every interior row by the scalar loops.
struct NoRuns {
    SPIKEFOLD_INLINE static Index interior(const double*, Index, Index, const UpsamplePlan&,
                                           double*, Index, Index) {
        return 1;
    }
};

void upsampleScalar(const ConstDoubleMatrix& x, const UpsamplePlan& plan, const DoubleMatrix& y) {
    upsampleBlocks<NoRuns>(x, plan, y);
}

// ---- vector paths -------------------------------------------------------
//
// The interior rows of sample pair (m - 1, m) are written in runs of Lanes
// rows: lane t of a run holds row q = q0 + t. A run may reach past the pair's
// nb rows into the next pair's rows of the same column; those are written
// again, with their own values, when that pair comes, so only the last
// value of every element counts and each is the formula's. Runs that would
// reach past the interior of their column are left to the scalar loop, as
// are the head and tail rows, so nothing outside the column is written.
// Every lane evaluates the formula of its row with the same roundings:
//   single column: ((q * cur) + ((nb - q) * prev)) * dt
//   multi column:  ((q * dt) * cur) + (((nb - q) * dt) * prev)

#if defined(SPIKEFOLD_VECTOR_TYPES)

// Factors of at most kHeldRuns runs per pair form the weights of every run
// once and hold them for the whole column block (heldInterior below).
constexpr int kHeldRuns = 4;

// Runs of Lanes rows for the sample pairs of one column block, from the
// first pair on, up to the first pair whose runs would reach the tail.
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
                                           Index width) {
        const Index nb = plan.factor;
        if ((nb + Lanes - 1) / Lanes <= kHeldRuns) {
            return heldInterior(xb, M, N, plan, yb, R, width);
        }
        const Index k = plan.headRows;
        const Index interiorEnd = R - plan.tailRows;  // first tail row
        const double dt = plan.step;
        Vec offsets;
        for (int t = 0; t < Lanes; ++t) offsets[t] = static_cast<double>(t);
        Index m = 1;
        for (; m < M; ++m) {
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
                                               Index width) {
        const Index nb = plan.factor;
        const Index k = plan.headRows;
        const Index interiorEnd = R - plan.tailRows;  // first tail row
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
        // The pairs [1, mEnd) whose runs end at or before the first tail
        // row: k + (m - 1) * nb + runs * Lanes <= R - h.
        Index mEnd = 1;
        if (k + runs * Lanes <= interiorEnd) {
            mEnd = std::min<Index>(M, (interiorEnd - k - runs * Lanes) / nb + 2);
        }
        if (N == 1) {
            for (Index m = 1; m < mEnd; ++m) {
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
                double* out = yb + k + j * R;  // row k + (m - 1) * nb of column j
                for (Index m = 1; m < mEnd; ++m, out += nb) {
                    heldColumnRuns(out, xj[m], xj[m - 1], a, b, runs);
                }
            }
            return mEnd;
        }
        for (Index m = 1; m < mEnd; ++m) {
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
                                     const DoubleMatrix& y) {
    upsampleBlocks<VectorRuns<Vec, Lanes>>(x, plan, y);
}

#endif

// The body of every path (SPIKEFOLD_PATH_FUNCTIONS): runs of at most Lanes
// rows: 2 lanes for factors 1 and 2, 4 from factor 3 on, 8 (AVX-512) from
// factor 16 on. A run may be wider than the factor (4 lanes at factor 3): its
// last rows belong to the next pair and are written again with that pair's
// values; 8 lanes only for large factors, where few rows of a run are written
// twice. A path of one lane, or any path of a build without vector types,
// takes the scalar loops.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void upsampleOnPath(const ConstDoubleMatrix& x, const UpsamplePlan& p,
                                     const DoubleMatrix& y) {
    static_assert(sizeof(Vec) == Lanes * sizeof(double), "one double per lane");
#if defined(SPIKEFOLD_VECTOR_TYPES)
    if constexpr (Lanes >= 8) {
        if (p.factor >= 16) {
            upsampleVector<SpikefoldVectorOf<8>::Type, 8>(x, p, y);
            return;
        }
    }
    if constexpr (Lanes >= 4) {
        if (p.factor > 2) {
            upsampleVector<SpikefoldVectorOf<4>::Type, 4>(x, p, y);
            return;
        }
    }
    if constexpr (Lanes >= 2) {
        upsampleVector<SpikefoldVec2, 2>(x, p, y);
    } else {
        upsampleScalar(x, p, y);
    }
#else
    upsampleScalar(x, p, y);
#endif
}

SPIKEFOLD_PATH_FUNCTIONS(upsampleOn)

}  // namespace

void upsampleColumnsWith(SimdPath path, const ConstDoubleMatrix& x, const UpsamplePlan& plan,
                         const DoubleMatrix& y) {
    if (plan.factor < 1 || x.cols <= 0 || x.rows <= 0) {
        return;
    }
    runOnPath(path, upsampleOnPaths, x, plan, y);
}

void upsampleColumns(const ConstDoubleMatrix& x, const UpsamplePlan& plan, const DoubleMatrix& y) {
    upsampleColumnsWith(simdPathForElements(y.storage()), x, plan, y);
}
