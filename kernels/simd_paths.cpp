// Which evaluation paths this build and this CPU can run, their names and
// the automatic choice, all from the table in simd_paths.hpp; and the rule
// for AVX-512 on macOS with what the OS answers for it (macos_avx512.hpp).
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/simd_paths.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kernels/macos_avx512.hpp"

#if defined(__APPLE__)
#include <sys/types.h>

#include <sys/sysctl.h>
#endif

namespace {

constexpr unsigned bitOf(SimdPath path) {
    return 1u << static_cast<unsigned>(path);
}

// The paths this build has and this CPU runs, one bit each, asked of the
// CPU once.
unsigned detectPaths() {
    unsigned paths = 0;
#define SPIKEFOLD_PATH_DETECT(context, Id, name, Vec, lanes, target, cpu, built, ...) \
    SPIKEFOLD_WHEN(built, if (cpu) paths |= bitOf(SimdPath::Id);)
    SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_DETECT, ~)
#undef SPIKEFOLD_PATH_DETECT
    return paths;
}

#define SPIKEFOLD_PATH_NAME(context, Id, name, ...) name,
constexpr const char* kNames[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_NAME, ~)};
#undef SPIKEFOLD_PATH_NAME

#define SPIKEFOLD_PATH_ABOVE(context, Id, name, Vec, lanes, target, cpu, built, leave, above, \
                             tuning)                                                          \
    above,
constexpr std::int64_t kChosenAbove[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_ABOVE, ~)};
#undef SPIKEFOLD_PATH_ABOVE

}  // namespace

bool simdPathAvailable(SimdPath path) {
    static const unsigned available = detectPaths();
    return (available & bitOf(path)) != 0;
}

int widestAutomaticRow() {
    static const int widest = [] {
        const char* name = std::getenv("SPIKEFOLD_WIDEST_PATH");
        if (name != nullptr) {
            for (int row = 0; row < kSimdPathCount; ++row) {
                if (std::strcmp(name, kNames[row]) == 0) return row;
            }
        }
        return kSimdPathCount - 1;
    }();
    return widest;
}

SimdPath simdPathForElements(std::int64_t elements) {
    const int widest = widestAutomaticRow();
    if (widest == static_cast<int>(SimdPath::Scalar)) return SimdPath::Scalar;
    SimdPath chosen = SimdPath::Portable;
    for (SimdPath path : kAllSimdPaths) {
        if (static_cast<int>(path) <= widest && simdPathAvailable(path) &&
            elements > kChosenAbove[static_cast<int>(path)]) {
            chosen = path;
        }
    }
    return chosen;
}

SimdPath bestSimdPath() {
    return simdPathForElements(std::numeric_limits<std::int64_t>::max());
}

const char* simdPathName(SimdPath path) {
    const int row = static_cast<int>(path);
    return row >= 0 && row < kSimdPathCount ? kNames[row] : "unknown";
}

// ---- AVX-512 on macOS (macos_avx512.hpp) -------------------------------------

MacosVersion parseMacosVersion(const char* text) {
    if (text == nullptr) return {};
    int numbers[3] = {0, 0, 0};
    int count = 0;
    const char* at = text;
    for (;;) {
        int digits = 0;
        int value = 0;
        for (; *at >= '0' && *at <= '9' && digits < 7; ++at, ++digits) {
            value = value * 10 + (*at - '0');
        }
        if (digits == 0 || digits > 6) return {};
        numbers[count++] = value;
        if (*at == '\0') break;
        if (*at != '.' || count == 3) return {};
        ++at;
    }
    MacosVersion version;
    version.known = true;
    version.major = numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return version;
}

bool avx512UsableOnMacos(MacosVersion version, MacosAvx512Sysctl sysctl, bool cpuHasAvx512f) {
    const bool from12Point2 =
        version.known && (version.major > 12 || (version.major == 12 && version.minor >= 2));
    return cpuHasAvx512f && from12Point2 && sysctl == MacosAvx512Sysctl::One;
}

#if defined(__APPLE__)
namespace {

// kern.osproductversion (the macOS version itself, not the Darwin version of
// kern.osrelease), read into a buffer that keeps a terminating zero whatever
// the OS writes; not known where it cannot be read or does not fit.
MacosVersion readMacosVersion() {
    char text[32] = {};
    std::size_t size = sizeof text - 1;
    const bool read = sysctlbyname("kern.osproductversion", text, &size, nullptr, 0) == 0;
    return parseMacosVersion(read ? text : nullptr);
}

MacosAvx512Sysctl readAvx512Sysctl() {
    int value = 0;
    std::size_t size = sizeof value;
    if (sysctlbyname("hw.optional.avx512f", &value, &size, nullptr, 0) != 0 ||
        size != sizeof value) {
        return MacosAvx512Sysctl::Absent;
    }
    return value == 1 ? MacosAvx512Sysctl::One : MacosAvx512Sysctl::Zero;
}

}  // namespace

bool avx512UsableHere(bool cpuHasAvx512f) {
    // Neither sysctl is asked where the CPU lacks AVX-512F.
    return cpuHasAvx512f &&
           avx512UsableOnMacos(readMacosVersion(), readAvx512Sysctl(), cpuHasAvx512f);
}
#else
bool avx512UsableHere(bool cpuHasAvx512f) {
    return cpuHasAvx512f;
}
#endif
