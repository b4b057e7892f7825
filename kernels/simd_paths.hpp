// The evaluation paths a kernel can take, in one table, and what is made of
// it: the SimdPath enumeration and names, each path's lanes and tuning,
// which paths this build and this CPU can run, the automatic choice, each
// kernel's functions for every path and the one dispatcher every vectorised
// kernel goes through. Every path gives the same bits; they differ in
// speed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "kernels/config.hpp"
#include "kernels/macos_avx512.hpp"

// The automatic choice takes a path for inputs of more than its "above"
// count of elements: every input, none, or those past kSmallInput.
constexpr std::int64_t kAlwaysChosen = -1;
constexpr std::int64_t kNeverChosen = std::numeric_limits<std::int64_t>::max();

// Inputs of at most this many elements are done faster by the 2-lane path
// than a wide path is entered and left (the same bits on every path).
constexpr std::int64_t kSmallInput = 64;

// What a path's code takes for its width: counts chosen by measurement on
// each path, none of which changes a bit of any result (the tuning column
// of the table below).
struct PathTuning {
    // sliding_dot: the accumulators (vectors of the path) of a block of
    // consecutive outputs, as many as the registers hold, and of an
    // interleaved tile (long kernels). A path of one lane takes the plain
    // loop instead of blocks, and its counts are not used.
    int slideVectors;
    int slideTileVectors;
    // upsample: the least factor whose interior rows are written in runs of
    // the path's lanes; smaller factors take the runs of the row before it
    // (a run wider than the factor writes rows of the next pair again). 1
    // (or less): every factor.
    std::int32_t upsampleFromFactor;
    // spike sums: the terms of a waveform's segment (a power of two and a
    // multiple of the lanes), and the doubles of a group's copies of the
    // waveforms (a multiple of the lanes).
    std::int64_t spikeSegmentTerms;
    std::int64_t spikeGroupDoubles;
};

// ---- the table -------------------------------------------------------------
//
// One row per path, narrowest first (each row more lanes than the one
// before it): the automatic choice takes the last row this build and CPU
// have that is worth entering for the input. Adding a path is adding its
// row: the tests, the benchmarks and the scripts read the rows from here
// (the names by cmake/SimdPaths.cmake, which takes every row as written
// below: one ROW(context, ...) per row, within this one #define).
// SPIKEFOLD_SIMD_PATHS(ROW, context) expands
// ROW(context, Id, name, Vec, lanes, target, cpu, built, leave, above, tuning)
// for every row:
//   Id      its SimdPath enumerator
//   name    its printable name (tests, benchmarks, SPIKEFOLD_EXPECT_PATHS,
//           SPIKEFOLD_WIDEST_PATH)
//   Vec     its widest vector type, of `lanes` doubles (a kernel may take
//           narrower ones for small sizes)
//   lanes   the doubles of Vec, a number; no two rows have the same
//   target  the attributes of its functions (config.hpp)
//   cpu     whether this CPU runs it, asked once per process (AVX-512 on
//           macOS also needs the OS to keep its state: macos_avx512.hpp):
//           true, or SPIKEFOLD_X86_HAS of the CPU features it needs (the
//           test scripts read those from the CPU's flags)
//   built   1 when this build has it, else 0: Vec, target, cpu and leave of
//           a row that is not built are never compiled
//   leave   what runs after it returns, before the host's code
//   above   the automatic choice takes it for inputs of more elements
//   tuning  its PathTuning, in parentheses (the commas of a macro
//           argument): the kernels take it by lanes (tuningOfLanes)
// Scalar: vectors of one lane, plain doubles: the spike sums and the
// row-major upsample run the same blocked and tiled code as the other paths
// on them, sliding_dot and the column-major upsample their loops without
// vector blocks or runs; every build and CPU has it. Portable: blocks of
// 2-lane vectors, which every x86-64 (SSE2) and arm64 (NEON) CPU runs,
// plain arrays where the build has no vector types; every build and CPU
// has it. Avx2, Avx512: wider blocks for the x86 CPUs that have them.
// Tuning, in PathTuning's order: slideVectors, slideTileVectors,
// upsampleFromFactor, spikeSegmentTerms, spikeGroupDoubles.
// clang-format off
#define SPIKEFOLD_SIMD_PATHS(ROW, context)                                                         \
    ROW(context, Scalar, "scalar", double, 1, SPIKEFOLD_TARGET_BASELINE, true, 1,                  \
        static_cast<void>(0), kNeverChosen, (PathTuning{6, 12, 1, 1024, 4096}))                    \
    ROW(context, Portable, "portable", SpikefoldVec2, 2, SPIKEFOLD_TARGET_BASELINE, true, 1,       \
        static_cast<void>(0), kAlwaysChosen, (PathTuning{6, 6, 1, 512, 4096}))                     \
    ROW(context, Avx2, "avx2", SpikefoldVec4, 4, SPIKEFOLD_TARGET("avx2", 256),                    \
        SPIKEFOLD_X86_HAS("avx2"), SPIKEFOLD_X86_BUILT, spikefoldLeaveWidePath(), kSmallInput,     \
        (PathTuning{8, 12, 3, 256, 4096}))                                                         \
    ROW(context, Avx512, "avx512", SpikefoldVec8, 8, SPIKEFOLD_TARGET("avx512f", 512),             \
        avx512UsableHere(SPIKEFOLD_X86_HAS("avx512f")), SPIKEFOLD_X86_BUILT,                       \
        spikefoldLeaveWidePath(), kSmallInput, (PathTuning{6, 12, 16, 256, 6144}))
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

// ---- lanes and tuning by row -------------------------------------------------

#define SPIKEFOLD_PATH_LANES(context, Id, name, Vec, lanes, ...) lanes,
constexpr int kSimdPathLanes[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_LANES, ~)};
#undef SPIKEFOLD_PATH_LANES

#define SPIKEFOLD_PATH_TUNING(context, Id, name, Vec, lanes, target, cpu, built, leave, above, \
                              tuning)                                                          \
    tuning,
constexpr PathTuning kSimdPathTunings[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_TUNING, ~)};
#undef SPIKEFOLD_PATH_TUNING

// The lanes and the tuning columns of the path's row.
constexpr int simdPathLanes(SimdPath path) {
    return kSimdPathLanes[static_cast<int>(path)];
}
constexpr PathTuning simdPathTuning(SimdPath path) {
    return kSimdPathTunings[static_cast<int>(path)];
}

// The row of `lanes` lanes, -1 where no row has that many.
constexpr int simdPathRowOfLanes(int lanes) {
    for (int row = 0; row < kSimdPathCount; ++row) {
        if (kSimdPathLanes[row] == lanes) return row;
    }
    return -1;
}

constexpr bool simdPathLanesAscend() {
    for (int row = 1; row < kSimdPathCount; ++row) {
        if (kSimdPathLanes[row] <= kSimdPathLanes[row - 1]) return false;
    }
    return kSimdPathCount > 0 && kSimdPathLanes[0] >= 1;
}
static_assert(simdPathLanesAscend(),
              "the rows of the path table have distinct lanes, at least one, narrowest first");

#define SPIKEFOLD_PATH_VEC_LANES(context, Id, name, Vec, lanes, target, cpu, built, ...) \
    SPIKEFOLD_WHEN(built, static_assert(sizeof(Vec) == lanes * sizeof(double),           \
                                        "the Vec of row " #Id " holds its lanes' doubles");)
SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_VEC_LANES, ~)
#undef SPIKEFOLD_PATH_VEC_LANES

// The tuning of the row of Lanes lanes, for a kernel's body (a template of
// Vec and Lanes, SPIKEFOLD_PATH_FUNCTIONS) and what it calls: a constant,
// e.g. constexpr int vectors = tuningOfLanes<Lanes>().slideVectors.
template <int Lanes>
constexpr PathTuning tuningOfLanes() {
    constexpr int row = simdPathRowOfLanes(Lanes);
    static_assert(row >= 0, "no row of the path table has this many lanes");
    return kSimdPathTunings[row];
}

// The lanes of the row before the row of Lanes lanes (the next narrower
// path), 0 for the first row.
template <int Lanes>
constexpr int lanesBefore() {
    constexpr int row = simdPathRowOfLanes(Lanes);
    static_assert(row >= 0, "no row of the path table has this many lanes");
    return row > 0 ? kSimdPathLanes[row - 1] : 0;
}

// A multiple of every row's lanes (their least common multiple): pieces of
// work cut on multiples of it start on a whole vector of every path.
constexpr int simdPathCommonLanes() {
    int common = 1;
    for (int lanes : kSimdPathLanes) {
        int a = common, b = lanes;
        while (b != 0) {
            const int r = a % b;
            a = b;
            b = r;
        }
        common = common / a * lanes;
    }
    return common;
}
constexpr int kSimdPathCommonLanes = simdPathCommonLanes();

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

// The lanes a path's code runs on in this build and on this CPU: those of
// its row, or of the portable row where this build or CPU lacks the path
// (runOnPath falls back to it). A build without vector types
// (SPIKEFOLD_VECTOR_TYPES undefined) has vectors of one lane alone: 1 on
// every path (the portable path's plain 2-lane arrays are there for the
// kernels that take them in their body; a rule asked outside the body goes
// by the 1-lane code).
inline int lanesOfPath(SimdPath path) {
#if defined(SPIKEFOLD_VECTOR_TYPES)
    return simdPathLanes(simdPathAvailable(path) ? path : SimdPath::Portable);
#else
    static_cast<void>(path);
    return 1;
#endif
}

// Not reached: withPathLanes was given a count of lanes no row of this
// build has.
[[noreturn]] inline void simdPathLanesUnknown() {
    std::abort();
}

// f(std::integral_constant<int, lanes>{}) for `lanes`, the lanes of a row
// this build has (lanesOfPath gives no others), for a rule of a path's
// code asked outside it; any other count of lanes ends the process.
template <class F>
auto withPathLanes(int lanes, F f) {
#define SPIKEFOLD_PATH_LANES_CASE(f, Id, name, Vec, rowLanes, target, cpu, built, ...) \
    SPIKEFOLD_WHEN(built, case rowLanes : return f(std::integral_constant<int, rowLanes>{});)
    switch (lanes) { SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_LANES_CASE, f) }
#undef SPIKEFOLD_PATH_LANES_CASE
    simdPathLanesUnknown();
}

// Runs what the row's leave column says after the path has run: a wide path
// leaves the vector unit clean for the host's code after it.
inline void leaveSimdPath(SimdPath path) {
#define SPIKEFOLD_PATH_LEAVE(context, Id, name, Vec, lanes, target, cpu, built, leave, ...) \
    case SimdPath::Id:                                                                      \
        SPIKEFOLD_WHEN(built, leave;)                                                       \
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
#define SPIKEFOLD_PATH_FUNCTION(kernel, Id, name, Vec, lanes, target, cpu, built, ...) \
    SPIKEFOLD_WHEN(                                                                    \
        built, template <class... Args>                                                \
               target void kernel##Id(Args... args) { kernel##Path<Vec, lanes>(args...); })
#define SPIKEFOLD_PATH_FUNCTION_ENTRY(kernel, Id, name, Vec, lanes, target, cpu, built, ...) \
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
