// The binding to the host's extension interface.
#include "host/mex_binding.hpp"

#include <cstdlib>

namespace host {

std::int32_t count32(std::size_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count & 0xFFFFFFFFu));
}

std::int32_t rowsOf(const mxArray* array) {
    return count32(mxGetM(array));
}

std::int32_t colsOf(const mxArray* array) {
    return count32(mxGetN(array));
}

DoubleMatrix inputView(const mxArray* array) {
    DoubleMatrix view;
    view.rows = rowsOf(array);
    view.cols = colsOf(array);
    view.data = mxGetPr(array);
    return view;
}

DoubleMatrix createOutput(mxArray** outputs, std::int64_t rows, std::int32_t cols) {
    const std::int32_t safeRows = rows < 0 ? 0 : static_cast<std::int32_t>(rows);
    const std::int32_t safeCols = cols < 0 ? 0 : cols;
    outputs[0] = mxCreateDoubleMatrix(safeRows, safeCols, mxREAL);
    DoubleMatrix view;
    view.rows = safeRows;
    view.cols = safeCols;
    view.data = mxGetPr(outputs[0]);
    return view;
}

void fail(const char* message) {
    mexErrMsgTxt(message);
    std::abort();  // not reached: the host ends the call
}

void failWithId(const char* id, const char* message) {
    mexErrMsgIdAndTxt(id, "%s", message);
    std::abort();  // not reached: the host ends the call
}

bool isFullDouble(const mxArray* array) {
    return mxIsDouble(array) && !mxIsSparse(array);
}

bool isRealFullDouble(const mxArray* array) {
    return isFullDouble(array) && !mxIsComplex(array);
}

bool fits32(const mxArray* array) {
    const std::uint64_t rows = mxGetM(array);
    const std::uint64_t cols = mxGetN(array);
    constexpr auto most = static_cast<std::uint64_t>(kMaxElements);
    if (rows > most || cols > most) {
        return false;
    }
    return rows * cols <= most;
}

std::uint64_t elementCount(const mxArray* array) {
    return static_cast<std::uint64_t>(mxGetM(array)) * static_cast<std::uint64_t>(mxGetN(array));
}

}  // namespace host
