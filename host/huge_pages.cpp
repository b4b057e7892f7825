// Transparent huge pages for large outputs (Linux only).
#include "host/huge_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace host {

void adviseHugePages(double* data, std::size_t doubles) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t bytes = doubles * sizeof(double);
    if (data == nullptr || bytes < kHugePageOutputBytes) {
        return;
    }
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)doubles;
#endif
}

}  // namespace host
