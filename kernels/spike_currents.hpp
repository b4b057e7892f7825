// Windowed summation of current waveforms laid at spike times, plain or
// weighted by spike.
//
// The kernels compute in the IEEE default floating-point mode (round to nearest, no flush-to-zero,
// no denormals-are-zero): called directly under denormals-are-zero the scalar and vector paths
// differ. The module entries run them under host/float_mode.hpp's guard.
#pragma once

#include <cstdint>

#include "kernels/double_matrix.hpp"
#include "kernels/simd_paths.hpp"
#include "kernels/work_pieces.hpp"

// Sums, for every spike, each column of h_currents (L x K) starting on the
// spike's sample p = trunc(s), clipped to the window t0 .. t1, into out
// ((t1 - t0 + 1) x K; row r is sample t0 + r). Every element of out is
// written: it need not be initialised.
//
// Spikes are taken in list order, each as if read once. With A = t0 - L + 1 and
// B = t1 + 1, compared with the untruncated time:
//   - the leading run of times below A is skipped;
//   - processing stops at the first time that is not below B (NaN included);
//   - a time at or below -2^31 adds nothing and processing goes on.
// Every element is the sum of its terms in spike order starting from +0, each
// term added to the element's running value and rounded. Ascending times are
// summed in tiles of rows held in registers, each over the spikes that meet
// it and stored once (column by column, or several columns together), or in
// cache-sized blocks of rows, each block zeroed and summed in a buffer while
// it stays in the cache, then copied to out (ascendingSumsOn and
// tileColumnCount say which); times in any other order one spike after
// another, in out itself. The elements of a run of terms are summed side by
// side in vectors, which keeps every element's sum as stated. Nothing is
// written when t1 < t0.
// Only the first spinds.rows elements of spinds are read; the thresholds and
// positions are formed in 64 bits, so no sum of window and waveform bounds
// wraps.
// Another thread may rewrite spinds, h_currents or the weights during a
// call (the Python binding runs the sums without the interpreter lock):
// the result may then be any value, but every read and write stays inside
// the arrays. Each offset is taken from one read of a time and clipped to
// the window or clamped into the buffer it indexes; a weight is only ever
// a factor.
void sumSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                      std::int32_t t0, std::int32_t t1, const DoubleMatrix& out);

// How a call sums its terms. Automatic: the rule below (ascendingSumsOn,
// tileColumnCount) for ascending times. The others ask for one strategy,
// which a call takes where it is valid:
//   ListOrder     one spike after another, in out itself;
//   Blocks        ascending times in cache-sized blocks of rows;
//   ColumnTiles   ascending times in register tiles, column by column;
//   GroupedTiles  ascending times in register tiles of several columns
//                 together, as many as tileColumnCount gives.
// Times that do not ascend always go in list order; the grouped tiles go
// column by column where the columns cannot be grouped (tileColumnCount is
// 1, or one waveform column for K weight columns); and on a thread whose
// stack has too little room the strategy taken gives way to the next that
// fits, as the automatic one does (see ascendingSumsOn). Every strategy
// gives the same bits.
enum class SpikeSumStrategy { Automatic, ListOrder, Blocks, ColumnTiles, GroupedTiles };

// The same on a chosen path (see simd_paths.hpp) and strategy; an
// unavailable path falls back to the portable one. Every path and strategy
// gives the same bits.
void sumSpikeCurrentsWith(SimdPath path, SpikeSumStrategy strategy, const ConstDoubleMatrix& spinds,
                          const ConstDoubleMatrix& h_currents, std::int32_t t0, std::int32_t t1,
                          const DoubleMatrix& out);

// The weighted form: as sumSpikeCurrents, but each term of spike i in
// column j is the rounded product weights(i, c) * h_currents(q, j), then
// added as above; c = j when weights has a column per waveform column, c = 0
// when it has one column (one weight per spike for every column). weights
// has spinds.rows rows (at least) and 1 or h_currents.cols columns. Skip,
// stop, placement and clipping are those of sumSpikeCurrents, in the same
// order; a spike's weight is read only when it adds a term, so the weights
// of skipped, stopping, lost or unplaced spikes are never read. Weights of
// ones give sumSpikeCurrents's bits.
void sumWeightedSpikeCurrents(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                              const ConstDoubleMatrix& weights, std::int32_t t0, std::int32_t t1,
                              const DoubleMatrix& out);

// One waveform for K weight columns: h_currents of one column (L x 1),
// weights of spinds.rows by K and out of K columns give, in column j, the
// sums of the one waveform weighted by column j: the bits of h_currents
// repeated K times. (Without weights, or with one weight column, out has
// h_currents' columns.)
//
// The same on a chosen path and strategy; every path and strategy gives the
// same bits.
void sumWeightedSpikeCurrentsWith(SimdPath path, SpikeSumStrategy strategy,
                                  const ConstDoubleMatrix& spinds,
                                  const ConstDoubleMatrix& h_currents,
                                  const ConstDoubleMatrix& weights, std::int32_t t0,
                                  std::int32_t t1, const DoubleMatrix& out);

// A call of the sums above cut into pieces (kernels/work_pieces.hpp) that
// threads may share: planSpikeSums finds the processed spikes and the
// strategy once for the whole window (on a chosen path and strategy, or
// the automatic ones) and cuts the call for one thread;
// cutSpikeSums cuts it again for `threads` threads (into ranges of columns,
// or of ranges of kPieceRows rows of each column where the columns are
// fewer than the pieces, and always so for one waveform with K weight
// columns);
// spikeSumPieces gives the pieces, which reference the plan. weights is
// null for the unweighted form. Every cut gives the same bits as the entries
// above, which run every piece in turn.
struct SpikeSumPlan {
    SimdPath path = SimdPath::Portable;
    const double* s = nullptr;
    std::int64_t begin = 0, end = 0;  // the processed spikes
    ConstDoubleMatrix h;
    ConstDoubleMatrix weights;
    bool weighted = false;
    std::int32_t t0 = 0, t1 = -1;
    DoubleMatrix out;
    SpikeSumStrategy strategy = SpikeSumStrategy::ListOrder;  // the one taken
    std::int64_t terms = 0;                                   // products and sums, for the cut
    std::int64_t columnsPerPiece = 0, rowsPerPiece = 0, rowPieces = 1, pieces = 0;
};
SpikeSumPlan planSpikeSums(SimdPath path, SpikeSumStrategy strategy,
                           const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                           const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                           const DoubleMatrix& out);
// On the path the automatic choice takes for out, by the automatic rule.
SpikeSumPlan planSpikeSums(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                           const ConstDoubleMatrix* weights, std::int32_t t0, std::int32_t t1,
                           const DoubleMatrix& out);
void cutSpikeSums(SpikeSumPlan& plan, int threads);
// The same into about `pieces` pieces (at least 1; at most one per column
// and kPieceRows rows of it).
void cutSpikeSumsInto(SpikeSumPlan& plan, std::int64_t pieces);
constexpr std::int64_t kPieceRows = 6144;
WorkPieces spikeSumPieces(const SpikeSumPlan& plan);

// How ascending times are summed on a path (or the one it falls back to),
// for `spikes` processed spikes over a window of `rows` rows and K
// waveforms of L samples: Tiles, every tile of rows summed from +0 in
// registers over the spikes that meet it and stored once, or Blocks, every
// block of rows summed in a buffer that each spike adds into in turn. Both
// give the same bits; the weighted form chooses in the same way. The rule,
// with the path's lanes (1 scalar; 2 portable, 1 in a build without vector
// types; 4 AVX2; 8 AVX-512; an unavailable path: the portable one's), its
// tiles of T = 12 lanes rows and its segments of S = 1024 / lanes terms
// (256 with AVX-512):
//   - Tiles where spikes * 32 >= rows (at least one spike per 32 rows);
//   - else Blocks where L + T - 1 > S (the waveform takes more than one
//     segment: with AVX2 more than 209 samples);
//   - else Blocks where the tiles would go column by column
//     (tileColumnCount is 1) into an output of rows * K doubles from 2^20
//     up to but not including 2^22 (8 to 32 MiB), which the blocks write by
//     streaming stores (in the builds with the x86-64 paths only);
//   - else Tiles.
// These are the choices on a thread whose stack has room for them; a call
// on a thread with less (threadStackRoom) takes the next that fits: tiles
// column by column instead of together, blocks instead of tiles, one spike
// after another instead of blocks, which needs no buffer. Each strategy
// is a function of its own per path, whose frame holds only its own
// buffers; a call completes on a 64 KiB thread stack.
enum class AscendingSums { Blocks, Tiles };
AscendingSums ascendingSumsOn(SimdPath path, std::int64_t spikes, std::int64_t rows, std::int32_t L,
                              std::int32_t K = 1);

// How many columns of the output the tiles sum together on a path (or the
// one it falls back to), for K waveforms of L samples: the spikes that meet
// a tile, and where their terms lie, are then found once for all of them.
// With the lanes, T and S of ascendingSumsOn: 1 (column by column) where K
// < 2 or L + T - 1 > S; else, with the copies of one column taking span =
// floor((L + 2 T + 2 lanes - 3) / lanes) * lanes doubles per lane and the
// group's stack space G = 6144 doubles with AVX-512 (48 KiB), 4096 (32 KiB)
// on the other paths, fit = floor(G / (lanes * span)) columns fit: 1 where
// fit < 2, else the K columns shared out evenly between the fewest groups
// of at most fit, ceil(K / ceil(K / fit)) (with AVX2 up to 209 samples;
// five columns of 100 samples). The same bits either way.
std::int64_t tileColumnCount(SimdPath path, std::int32_t L, std::int32_t K);

// Whether sumSpikeCurrents writes every element of its out for the window
// t0 .. t1: it does whenever t1 >= t0; a reversed window has no rows and
// nothing is written.
bool spikeSumWritesEveryElement(std::int32_t t0, std::int32_t t1);

// Where the processing of sumSpikeCurrents stops before the last spike, and
// what that leaves out.
struct SpikeStop {
    std::int64_t at = -1;      // the stopping spike's position (from 0); -1 when none stops early
    std::int64_t leftOut = 0;  // spikes after it that would add to the window
    double time = 0.0;         // the stopping spike's time, as read; 0 when none stops early
};

// The spike at which sumSpikeCurrents stops (the first time at or beyond
// t1 + 1, or NaN, after the skip phase) when spikes follow it, and how many
// of those would still have added a term to the window: a time t with
// -2^31 < t < t1 + 1 whose placed waveform, samples trunc(t) ..
// trunc(t) + L - 1, meets t0 .. t1. None count when the window is reversed
// or h_currents has no rows or no columns. Reads the spike times once each,
// up to the stop, and the times after it only when it stops early.
SpikeStop findSpikeStop(const ConstDoubleMatrix& spinds, const ConstDoubleMatrix& h_currents,
                        std::int32_t t0, std::int32_t t1);
