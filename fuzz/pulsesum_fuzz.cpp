// Fuzz target: pulsesum's entry point through the stand-in host. Nothing may
// be read or written outside the arrays (the sanitizers watch), every call
// outside the limits must be refused with its message or identifier, and
// every result within them must equal the plain loop bit for bit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "kernels/spike_currents.hpp"
#include "tests/support/plain_loops.hpp"

namespace {

constexpr std::int64_t kMax = 2147483647;

bool bound(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

// The result's columns: the waveforms', or with one waveform column and
// weights, the weights'.
std::int64_t outputColumns(const std::vector<const mxArray*>& in) {
    const auto K = static_cast<std::int32_t>(static_cast<std::uint32_t>(mxGetN(in[1])));
    if (in.size() == 4 && K == 1) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(mxGetN(in[3])));
    }
    return K;
}

// The message or identifier the entry must refuse these inputs with, or ""
// to accept them.
std::string expectedRefusal(const std::vector<const mxArray*>& in) {
    if (in.size() < 3 || in.size() > 4) {
        return "needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  "
               "pulsesum(spinds, h_currents, twin, weights)";
    }
    // The class of spinds before its columns.
    if (!fuzzin::fullNumeric(in[0])) return "pulsesum:spindsNotDouble";
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(mxGetN(in[0]))) > 1) {
        return "pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!";
    }
    if (!fuzzin::fullNumeric(in[1])) return "pulsesum:hCurrentsNotDouble";
    if (!fuzzin::fullNumeric(in[2])) return "pulsesum:twinNotDouble";
    if (!fuzzin::fits32(in[0]) || !fuzzin::fits32(in[1])) return "pulsesum:inputTooLarge";
    if (static_cast<std::uint64_t>(mxGetM(in[2])) * mxGetN(in[2]) < 2) {
        return "pulsesum:twinTooShort";
    }
    if (in.size() == 4) {
        if (!fuzzin::realFullNumeric(in[3])) return "pulsesum:weightsNotRealDouble";
        const std::size_t n = mxGetN(in[0]) == 0 ? 0 : mxGetM(in[0]);
        // One waveform column takes any number of weight columns.
        const std::uint64_t K = static_cast<std::uint32_t>(mxGetN(in[1]));
        if (mxGetM(in[3]) != n ||
            (K != 1 && mxGetN(in[3]) != 1 && static_cast<std::uint64_t>(mxGetN(in[3])) != K)) {
            return "pulsesum:weightsSize";
        }
        if (!fuzzin::fits32(in[3])) return "pulsesum:weightsTooLarge";
    }
    const std::vector<double> twin = fuzzin::doubles(in[2]);
    if (!bound(twin[0]) || !bound(twin[1])) return "pulsesum:twinOutOfRange";
    const std::int64_t rows = std::int64_t{truncateToInt32(twin[1])} - truncateToInt32(twin[0]) + 1;
    const std::int64_t K = outputColumns(in);
    if (rows > kMax || (rows > 0 && rows * K > kMax)) return "pulsesum:outputTooLarge";
    return "";
}

// Now and then a window at either end of the 32-bit range, with spike times
// around it and at the ends of the range.
void moveToTheEdges(fuzzin::Reader& r, std::vector<const mxArray*>& in) {
    if (in.size() < 3 || r.byte() % 3 != 0) return;
    const double low = std::trunc(r.boundary());
    const double t0 = std::min(low, 2147483647.0);
    const double t1 = std::min(t0 + r.byte() % 41, 2147483647.0);
    in[2] = standin::row({t0 + (r.byte() % 2) * 0.5, t1});
    std::vector<double> times(r.count());
    for (double& t : times) {
        const std::uint8_t b = r.byte();
        t = b % 5 == 0 ? r.boundary() : t0 + static_cast<double>(b % 101) - 50.0 + (b % 3) * 0.25;
    }
    if (r.byte() % 2 == 0) std::sort(times.begin(), times.end());
    in[0] = standin::column(std::move(times));
}

// Now and then, for a call with four inputs, weights of the size the call
// takes (one column, or one per waveform column), of ordinary and awkward
// values.
void giveWeightsOfTheRightSize(fuzzin::Reader& r, std::vector<const mxArray*>& in) {
    if (in.size() != 4 || r.byte() % 2 != 0) return;
    if (!fuzzin::fits32(in[0]) || !fuzzin::fits32(in[1])) return;
    const std::size_t n = mxGetN(in[0]) == 0 ? 0 : mxGetM(in[0]);
    // With one waveform column, any number of weight columns.
    const std::uint8_t pick = r.byte();
    const std::size_t cols = pick % 2 == 0 ? 1 : mxGetN(in[1]) == 1 ? 1 + pick % 7 : mxGetN(in[1]);
    if (n > 4096 || cols > 64) return;
    std::vector<double> weights(n * cols);
    for (double& w : weights) w = r.value();
    in[3] = standin::real(n, cols, std::move(weights));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzin::Reader r(data, size);
    std::vector<const mxArray*> in = fuzzin::inputs(r, 3, {true, true, false});
    moveToTheEdges(r, in);
    giveWeightsOfTheRightSize(r, in);
    const std::string refusal = expectedRefusal(in);
    std::int32_t t0 = 0, t1 = 0;
    std::int64_t rows = 0;
    if (refusal.empty()) {
        t0 = truncateToInt32(fuzzin::doubles(in[2])[0]);
        t1 = truncateToInt32(fuzzin::doubles(in[2])[1]);
        rows = std::max<std::int64_t>(std::int64_t{t1} - t0 + 1, 0);
        if (rows * outputColumns(in) > fuzzin::kLargestResult) {
            standin::releaseAll();
            return 0;
        }
    }
    const standin::Result result = standin::call(mexFunction, in);
    fuzzin::checkHostContract(result, !refusal.empty());
    if (!refusal.empty()) {
        fuzzin::checkRefusal(result, refusal);
    } else {
        std::vector<double> spikeValues = fuzzin::doubles(in[0]);
        std::vector<double> hValues = fuzzin::doubles(in[1]);
        const DoubleMatrix s{mxGetN(in[0]) == 0 ? 0 : static_cast<std::int32_t>(mxGetM(in[0])), 1,
                             spikeValues.data()};
        // One waveform for K weight columns: the waveform repeated.
        const auto K = static_cast<std::int32_t>(outputColumns(in));
        if (static_cast<std::int64_t>(mxGetN(in[1])) != K) {
            const std::vector<double> one = hValues;
            hValues.clear();
            for (std::int32_t j = 0; j < K; ++j)
                hValues.insert(hValues.end(), one.begin(), one.end());
        }
        const DoubleMatrix h{static_cast<std::int32_t>(mxGetM(in[1])), K, hValues.data()};
        std::vector<double> want(static_cast<std::size_t>(rows * h.cols), 0.0);
        const DoubleMatrix wanted{static_cast<std::int32_t>(rows), h.cols, want.data()};
        std::vector<double> weightValues;
        DoubleMatrix w{0, 0, nullptr};
        if (in.size() == 4) {
            weightValues = fuzzin::doubles(in[3]);
            w = DoubleMatrix{s.rows, static_cast<std::int32_t>(mxGetN(in[3])), weightValues.data()};
            plain::spikeCurrents(s, h, w, t0, t1, wanted);
        } else {
            plain::spikeCurrents(s, h, t0, t1, wanted);
        }
        fuzzin::checkResult(result, rows, h.cols, want);
        // The kernel on the widest path under every strategy it can be asked
        // for (each taken where it is valid): the plain loop's bits.
        for (const SpikeSumStrategy strategy :
             {SpikeSumStrategy::ListOrder, SpikeSumStrategy::Blocks, SpikeSumStrategy::ColumnTiles,
              SpikeSumStrategy::GroupedTiles}) {
            std::vector<double> got(want.size(), -1.5);
            const DoubleMatrix out{static_cast<std::int32_t>(rows), h.cols, got.data()};
            if (in.size() == 4) {
                sumWeightedSpikeCurrentsWith(bestSimdPath(), strategy, s, h, w, t0, t1, out);
            } else {
                sumSpikeCurrentsWith(bestSimdPath(), strategy, s, h, t0, t1, out);
            }
            if (!fuzzin::sameBits(want.data(), got.data(), want.size())) {
                fuzzin::finding("a strategy asked for differs from the plain loop");
            }
        }
        // The warnings of the inputs, in their order (complex inputs, a
        // waveform row), and the stop's.
        std::vector<std::string> ids;
        for (int i = 0; i < 3; ++i) {
            if (mxIsComplex(in[static_cast<std::size_t>(i)])) {
                ids.push_back("pulsesum:complexInput");
                break;
            }
        }
        if (mxGetM(in[1]) == 1 && static_cast<std::int32_t>(mxGetN(in[1])) > 1) {
            ids.push_back("pulsesum:hCurrentsRow");
        }
        std::vector<std::string> stops;
        for (const standin::Warning& w : result.warnings) {
            if (w.id == "pulsesum:stoppedEarly") stops.push_back(w.id);
        }
        std::vector<std::string> others;
        for (const standin::Warning& w : result.warnings) {
            if (w.id != "pulsesum:stoppedEarly") others.push_back(w.id);
        }
        if (others != ids) fuzzin::finding("input warnings missing or wrong");
        // The stop is counted over the waveforms given (one for K weight
        // columns, K = 0 too).
        if (rows > 0 && h.rows > 0 && mxGetN(in[1]) > 0 && h.rows <= 64) {
            const std::vector<double> times(s.data, s.data + s.rows);
            const std::int64_t lost = plain::spikesLostAfterStop(times, h.rows, t0, t1);
            if (lost >= 0 && !stops.empty() != (lost > 0)) {
                fuzzin::finding("stopped-early warning missing or wrong");
            }
            if (stops.size() > 1) fuzzin::finding("more than one stopped-early warning");
        } else if (!stops.empty()) {
            fuzzin::finding("a stopped-early warning where nothing could be left out");
        }
    }
    standin::releaseAll();
    return 0;
}
