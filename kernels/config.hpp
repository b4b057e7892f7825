// Compiler and CPU detection for the kernels, in one place: the guards that
// keep the arithmetic exact whatever flags a build passes, and the macros
// that turn the vector paths on or off.
//
// Every kernel source includes this header before any arithmetic. From here
// on in the translation unit each product and each sum is rounded on its own:
// a compiler may not fuse a multiply and an add, nor keep wider
// intermediates.
//
// Switches a build may define:
//   SPIKEFOLD_DISABLE_VECTOR_TYPES  build the kernels as a compiler without
//                                   GCC vector types would (the portable
//                                   fallback: plain arrays of two lanes)
//   SPIKEFOLD_DISABLE_X86_PATHS     leave the AVX2 and AVX-512 paths out
#pragma once

#include <cfloat>

// ---- exactness, held by the source ------------------------------------------

#if defined(__FAST_MATH__)
#error "the kernels must not be built with -ffast-math: results would change bits"
#endif

// Wider intermediates (x87 arithmetic, FLT_EVAL_METHOD 1 or 2) round twice.
// Build 32-bit x86 with -msse2 -mfpmath=sse, or for x86-64.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != -1
#error "the kernels need FLT_EVAL_METHOD == 0: every double operation rounded to double"
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 kernels need SSE2 arithmetic (-msse2 -mfpmath=sse)"
#endif
#if defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "32-bit x86 kernels need SSE2 arithmetic (/arch:SSE2)"
#endif

// No contraction of a * b + c into a fused multiply-add: GCC's optimize
// pragma holds even against -ffp-contract=fast; Clang's pragma holds against
// its default (-ffp-contract=on, Apple's too), while an explicit
// -ffp-contract=fast overrides every pragma by Clang's design.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#pragma float_control(precise, on)
#endif

// ---- helpers for the vector code ------------------------------------------------

#if defined(__GNUC__)
#define SPIKEFOLD_INLINE inline __attribute__((always_inline))
#define SPIKEFOLD_NOINLINE __attribute__((noinline))
#define SPIKEFOLD_UNROLL _Pragma("GCC unroll 16")
#else
#define SPIKEFOLD_INLINE inline
#define SPIKEFOLD_NOINLINE
#define SPIKEFOLD_UNROLL
#endif

// GCC vector types: 2-lane blocks that compile to SSE2 on x86-64 and NEON on
// arm64.
#if defined(__GNUC__) && !defined(SPIKEFOLD_DISABLE_VECTOR_TYPES)
#define SPIKEFOLD_VECTOR_TYPES 1
typedef double SpikefoldVec2 __attribute__((vector_size(16)));
#endif

// The wide x86 paths, chosen at run time: x86-64 only, where SSE2 is the
// arithmetic of every double operation.
#if defined(SPIKEFOLD_VECTOR_TYPES) && defined(__x86_64__) && !defined(SPIKEFOLD_DISABLE_X86_PATHS)
#define SPIKEFOLD_X86_PATHS 1
typedef double SpikefoldVec4 __attribute__((vector_size(32)));
typedef double SpikefoldVec8 __attribute__((vector_size(64)));
#define SPIKEFOLD_TARGET_AVX2 __attribute__((target("avx2"), noinline))
#define SPIKEFOLD_TARGET_AVX512 __attribute__((target("avx512f"), noinline))

// Clears the upper halves of the vector registers after a wide path has
// run, so that the host's SSE code after the call pays no transition
// penalty. Called by the (baseline) dispatchers right after a wide path
// returns; the lower 128 bits, all the caller keeps, are preserved.
inline void spikefoldLeaveWidePath() {
    __asm__ volatile("vzeroupper" ::: "memory");
}
#endif
