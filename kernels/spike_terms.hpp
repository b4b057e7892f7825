// The terms a spike adds in the pulse sums and the runs of them, shared by
// every strategy: the term types (Unit, Scale), where a spike's terms come
// from (NoWeights, Weights), and the vector and run adds.
#pragma once

#include "kernels/config.hpp"  // first: the exactness guards

#include <cstdint>
#include <cstring>

// Products meet sums in the weighted form: each operation rounded on its own
// (config.hpp), in every source that includes this header.
SPIKEFOLD_ROUND_EACH_OPERATION

namespace spikesums {

using Index = std::int64_t;

// ---- the terms of a spike ------------------------------------------------------
//
// A spike adds, in each column j, its terms w[q] = h_currents(q, j) as they
// are (Unit), or each one's product with the spike's weight for the
// column, rounded on its own before it is added (Scale). A term is formed
// in place (a vector by reference: wide vectors are never passed by value).
//
// zeroTermIsZero() says whether the term formed from a waveform value of +0
// is a zero (+0 or -0): always for Unit, for Scale when the weight is finite
// (an infinite or NaN weight times +0 is NaN). The register tiles below add
// such terms where a spike covers only part of a tile.
struct Unit {
    template <class V>
    SPIKEFOLD_INLINE void apply(V& w) const {
        static_cast<void>(w);
    }
    bool zeroTermIsZero() const { return true; }
    Unit identity() const { return {}; }
};

struct Scale {
    double weight;
    template <class V>
    SPIKEFOLD_INLINE void apply(V& w) const {
        w = SPIKEFOLD_ROUNDED(weight * w);
    }
    bool zeroTermIsZero() const { return SPIKEFOLD_ROUNDED(weight * 0.0) == 0.0; }
    Scale identity() const { return {1.0}; }
};

// Where the terms of spike i in a column come from: no weights (Unit
// terms), or the weights of the spikes, spike i's weight for column j at
// data[i + j * columnStride] (stride 0: one weight for every column). A
// spike's weight is read only when it adds a term.
struct NoWeights {
    NoWeights column(Index) const { return {}; }
    Unit termOf(Index) const { return {}; }
    bool allFinite(Index, Index, Index) const { return true; }
};

struct Weights {
    const double* data;
    Index columnStride;
    Weights column(Index j) const { return {data + j * columnStride, 0}; }
    Scale termOf(Index i) const { return {data[i]}; }
    // Whether the weights of spikes from .. to - 1 for the first `columns`
    // columns are all finite.
    bool allFinite(Index from, Index to, Index columns) const {
        bool finite = true;
        for (Index j = 0; j < (columnStride == 0 ? 1 : columns); ++j) {
            for (Index i = from; i < to; ++i)
                finite = finite && column(j).termOf(i).zeroTermIsZero();
        }
        return finite;
    }
};

#if defined(SPIKEFOLD_VECTOR_TYPES)
// o[0 .. n) = o[0 .. n) + term(w[0 .. n)) in one vector add, n the lanes of
// Vec.
template <class Vec, class Term>
SPIKEFOLD_INLINE void addVector(double* __restrict o, const double* __restrict w, Term term) {
    Vec a, b;
    std::memcpy(&a, o, sizeof a);
    std::memcpy(&b, w, sizeof b);
    term.apply(b);
    a = a + b;
    std::memcpy(o, &a, sizeof a);
}
#endif

// o[t] = o[t] + term(w[t]) for t = 0 .. count - 1: each element has its own
// sum, one rounded add (after the rounded product of a weighted term), so
// the elements run side by side in the lanes of Vec (Lanes of them; 1: the
// plain loop). The vectors of o start on boundaries
// of their own size, the elements before the first boundary and after the
// last one going in a 2-lane vector and one by one: the runs of successive
// spikes overlap at any offset, and a load that only partly overlaps the
// store of the run before it waits for that store to reach the cache, while
// one that matches it exactly takes its value straight from it.
template <class Vec, int Lanes, class Term>
SPIKEFOLD_INLINE void addRun(double* __restrict o, const double* __restrict w, Index count,
                             Term term) {
    Index t = 0;
#if defined(SPIKEFOLD_VECTOR_TYPES)
    if constexpr (Lanes > 1) {
        const auto address = reinterpret_cast<std::uintptr_t>(o);
        if (count > 0 && (address & 8u) != 0) {
            double b = w[0];
            term.apply(b);
            o[0] = o[0] + b;
            t = 1;
        }
        while (Lanes > 2 && t + 2 <= count && ((address + 8 * t) & (8 * Lanes - 1)) != 0) {
            addVector<SpikefoldVec2>(o + t, w + t, term);
            t += 2;
        }
        for (; t + 4 * Lanes <= count; t += 4 * Lanes) {
            SPIKEFOLD_UNROLL
            for (int v = 0; v < 4 * Lanes; v += Lanes) addVector<Vec>(o + t + v, w + t + v, term);
        }
        for (; t + Lanes <= count; t += Lanes) addVector<Vec>(o + t, w + t, term);
        while (Lanes > 2 && t + 2 <= count) {
            addVector<SpikefoldVec2>(o + t, w + t, term);
            t += 2;
        }
    }
#endif
    for (; t < count; ++t) {
        double b = w[t];
        term.apply(b);
        o[t] = o[t] + b;
    }
}

}  // namespace spikesums
