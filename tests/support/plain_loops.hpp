// The three computations written plainly (pulsesum also weighted), one
// output element at a time in the order their definitions give: the
// yardstick for the kernels' tests, fuzz targets and benchmarks.
//
// Held exact whatever flags build the includer, by the kernels' own guards
// (kernels/config.hpp): its pragmas, SPIKEFOLD_ROUND_EACH_OPERATION at the
// start of each function whose products meet sums (Clang for x86: strict
// operations, which are never fused), and each product and each starting
// zero of a sum written as SPIKEFOLD_ROUNDED() (Clang elsewhere: hidden from
// the optimiser, so that -ffp-contract=fast fuses no multiply and add and
// -fno-signed-zeros folds no +0 start away).
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/double_matrix.hpp"

namespace plain {

// Upsampling: head, interior and tail rows in turn, each row across all
// columns; the single-column form when x has one column. y has nb * M rows.
inline void upsample(const ConstDoubleMatrix& x, double nbns, const DoubleMatrix& y) {
    SPIKEFOLD_ROUND_EACH_OPERATION
    const std::int64_t M = x.rows, N = x.cols;
    const std::int64_t nb = truncateToInt32(nbns);
    const double dt = 1.0 / nbns;
    const std::int64_t h = nb / 2;
    const std::int64_t k = nb - h;
    if (nb < 1 || M < 1 || N < 1) return;
    const std::int64_t R = nb * M;
    for (std::int64_t q = 1; q <= k; ++q) {
        const double w = static_cast<double>(q + h) * dt;
        for (std::int64_t j = 0; j < N; ++j) y.data[(q - 1) + j * R] = x.data[j * M] * w;
    }
    for (std::int64_t m = 1; m < M; ++m) {
        for (std::int64_t q = 1; q <= nb; ++q) {
            const std::int64_t r = k + (m - 1) * nb + (q - 1);
            if (N == 1) {
                const double a = SPIKEFOLD_ROUNDED(static_cast<double>(q) * x.data[m]);
                const double b = SPIKEFOLD_ROUNDED(static_cast<double>(nb - q) * x.data[m - 1]);
                y.data[r] = (a + b) * dt;
            } else {
                const double a = static_cast<double>(q) * dt;
                const double b = static_cast<double>(nb - q) * dt;
                for (std::int64_t j = 0; j < N; ++j) {
                    const double pa = SPIKEFOLD_ROUNDED(a * x.data[m + j * M]);
                    const double pb = SPIKEFOLD_ROUNDED(b * x.data[m - 1 + j * M]);
                    y.data[r + j * R] = pa + pb;
                }
            }
        }
    }
    for (std::int64_t i = 0; i < h; ++i) {
        const double w = static_cast<double>(nb - 1 - i) * dt;
        for (std::int64_t j = 0; j < N; ++j) {
            y.data[R - h + i + j * R] = x.data[M - 1 + j * M] * w;
        }
    }
}

// Spike currents: skip the leading times below t0 - L + 1, stop at the first
// time not below t1 + 1, add each placed spike's clipped waveform term by
// term. out is (t1 - t0 + 1) x K and starts at zero.
inline void spikeCurrents(const ConstDoubleMatrix& s, const ConstDoubleMatrix& h, std::int32_t t0,
                          std::int32_t t1, const DoubleMatrix& out) {
    const std::int64_t n = s.rows, L = h.rows, K = h.cols, R = out.rows;
    std::int64_t i = 0;
    const double A = static_cast<double>(std::int64_t{t0} - L + 1);
    while (i < n && s.data[i] < A) ++i;
    const double B = static_cast<double>(std::int64_t{t1} + 1);
    for (; i < n; ++i) {
        if (!(s.data[i] < B)) break;
        if (s.data[i] <= -2147483648.0) continue;
        const std::int64_t p = static_cast<std::int64_t>(s.data[i]);
        for (std::int64_t j = 0; j < K; ++j) {
            for (std::int64_t t = std::max<std::int64_t>(p, t0);
                 t <= std::min<std::int64_t>(p + L - 1, t1); ++t) {
                out.data[(t - t0) + j * R] = out.data[(t - t0) + j * R] + h.data[(t - p) + j * L];
            }
        }
    }
}

// Weighted spike currents: the same loops, each term the rounded product of
// the spike's weight for the column and the waveform's value, then added.
// weights is n x 1 (one weight per spike for every column) or n x K.
inline void spikeCurrents(const ConstDoubleMatrix& s, const ConstDoubleMatrix& h,
                          const ConstDoubleMatrix& weights, std::int32_t t0, std::int32_t t1,
                          const DoubleMatrix& out) {
    SPIKEFOLD_ROUND_EACH_OPERATION
    const std::int64_t n = s.rows, L = h.rows, K = h.cols, R = out.rows;
    std::int64_t i = 0;
    const double A = static_cast<double>(std::int64_t{t0} - L + 1);
    while (i < n && s.data[i] < A) ++i;
    const double B = static_cast<double>(std::int64_t{t1} + 1);
    for (; i < n; ++i) {
        if (!(s.data[i] < B)) break;
        if (s.data[i] <= -2147483648.0) continue;
        const std::int64_t p = static_cast<std::int64_t>(s.data[i]);
        for (std::int64_t j = 0; j < K; ++j) {
            const std::int64_t c = weights.cols == 1 ? 0 : j;
            for (std::int64_t t = std::max<std::int64_t>(p, t0);
                 t <= std::min<std::int64_t>(p + L - 1, t1); ++t) {
                const double term =
                    SPIKEFOLD_ROUNDED(weights.data[i + c * n] * h.data[(t - p) + j * L]);
                out.data[(t - t0) + j * R] = out.data[(t - t0) + j * R] + term;
            }
        }
    }
}

// Sliding dot product: y(i) = sum over l < min(m, n - i) of h(l) x(i + l),
// from +0.0 with l ascending, n and m the column counts.
inline void slidingDot(const ConstDoubleMatrix& x, const ConstDoubleMatrix& h,
                       const DoubleMatrix& y) {
    SPIKEFOLD_ROUND_EACH_OPERATION
    const std::int64_t n = x.rows > 0 ? x.cols : 0;
    const std::int64_t m = h.rows > 0 ? h.cols : 0;
    for (std::int64_t i = 0; i < n; ++i) {
        double acc = SPIKEFOLD_ROUNDED(0.0);
        for (std::int64_t l = 0; l < std::min(m, n - i); ++l) {
            const double product = SPIKEFOLD_ROUNDED(h.data[l] * x.data[i + l]);
            acc = acc + product;
        }
        y.data[i] = acc;
    }
}

// Sliding dot product at lags firstLag .. firstLag + count - 1 (count =
// y.cols): y(i) = sum over l = 0 .. m - 1 with 0 <= k + l < n of h(l) x(k + l),
// k = firstLag + i, from +0.0 with l ascending.
inline void slidingDotLags(const ConstDoubleMatrix& x, const ConstDoubleMatrix& h,
                           std::int64_t firstLag, const DoubleMatrix& y) {
    SPIKEFOLD_ROUND_EACH_OPERATION
    const std::int64_t n = x.rows > 0 ? x.cols : 0;
    const std::int64_t m = h.rows > 0 ? h.cols : 0;
    const std::int64_t count = y.rows > 0 ? y.cols : 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t k = firstLag + i;
        double acc = SPIKEFOLD_ROUNDED(0.0);
        for (std::int64_t l = 0; l < m; ++l) {
            if (k + l < 0 || k + l >= n) continue;
            const double product = SPIKEFOLD_ROUNDED(h.data[l] * x.data[k + l]);
            acc = acc + product;
        }
        y.data[i] = acc;
    }
}

// The spikes after pulsesum's stop that would have added to the window,
// found by summing again with each of them in the stop's place (waveforms
// of ones, so every term shows); -1 where the answer depends on the skip
// phase taking the spike (no spike processed before the stop, and the time
// below the skip threshold while its truncation is not).
inline std::int64_t spikesLostAfterStop(const std::vector<double>& s, std::int32_t L,
                                        std::int32_t t0, std::int32_t t1) {
    const double A = static_cast<double>(std::int64_t{t0} - L + 1);
    const double B = static_cast<double>(std::int64_t{t1} + 1);
    std::size_t skipEnd = 0;
    while (skipEnd < s.size() && s[skipEnd] < A) ++skipEnd;
    std::size_t at = skipEnd;
    while (at < s.size() && s[at] < B) ++at;
    if (at + 1 >= s.size()) return 0;
    std::vector<double> ones(static_cast<std::size_t>(L), 1.0);
    const DoubleMatrix h{L, 1, ones.data()};
    const std::int32_t R = t1 - t0 + 1;
    auto sum = [&](std::vector<double> train) {
        std::vector<double> out(static_cast<std::size_t>(R), 0.0);
        spikeCurrents(DoubleMatrix{static_cast<std::int32_t>(train.size()), 1, train.data()}, h, t0,
                      t1, DoubleMatrix{R, 1, out.data()});
        return out;
    };
    const std::vector<double> before(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at));
    const std::vector<double> base = sum(before);
    std::int64_t lost = 0;
    for (std::size_t j = at + 1; j < s.size(); ++j) {
        if (at == skipEnd && s[j] < A && s[j] > -2147483648.0 &&
            static_cast<double>(static_cast<std::int64_t>(s[j])) >= A) {
            return -1;
        }
        std::vector<double> train = before;
        train.push_back(s[j]);
        lost += sum(train) != base ? 1 : 0;
    }
    return lost;
}

}  // namespace plain
