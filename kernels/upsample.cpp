// Linear-interpolation upsampling: the plan and both interior forms.
#include "kernels/upsample.hpp"

#include <algorithm>
#include <cstddef>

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

namespace {

using Index = std::ptrdiff_t;

// Columns handled together: each row's weights are computed once per block
// while the block's columns are written row by row, so every column is
// walked sequentially.
constexpr Index kColumnBlock = 8;

// One column, N == 1: rows 0 .. R - 1 in order.
void upsampleSingleColumn(const double* __restrict x, Index M, const UpsamplePlan& p,
                          double* __restrict y) {
    const Index nb = p.factor;
    const Index h = p.tailRows;
    const Index k = p.headRows;
    const double dt = p.step;
    double* out = y;
    for (Index q = 1; q <= k; ++q) {
        *out++ = x[0] * (static_cast<double>(q + h) * dt);
    }
    for (Index m = 1; m < M; ++m) {
        const double cur = x[m];
        const double prev = x[m - 1];
        for (Index q = 1; q <= nb; ++q) {
            const double sum = static_cast<double>(q) * cur + static_cast<double>(nb - q) * prev;
            *out++ = sum * dt;
        }
    }
    for (Index i = 0; i < h; ++i) {
        *out++ = x[M - 1] * (static_cast<double>(nb - 1 - i) * dt);
    }
}

// Columns [j0, j0 + width) of the multi-column form, row after row.
void upsampleColumnBlock(const double* __restrict x, Index M, const UpsamplePlan& p,
                         double* __restrict y, Index R, Index width) {
    const Index nb = p.factor;
    const Index h = p.tailRows;
    const Index k = p.headRows;
    const double dt = p.step;
    Index r = 0;
    for (Index q = 1; q <= k; ++q, ++r) {
        const double w = static_cast<double>(q + h) * dt;
        for (Index j = 0; j < width; ++j) {
            y[r + j * R] = x[j * M] * w;
        }
    }
    for (Index m = 1; m < M; ++m) {
        for (Index q = 1; q <= nb; ++q, ++r) {
            const double a = static_cast<double>(q) * dt;
            const double b = static_cast<double>(nb - q) * dt;
            for (Index j = 0; j < width; ++j) {
                y[r + j * R] = a * x[m + j * M] + b * x[m - 1 + j * M];
            }
        }
    }
    for (Index i = 0; i < h; ++i, ++r) {
        const double w = static_cast<double>(nb - 1 - i) * dt;
        for (Index j = 0; j < width; ++j) {
            y[r + j * R] = x[M - 1 + j * M] * w;
        }
    }
}

}  // namespace

void upsampleColumns(const DoubleMatrix& x, const UpsamplePlan& plan, const DoubleMatrix& y) {
    const Index N = x.cols;
    const Index M = x.rows;
    if (plan.factor < 1 || N <= 0 || M <= 0) {
        return;
    }
    const Index R = plan.outRows;
    if (N == 1) {
        upsampleSingleColumn(x.data, M, plan, y.data);
        return;
    }
    for (Index j0 = 0; j0 < N; j0 += kColumnBlock) {
        const Index width = std::min(kColumnBlock, N - j0);
        upsampleColumnBlock(x.data + j0 * M, M, plan, y.data + j0 * R, R, width);
    }
}
