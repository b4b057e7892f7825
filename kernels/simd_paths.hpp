// The evaluation paths a kernel can take, and which of them this build and
// this CPU can run. Every path gives the same bits; they differ in speed.
#pragma once

#include "kernels/config.hpp"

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
