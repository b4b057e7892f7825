// Fuzz target: densify's entry point through the stand-in host. Nothing may
// be read or written outside the arrays (the sanitizers watch), every call
// outside the limits must be refused with its identifier, and every result
// within them must equal the plain loop, on every vector path, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/plain_loops.hpp"

namespace {

constexpr std::int64_t kMax = 2147483647;

using fuzzin::fits32;
using fuzzin::realFullNumeric;

// The identifier the entry must refuse these inputs with (for a wrong input
// count, its fixed text), or "" to accept them.
std::string expectedRefusal(const std::vector<const mxArray*>& in) {
    if (in.size() != 2) return "densify needs 2 input args: x, nbns";
    if (!realFullNumeric(in[0])) return "densify:xNotRealDouble";
    if (!realFullNumeric(in[1])) return "densify:nbnsNotRealDouble";
    if (static_cast<std::uint64_t>(mxGetM(in[1])) * mxGetN(in[1]) == 0) return "densify:nbnsEmpty";
    if (!fits32(in[0])) return "densify:xTooLarge";
    const std::int64_t M = static_cast<std::int64_t>(mxGetM(in[0]));
    const std::int64_t N = static_cast<std::int64_t>(mxGetN(in[0]));
    const UpsamplePlan plan = planUpsample(fuzzin::doubles(in[1])[0], static_cast<std::int32_t>(M));
    if (plan.factor >= 1) {
        if (M == 0 && N > 0) return "densify:xNoRows";
        if (plan.factor * M > kMax || plan.factor * M * N > kMax) return "densify:outputTooLarge";
    } else if (plan.outRows > 0 && plan.outRows * N > kMax) {
        return "densify:outputTooLarge";
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzin::Reader r(data, size);
    std::vector<const mxArray*> in = fuzzin::inputs(r, 2, {true, false});
    // Now and then a factor from the zones where nb * M wraps, or near the
    // ends of the 32-bit range.
    if (in.size() == 2 && realFullNumeric(in[0]) && fits32(in[0])) {
        const std::uint8_t zone = r.byte() % 4;
        if (zone == 0) {
            in[1] = standin::real(
                1, 1, {fuzzin::wrappingFactor(r, static_cast<std::uint32_t>(mxGetM(in[0])))});
        } else if (zone == 1) {
            in[1] = standin::real(1, 1, {r.boundary()});
        }
    }
    const std::string refusal = expectedRefusal(in);
    if (refusal.empty()) {
        const UpsamplePlan plan =
            planUpsample(fuzzin::doubles(in[1])[0], static_cast<std::int32_t>(mxGetM(in[0])));
        if (std::int64_t{plan.outRows} * static_cast<std::int64_t>(mxGetN(in[0])) >
            fuzzin::kLargestResult) {
            standin::releaseAll();
            return 0;
        }
    }
    const standin::Result result = standin::call(mexFunction, in);
    fuzzin::checkHostContract(result, !refusal.empty());
    if (!refusal.empty()) {
        fuzzin::checkRefusal(result, refusal);
    } else {
        const double factor = fuzzin::doubles(in[1])[0];
        const bool fractional = truncateToInt32(factor) >= 1 && std::trunc(factor) != factor;
        // A fractional factor, then a row of several one-sample signals.
        std::vector<std::string> ids, warned;
        if (fractional) ids.push_back("densify:fractionalFactor");
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(mxGetM(in[0]))) == 1 &&
            static_cast<std::int32_t>(static_cast<std::uint32_t>(mxGetN(in[0]))) > 1) {
            ids.push_back("densify:xRow");
        }
        for (const standin::Warning& w : result.warnings) warned.push_back(w.id);
        if (warned != ids) fuzzin::finding("fractional factor or row warning missing or wrong");
        std::vector<double> xValues = fuzzin::doubles(in[0]);
        const DoubleMatrix x{static_cast<std::int32_t>(mxGetM(in[0])),
                             static_cast<std::int32_t>(mxGetN(in[0])), xValues.data()};
        const double nbns = factor;
        const UpsamplePlan plan = planUpsample(nbns, x.rows);
        const std::int64_t rows = plan.outRows > 0 ? plan.outRows : 0;
        std::vector<double> want(static_cast<std::size_t>(rows * x.cols), 0.0);
        plain::upsample(x, nbns,
                        DoubleMatrix{static_cast<std::int32_t>(rows), x.cols, want.data()});
        fuzzin::checkResult(result, rows, x.cols, want);
        if (plan.factor >= 1) {
            // Filled with a marker, so that an element left unwritten shows.
            fuzzin::checkEveryPath(want, -7.77e-77, [&](SimdPath path, double* out) {
                upsampleColumnsWith(path, x, plan,
                                    DoubleMatrix{static_cast<std::int32_t>(rows), x.cols, out});
            });
        }
    }
    standin::releaseAll();
    return 0;
}
