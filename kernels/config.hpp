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
#include <cstring>
#include <type_traits>

// ---- exactness, held by the source ------------------------------------------
//
// Every floating-point flag a user may pass either leaves the bits alone or
// stops the build here. With GCC and Clang:
//   -ffp-contract=fast            held: no contraction (below)
//   -fassociative-math, -freciprocal-math, -fno-signed-zeros,
//   -ffinite-math-only, -funsafe-math-optimizations
//                                 held: switched off for every function
//                                 defined after this header
//   -ffast-math, -Ofast           refused: they also change what the
//                                 standard headers compile to
// tests/flags/ builds the kernels with each of them and checks which.

#if defined(__FAST_MATH__)
#error "the kernels must not be built with -ffast-math or -Ofast: results would change bits"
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

// No contraction of a * b + c into a fused multiply-add, no reassociation,
// no reciprocals, no assumption that values are finite or that zeros have
// no sign.
//
// GCC: the optimize pragma gives every function defined from here on these
// settings, over any command-line flag. (GCC defines __ASSOCIATIVE_MATH__,
// __RECIPROCAL_MATH__, __NO_SIGNED_ZEROS__ and __FINITE_MATH_ONLY__ for the
// command line; they say nothing about the functions below.)
//
// Clang: float_control(precise, on) turns reassociation, reciprocals and the
// finite and signless assumptions off, and contraction back to "on", which
// the next pragma turns off. Clang defines no macro for -ffp-contract=fast,
// -fassociative-math or -funsafe-math-optimizations, so the pragmas must hold
// whatever the command line says. They do, but for one flag: an explicit
// -ffp-contract=fast lets Clang's code generator fuse any multiply and add,
// whatever the pragmas say. A source whose products meet sums therefore also
// writes SPIKEFOLD_ROUND_EACH_OPERATION after its includes (or at the start
// of a function's body, for that function alone): under Clang its
// operations become the strict ones, which the code generator never fuses
// (the cost is in bench/kernel_bench.cpp: strict scalar loops are not
// vectorised, while the explicit vector code compiles to the same
// instructions).
//
// Clang has float_control, and strict operations, only for x86 targets; it
// ignores the pragma elsewhere (arm64). There reassociation is off by its own
// pragma, -ffinite-math-only (the one of the remaining flags Clang names in a
// macro) is refused, and SPIKEFOLD_ROUNDED() hides each product and each
// starting zero of a sum from the optimiser behind an empty asm statement, so
// that no multiply and add are fused and no +0 start is folded away, whatever
// -ffp-contract=fast or -fno-signed-zeros allow.
#if defined(__clang__)
#if defined(__x86_64__) || defined(__i386__)
#pragma float_control(precise, on)
#define SPIKEFOLD_ROUND_EACH_OPERATION _Pragma("float_control(except, on)")
#else
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "the kernels must not be built with -ffinite-math-only here: results would change bits"
#endif
#define SPIKEFOLD_ROUND_EACH_OPERATION
#if defined(__aarch64__) || defined(__arm__)
#define SPIKEFOLD_OPAQUE(value) __asm__("" : "+w"(value))
#endif
#endif
#pragma clang fp contract(off)
#pragma clang fp reassociate(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off", "no-unsafe-math-optimizations", "no-associative-math", \
                     "no-reciprocal-math", "signed-zeros", "no-finite-math-only")
#define SPIKEFOLD_ROUND_EACH_OPERATION
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#pragma float_control(precise, on)
#define SPIKEFOLD_ROUND_EACH_OPERATION
#else
#define SPIKEFOLD_ROUND_EACH_OPERATION
#endif

// A value the optimiser may not look through (see above); the value itself
// where the pragmas hold alone. A macro there, since Clang refuses to pass a
// wide vector by value to a function without the caller's target.
//
// The barrier's register operand takes a scalar or a GCC vector type. A
// class value (the portable fallback's plain arrays of two lanes) is an
// array of doubles, each element hidden on its own: the same values, and
// each product and starting zero in it as opaque as a scalar one.
#if defined(SPIKEFOLD_OPAQUE)
template <class T>
inline __attribute__((always_inline)) T spikefoldOpaque(T value) {
    if constexpr (std::is_class<T>::value) {
        static_assert(std::is_trivially_copyable<T>::value && sizeof(T) % sizeof(double) == 0,
                      "a class value hidden from the optimiser holds doubles only");
        double elements[sizeof(T) / sizeof(double)];
        std::memcpy(elements, &value, sizeof value);
        for (double& element : elements) SPIKEFOLD_OPAQUE(element);
        std::memcpy(&value, elements, sizeof value);
    } else {
        SPIKEFOLD_OPAQUE(value);
    }
    return value;
}
#define SPIKEFOLD_ROUNDED(value) spikefoldOpaque(value)
#else
#define SPIKEFOLD_ROUNDED(value) (value)
#endif

// ---- helpers for the vector code ------------------------------------------------

// Hides where a pointer points from the optimiser, so that the loads through
// it stay loads: without it GCC keeps values loaded at one step of a loop in
// registers for the next steps, which run out and spill the sums instead.
//
// SPIKEFOLD_PREFETCH(address) and SPIKEFOLD_PREFETCH_FOR_WRITE(address) ask
// for the cache line of an address that is read or written soon; a hint
// only, which never faults.
#if defined(__GNUC__)
#define SPIKEFOLD_FRESH_ADDRESS(pointer) __asm__("" : "+r"(pointer))
#define SPIKEFOLD_PREFETCH(address) __builtin_prefetch(address)
#define SPIKEFOLD_PREFETCH_FOR_WRITE(address) __builtin_prefetch(address, 1)
#else
#define SPIKEFOLD_FRESH_ADDRESS(pointer) static_cast<void>(0)
#define SPIKEFOLD_PREFETCH(address) static_cast<void>(0)
#define SPIKEFOLD_PREFETCH_FOR_WRITE(address) static_cast<void>(0)
#endif

#if defined(__GNUC__)
#define SPIKEFOLD_INLINE inline __attribute__((always_inline))
#define SPIKEFOLD_UNROLL _Pragma("GCC unroll 16")
#define SPIKEFOLD_UNROLL_BY_2 _Pragma("GCC unroll 2")
#else
#define SPIKEFOLD_INLINE inline
#define SPIKEFOLD_UNROLL
#define SPIKEFOLD_UNROLL_BY_2
#endif

// GCC vector types: 2-lane blocks that compile to SSE2 on x86-64 and NEON on
// arm64. SpikefoldVectorOf<Lanes>::Type is the vector of Lanes doubles, the
// same type as the named ones (SpikefoldVec2 and the wide ones below), for
// code that picks a width narrower than its path's.
//
// Without them the portable path's 2-lane blocks are plain arrays, with the
// two operations the sums need, each lane's product rounded as a scalar one.
#if defined(__GNUC__) && !defined(SPIKEFOLD_DISABLE_VECTOR_TYPES)
#define SPIKEFOLD_VECTOR_TYPES 1
template <int Lanes>
struct SpikefoldVectorOf {
    typedef double Type __attribute__((vector_size(Lanes * sizeof(double))));
};
typedef SpikefoldVectorOf<2>::Type SpikefoldVec2;
#else
struct SpikefoldVec2 {
    double lane[2];
    friend SpikefoldVec2 operator*(double a, SpikefoldVec2 b) {
        return {{SPIKEFOLD_ROUNDED(a * b.lane[0]), SPIKEFOLD_ROUNDED(a * b.lane[1])}};
    }
    friend SpikefoldVec2 operator+(SpikefoldVec2 a, SpikefoldVec2 b) {
        return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}};
    }
};
#endif

// Lane shuffles of GCC vector types (__builtin_shufflevector: Clang, GCC
// 12 and later); without them the lane transposes move one element at a
// time.
#if defined(SPIKEFOLD_VECTOR_TYPES) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define SPIKEFOLD_LANE_SHUFFLES 1
#endif
#endif

// The attributes of a path's functions (the target column of the table in
// simd_paths.hpp): never inlined into their dispatcher, which runs on any
// CPU; SPIKEFOLD_TARGET(features, bits) also compiles them for the CPU
// features named (a string, as GCC's target attribute takes it) with
// vectors of the given width.
//
// Clang splits 512-bit vectors into 256-bit halves where the CPU a build
// tunes for prefers those (-march=native on Skylake-SP, Ice Lake, Sapphire
// Rapids; -march=x86-64-v4), unless the function asks for the width:
// min_vector_width keeps each path's vectors whole. GCC keeps the width of
// its vector types whatever it prefers for loops it vectorises itself.
#if defined(__clang__)
#define SPIKEFOLD_TARGET(features, bits) \
    __attribute__((target(features), min_vector_width(bits), noinline))
#elif defined(__GNUC__)
#define SPIKEFOLD_TARGET(features, bits) __attribute__((target(features), noinline))
#endif
#if defined(__GNUC__)
#define SPIKEFOLD_TARGET_BASELINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define SPIKEFOLD_TARGET_BASELINE __declspec(noinline)
#else
#define SPIKEFOLD_TARGET_BASELINE
#endif

// The wide x86 paths, chosen at run time: x86-64 only, where SSE2 is the
// arithmetic of every double operation. SPIKEFOLD_X86_BUILT says the same as
// 1 or 0 (the built column of the table in simd_paths.hpp), and
// SPIKEFOLD_X86_HAS(feature) whether this CPU has a feature (its CPU
// column).
#if defined(SPIKEFOLD_VECTOR_TYPES) && defined(__x86_64__) && !defined(SPIKEFOLD_DISABLE_X86_PATHS)
#define SPIKEFOLD_X86_PATHS 1
#define SPIKEFOLD_X86_BUILT 1
#define SPIKEFOLD_X86_HAS(feature) (__builtin_cpu_init(), __builtin_cpu_supports(feature))
typedef SpikefoldVectorOf<4>::Type SpikefoldVec4;
typedef SpikefoldVectorOf<8>::Type SpikefoldVec8;

// Clears the upper halves of the vector registers after a wide path has
// run, so that the host's SSE code after the call pays no transition
// penalty. Called by the (baseline) dispatchers right after a wide path
// returns; the lower 128 bits, all the caller keeps, are preserved.
inline void spikefoldLeaveWidePath() {
    __asm__ volatile("vzeroupper" ::: "memory");
}
#else
#define SPIKEFOLD_X86_BUILT 0
#endif
