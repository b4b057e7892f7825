// Transparent huge pages for large outputs (Linux only), advised only where
// the system has the free blocks for them.
#include "host/huge_pages.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host {

std::int64_t freeHugeBlocksIn(const char* buddyinfo, std::int64_t pageBytes) {
    // The order of a block of 2 MiB: 9 with 4 KiB pages.
    int hugeOrder = 0;
    while (pageBytes > 0 && (pageBytes << hugeOrder) < (std::int64_t{2} << 20)) ++hugeOrder;
    std::int64_t blocks = 0;
    bool any = false;
    for (const char* line = buddyinfo; line != nullptr && *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        // "Node 0, zone   Normal  c0 c1 ... c10": the counts of free blocks
        // of 2^order pages, order 0 first.
        const char* zone = std::strstr(line, "zone");
        if (zone != nullptr && (end == nullptr || zone < end)) {
            const char* p = zone + 4;
            while (*p == ' ' || *p == '\t') ++p;
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;  // the zone's name
            for (int order = 0; order < 64; ++order) {
                char* after = nullptr;
                const long long count = std::strtoll(p, &after, 10);
                if (after == p || (end != nullptr && after > end)) break;
                p = after;
                // A free block of that order and up holds 2^(order -
                // hugeOrder) blocks of 2 MiB.
                if (order >= hugeOrder && count > 0) {
                    blocks += static_cast<std::int64_t>(count) << (order - hugeOrder);
                }
                any = true;
            }
        }
        line = end == nullptr ? nullptr : end + 1;
    }
    return any ? blocks : -1;
}

bool hugePagesFit(std::size_t bytes, std::int64_t freeBlocks) {
    if (bytes < kLargeOutputBytes) {
        return false;
    }
    const auto needed = static_cast<std::int64_t>(bytes / (std::size_t{2} << 20));
    return freeBlocks < 0 || freeBlocks >= needed + hugePageMargin(needed);
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {

// The free 2 MiB blocks of the system now, or -1 if it does not say.
std::int64_t freeHugeBlocks() {
    std::FILE* file = std::fopen("/proc/buddyinfo", "r");
    if (file == nullptr) return -1;
    char text[4096];
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = '\0';
    return freeHugeBlocksIn(text, static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)));
}

}  // namespace
#endif

bool adviseHugePages(double* data, std::size_t doubles) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr) {
        return false;
    }
    const std::size_t bytes = doubles * sizeof(double);
    // The system's count is read only where the size alone does not refuse.
    const std::int64_t have = bytes >= kLargeOutputBytes ? freeHugeBlocks() : 0;
    if (!hugePagesFit(bytes, have)) {
        return false;  // small, or the system would have to compact or reclaim: 4 KiB pages
    }
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (last <= first) {
        return false;
    }
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
#else
    (void)data;
    (void)doubles;
    return false;
#endif
}

}  // namespace host
