// Bit-for-bit comparison of doubles for the tests: equal bits, or both NaN.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace testbits {

inline std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline bool sameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

inline ::testing::AssertionResult sameBits(const std::vector<double>& got,
                                           const std::vector<double>& want) {
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure()
               << "got " << got.size() << " elements, want " << want.size();
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!sameBits(got[i], want[i])) {
            std::ostringstream s;
            s.precision(17);
            s << "element " << i << ": got " << got[i] << " (0x" << std::hex << bitsOf(got[i])
              << "), want " << std::dec << want[i] << " (0x" << std::hex << bitsOf(want[i]) << ")";
            return ::testing::AssertionFailure() << s.str();
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values that stress the arithmetic: ordinary numbers mixed with NaN,
// infinities, signed zeros and subnormals, each with the given chance.
class NastyValues {
public:
    explicit NastyValues(std::uint32_t start, double specialChance = 0.05)
        : rng_(start), special_(specialChance) {}

    double next() {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        if (unit(rng_) < special_) {
            static const double specials[] = {
                kNaN, kInf, -kInf, 0.0, -0.0, 4.9e-324, -2.2250738585072e-309, 1e308, -1e308};
            std::uniform_int_distribution<int> pick(0, 8);
            return specials[pick(rng_)];
        }
        std::uniform_real_distribution<double> value(-8.0, 8.0);
        return value(rng_);
    }

    std::vector<double> many(std::size_t count) {
        std::vector<double> v(count);
        for (double& e : v) {
            e = next();
        }
        return v;
    }

private:
    std::mt19937 rng_;
    double special_;
};

}  // namespace testbits
