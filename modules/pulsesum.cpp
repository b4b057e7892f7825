// pulsesum(spinds, h_currents, twin): sum of current waveforms laid at spike
// times, read over a window of samples.
#include <cmath>
#include <cstdint>

#include "host/mex_binding.hpp"
#include "kernels/spike_currents.hpp"

namespace {

void requireDouble(const mxArray* array, const char* id, const char* message) {
    if (!host::isFullDouble(array)) {
        host::failWithId(id, message);
    }
}

void checkInputs(const mxArray* spinds, const mxArray* hCurrents, const mxArray* twin) {
    requireDouble(spinds, "pulsesum:spindsNotDouble",
                  "spinds must be a full (non-sparse) double array");
    requireDouble(hCurrents, "pulsesum:hCurrentsNotDouble",
                  "h_currents must be a full (non-sparse) double array");
    requireDouble(twin, "pulsesum:twinNotDouble", "twin must be a full (non-sparse) double array");
    if (!host::fits32(spinds) || !host::fits32(hCurrents)) {
        host::failWithId("pulsesum:inputTooLarge",
                         "spinds and h_currents must have at most 2^31 - 1 rows, columns and "
                         "elements");
    }
    if (host::elementCount(twin) < 2) {
        host::failWithId("pulsesum:twinTooShort", "twin must hold at least two elements");
    }
}

// A window bound: finite, and truncating into the 32-bit signed range.
std::int32_t windowBound(double value) {
    if (!truncatesIntoInt32(value)) {
        host::failWithId("pulsesum:twinOutOfRange",
                         "twin must hold finite window bounds whose truncations lie in "
                         "[-2^31, 2^31 - 1]");
    }
    return truncateToInt32(value);
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 3) {
        host::fail("needs 3 input args:  pulsesum(spinds, h_currents, twin)");
    }
    if (host::colsOf(prhs[0]) > 1) {
        host::fail("pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!");
    }
    checkInputs(prhs[0], prhs[1], prhs[2]);

    DoubleMatrix spinds = host::inputView(prhs[0]);
    if (spinds.cols == 0) {
        spinds.rows = 0;  // rows without a column hold no spike times
    }
    const DoubleMatrix hCurrents = host::inputView(prhs[1]);
    const double* twin = mxGetPr(prhs[2]);
    const std::int32_t t0 = windowBound(twin[0]);
    const std::int32_t t1 = windowBound(twin[1]);

    const std::int64_t rows = std::int64_t{t1} - t0 + 1;
    if (rows > host::kMaxElements || (rows > 0 && rows * hCurrents.cols > host::kMaxElements)) {
        host::failWithId("pulsesum:outputTooLarge",
                         "the window twin(1) .. twin(2) by columns(h_currents) must stay within "
                         "2^31 - 1 elements");
    }

    // A reversed window has no rows, even one whose count lies below -2^31.
    const DoubleMatrix out = host::createOutput(plhs, rows, hCurrents.cols);
    sumSpikeCurrents(spinds, hCurrents, t0, t1, out);
}
