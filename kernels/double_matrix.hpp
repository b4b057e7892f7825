// DoubleMatrix: a view of a real double matrix stored column-major.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/exact_arithmetic.hpp"

// Element (r, c) lies at data[r + c * rows]. The view owns nothing. Element
// is double for a view the kernel writes (DoubleMatrix, the outputs) and
// const double for one it only reads (ConstDoubleMatrix, the inputs), so
// that the type system keeps the kernels off their inputs. A DoubleMatrix
// converts to a ConstDoubleMatrix, never the other way round.
template <class Element>
struct MatrixView {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    Element* data = nullptr;

    constexpr MatrixView() = default;
    constexpr MatrixView(std::int32_t rows_, std::int32_t cols_, Element* data_)
        : rows(rows_), cols(cols_), data(data_) {}
    template <class Other, class = std::enable_if_t<std::is_same<const Other, Element>::value &&
                                                    !std::is_same<Other, Element>::value>>
    constexpr MatrixView(const MatrixView<Other>& writable)  // NOLINT: implicit by design
        : rows(writable.rows), cols(writable.cols), data(writable.data) {}

    // Number of stored elements, 0 when either count is zero or negative.
    std::int64_t storage() const { return rows > 0 && cols > 0 ? std::int64_t{rows} * cols : 0; }
};

using DoubleMatrix = MatrixView<double>;
using ConstDoubleMatrix = MatrixView<const double>;

// RowMajorView: a real double matrix stored row by row, element (r, c) at
// data[r * stride + c]: the columns adjacent, `stride` elements (from
// cols on) from one row to the next. What a C-ordered array of NumPy's is,
// or a view of some of its rows or columns. Converts as MatrixView does.
template <class Element>
struct RowMajorView {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    Element* data = nullptr;
    std::int64_t stride = 0;

    constexpr RowMajorView() = default;
    constexpr RowMajorView(std::int32_t rows_, std::int32_t cols_, Element* data_,
                           std::int64_t stride_)
        : rows(rows_), cols(cols_), data(data_), stride(stride_) {}
    template <class Other, class = std::enable_if_t<std::is_same<const Other, Element>::value &&
                                                    !std::is_same<Other, Element>::value>>
    constexpr RowMajorView(const RowMajorView<Other>& writable)  // NOLINT: implicit by design
        : rows(writable.rows), cols(writable.cols), data(writable.data), stride(writable.stride) {}

    // Number of elements, 0 when either count is zero or negative.
    std::int64_t storage() const { return rows > 0 && cols > 0 ? std::int64_t{rows} * cols : 0; }
};

using RowMajorMatrix = RowMajorView<double>;
using ConstRowMajorMatrix = RowMajorView<const double>;
