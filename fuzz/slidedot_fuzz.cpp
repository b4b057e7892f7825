// Fuzz target: slidedot's entry point through the stand-in host. Nothing may
// be read or written outside the arrays (the sanitizers watch), every call
// outside the limits must be refused with its identifier, and every result
// within them must equal the plain loop, on every vector path, bit for bit.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "kernels/sliding_dot.hpp"
#include "tests/support/plain_loops.hpp"

namespace {

std::string expectedRefusal(const std::vector<const mxArray*>& in) {
    if (in.size() < 2) return "slidedot:notEnoughInputs";
    if (!fuzzin::realFullNumeric(in[0])) return "slidedot:signalNotRealDouble";
    if (!fuzzin::realFullNumeric(in[1])) return "slidedot:kernelNotRealDouble";
    if (!fuzzin::fits32(in[0]) || !fuzzin::fits32(in[1])) return "slidedot:inputTooLarge";
    return "";
}

// The view of a's counts over its elements as doubles.
DoubleMatrix view(const mxArray* a, std::vector<double>& values) {
    values = fuzzin::doubles(a);
    return DoubleMatrix{static_cast<std::int32_t>(mxGetM(a)), static_cast<std::int32_t>(mxGetN(a)),
                        values.data()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzin::Reader r(data, size);
    std::vector<const mxArray*> in = fuzzin::inputs(r, 2, {true, true, false, false});
    // The two-input form: the shape and dim arguments have tests of their
    // own (a third input here would be read as a shape).
    if (in.size() > 2) in.resize(2);
    const std::string refusal = expectedRefusal(in);
    const standin::Result result = standin::call(mexFunction, in);
    fuzzin::checkHostContract(result, !refusal.empty());
    if (!refusal.empty()) {
        fuzzin::checkRefusal(result, refusal);
        standin::releaseAll();
        return 0;
    }
    std::vector<double> xValues, hValues;
    const DoubleMatrix x = view(in[0], xValues);
    const DoubleMatrix h = view(in[1], hValues);
    // A signal or kernel of more than one row (and some columns) warns, in
    // that order.
    std::vector<std::string> ids;
    if (x.rows > 1 && x.cols > 0) ids.push_back("slidedot:signalNotRow");
    if (h.rows > 1 && h.cols > 0) ids.push_back("slidedot:kernelNotRow");
    std::vector<std::string> warned;
    for (const standin::Warning& w : result.warnings) warned.push_back(w.id);
    // Results in the first n positions, the host's zeros in the rest.
    std::vector<double> want(static_cast<std::size_t>(x.storage()), 0.0);
    plain::slidingDot(x, h, DoubleMatrix{x.rows, x.cols, want.data()});
    fuzzin::checkResult(result, x.rows, x.cols, want);
    if (warned != ids) fuzzin::finding("shape warnings missing or wrong");
    // Positions from n on must keep what they held.
    fuzzin::checkEveryPath(want, 0.0, [&](SimdPath path, double* out) {
        forwardSlidingDotWith(path, x, h, DoubleMatrix{x.rows, x.cols, out});
    });
    standin::releaseAll();
    return 0;
}
