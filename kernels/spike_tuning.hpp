// The pulse sums' tuning that depends on a path's lanes, in one place: the
// segment of a waveform that register tiles take at a time, the stack space
// for the copies of a group of columns, and the lanes of each path.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>
#include <type_traits>

#include "kernels/simd_paths.hpp"

namespace spikesums {

// The terms of a waveform a tile of Lanes lanes takes at a time: 1024,
// 512, 256 and 256 on the scalar, portable, AVX2 and AVX-512 paths (a power
// of two and a multiple of Lanes).
template <int Lanes>
constexpr std::int64_t kSegment = Lanes >= 8 ? 256 : 1024 / Lanes;

// The doubles the copies of a group of columns' waveforms may take on the
// stack: 48 KiB at 8 lanes, 32 KiB at fewer.
template <int Lanes>
constexpr std::int64_t kGroupDoubles = Lanes >= 8 ? 6144 : 4096;  // 48 or 32 KiB

// f(std::integral_constant<int, Lanes>{}) for a path's lanes (1, 2, 4 or 8),
// where a rule is asked outside the path's own code.
template <class F>
auto withLanes(int lanes, F f) {
    switch (lanes) {
        case 1:
            return f(std::integral_constant<int, 1>{});
        case 2:
            return f(std::integral_constant<int, 2>{});
        case 4:
            return f(std::integral_constant<int, 4>{});
        default:
            return f(std::integral_constant<int, 8>{});
    }
}

// The lanes of a path's vectors, on the path it falls back to where this
// build or CPU lacks it: 1 scalar, 2 portable (1 in a build without vector
// types, which sums one element at a time on every path), 4 AVX2, 8
// AVX-512.
inline int lanesOf(SimdPath path) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    constexpr int kPortableLanes = 2;
#else
    constexpr int kPortableLanes = 1;
#endif
    if (!simdPathAvailable(path)) return kPortableLanes;
    switch (path) {
        case SimdPath::Scalar:
            return 1;
        case SimdPath::Portable:
            return kPortableLanes;
#if defined(SPIKEFOLD_X86_PATHS)
        case SimdPath::Avx2:
            return 4;
        case SimdPath::Avx512:
            return 8;
#endif
        default:
            return kPortableLanes;
    }
}

}  // namespace spikesums
