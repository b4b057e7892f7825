// Whether the AVX-512 path may run in this process: the CPU's own flag
// everywhere but macOS, where the OS must also be known to keep the state
// that path uses.
//
// macOS 10.15.6 to 12.1 could corrupt the AVX-512 mask registers (k0-k7) of
// a thread on return from a signal handler, and the AVX-512 path keeps
// values in them. The CPU's flag (__builtin_cpu_supports) says nothing of
// that, so on macOS the path runs only from macOS 12.2 on and where the OS
// itself says it supports AVX-512 (the sysctl hw.optional.avx512f is 1): the
// rule Highway and Go's x/sys/cpu hold to.
//
// The rule is a pure function, compiled and tested on every platform; only
// a macOS build reads the OS's answers for it (simd_paths.cpp).
#pragma once

// A macOS version, as the sysctl kern.osproductversion gives it: "12.2",
// "12.2.1", "13". That sysctl exists from macOS 10.13.4 on; where it cannot
// be read (an older macOS) or its text is not of that form, the version is
// not known and the AVX-512 path is not taken. A process the OS runs in its
// version compatibility mode (a host program built with the SDK of macOS
// 10.15 or earlier, or SYSTEM_VERSION_COMPAT=1) reads "10.16" on every later
// macOS, and so goes without the path too.
struct MacosVersion {
    bool known = false;
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The version in text of that form: one to three numbers of 1 to 6 digits
// each, separated by single dots, nothing before or after; a missing minor
// or patch number is 0. Not known for any other text, and for null (the
// sysctl could not be read).
MacosVersion parseMacosVersion(const char* text);

// What the sysctl hw.optional.avx512f answers: absent (it cannot be read as
// an integer) or its value, any other than 1 taken as 0.
enum class MacosAvx512Sysctl { Absent, Zero, One };

// The rule on macOS: the AVX-512 path runs only where the CPU has AVX-512F,
// the version is known and at least 12.2, and the sysctl says 1.
bool avx512UsableOnMacos(MacosVersion version, MacosAvx512Sysctl sysctl, bool cpuHasAvx512f);

// The AVX-512 row's CPU column (simd_paths.hpp), given the CPU's own flag:
// on macOS the rule over what this process reads from the OS, elsewhere the
// flag itself.
bool avx512UsableHere(bool cpuHasAvx512f);
