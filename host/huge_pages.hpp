// Transparent huge pages for large outputs, advised before their first write
// where the system has them free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/large_output.hpp"

namespace host {

// Free 2 MiB blocks the system must have beyond an output's own before its
// pages are advised: a quarter more, and at least 64 (128 MiB), for what
// other work takes in the meantime.
constexpr std::int64_t hugePageMargin(std::int64_t needed) {
    return needed / 4 > 64 ? needed / 4 : 64;
}

// Whether an output of `bytes` bytes is given huge-page advice when the
// system has freeBlocks free 2 MiB blocks (-1: it does not say): from
// kLargeOutputBytes (kernels/large_output.hpp) on, when the free blocks
// cover the output's whole 2 MiB blocks (bytes / 2 MiB, the most its 2
// MiB-aligned interior holds) and hugePageMargin of them, or when the count
// is not known. A huge page
// the system must first make, by compacting or reclaiming memory, costs a
// large output many times its write.
bool hugePagesFit(std::size_t bytes, std::int64_t freeBlocks);

// On Linux, advises transparent huge pages for the 2 MiB-aligned interior of
// the `doubles` elements at data when hugePagesFit says so for their bytes
// and the system's free blocks of 2 MiB and more (/proc/buddyinfo, read
// only for outputs of kLargeOutputBytes and more). Elsewhere, for
// smaller outputs, or when the blocks are not free, does nothing. The
// elements are neither read nor written, and a refusal changes nothing.
// Returns whether the advice was given and taken.
bool adviseHugePages(double* data, std::size_t doubles);

// The free 2 MiB blocks a /proc/buddyinfo text lists, for pages of
// pageBytes: each zone's free blocks of 2 MiB and more, a block of 2^k times
// 2 MiB counting as 2^k; -1 for a text with no zone in it.
std::int64_t freeHugeBlocksIn(const char* buddyinfo, std::int64_t pageBytes);

}  // namespace host
