// Which evaluation paths this build and this CPU can run, their names and
// the automatic choice, all from the table in simd_paths.hpp.
#include "kernels/config.hpp"  // first: the exactness guards

#include "kernels/simd_paths.hpp"

namespace {

constexpr unsigned bitOf(SimdPath path) {
    return 1u << static_cast<unsigned>(path);
}

// The paths this build has and this CPU runs, one bit each, asked of the
// CPU once.
unsigned detectPaths() {
    unsigned paths = 0;
#define SPIKEFOLD_PATH_DETECT(context, Id, name, Vec, lanes, target, cpu, built, leave, above) \
    SPIKEFOLD_WHEN(built, if (cpu) paths |= bitOf(SimdPath::Id);)
    SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_DETECT, ~)
#undef SPIKEFOLD_PATH_DETECT
    return paths;
}

#define SPIKEFOLD_PATH_NAME(context, Id, name, ...) name,
constexpr const char* kNames[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_NAME, ~)};
#undef SPIKEFOLD_PATH_NAME

#define SPIKEFOLD_PATH_ABOVE(context, Id, name, Vec, lanes, target, cpu, built, leave, above) above,
constexpr std::int64_t kChosenAbove[] = {SPIKEFOLD_SIMD_PATHS(SPIKEFOLD_PATH_ABOVE, ~)};
#undef SPIKEFOLD_PATH_ABOVE

}  // namespace

bool simdPathAvailable(SimdPath path) {
    static const unsigned available = detectPaths();
    return (available & bitOf(path)) != 0;
}

SimdPath simdPathForElements(std::int64_t elements) {
    SimdPath chosen = SimdPath::Portable;
    for (SimdPath path : kAllSimdPaths) {
        if (simdPathAvailable(path) && elements > kChosenAbove[static_cast<int>(path)]) {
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
