// The evaluation paths a kernel can take, in one table, and what is made of
// it: the SimdPath enumeration and names, which paths this build and this
// CPU can run, the automatic choice, each kernel's functions for every path
// and the one dispatcher every vectorised kernel goes through. Every path
// gives the same bits; they differ in speed.
#pragma once

#include <cstdint>
#include <limits>

#include "kernels/config.hpp"
#include "kernels/macos_avx512.hpp"

// The automatic choice takes a path for inputs of more than its "above"
// count of elements: every input, none, or those past kSmallInput.
constexpr std::int64_t kAlwaysChosen = -1;
constexpr std::int64_t kNeverChosen = std::numeric_limits<std::int64_t>::max();

// Inputs of at most this many elements are done faster by the 2-lane path
// than a wide path is entered and left (the same bits on every path).
constexpr std::int64_t kSmallInput = 64;

// ---- the table -------------------------------------------------------------
//
// One row per path, narrowest first: the automatic choice takes the last row
// this build and CPU have that is worth entering for the input. Adding a
// path is adding its row. SPIKEFOLD_SIMD_PATHS(ROW, context) expands
// ROW(context, Id, name, Vec, lanes, target, cpu, built, leave, above) for
// every row:
//   Id      its SimdPath enumerator
//   name    its printable name (tests, benchmarks, SPIKEFOLD_EXPECT_PATHS)
//   Vec     its widest vector type, of `lanes` doubles (a kernel may take
//           narrower ones for small sizes)
//   target  the attributes of its functions (config.hpp)
//   cpu     whether this CPU runs it, asked once per process (AVX-512 on
//           macOS also needs the OS to keep its state: macos_avx512.hpp)
//   built   1 when this build has it, else 0: the other columns of a row
//           that is not built are never compiled
//   leave   what runs after it returns, before the host's code
//   above   the automatic choice takes it for inputs of more elements
// Scalar: the loops as written. Portable: blocks of 2-lane vectors, which
// every x86-64 (SSE2) and arm64 (NEON) CPU runs, plain arrays where the
// build has no vector types; every build and CPU has it. Avx2, Avx512:
// wider blocks for the x86 CPUs that have them.
// clang-format off
#define SPIKEFOLD_SIMD_PATHS(ROW, context)                                                         \
    ROW(context, Scalar, "scalar", double, 1, SPIKEFOLD_TARGET_BASELINE, true, 1,                  \
        static_cast<void>(0), kNeverChosen)                                                        \
    ROW(context, Portable, "portable", SpikefoldVec2, 2, SPIKEFOLD_TARGET_BASELINE, true, 1,       \
        static_cast<void>(0), kAlwaysChosen)                                                       \
    ROW(context, Avx2, "avx2", SpikefoldVec4, 4, SPIKEFOLD_TARGET("avx2", 256),                    \
        SPIKEFOLD_X86_HAS("avx2"), SPIKEFOLD_X86_BUILT, spikefoldLeaveWidePath(), kSmallInput)     \
    ROW(context, Avx512, "avx512", SpikefoldVec8, 8, SPIKEFOLD_TARGET("avx512f", 512),             \
        avx512UsableHere(SPIKEFOLD_X86_HAS("avx512f")), SPIKEFOLD_X86_BUILT,                       \
        spikefoldLeaveWidePath(), kSmallInput)
// clang-format on

// SPIKEFOLD_WHEN(built, code...): the code when built is 1, nothing when 0.
// SPIKEFOLD_WHEN_ELSE(built, yes, no): yes or no.
#define SPIKEFOLD_WHEN(built, ...) SPIKEFOLD_WHEN_I(built, __VA_ARGS__)
#define SPIKEFOLD_WHEN_I(built, ...) SPIKEFOLD_WHEN_##built(__VA_ARGS__)
#define SPIKEFOLD_WHEN_1(...) __VA_ARGS__
#define SPIKEFOLD_WHEN_0(...)
#define SPIKEFOLD_WHEN_ELSE(built, yes, no) SPIKEFOLD_WHEN_ELSE_I(built, yes, no)
#define SPIKEFOLD_WHEN_ELSE_I(built, yes, no) SPIKEFOLD_WHEN_ELSE_##built(yes, no)
#define SPIKEFOLD_WHEN_ELSE_1(yes, no) yes
#define SPIKEFOLD_WHEN_ELSE_0(yes, no) no

// ---- what the table makes ----------------------------------------------------

#define SPIKEFOLD_PATH_ENUMERATOR(context, Id, ...) Id,
enum class SimdPath { SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_ENUMERATOR, ~) };
#undef SPIKEFOLD_PATH_ENUMERATOR

#define SPIKEFOLD_PATH_LISTED(context, Id, ...) SimdPath::Id,
constexpr SimdPath kAllSimdPaths[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_LISTED, ~)};
#undef SPIKEFOLD_PATH_LISTED

constexpr int kSimdPathCount = static_cast<int>(sizeof kAllSimdPaths / sizeof kAllSimdPaths[0]);

// Whether this build and this CPU can run the path. The CPU is asked once
// per process.
bool simdPathAvailable(SimdPath path);

// The path the automatic choice takes for an input of `elements` elements
// (each kernel counts its own: output elements, signal length): the last
// available row worth entering for it, the portable path for small inputs.
// SPIKEFOLD_WIDEST_PATH, where it names a row ("scalar", "portable",
// "avx2", "avx512"), keeps the choice to that row and the ones before it
// ("scalar": the scalar path for every input), read once per process: the
// same bits on every path, so that a user or a test can run any of them.
SimdPath simdPathForElements(std::int64_t elements);

// The row SPIKEFOLD_WIDEST_PATH names, the last row where it names none.
int widestAutomaticRow();

// The widest available path: the choice for the largest inputs.
SimdPath bestSimdPath();

const char* simdPathName(SimdPath path);

// Runs what the row's leave column says after the path has run: a wide path
// leaves the vector unit clean for the host's code after it.
inline void leaveSimdPath(SimdPath path) {
#define SPIKEFOLD_PATH_LEAVE(context, Id, name, Vec, lanes, target, cpu, built, leave, above) \
    case SimdPath::Id:                                                                        \
        SPIKEFOLD_WHEN(built, leave;)                                                         \
        return;
    switch (path) { SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_LEAVE, ~) }
#undef SPIKEFOLD_PATH_LEAVE
}

// A kernel's function for each path, all of the same Function type, by the
// path's position in the table; null for the paths this build lacks.
template <class Function>
struct PathFunctions {
    Function* onPath[kSimdPathCount];
};

// SPIKEFOLD_PATH_FUNCTIONS(kernel): a kernel's functions for every path the
// build has, from its one templated body
//   template <class Vec, int Lanes> SPIKEFOLD_INLINE void kernelPath(params...);
// instantiated with each row's Vec and lanes in a function of the row's
// target attributes called kernel<Id> (kernelScalar, kernelPortable,
// kernelAvx2, ...), and the table of them, kernelPaths, for runOnPath.
#define SPIKEFOLD_PATH_FUNCTION(kernel, Id, name, Vec, lanes, target, cpu, built, leave, above) \
    SPIKEFOLD_WHEN(                                                                             \
        built, template <class... Args>                                                         \
               target void kernel##Id(Args... args) { kernel##Path<Vec, lanes>(args...); })
#define SPIKEFOLD_PATH_FUNCTION_ENTRY(kernel, Id, name, Vec, lanes, target, cpu, built, leave, \
                                      above)                                                   \
    SPIKEFOLD_WHEN_ELSE(built, &kernel##Id, nullptr),
#define SPIKEFOLD_PATH_FUNCTIONS(kernel)                                      \
    SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_FUNCTION, kernel)                     \
    constexpr PathFunctions<decltype(kernel##Path<double, 1>)> kernel##Paths{ \
        {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_FUNCTION_ENTRY, kernel)}};

// Runs the kernel's function for the path: a path this build or CPU lacks
// falls back to the portable one, and the path's leave column runs after
// it.
template <class Function, class... Args>
void runOnPath(SimdPath path, const PathFunctions<Function>& functions, Args&&... args) {
    Function* run = functions.onPath[static_cast<int>(path)];
    if (!simdPathAvailable(path) || run == nullptr) {
        path = SimdPath::Portable;
        run = functions.onPath[static_cast<int>(path)];
    }
    run(args...);
    leaveSimdPath(path);
}
