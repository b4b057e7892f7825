// densify(x, nbns): upsample every column of x by linear interpolation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host/call.hpp"
#include "kernels/upsample.hpp"

namespace {

// Input 0 is x, input 1 is nbns.
void checkInputs(host::Call& call) {
    if (!call.isRealFullNumeric(0)) {
        call.fail(host::ids::densify_xNotRealDouble);
    }
    if (!call.isRealFullNumeric(1)) {
        call.fail(host::ids::densify_nbnsNotRealDouble);
    }
    if (call.elementCount(1) == 0) {
        call.fail(host::ids::densify_nbnsEmpty);
    }
    if (!call.fits32(0)) {
        call.fail(host::ids::densify_xTooLarge);
    }
}

// Row count handed to the host, after the checks that keep the fill inside
// the arrays. With nb >= 1 the rows are nb * M, counted in 64 bits so that
// a product that would wrap in 32 bits is caught; with nb <= 0 nothing is
// written and the 32-bit product goes to the host, a negative one as 0, a
// positive one (nb * M wrapped past -2^31) as that many rows of zeros.
std::int32_t checkedOutputRows(host::Call& call, const UpsamplePlan& plan,
                               const ConstDoubleMatrix& x) {
    if (plan.factor >= 1 && x.rows == 0 && x.cols > 0) {
        call.fail(host::ids::densify_xNoRows);
    }
    const std::int64_t rows = plan.factor >= 1 ? std::int64_t{plan.factor} * x.rows
                                               : std::max<std::int64_t>(plan.outRows, 0);
    if (rows > host::kMaxElements || rows * x.cols > host::kMaxElements) {
        call.fail(host::ids::densify_outputTooLarge);
    }
    return static_cast<std::int32_t>(rows);
}

// A whole factor is what a caller means nearly always: a fractional one
// gives fix(nbns) rows per sample weighted by multiples of 1/nbns, which
// scales the signal by fix(nbns) / nbns. Said once per call, results as
// defined.
void warnOfFractionalFactor(host::Call& call, const UpsamplePlan& plan, double nbns) {
    if (plan.factor < 1 || std::trunc(nbns) == nbns) {
        return;
    }
    char text[320];
    std::snprintf(text, sizeof text,
                  "nbns = %.17g is not a whole number: each sample gives fix(nbns) = %d rows, "
                  "weighted by multiples of 1/nbns, so the output is scaled by fix(nbns)/nbns "
                  "= %g; pass a whole nbns for plain interpolation",
                  nbns, static_cast<int>(plan.factor), static_cast<double>(plan.factor) / nbns);
    call.warn(host::ids::densify_fractionalFactor, text);
}

// A row of more than one column is that many signals of one sample each,
// which a caller who meant one signal does not expect: the result stays as
// defined, and the caller is told.
void warnOfARow(host::Call& call, const ConstDoubleMatrix& x) {
    if (x.rows != 1 || x.cols <= 1) {
        return;
    }
    char text[300];
    std::snprintf(text, sizeof text,
                  "x is 1 by %d, a row: each of its %d columns is a signal of one sample; to "
                  "upsample one signal pass it as a column, densify(x(:), nbns)",
                  static_cast<int>(x.cols), static_cast<int>(x.cols));
    call.warn(host::ids::densify_xRow, text);
}

}  // namespace

// Check, view, create, compute. The kernel says whether it writes every
// element of the output; only then does the output start unset. The
// upsampling runs as pieces of columns and of sample pairs (UpsampleWork),
// on the threads a call of its size gets, every element with the bits of
// one thread; the positions, one column, on the calling thread before it.
// An x the host holds row by row (a C-ordered NumPy array) is read in
// place into an output made row by row, in pieces of sample pairs across
// the columns (UpsampleRowMajorWork), with the same bits.
void host::moduleEntry(host::Call& call) {
    if (call.inputCount() != 2) {
        call.fail(host::ids::densify_nargin);
    }
    if (call.outputCount() > 2) {
        call.fail(host::ids::densify_nargout);
    }
    checkInputs(call);

    // x row by row where the host holds it so (a C-ordered NumPy array):
    // read in place, and the result made row by row too.
    std::int64_t xStride = 0;
    const double* xRows = call.rowMajorData(0, xStride);
    const ConstDoubleMatrix x = xRows != nullptr
                                    ? ConstDoubleMatrix{call.rows32(0), call.cols32(0), nullptr}
                                    : call.inputView(0);
    const double nbns = call.realData(1)[0];
    const UpsamplePlan plan = planUpsample(nbns, x.rows);
    const std::int32_t rows = checkedOutputRows(call, plan, x);
    warnOfFractionalFactor(call, plan, nbns);
    warnOfARow(call, x);

    const host::Fill fill =
        upsampleWritesEveryElement(plan, x.rows, x.cols) ? host::Fill::Unset : host::Fill::Zeros;
    if (xRows != nullptr) {
        const ConstRowMajorMatrix xr{x.rows, x.cols, xRows, xStride};
        const RowMajorMatrix yr = call.createRowMajorOutput(rows, x.cols, fill);
        if (call.outputCount() == 2) {
            upsampleRowPositions(plan, x.rows, call.createOutput(rows, 1, host::Fill::Unset, 1));
        }
        const SimdPath path = simdPathForElements(yr.storage());
        UpsampleRowMajorWork work;
        call.compute(
            upsampleRowMajorPieces(work, path, xr, plan, yr, call.threadsFor(yr.storage())));
        return;
    }
    const DoubleMatrix y = call.createOutput(rows, x.cols, fill);
    // The input position of every row, when asked for: written in full.
    const bool positions = call.outputCount() == 2;
    const DoubleMatrix t =
        positions ? call.createOutput(rows, 1, host::Fill::Unset, 1) : DoubleMatrix{};
    if (positions) {
        upsampleRowPositions(plan, x.rows, t);
    }
    const SimdPath path = simdPathForElements(y.storage());
    UpsampleWork work;
    const WorkPieces pieces = upsamplePieces(work, path, x, plan, y, call.threadsFor(y.storage()));
    call.compute(pieces);
}
