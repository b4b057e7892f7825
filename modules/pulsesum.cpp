// pulsesum(spinds, h_currents, twin[, weights]): sum of current waveforms
// laid at spike times, each optionally scaled by its spike's weight, read
// over a window of samples.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/call.hpp"
#include "kernels/spike_currents.hpp"

namespace {

// Inputs: 0 spinds, 1 h_currents, 2 twin.
void checkInputs(host::Call& call) {
    static const host::FixedError errors[] = {host::ids::pulsesum_spindsNotDouble,
                                              host::ids::pulsesum_hCurrentsNotDouble,
                                              host::ids::pulsesum_twinNotDouble};
    for (int i = 0; i < 3; ++i) {
        if (!call.isFullNumeric(i)) {
            call.fail(errors[i]);
        }
    }
    if (!call.fits32(0) || !call.fits32(1)) {
        call.fail(host::ids::pulsesum_inputTooLarge);
    }
    if (call.elementCount(2) < 2) {
        call.fail(host::ids::pulsesum_twinTooShort);
    }
}

// Input 3, weights: real numbers, numel(spinds) by 1 (one weight per spike,
// for every waveform column) or numel(spinds) by columns(h_currents); with
// one waveform column, numel(spinds) by any K (a column of output per column
// of weights, the one waveform in each).
void checkWeights(host::Call& call) {
    const std::int32_t spikes = call.cols32(0) == 0 ? 0 : call.rows32(0);
    if (!call.isRealFullNumeric(3)) {
        call.fail(host::ids::pulsesum_weightsNotRealDouble);
    }
    const std::uint64_t rows = call.rowCount(3), cols = call.columnCount(3);
    const std::uint64_t K = static_cast<std::uint64_t>(call.cols32(1));
    const bool oneWaveform = K == 1;
    if (rows != static_cast<std::uint64_t>(spikes) || (!oneWaveform && cols != 1 && cols != K)) {
        char text[300];
        if (oneWaveform) {
            std::snprintf(text, sizeof text,
                          "weights is %llu by %llu; with one waveform column it must be "
                          "numel(spinds) by K (one weight per spike for each of K output "
                          "columns): %lld by K",
                          static_cast<unsigned long long>(rows),
                          static_cast<unsigned long long>(cols), static_cast<long long>(spikes));
        } else {
            std::snprintf(text, sizeof text,
                          "weights is %llu by %llu; it must be numel(spinds) by 1 (one weight "
                          "per spike) or numel(spinds) by columns(h_currents) (one per spike "
                          "and waveform): %lld by 1 or %lld by %lld",
                          static_cast<unsigned long long>(rows),
                          static_cast<unsigned long long>(cols), static_cast<long long>(spikes),
                          static_cast<long long>(spikes), static_cast<long long>(K));
        }
        // The counts the text shows: weights' rows and columns, the spikes,
        // the waveforms.
        host::MessageValues values;
        values.count(rows).count(cols).whole(spikes).count(K);
        call.fail(host::ids::pulsesum_weightsSize, text, values);
    }
    if (!call.fits32(3)) {
        call.fail(host::ids::pulsesum_weightsTooLarge);
    }
}

// A window bound: finite, and truncating into the 32-bit signed range.
std::int32_t windowBound(host::Call& call, double value) {
    if (!truncatesIntoInt32(value)) {
        call.fail(host::ids::pulsesum_twinOutOfRange);
    }
    return truncateToInt32(value);
}

// Processing stops at the first spike time not below t1 + 1 (NaN
// included); with unsorted or concatenated trains later spikes inside the
// window are lost. The result stays as defined; the caller is told how many.
void warnOfLostSpikes(host::Call& call, const ConstDoubleMatrix& spinds,
                      const ConstDoubleMatrix& hCurrents, std::int32_t t0, std::int32_t t1,
                      bool weighted) {
    const SpikeStop stop = findSpikeStop(spinds, hCurrents, t0, t1);
    if (stop.leftOut == 0) {
        return;
    }
    const double time = stop.time;  // the time the stop was read as
    char shown[32];
    if (time != time) {
        std::snprintf(shown, sizeof shown, "NaN");
    } else if (time > 1.7976931348623157e308) {
        std::snprintf(shown, sizeof shown, "Inf");
    } else {
        std::snprintf(shown, sizeof shown, "%.17g", time);
    }
    // The weights follow their spikes: sorted the times alone would take
    // other spikes' weights.
    const char* advice =
        weighted ? "Spike times must ascend: pass them sorted and the weights in their order, "
                   "keep = ~isnan(spinds); [spinds, order] = sort(spinds(keep)); "
                   "weights = weights(keep, :); weights = weights(order, :)"
                 : "Spike times must ascend: pass sort(spinds(~isnan(spinds)))";
    char text[600];
    std::snprintf(
        text, sizeof text,
        "processing stopped at spinds(%lld) = %s, which is not below the window's "
        "last sample + 1 (%lld); %lld later spike%s that would have added to the window %s "
        "left out. %s",
        static_cast<long long>(stop.at + 1), shown, static_cast<long long>(t1) + 1,
        static_cast<long long>(stop.leftOut), stop.leftOut == 1 ? "" : "s",
        stop.leftOut == 1 ? "was" : "were", advice);
    // Where it stopped (from 0), the time read there, the window's last
    // sample + 1, how many were left out, and whether weights were given.
    host::MessageValues values;
    values.whole(stop.at).real(time).whole(std::int64_t{t1} + 1).whole(stop.leftOut);
    values.whole(weighted ? 1 : 0);
    call.warn(host::ids::pulsesum_stoppedEarly, text, values);
}

// Complex spike times, waveforms or window: only their real parts are read,
// and the caller is told which were complex (weights must be real).
void warnOfComplexInputs(host::Call& call) {
    static const char* const names[] = {"spinds", "h_currents", "twin"};
    char which[64] = "";
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!call.isComplex(i)) continue;
        std::snprintf(which + std::strlen(which), sizeof which - std::strlen(which), "%s%s",
                      count == 0 ? "" : ", ", names[i]);
        ++count;
    }
    if (count == 0) {
        return;
    }
    char text[300];
    std::snprintf(text, sizeof text,
                  "%s %s complex: only the real parts are read; pass real(...) to say so, or "
                  "the magnitudes abs(...) if they were meant",
                  which, count == 1 ? "is" : "are");
    call.warn(host::ids::pulsesum_complexInput, text);
}

// A row of more than one column is that many waveforms of one sample each
// (an output column for every one), which a caller who wrote one waveform
// as a row does not expect: the result stays as defined, and the caller is
// told.
void warnOfARow(host::Call& call, const ConstDoubleMatrix& hCurrents) {
    if (hCurrents.rows != 1 || hCurrents.cols <= 1) {
        return;
    }
    char text[300];
    std::snprintf(text, sizeof text,
                  "h_currents is 1 by %d, a row: each of its %d columns is a waveform of one "
                  "sample, with a column of the result of its own; for one waveform pass it as "
                  "a column, h_currents(:)",
                  static_cast<int>(hCurrents.cols), static_cast<int>(hCurrents.cols));
    call.warn(host::ids::pulsesum_hCurrentsRow, text);
}

}  // namespace

// Check, view, create, compute. The kernel says whether it writes every
// element of the output (its zeros, then the sums); only then does the
// output start unset.
void host::moduleEntry(host::Call& call) {
    if (call.inputCount() < 3 || call.inputCount() > 4) {
        call.fail(host::ids::pulsesum_nargin);
    }
    if (call.outputCount() > 1) {
        call.fail(host::ids::pulsesum_nargout);
    }
    // The class first: a cell or text spinds is not a column of times.
    if (!call.isFullNumeric(0)) {
        call.fail(host::ids::pulsesum_spindsNotDouble);
    }
    if (call.cols32(0) > 1) {
        call.fail(host::ids::pulsesum_spindsNotColumn);
    }
    checkInputs(call);
    const bool weighted = call.inputCount() == 4;
    if (weighted) {
        checkWeights(call);
    }

    ConstDoubleMatrix spinds = call.inputView(0);
    if (spinds.cols == 0) {
        spinds.rows = 0;  // rows without a column hold no spike times
    }
    const ConstDoubleMatrix hCurrents = call.inputView(1);
    const double* twin = call.realData(2);
    const std::int32_t t0 = windowBound(call, twin[0]);
    const std::int32_t t1 = windowBound(call, twin[1]);

    // One waveform column with weights: a column of output per weight column.
    const std::int32_t columns = weighted && hCurrents.cols == 1 ? call.cols32(3) : hCurrents.cols;
    const std::int64_t rows = std::int64_t{t1} - t0 + 1;
    if (rows > host::kMaxElements || (rows > 0 && rows * columns > host::kMaxElements)) {
        call.fail(host::ids::pulsesum_outputTooLarge);
    }

    warnOfComplexInputs(call);
    warnOfARow(call, hCurrents);
    warnOfLostSpikes(call, spinds, hCurrents, t0, t1, weighted);

    // A reversed window has no rows, even one whose count lies below -2^31.
    const host::Fill fill =
        spikeSumWritesEveryElement(t0, t1) ? host::Fill::Unset : host::Fill::Zeros;
    const ConstDoubleMatrix weights = weighted ? call.inputView(3) : ConstDoubleMatrix{};
    const DoubleMatrix out = call.createOutput(rows, columns, fill);
    SpikeSumPlan plan =
        planSpikeSums(spinds, hCurrents, weighted ? &weights : nullptr, t0, t1, out);
    cutSpikeSums(plan, call.threadsFor(plan.terms));
    call.compute(spikeSumPieces(plan));
}
