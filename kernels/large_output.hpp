// The size from which an output is a large one, for the kernels' stores and
// the hosts' huge-page advice alike.
#pragma once

#include <cstddef>

// Outputs of at least 32 MiB: glibc's malloc maps every block this large on
// its own (its mmap threshold never grows past 32 MiB on 64-bit systems). A
// host's output that large is a new mapping of its own, which the system
// zeroes on the first write of each page, leaving the page in the caches;
// advice for its pages splits no mapping of the shared heap.
constexpr std::size_t kLargeOutputBytes = std::size_t{32} << 20;
