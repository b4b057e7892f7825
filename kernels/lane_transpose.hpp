// Square transposes of vector lanes: Lanes rows of Lanes doubles turned into
// Lanes columns, for the kernels that lay stripes of an array side by side.
// Values are moved, never rounded.
#pragma once

#include "kernels/config.hpp"

#include <cstddef>
#include <cstring>
#include <utility>

namespace lanes {

using Index = std::ptrdiff_t;

// dst[k * dstStride + j] = src[j * srcStride + k] for j, k < Lanes, one
// element at a time: the form for any lane type.
template <class Vec, int Lanes>
struct Transpose {
    static SPIKEFOLD_INLINE void run(const double* src, Index srcStride, double* dst,
                                     Index dstStride) {
        SPIKEFOLD_UNROLL
        for (int k = 0; k < Lanes; ++k) {
            SPIKEFOLD_UNROLL
            for (int j = 0; j < Lanes; ++j) dst[k * dstStride + j] = src[j * srcStride + k];
        }
    }
};

#if defined(SPIKEFOLD_LANE_SHUFFLES)
// The same with GCC vector types, in log2(Lanes) stages of lane shuffles.
// The stage of width B pairs rows i and i + B (i & B == 0) and swaps the
// B-lane blocks between them: afterwards row i holds, block by block,
// the even blocks of both and row i + B the odd ones. After the stages
// 1, 2, .., Lanes / 2, row k holds lane k of every row.
template <int Lanes, int B, class Vec, std::size_t... P>
SPIKEFOLD_INLINE void transposeStage(Vec* r, std::index_sequence<P...>) {
    SPIKEFOLD_UNROLL
    for (int i = 0; i < Lanes; ++i) {
        if ((i & B) != 0) continue;
        const Vec a = r[i];
        const Vec b = r[i + B];
        // Lane P of a:b is a's lane P, lane Lanes + P is b's lane P.
        r[i] = __builtin_shufflevector(a, b, ((P & B) == 0 ? P : Lanes + P - B)...);
        r[i + B] = __builtin_shufflevector(a, b, ((P & B) == 0 ? P + B : Lanes + P)...);
    }
}

template <int Lanes, int B, class Vec>
SPIKEFOLD_INLINE void transposeStages(Vec* r) {
    if constexpr (B < Lanes) {
        transposeStage<Lanes, B>(r, std::make_index_sequence<Lanes>{});
        transposeStages<Lanes, 2 * B>(r);
    }
}

template <class Vec, int Lanes>
struct ShuffledTranspose {
    static SPIKEFOLD_INLINE void run(const double* src, Index srcStride, double* dst,
                                     Index dstStride) {
        static_assert(sizeof(Vec) == Lanes * sizeof(double), "one double per lane");
        Vec r[Lanes];
        SPIKEFOLD_UNROLL
        for (int j = 0; j < Lanes; ++j) std::memcpy(&r[j], src + j * srcStride, sizeof r[j]);
        transposeStages<Lanes, 1>(r);
        SPIKEFOLD_UNROLL
        for (int k = 0; k < Lanes; ++k) std::memcpy(dst + k * dstStride, &r[k], sizeof r[k]);
    }
};

template <>
struct Transpose<SpikefoldVec2, 2> : ShuffledTranspose<SpikefoldVec2, 2> {};
#if defined(SPIKEFOLD_X86_PATHS)
template <>
struct Transpose<SpikefoldVec4, 4> : ShuffledTranspose<SpikefoldVec4, 4> {};
template <>
struct Transpose<SpikefoldVec8, 8> : ShuffledTranspose<SpikefoldVec8, 8> {};
#endif
#endif

// Row k of rows, lane j = x[j * stride + k], for j < Lanes and k < count:
// Lanes stripes of x side by side.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void interleave(const double* x, Index stride, double* rows, Index count) {
    Index k = 0;
    for (; k + Lanes <= count; k += Lanes) {
        Transpose<Vec, Lanes>::run(x + k, stride, rows + k * Lanes, Lanes);
    }
    for (; k < count; ++k) {
        SPIKEFOLD_UNROLL
        for (int j = 0; j < Lanes; ++j) rows[k * Lanes + j] = x[j * stride + k];
    }
}

// y[j * stride + k] = row k of rows, lane j: the inverse of interleave.
template <class Vec, int Lanes>
SPIKEFOLD_INLINE void deinterleave(const double* rows, double* y, Index stride, Index count) {
    Index k = 0;
    for (; k + Lanes <= count; k += Lanes) {
        Transpose<Vec, Lanes>::run(rows + k * Lanes, Lanes, y + k, stride);
    }
    for (; k < count; ++k) {
        SPIKEFOLD_UNROLL
        for (int j = 0; j < Lanes; ++j) y[j * stride + k] = rows[k * Lanes + j];
    }
}

}  // namespace lanes
