// densify(x, nbns): upsample every column of x by linear interpolation.
#include <algorithm>
#include <cstdint>

#include "host/mex_binding.hpp"
#include "kernels/upsample.hpp"

namespace {

void checkInputs(const mxArray* x, const mxArray* nbns) {
    if (!host::isRealFullDouble(x)) {
        host::failWithId("densify:xNotRealDouble",
                         "x must be a real, full (non-sparse) double array");
    }
    if (!host::isRealFullDouble(nbns)) {
        host::failWithId("densify:nbnsNotRealDouble",
                         "nbns must be a real, full (non-sparse) double array");
    }
    if (host::elementCount(nbns) == 0) {
        host::failWithId("densify:nbnsEmpty", "nbns must hold at least one element");
    }
    if (!host::fits32(x)) {
        host::failWithId("densify:xTooLarge",
                         "x must have at most 2^31 - 1 rows, columns and elements");
    }
}

// Row count handed to the host, after the checks that keep the fill inside
// the arrays. With nb >= 1 the rows are nb * M, counted in 64 bits so that
// a product that would wrap in 32 bits is caught; with nb <= 0 nothing is
// written and the 32-bit product goes to the host, a negative one as 0.
std::int32_t checkedOutputRows(const UpsamplePlan& plan, const DoubleMatrix& x) {
    if (plan.factor >= 1 && x.rows == 0 && x.cols > 0) {
        host::failWithId("densify:xNoRows",
                         "x must have at least one row when it has columns and nbns >= 1");
    }
    const std::int64_t rows = plan.factor >= 1 ? std::int64_t{plan.factor} * x.rows
                                               : std::max<std::int64_t>(plan.outRows, 0);
    if (rows > host::kMaxElements || rows * x.cols > host::kMaxElements) {
        host::failWithId("densify:outputTooLarge",
                         "nbns * rows(x) rows by columns(x) must stay within 2^31 - 1 elements");
    }
    return static_cast<std::int32_t>(rows);
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 2) {
        host::fail("densify needs 2 input args: x, nbns");
    }
    checkInputs(prhs[0], prhs[1]);

    const DoubleMatrix x = host::inputView(prhs[0]);
    const double nbns = mxGetPr(prhs[1])[0];
    const UpsamplePlan plan = planUpsample(nbns, x.rows);
    const std::int32_t rows = checkedOutputRows(plan, x);

    const DoubleMatrix y = host::createOutput(plhs, rows, x.cols);
    upsampleColumns(x, plan, y);
}
