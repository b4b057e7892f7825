// The binding to the host's extension interface: views over host arrays,
// output creation, input checks and the error call. Nothing else in the
// modules touches the host's API.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/double_matrix.hpp"
#include "mex.h"

namespace host {

// The most rows, columns or elements any array the modules read or create
// may have: every element position must be a 32-bit signed integer.
constexpr std::int64_t kMaxElements = 2147483647;

// A host count cut to its low 32 bits and taken as signed.
std::int32_t count32(std::size_t count);

// Rows and columns of a host array, each cut to 32 bits.
std::int32_t rowsOf(const mxArray* array);
std::int32_t colsOf(const mxArray* array);

// Read-only view of an input: rows and columns cut to 32 bits, and the real
// elements in column-major order.
DoubleMatrix inputView(const mxArray* array);

// Creates a real double matrix of rows x cols, all zeros, stores it in
// output slot 0 and returns the view of its elements. A negative row count,
// however far below -2^31, asks for 0 rows, as zeros(-4, n) does in the host
// language; the caller keeps rows within kMaxElements.
DoubleMatrix createOutput(mxArray** outputs, std::int64_t rows, std::int32_t cols);

// Reports message as the call's error; the host ends the call.
[[noreturn]] void fail(const char* message);

// Reports message with the identifier id ("module:reason").
[[noreturn]] void failWithId(const char* id, const char* message);

// True for a full (non-sparse) double array, real or complex.
bool isFullDouble(const mxArray* array);

// True for a full, real double array.
bool isRealFullDouble(const mxArray* array);

// True when rows, columns and their product all fit in 31 bits, so that
// every element position of the array is a 32-bit signed integer.
bool fits32(const mxArray* array);

// Number of elements, counted in 64 bits.
std::uint64_t elementCount(const mxArray* array);

}  // namespace host
