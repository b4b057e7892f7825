// The pulse sums' tuning that depends on a path's lanes, from the path
// table's tuning column (simd_paths.hpp): the segment of a waveform that
// register tiles take at a time and the stack space for the copies of a
// group of columns.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>

#include "kernels/simd_paths.hpp"

namespace spikesums {

// The terms of a waveform a tile of Lanes lanes takes at a time (a power of
// two and a multiple of Lanes).
template <int Lanes>
constexpr std::int64_t kSegment = tuningOfLanes<Lanes>().spikeSegmentTerms;

// The doubles the copies of a group of columns' waveforms may take on the
// stack.
template <int Lanes>
constexpr std::int64_t kGroupDoubles = tuningOfLanes<Lanes>().spikeGroupDoubles;

}  // namespace spikesums
