// Fuzz target: pulsesum's entry point through the stand-in host. Nothing may
// be read or written outside the arrays (the sanitizers watch), every call
// outside the limits must be refused with its message or identifier, and
// every result within them must equal the plain loop bit for bit.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "kernels/spike_currents.hpp"
#include "tests/support/plain_loops.hpp"

namespace {

constexpr std::int64_t kMax = 2147483647;

bool fullDouble(const mxArray* a) {
    return mxIsDouble(a) && !mxIsSparse(a);
}

bool bound(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

// The message or identifier the entry must refuse these inputs with, or ""
// to accept them.
std::string expectedRefusal(const std::vector<const mxArray*>& in) {
    if (in.size() != 3) return "needs 3 input args:  pulsesum(spinds, h_currents, twin)";
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(mxGetN(in[0]))) > 1) {
        return "pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!";
    }
    if (!fullDouble(in[0])) return "pulsesum:spindsNotDouble";
    if (!fullDouble(in[1])) return "pulsesum:hCurrentsNotDouble";
    if (!fullDouble(in[2])) return "pulsesum:twinNotDouble";
    if (!fuzzin::fits32(in[0]) || !fuzzin::fits32(in[1])) return "pulsesum:inputTooLarge";
    if (static_cast<std::uint64_t>(mxGetM(in[2])) * mxGetN(in[2]) < 2) {
        return "pulsesum:twinTooShort";
    }
    const double* twin = mxGetPr(in[2]);
    if (!bound(twin[0]) || !bound(twin[1])) return "pulsesum:twinOutOfRange";
    const std::int64_t rows = std::int64_t{truncateToInt32(twin[1])} - truncateToInt32(twin[0]) + 1;
    const std::int64_t K = static_cast<std::int64_t>(mxGetN(in[1]));
    if (rows > kMax || (rows > 0 && rows * K > kMax)) return "pulsesum:outputTooLarge";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzin::Reader r(data, size);
    const std::vector<const mxArray*> in = fuzzin::inputs(r, 3, {true, true, false});
    const std::string refusal = expectedRefusal(in);
    std::int32_t t0 = 0, t1 = 0;
    std::int64_t rows = 0;
    if (refusal.empty()) {
        t0 = truncateToInt32(mxGetPr(in[2])[0]);
        t1 = truncateToInt32(mxGetPr(in[2])[1]);
        rows = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
        if (rows * static_cast<std::int64_t>(mxGetN(in[1])) > fuzzin::kLargestResult) {
            standin::releaseAll();
            return 0;
        }
    }
    const standin::Result result = standin::call(mexFunction, in);
    if (result.unwritten != 0) fuzzin::finding("elements of an unfilled output left unwritten");
    if (result.errorAfterOutput) fuzzin::finding("an error after the output was created");
    if (!refusal.empty()) {
        const std::string& said =
            refusal.find(':') == std::string::npos || refusal.find(' ') != std::string::npos
                ? result.message
                : result.id;
        if (!result.failed || said != refusal) fuzzin::finding("refusal missing or wrong");
    } else {
        if (result.failed) fuzzin::finding("inputs within the limits refused");
        const DoubleMatrix s{mxGetN(in[0]) == 0 ? 0 : static_cast<std::int32_t>(mxGetM(in[0])), 1,
                             mxGetPr(in[0])};
        const DoubleMatrix h{static_cast<std::int32_t>(mxGetM(in[1])),
                             static_cast<std::int32_t>(mxGetN(in[1])), mxGetPr(in[1])};
        if (result.rows != static_cast<std::size_t>(rows) ||
            result.cols != static_cast<std::size_t>(h.cols)) {
            fuzzin::finding("wrong output shape");
        }
        std::vector<double> want(static_cast<std::size_t>(rows * h.cols), 0.0);
        plain::spikeCurrents(s, h, t0, t1,
                             DoubleMatrix{static_cast<std::int32_t>(rows), h.cols, want.data()});
        if (!fuzzin::sameBits(want.data(), result.values.data(), want.size())) {
            fuzzin::finding("entry result differs from the plain loop");
        }
    }
    standin::releaseAll();
    return 0;
}
