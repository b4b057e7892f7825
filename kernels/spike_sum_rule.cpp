// The rule that chooses how the pulse sums take ascending times, per path:
// register tiles or blocks, and how many columns the tiles take together
// (ascendingSumsOn and tileColumnCount in spike_currents.hpp state it).
#include "kernels/config.hpp"  // first: the exactness guards

#include <algorithm>
#include <cstdint>

#include "kernels/simd_paths.hpp"
#include "kernels/spike_copy_out.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/spike_sums.hpp"
#include "kernels/spike_tiles.hpp"
#include "kernels/spike_tuning.hpp"

namespace spikesums {
namespace {

// ---- choosing the strategy for ascending times ----------------------------------
//
// Register tiles, except where the train is sparse, under one processed
// spike per kSparseRows window rows, and either
//   - the waveform takes more than one segment on the path (its copies are
//     then made again for every block of tiles, spikes or not): the blocks
//     measured faster there (the crossover lay between 1 in 50 and 1 in 20
//     rows, for waveforms of 300 to 4000 samples on AVX2), or
//   - the tiles go column by column (tileColumnCount is 1) and the
//     blocks leave by streaming stores (an output of 8 to 32 MiB): there the
//     blocks, which add fewer terms than the tiles' whole vectors at this
//     density and write the output without reading it, measured 15-25%
//     faster into fresh memory (1 spike in 40 rows, waveforms of 20 to 200
//     samples, 1.5e6 to 4e6 rows on AVX2), while the tiles were faster in
//     the caches (13% at 1e5 rows) and above 32 MiB as fast.
// Tiles were faster at every other density for waveforms of one segment,
// from 1 to 200 samples.
constexpr Index kSparseRows = 32;

// The columns summed together on a path of Lanes lanes: 1 (column by
// column) unless there are several, the waveform fits one segment and the
// copies of at least two columns fit a group; else as many as fit, the K
// columns shared out evenly between the fewest groups.
template <int Lanes>
Index groupColumnsOnPath(Index L, Index K) {
    constexpr Index T = Index{Lanes} * kTileVectors;
    if (K < 2 || L + T - 1 > kSegment<Lanes>) return 1;
    const Index fit = groupCopiesFit(Lanes, L);
    if (fit < 2) return 1;
    const Index groups = (K + fit - 1) / fit;
    return (K + groups - 1) / groups;
}

template <int Lanes>
bool tilesOnPath(Index spikes, Index rows, Index L, Index K) {
    constexpr Index T = Index{Lanes} * kTileVectors;
    if (spikes * kSparseRows >= rows) return true;
    if (L + T - 1 > kSegment<Lanes>) return false;
    return !blocksStream(rows * K) || groupColumnsOnPath<Lanes>(L, K) > 1;
}

bool tilesFor(int lanes, Index spikes, Index rows, Index L, Index K) {
    return withPathLanes(lanes, [&](auto n) { return tilesOnPath<n>(spikes, rows, L, K); });
}

}  // namespace

std::int64_t groupColumnsFor(int lanes, std::int64_t L, std::int64_t K) {
    return withPathLanes(lanes, [&](auto n) { return groupColumnsOnPath<n>(L, K); });
}

SpikeSumStrategy ascendingStrategy(int lanes, std::int64_t spikes, std::int64_t rows,
                                   std::int64_t L, std::int64_t K, std::int64_t waveformColumns) {
    if (!tilesFor(lanes, spikes, rows, L, K)) return SpikeSumStrategy::Blocks;
    if (waveformColumns > 1 && groupColumnsFor(lanes, L, K) > 1) {
        return SpikeSumStrategy::GroupedTiles;
    }
    return SpikeSumStrategy::ColumnTiles;
}

}  // namespace spikesums

AscendingSums ascendingSumsOn(SimdPath path, std::int64_t spikes, std::int64_t rows, std::int32_t L,
                              std::int32_t K) {
    return spikesums::tilesFor(lanesOfPath(path), spikes, rows, std::max(L, 0), std::max(K, 1))
               ? AscendingSums::Tiles
               : AscendingSums::Blocks;
}

std::int64_t tileColumnCount(SimdPath path, std::int32_t L, std::int32_t K) {
    return spikesums::groupColumnsFor(lanesOfPath(path), std::max(L, 0), std::max(K, 0));
}
