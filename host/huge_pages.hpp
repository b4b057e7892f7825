// Transparent huge pages for large outputs, advised before their first write.
#pragma once

#include <cstddef>

namespace host {

// Outputs of at least this many bytes: glibc's malloc maps every block this
// large on its own (its mmap threshold never grows past 32 MiB on 64-bit
// systems), so advising its pages splits no mapping of the shared heap.
constexpr std::size_t kHugePageOutputBytes = std::size_t{32} << 20;

// On Linux, advises transparent huge pages for the 2 MiB-aligned interior of
// the `doubles` elements at data when they span at least
// kHugePageOutputBytes; elsewhere, or for smaller outputs, does nothing. The
// elements are neither read nor written, and a refusal changes nothing.
void adviseHugePages(double* data, std::size_t doubles);

}  // namespace host
