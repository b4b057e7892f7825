// slidedot(signal, kernel, shape, dim): sliding dot product of a kernel over
// a signal, or over every column or row of a matrix, at the lags the shape
// names.
//
// One entry serves every host: the shape comes as text (a char row in MATLAB
// and Octave, a str from the Python layer, through Call::textInput) and dim
// as a real scalar. The Python layer maps its mode= and axis= keywords onto
// these inputs (an axis of an N-D array as dim 1 of a matrix view), so that
// every host reads, checks and refuses them here, with the same identifiers
// and texts.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "host/call.hpp"
#include "kernels/sliding_dot.hpp"

namespace {

// The shapes and their lags, for n samples and m kernel elements:
//   forward  0 .. n - 1 (n outputs), the default;
//   valid    0 .. n - m (n - m + 1 outputs, none when m > n + 1);
//   same     -floor(m / 2) .. n - 1 - floor(m / 2) (n outputs);
//   full     -(m - 1) .. n - 1 (n + m - 1 outputs, none when n = m = 0).
enum class Shape { Forward, Valid, Same, Full };

struct Lags {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

Lags lagsOf(Shape shape, std::int64_t n, std::int64_t m) {
    Lags lags;
    switch (shape) {
        case Shape::Forward:
            lags.count = n;
            break;
        case Shape::Valid:
            lags.count = n - m + 1;
            break;
        case Shape::Same:
            lags.first = -(m / 2);
            lags.count = n;
            break;
        case Shape::Full:
            lags.first = -(m - 1);
            lags.count = n + m - 1;
            break;
    }
    if (lags.count < 0) lags.count = 0;
    return lags;
}

constexpr const char* kShapes = "'forward', 'valid', 'same' or 'full'";

// Inputs: 0 signal, 1 kernel, 2 shape, 3 dim.
void checkInputs(host::Call& call) {
    if (call.inputCount() < 2) {
        call.fail(host::ids::slidedot_notEnoughInputs);
    }
    if (call.inputCount() > 4) {
        call.fail(host::ids::slidedot_tooManyInputs);
    }
    if (call.outputCount() > 1) {
        call.fail(host::ids::slidedot_nargout);
    }
    if (!call.isRealFullNumeric(0)) {
        call.fail(host::ids::slidedot_signalNotRealDouble);
    }
    if (!call.isRealFullNumeric(1)) {
        call.fail(host::ids::slidedot_kernelNotRealDouble);
    }
    if (!call.fits32(0) || !call.fits32(1)) {
        call.fail(host::ids::slidedot_inputTooLarge);
    }
}

// The shape named by input 2, in any letter case; Forward without it.
Shape shapeOf(host::Call& call) {
    if (call.inputCount() < 3) {
        return Shape::Forward;
    }
    char text[24];
    const int length = call.textInput(2, text, sizeof text);
    if (length < 0) {
        char message[160];
        std::snprintf(message, sizeof message, "shape must be %s (a char row)", kShapes);
        call.fail(host::ids::slidedot_badShape, message);
    }
    char lower[sizeof text];
    for (int k = 0; k < static_cast<int>(sizeof text); ++k) {
        const char c = text[k];
        lower[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c == '\0') break;
    }
    struct Named {
        const char* name;
        Shape shape;
    };
    static const Named named[] = {{"forward", Shape::Forward},
                                  {"valid", Shape::Valid},
                                  {"same", Shape::Same},
                                  {"full", Shape::Full}};
    if (length < static_cast<int>(sizeof text)) {
        for (const Named& entry : named) {
            int k = 0;
            while (entry.name[k] != '\0' && entry.name[k] == lower[k]) ++k;
            if (entry.name[k] == '\0' && lower[k] == '\0' && k == length) return entry.shape;
        }
    }
    char message[200];
    std::snprintf(message, sizeof message, "shape must be %s, not '%s%s'", kShapes, text,
                  length >= static_cast<int>(sizeof text) ? "..." : "");
    call.fail(host::ids::slidedot_badShape, message);
}

// The dimension named by input 3: 0 without it, else 1 or 2.
int dimOf(host::Call& call) {
    if (call.inputCount() < 4) {
        return 0;
    }
    if (call.isRealFullNumeric(3) && call.elementCount(3) == 1) {
        const double value = call.realData(3)[0];
        if (value == 1.0) return 1;
        if (value == 2.0) return 2;
    }
    call.fail(host::ids::slidedot_badDim);
}

// The signal and the kernel are rows: their lengths are their column
// counts. A taller one is taken as it comes (its first n or m elements in
// storage order), which a column built as ones(m, 1) or x(:) turns into one
// element; the results stay as defined, and the caller is told.
void warnIfNotARow(host::Call& call, const host::WarningId& id, const char* name,
                   const ConstDoubleMatrix& a, const char* rest) {
    if (a.rows <= 1 || a.cols <= 0) {
        return;
    }
    const bool one = a.cols == 1;
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s is %d by %d, not a row: its length is its column count, so only its first "
                  "%d element%s in storage order %s the %s%s",
                  name, static_cast<int>(a.rows), static_cast<int>(a.cols),
                  static_cast<int>(a.cols), one ? "" : "s", one ? "is" : "are", name, rest);
    call.warn(id, text);
}

// With dim, the kernel is any vector, all its elements in storage order; a
// kernel of more than one row and more than one column is told.
void warnIfNotAVector(host::Call& call, const ConstDoubleMatrix& kernel) {
    if (kernel.rows <= 1 || kernel.cols <= 1) {
        return;
    }
    char text[300];
    std::snprintf(text, sizeof text,
                  "kernel is %d by %d, not a row or a column: all its %lld elements in storage "
                  "order are the kernel; pass a vector, h(:)",
                  static_cast<int>(kernel.rows), static_cast<int>(kernel.cols),
                  static_cast<long long>(kernel.storage()));
    call.warn(host::ids::slidedot_kernelNotRow, text);
}

}  // namespace

// Check, view, create, compute: the inputs' sizes, shape and dim first, then
// the output, then the inputs' data, then the work, cut into pieces (a run
// of lags of a channel each) that the threads the call is given share.
//
// Without dim, the signal is one row (its length its column count, its
// first n stored elements), as the forward form has always read it: the
// result has the signal's rows and the shape's count of columns, its
// elements in the first stored positions and zeros in the rest of a taller
// output. With dim 1 every column of the signal matrix (its first dimension
// by the product of the others) is a signal and the result has a column per
// signal; with dim 2 every row is, and the result a row per signal.
void host::moduleEntry(host::Call& call) {
    checkInputs(call);
    const Shape shape = shapeOf(call);
    const int dim = dimOf(call);

    const std::int32_t rows = call.rows32(0);
    const std::int32_t cols = call.cols32(0);
    ConstDoubleMatrix kernelView;
    kernelView.rows = call.rows32(1);
    kernelView.cols = call.cols32(1);

    std::int64_t n = 0;
    std::int64_t channels = 1;
    std::int64_t m = 0;
    if (dim == 0) {
        const ConstDoubleMatrix signalView(rows, cols, nullptr);
        warnIfNotARow(call, host::ids::slidedot_signalNotRow, "signal", signalView,
                      " and the other output elements are 0; pass one signal as a row, x(:).', "
                      "or signals in columns as slidedot(x, kernel, 'forward', 1)");
        warnIfNotARow(call, host::ids::slidedot_kernelNotRow, "kernel", kernelView,
                      "; pass a row, h(:).'");
        n = rows > 0 && cols > 0 ? cols : 0;
        m = kernelView.rows > 0 && kernelView.cols > 0 ? kernelView.cols : 0;
    } else {
        warnIfNotAVector(call, kernelView);
        n = dim == 1 ? rows : cols;
        channels = dim == 1 ? cols : rows;
        if (n < 0 || channels < 0) n = channels = 0;
        m = kernelView.storage();
    }
    const Lags lags = lagsOf(shape, n, m);
    if (lags.count * channels > host::kMaxElements) {
        call.fail(host::ids::slidedot_outputTooLarge);
    }

    // The output: without dim, the forward form keeps the signal's shape;
    // the other shapes have its rows and one column per lag.
    std::int64_t outRows = 0;
    std::int64_t outCols = 0;
    bool everyElement = true;
    if (dim == 0) {
        outRows = rows;
        outCols = shape == Shape::Forward ? cols : lags.count;
        everyElement = rows <= 1 || outCols <= 0;
    } else if (dim == 1) {
        outRows = lags.count;
        outCols = channels;
    } else {
        outRows = channels;
        outCols = lags.count;
    }
    if (outRows > host::kMaxElements || outCols > host::kMaxElements ||
        outRows * outCols > host::kMaxElements) {
        call.fail(host::ids::slidedot_outputTooLarge);
    }
    const host::Fill fill = everyElement ? host::Fill::Unset : host::Fill::Zeros;
    const DoubleMatrix out = call.createOutput(outRows, static_cast<std::int32_t>(outCols), fill);
    kernelView.data = call.realData(1);
    const double* signal = call.realData(0);

    SlidingDotPlan plan;
    plan.signals = signal;
    plan.n = n;
    plan.kernel = kernelView.data;
    plan.m = m;
    plan.channels = channels;
    plan.firstLag = lags.first;
    plan.count = lags.count;
    plan.outputs = out.data;
    plan.signalStride = n;
    plan.channelStep = lags.count;
    plan.lagStep = 1;
    // The rows of a matrix as contiguous signals: a copy, one row after
    // another; the results go to their places with a stride.
    std::unique_ptr<double[]> rowsCopy;
    if (dim == 2) {
        plan.channelStep = 1;
        plan.lagStep = channels;
        if (channels > 1 && n > 0) {
            rowsCopy.reset(new (std::nothrow) double[static_cast<std::size_t>(n * channels)]);
            if (!rowsCopy) {
                call.fail(host::ids::slidedot_outOfMemory);
            }
            for (std::int64_t c = 0; c < n; ++c) {
                for (std::int64_t r = 0; r < channels; ++r) {
                    rowsCopy[static_cast<std::size_t>(r * n + c)] =
                        signal[static_cast<std::size_t>(r + c * channels)];
                }
            }
            plan.signals = rowsCopy.get();
        }
    }
    plan.path = simdPathForElements(lags.count);
    const std::int64_t terms = slidingDotTerms(plan);
    plan.pieces = piecesFor(terms, call.threadsFor(terms), channels * lags.count);
    call.compute(slidingDotPieces(plan));
}
