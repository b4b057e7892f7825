// A computation cut into pieces that any thread may run in any order.
#pragma once

#include <cstdint>

// Pieces 0 .. count - 1 of one kernel call. Every piece writes its own
// elements of the output and no other piece's, and computes each of them
// whole, in the order the kernel states: running the pieces on one thread
// or many, in any order, gives the same bits. run(plan, piece) computes one
// piece; plan is the kernel's own record of the call (it outlives the run).
struct WorkPieces {
    std::int64_t count = 0;
    void (*run)(const void* plan, std::int64_t piece) = nullptr;
    const void* plan = nullptr;
};

// Work below this many terms (a product or a sum, a written element) stays
// one piece: the threads' start would cost more than they save.
constexpr std::int64_t kThreadedFromTerms = std::int64_t{1} << 21;

// A piece holds about this many terms, a few milliseconds on one core: an
// interrupt is seen between pieces, and the threads share the work in
// pieces small enough to even out.
constexpr std::int64_t kPieceTerms = std::int64_t{1} << 24;

// How many pieces to cut work of `terms` terms into for `threads` threads,
// at most `most` (the units the kernel can cut it into): 1 below
// kThreadedFromTerms, else enough for every thread to take several and for
// none to hold more than about kPieceTerms.
inline std::int64_t piecesFor(std::int64_t terms, int threads, std::int64_t most) {
    if (terms < kThreadedFromTerms || most <= 1) return 1;
    std::int64_t pieces = threads > 1 ? std::int64_t{4} * threads : 1;
    const std::int64_t bySize = terms / kPieceTerms + 1;
    if (bySize > pieces) pieces = bySize;
    return pieces < most ? pieces : most;
}
