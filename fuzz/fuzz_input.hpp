// Turns fuzzer bytes into host inputs for the stand-in: input counts,
// classes, shapes (zero rows or columns, sizes at and beyond the 32-bit
// limits) and values (NaN, infinities, signed zeros, subnormals, values at
// the 32-bit limits, small whole and half numbers, raw bit patterns); and
// the checks every fuzz target makes of a call: the host contract, the
// refusal, the result against the plain loop, every vector path's bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernels/simd_paths.hpp"
#include "standin/standin.hpp"
#include "tests/support/wrapping.hpp"

namespace fuzzin {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    double value() {
        static const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          0.0,
                                          -0.0,
                                          4.9406564584124654e-324,
                                          -2.2250738585072009e-308,
                                          1.7976931348623157e308,
                                          -1.7976931348623157e308,
                                          2147483647.0,
                                          2147483647.5,
                                          2147483648.0,
                                          -2147483648.0,
                                          -2147483648.5,
                                          -2147483649.0,
                                          4294967296.0,
                                          9007199254740992.0,
                                          1e10,
                                          0.5,
                                          -0.5};
        const std::uint8_t tag = byte();
        switch (tag % 8) {
            case 0:
            case 1:
            case 2:
                return static_cast<double>(static_cast<int>(byte() % 41) - 12);
            case 3:
                return static_cast<double>(static_cast<int>(byte() % 81) - 24) / 2.0;
            case 4:
            case 5:
                return specials[byte() % (sizeof specials / sizeof specials[0])];
            default: {
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
                double v;
                std::memcpy(&v, &bits, sizeof v);
                return v;
            }
        }
    }

    // A value in the zones where 32-bit sums and products of sizes and
    // sample numbers wrap: (-2^31, -2^30], within 64 of either end of the
    // 32-bit range, within 2 of +-2^31 / k for k = 1 .. 16, or any 32-bit
    // integer; whole, or off by a fraction.
    double boundary() {
        const std::uint8_t tag = byte();
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
        double v = 0;
        switch (tag % 4) {
            case 0:
                v = -2147483647.0 + static_cast<double>(bits % 1073741824u);
                break;
            case 1:
                v = (bits & 1u) ? 2147483647.0 - (bits >> 1) % 64
                                : -2147483648.0 + (bits >> 1) % 64;
                break;
            case 2: {
                const double k = 1 + (bits >> 8) % 16;
                v = std::trunc(2147483648.0 / k) + static_cast<double>(bits % 5) - 2.0;
                if (bits & 0x80u) v = -v;
                break;
            }
            default:
                v = static_cast<double>(static_cast<std::int32_t>(bits));
                break;
        }
        static const double fractions[] = {0.0, 0.0, 0.5, -0.5, 0.25, -0.999};
        return v + fractions[(tag >> 2) % 6];
    }

    // A small count, mostly 0 .. 9, now and then up to 40.
    std::size_t count() {
        const std::uint8_t b = byte();
        return b < 230 ? b % 10 : 10 + b % 31;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Sizes at and beyond the limits, for arrays that hold no elements.
inline std::size_t hugeCount(Reader& r) {
    static const std::size_t sizes[] = {0,
                                        1,
                                        2,
                                        3,
                                        std::size_t{1} << 15,
                                        std::size_t{1} << 16,
                                        (std::size_t{1} << 30) + 1,
                                        (std::size_t{1} << 31) - 1,
                                        std::size_t{1} << 31,
                                        (std::size_t{1} << 32) - 1,
                                        std::size_t{1} << 32,
                                        (std::size_t{1} << 32) + 1,
                                        (std::size_t{1} << 32) + 2};
    return sizes[r.byte() % (sizeof sizes / sizeof sizes[0])];
}

// One input array: mostly a real double matrix of small shape; sometimes
// another class, or a sparse or complex array. Where sizeChecked, now and
// then a hollow array: one that reports rows, columns or elements beyond
// 2^31 - 1 and holds no data at all, so any read of it faults; the modules
// must refuse it from its size alone.
inline const mxArray* array(Reader& r, bool sizeChecked) {
    const std::uint8_t kind = r.byte();
    if (!sizeChecked && (kind % 20 == 5 || kind % 20 == 6)) {
        const std::size_t rows = r.count(), cols = r.count();
        std::vector<double> values(rows * cols);
        for (double& v : values) v = r.value();
        return standin::real(rows, cols, std::move(values));
    }
    switch (kind % 20) {
        case 0: {
            // Single or integer elements from raw bits: NaN and infinite
            // singles, 64-bit integers no double holds.
            static const standin::ArrayClass classes[] = {
                standin::ArrayClass::Single, standin::ArrayClass::Int8,
                standin::ArrayClass::UInt8,  standin::ArrayClass::Int16,
                standin::ArrayClass::UInt16, standin::ArrayClass::Int32,
                standin::ArrayClass::UInt32, standin::ArrayClass::Int64,
                standin::ArrayClass::UInt64};
            const standin::ArrayClass cls = classes[r.byte() % 9];
            const std::size_t rows = r.count(), cols = r.count();
            std::vector<std::uint64_t> bits(rows * cols);
            for (std::uint64_t& b : bits) {
                const std::uint8_t tag = r.byte();
                if (tag % 2 == 0) {
                    // a small signed value, or one of the 32-bit ends
                    const double v = r.value();
                    const double w = v == v && v > -2147483649.0 && v < 2147483648.0 ? v : 7.0;
                    const auto asInt = static_cast<std::int64_t>(w);
                    if (cls == standin::ArrayClass::Single) {
                        float f = static_cast<float>(v);
                        std::uint32_t fb;
                        std::memcpy(&fb, &f, sizeof fb);
                        b = fb;
                    } else {
                        b = static_cast<std::uint64_t>(asInt);
                    }
                } else {
                    for (int i = 0; i < 8; ++i) b = (b << 8) | r.byte();
                }
            }
            return standin::typedBits(cls, rows, cols, bits);
        }
        case 1:
            return standin::ofClass(standin::ArrayClass::Char, r.count(), r.count());
        case 2:
            return standin::ofClass(standin::ArrayClass::Logical, r.count(), r.count());
        case 3: {
            const std::size_t rows = r.count(), cols = r.count();
            return standin::sparse(rows, cols, {r.value()});
        }
        case 4: {
            const std::size_t rows = r.count(), cols = r.count();
            std::vector<double> re(rows * cols), im(rows * cols);
            for (double& v : re) v = r.value();
            for (double& v : im) v = r.value();
            return standin::complex(rows, cols, std::move(re), std::move(im));
        }
        case 5:
        case 6: {
            constexpr std::size_t kMax = 2147483647;
            std::size_t rows = hugeCount(r), cols = hugeCount(r);
            if (rows <= kMax && cols <= kMax && rows * cols <= kMax) {
                rows = kMax + 1;
            }
            if (cols != 0 && rows > SIZE_MAX / cols) {
                cols = 1;  // no host holds 2^64 elements
            }
            return standin::hollow(rows, cols);
        }
        default: {
            const std::size_t rows = r.count(), cols = r.count();
            std::vector<double> values(rows * cols);
            for (double& v : values) v = r.value();
            return standin::real(rows, cols, std::move(values));
        }
    }
}

// Up to four inputs, mostly as many as the module takes; sizeChecked[i]
// says whether the module checks input i's size before reading it.
inline std::vector<const mxArray*> inputs(Reader& r, std::size_t usual,
                                          std::vector<bool> sizeChecked) {
    const std::uint8_t b = r.byte();
    const std::size_t n = b < 200 ? usual : b % 5;
    std::vector<const mxArray*> in;
    for (std::size_t i = 0; i < n; ++i) {
        in.push_back(array(r, i < sizeChecked.size() && sizeChecked[i]));
    }
    return in;
}

// A factor whose 32-bit product with m wraps to a small row count (1 .. 64
// times the step m allows), now and then off by a fraction that truncates
// back to it.
inline double wrappingFactor(Reader& r, std::uint32_t m) {
    if (m == 0) return r.boundary();
    const std::uint32_t rows = (1u + r.byte() % 64u) * wrapping::rowStep(m);
    const std::int32_t nb = wrapping::factorFor(m, rows, r.byte());
    if (r.byte() % 4 == 0) return nb;
    return nb < 0 ? nb - 0.5 : nb + 0.5;
}

// Results larger than this are not computed: they are valid, but too slow to
// fill for a fuzzer.
constexpr std::int64_t kLargestResult = 1 << 15;

// Bit-for-bit equality of n doubles, any NaN matching any NaN.
inline bool sameBits(const double* a, const double* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const bool bothNaN = a[i] != a[i] && b[i] != b[i];
        if (!bothNaN && std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    }
    return true;
}

// A full number array (double, single or integer), as pulsesum's checks
// want; and a real one, as those of densify and slidedot want.
inline bool fullNumeric(const mxArray* a) {
    return mxIsNumeric(a) && !mxIsSparse(a);
}

inline bool realFullNumeric(const mxArray* a) {
    return fullNumeric(a) && !mxIsComplex(a);
}

// The real elements of a full number array as double() converts them.
inline std::vector<double> doubles(const mxArray* a) {
    const std::size_t n = static_cast<std::size_t>(mxGetM(a) * mxGetN(a));
    const void* data = mxGetData(a);
    std::vector<double> out(data == nullptr ? 0 : n);
    auto convert = [&](auto sample) {
        using T = decltype(sample);
        for (std::size_t k = 0; k < out.size(); ++k) {
            T v;
            std::memcpy(&v, static_cast<const unsigned char*>(data) + k * sizeof v, sizeof v);
            out[k] = static_cast<double>(v);
        }
    };
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS:
            convert(double{});
            break;
        case mxSINGLE_CLASS:
            convert(float{});
            break;
        case mxINT8_CLASS:
            convert(std::int8_t{});
            break;
        case mxUINT8_CLASS:
            convert(std::uint8_t{});
            break;
        case mxINT16_CLASS:
            convert(std::int16_t{});
            break;
        case mxUINT16_CLASS:
            convert(std::uint16_t{});
            break;
        case mxINT32_CLASS:
            convert(std::int32_t{});
            break;
        case mxUINT32_CLASS:
            convert(std::uint32_t{});
            break;
        case mxINT64_CLASS:
            convert(std::int64_t{});
            break;
        case mxUINT64_CLASS:
            convert(std::uint64_t{});
            break;
        default:
            out.clear();
            break;
    }
    return out;
}

// Rows, columns and elements within 2^31 - 1.
inline bool fits32(const mxArray* a) {
    constexpr std::uint64_t kMax = 2147483647;
    const std::uint64_t m = mxGetM(a), n = mxGetN(a);
    return m <= kMax && n <= kMax && m * n <= kMax;
}

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// What every call keeps to, refused or not: each element of an output
// created unset is written, no error and no warning comes after the
// output's creation, and a refused call gives no warning.
inline void checkHostContract(const standin::Result& result, bool refused) {
    if (result.unwritten != 0) finding("elements of an unfilled output left unwritten");
    if (result.errorAfterOutput) finding("an error after the output was created");
    for (const std::string& line : result.log) {
        if (line == "warning after output") finding("a warning after the output was created");
    }
    if (refused && !result.warnings.empty()) finding("a refused call warned");
}

// A refused call: it failed with the identifier want, or with the text want
// where want holds a blank (no identifier has one), for the refusals whose
// fixed text is what a caller relies on.
inline void checkRefusal(const standin::Result& result, const std::string& want) {
    const std::string& said = want.find(' ') != std::string::npos ? result.message : result.id;
    if (!result.failed || said != want) finding("refusal missing or wrong");
}

// An accepted call: not refused, its output rows x cols and, bit for bit,
// the plain loop's want.
inline void checkResult(const standin::Result& result, std::int64_t rows, std::int64_t cols,
                        const std::vector<double>& want) {
    if (result.failed) finding("inputs within the limits refused");
    if (result.rows != static_cast<std::size_t>(rows) ||
        result.cols != static_cast<std::size_t>(cols)) {
        finding("wrong output shape");
    }
    if (result.values.size() != want.size() ||
        !sameBits(want.data(), result.values.data(), want.size())) {
        finding("entry result differs from the plain loop");
    }
}

// Every vector path this machine has, run by run(path, out) into an output
// that holds fill everywhere beforehand (a marker, to show an element left
// unwritten, or what the positions the path must not touch hold): its bits
// are the plain loop's want.
template <class Run>
void checkEveryPath(const std::vector<double>& want, double fill, Run run) {
    for (SimdPath path : kAllSimdPaths) {
        if (!simdPathAvailable(path)) continue;
        std::vector<double> got(want.size(), fill);
        run(path, got.data());
        if (!sameBits(want.data(), got.data(), want.size())) {
            finding("a vector path differs from the plain loop");
        }
    }
}

}  // namespace fuzzin
