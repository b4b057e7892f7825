// slidedot(signal, kernel): forward sliding dot product, the kernel cut short
// at the signal's end.
#include <cstdint>

#include "host/mex_binding.hpp"
#include "kernels/sliding_dot.hpp"

namespace {

void checkInputs(int nrhs, const mxArray* const* prhs) {
    if (nrhs < 2) {
        host::failWithId("slidedot:notEnoughInputs", "slidedot needs 2 input args: signal, kernel");
    }
    if (!host::isRealFullDouble(prhs[0])) {
        host::failWithId("slidedot:signalNotRealDouble",
                         "signal must be a real, full (non-sparse) double array");
    }
    if (!host::isRealFullDouble(prhs[1])) {
        host::failWithId("slidedot:kernelNotRealDouble",
                         "kernel must be a real, full (non-sparse) double array");
    }
    if (!host::fits32(prhs[0]) || !host::fits32(prhs[1])) {
        host::failWithId("slidedot:inputTooLarge",
                         "signal and kernel must have at most 2^31 - 1 rows, columns and elements");
    }
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkInputs(nrhs, prhs);

    DoubleMatrix signal;
    signal.rows = host::rowsOf(prhs[0]);
    signal.cols = host::colsOf(prhs[0]);
    DoubleMatrix kernel;
    kernel.rows = host::rowsOf(prhs[1]);
    kernel.cols = host::colsOf(prhs[1]);

    const DoubleMatrix out = host::createOutput(plhs, signal.rows, signal.cols);
    kernel.data = mxGetPr(prhs[1]);
    signal.data = mxGetPr(prhs[0]);
    forwardSlidingDot(signal, kernel, out);
}
