// The evaluation paths a kernel can take, and which of them this build and
// this CPU can run. Every path gives the same bits; they differ in speed.
#pragma once

// Scalar: the loops as written. Portable: blocks of 2-lane vectors, which
// every x86-64 (SSE2) and arm64 (NEON) CPU runs. Avx2, Avx512: wider blocks
// for x86 CPUs that have them, chosen at run time.
enum class SimdPath { Scalar, Portable, Avx2, Avx512 };

constexpr SimdPath kAllSimdPaths[] = {SimdPath::Scalar, SimdPath::Portable, SimdPath::Avx2,
                                      SimdPath::Avx512};

// Whether this build and this CPU can run the path.
bool simdPathAvailable(SimdPath path);

// The widest available path.
SimdPath bestSimdPath();

const char* simdPathName(SimdPath path);

// Helpers for the kernels' vector code.
#if defined(__GNUC__)
#define SIMD_INLINE inline __attribute__((always_inline))
#define SIMD_UNROLL _Pragma("GCC unroll 16")
#define SIMD_VECTOR_TYPES 1
typedef double SimdVec2 __attribute__((vector_size(16)));
#else
#define SIMD_INLINE inline
#define SIMD_UNROLL
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SIMD_X86_PATHS 1
typedef double SimdVec4 __attribute__((vector_size(32)));
typedef double SimdVec8 __attribute__((vector_size(64)));
#define SIMD_TARGET_AVX2 __attribute__((target("avx2")))
#define SIMD_TARGET_AVX512 __attribute__((target("avx512f")))
#endif
