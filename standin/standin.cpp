// The stand-in host: arrays in plain vectors, the host functions the modules
// call, and a call wrapper that ends a call on an error as the host does.
#include "standin/standin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "tests/support/float_modes.hpp"

// Readers take double elements from re and those of the other classes from raw. The counts rows
// and cols are kept apart from the storage, so a nonzero shape does not promise data: hollow
// arrays have none, and sparse ones hold just the nonzeros they were given.
struct mxArray_tag {
    standin::ArrayClass cls = standin::ArrayClass::Double;
    bool isComplex = false;
    bool isSparse = false;
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> re;  // empty for hollow and zero-element arrays
    std::vector<double> im;
    std::vector<unsigned char> raw;  // the elements of any class but double
    // The name that note puts in the log, such as in0 for the first input or out for a created
    // output; tests can tell arrays apart by it without comparing pointers.
    std::string label;
    bool isOutput = false;
    bool uninitialised = false;
};

namespace standin {
namespace {

// Ends a call the way the host's error functions do.
struct HostError {
    std::string id;
    std::string message;
    // Read when the error is raised, before unwinding runs the destructors of the module's frames,
    // which could change the mode again.
    std::uint64_t floatMode;
};

// Owns the arrays that make hands out as raw pointers. Each sits behind its own unique_ptr, so
// growth of the vector moves the owners and leaves the arrays where they are.
std::vector<std::unique_ptr<mxArray>>& arena() {
    static std::vector<std::unique_ptr<mxArray>> arrays;
    return arrays;
}

// What the host functions record while one entry runs. The function call replaces the whole struct
// before the entry starts and again once the result is copied out, so nothing leaks from one call
// into the next.
struct CallState {
    bool active = false;
    mxArray** outputs = nullptr;
    // Length of outputs, at least 1 even when the caller asks for no output.
    int slots = 0;
    std::vector<const mxArray*> created;
    std::vector<Warning> warnings;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<unsigned char[]>> allocations;  // mxMalloc's, freed at the end
};

CallState& state() {
    static CallState current;
    return current;
}

// Sets class and shape only and leaves re and raw empty; the callers fill whichever store the
// class uses.
mxArray* make(ArrayClass cls, std::size_t rows, std::size_t cols) {
    arena().push_back(std::make_unique<mxArray>());
    mxArray* a = arena().back().get();
    a->cls = cls;
    a->rows = rows;
    a->cols = cols;
    return a;
}

// The call's output of rows x cols, every element holding fill.
mxArray* createOutput(std::size_t rows, std::size_t cols, double fill, bool uninitialised) {
    mxArray* a = make(ArrayClass::Double, rows, cols);
    a->re.assign(rows * cols, fill);
    a->label = "out";
    a->isOutput = true;
    a->uninitialised = uninitialised;
    // Order matters here: call compares slot 0 with the first entry of created, and a non-empty
    // created is what marks later errors and warnings as coming after output.
    state().created.push_back(a);
    return a;
}

// Whether the array has been stored in a result slot of the call.
bool stored(const mxArray* array) {
    // Identity is by pointer, so the module must have put this very array into a slot of plhs.
    for (int k = 0; k < state().slots; ++k) {
        if (state().outputs[k] == array) return true;
    }
    return false;
}

// Char counts two bytes, as the host's characters are 16 bits wide; the one-byte classes, Logical
// among them, fall to the default.
std::size_t elementSize(ArrayClass cls) {
    switch (cls) {
        case ArrayClass::Double:
        case ArrayClass::Int64:
        case ArrayClass::UInt64:
            return 8;
        case ArrayClass::Single:
        case ArrayClass::Int32:
        case ArrayClass::UInt32:
            return 4;
        case ArrayClass::Int16:
        case ArrayClass::UInt16:
        case ArrayClass::Char:
            return 2;
        default:
            return 1;
    }
}

// value stored as an element of class cls at element k of raw.
template <class T>
void store(std::vector<unsigned char>& raw, std::size_t k, double value) {
    // The value must lie in T's range, since converting an out-of-range double to an integer type
    // is undefined. The copy goes through memcpy because raw is plain bytes: element 3 of an int16
    // array lands in bytes 6 and 7.
    const T v = static_cast<T>(value);
    std::memcpy(raw.data() + k * sizeof v, &v, sizeof v);
}

void storeAs(ArrayClass cls, std::vector<unsigned char>& raw, std::size_t k, double value) {
    switch (cls) {
        case ArrayClass::Single:
            return store<float>(raw, k, value);
        case ArrayClass::Int8:
            return store<std::int8_t>(raw, k, value);
        case ArrayClass::UInt8:
            return store<std::uint8_t>(raw, k, value);
        case ArrayClass::Int16:
            return store<std::int16_t>(raw, k, value);
        case ArrayClass::UInt16:
            return store<std::uint16_t>(raw, k, value);
        case ArrayClass::Int32:
            return store<std::int32_t>(raw, k, value);
        case ArrayClass::UInt32:
            return store<std::uint32_t>(raw, k, value);
        case ArrayClass::Int64:
            return store<std::int64_t>(raw, k, value);
        case ArrayClass::UInt64:
            return store<std::uint64_t>(raw, k, value);
        default:
            return store<std::uint8_t>(raw, k, value);
    }
}

// Silent outside a call, so that arrays a test inspects by itself leave no trace in the log.
void note(const char* what, const mxArray* array) {
    if (state().active) {
        state().log.push_back(std::string(what) + "(" + array->label + ")");
    }
}

// The text of a host function's format and arguments, as printf makes it.
std::string formatted(const char* format, va_list args) {
    // Longer texts are cut to 1023 characters and a NUL; vsnprintf never writes past the buffer.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

[[noreturn]] void raise(std::string id, std::string message) {
    // The log line has to be added before the throw, since call copies the log after catching. It
    // searches for this exact text to set errorAfterOutput, so the two strings must stay the same.
    if (!state().created.empty()) {
        state().log.push_back("error after output");
    }
    throw HostError{std::move(id), std::move(message), floatmodes::control()};
}

}  // namespace

const mxArray* real(std::size_t rows, std::size_t cols, std::vector<double> values) {
    if (values.size() != rows * cols) {
        throw std::invalid_argument("standin::real: values do not match the shape");
    }
    mxArray* a = make(ArrayClass::Double, rows, cols);
    a->re = std::move(values);
    return a;
}

const mxArray* column(std::vector<double> values) {
    // Taken before the move: the order in which arguments are evaluated is unspecified, so a size
    // read in the same argument list could come from an already emptied vector.
    const std::size_t count = values.size();
    return real(count, 1, std::move(values));
}

const mxArray* row(std::vector<double> values) {
    const std::size_t count = values.size();
    return real(1, count, std::move(values));
}

const mxArray* complex(std::size_t rows, std::size_t cols, std::vector<double> re,
                       std::vector<double> im) {
    if (re.size() != rows * cols || im.size() != re.size()) {
        throw std::invalid_argument("standin::complex: values do not match the shape");
    }
    mxArray* a = make(ArrayClass::Double, rows, cols);
    a->isComplex = true;
    a->re = std::move(re);
    a->im = std::move(im);
    return a;
}

// The number of nonzeros is not compared with the shape, so rows * cols may be larger than re;
// code that walks the full shape through mxGetPr would run past the end.
const mxArray* sparse(std::size_t rows, std::size_t cols, std::vector<double> nonzeros) {
    mxArray* a = make(ArrayClass::Double, rows, cols);
    a->isSparse = true;
    a->re = std::move(nonzeros);
    return a;
}

const mxArray* ofClass(ArrayClass cls, std::size_t rows, std::size_t cols) {
    mxArray* a = make(cls, rows, cols);
    a->raw.assign(rows * cols * elementSize(cls), 0);
    return a;
}

const mxArray* typed(ArrayClass cls, std::size_t rows, std::size_t cols,
                     const std::vector<double>& values) {
    // Double is refused because readers look for its elements in re, while this function fills
    // raw.
    if (values.size() != rows * cols || cls == ArrayClass::Double) {
        throw std::invalid_argument("standin::typed: values do not match the shape or class");
    }
    mxArray* a = make(cls, rows, cols);
    a->raw.assign(rows * cols * elementSize(cls), 0);
    for (std::size_t k = 0; k < values.size(); ++k) storeAs(cls, a->raw, k, values[k]);
    return a;
}

const mxArray* text(const std::string& characters) {
    // An empty string becomes 0 by 0, like '' in MATLAB, and other text becomes one row.
    mxArray* a = make(ArrayClass::Char, characters.empty() ? 0 : 1, characters.size());
    a->raw.assign(characters.size() * elementSize(ArrayClass::Char), 0);
    for (std::size_t k = 0; k < characters.size(); ++k) {
        // Only the low byte of each two-byte character is set and the high one stays 0: "ab" is
        // stored as a, 0, b, 0. mxGetString reads the same even positions.
        a->raw[2 * k] = static_cast<unsigned char>(characters[k]);
    }
    return a;
}

const mxArray* hollow(std::size_t rows, std::size_t cols) {
    // Without this, rows * cols could wrap around in mxGetNumberOfElements and report a small
    // count. The test on cols comes first to keep the division from dividing by zero.
    if (cols != 0 && rows > SIZE_MAX / cols) {
        throw std::invalid_argument("standin::hollow: no host holds that many elements");
    }
    // No storage is allocated, so a test can present a huge shape to the size checks at no cost in
    // memory; the data pointers of such an array are null.
    return make(ArrayClass::Double, rows, cols);
}

// Takes elements as bit patterns, which can express what typed cannot pass through a double, such
// as 64-bit integers beyond 2^53 that need their last bits.
const mxArray* typedBits(ArrayClass cls, std::size_t rows, std::size_t cols,
                         const std::vector<std::uint64_t>& bits) {
    if (bits.size() != rows * cols || cls == ArrayClass::Double) {
        throw std::invalid_argument("standin::typedBits: values do not match the shape or class");
    }
    mxArray* a = make(cls, rows, cols);
    const std::size_t size = elementSize(cls);
    a->raw.assign(rows * cols * size, 0);
    for (std::size_t k = 0; k < bits.size(); ++k) {
        for (std::size_t b = 0; b < size; ++b) {
            // Lowest byte first, the layout of a little-endian machine: 0x0102 as Int16 is stored
            // as 02, 01. Bits above the element's size are dropped.
            a->raw[k * size + b] = static_cast<unsigned char>(bits[k] >> (8 * b));
        }
    }
    return a;
}

Result call(Entry entry, std::vector<const mxArray*> inputs, int nlhs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Labels are rewritten on each call, so an array may be reused at another position; one
        // passed twice in the same call carries its last position.
        const_cast<mxArray*>(inputs[i])->label = "in" + std::to_string(i);
    }
    // One slot exists even for nlhs of 0, as MATLAB lets a module store a first result nobody
    // asked for. The entry still receives nlhs unchanged.
    std::vector<mxArray*> outputs(static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs), nullptr);
    CallState& s = state();
    s = CallState{};
    s.active = true;
    s.outputs = outputs.data();
    s.slots = static_cast<int>(outputs.size());

    Result result;
    try {
        entry(nlhs, outputs.data(), static_cast<int>(inputs.size()), inputs.data());
    } catch (const HostError& error) {
        result.failed = true;
        result.id = error.id;
        result.message = error.message;
        result.errorFloatMode = error.floatMode;
    }
    s.active = false;
    result.log = s.log;
    result.warnings = s.warnings;
    for (const std::string& line : result.log) {
        result.errorAfterOutput = result.errorAfterOutput || line == "error after output";
    }
    const mxArray* out = outputs[0];
    // Only the first array created counts here. An entry that puts an input or a later array into
    // slot 0 leaves outputStored as it was, though the loop below still lists that array among the
    // outputs.
    if (!result.failed && out != nullptr && !s.created.empty() && out == s.created[0]) {
        result.outputStored = true;
        result.rows = out->rows;
        result.cols = out->cols;
        result.values = out->re;
        result.uninitialised = out->uninitialised;
    }
    if (!result.failed) {
        for (const mxArray* o : outputs) {
            // Stops at the first empty slot, so a result stored after a gap is not listed.
            if (o == nullptr) break;
            result.outputs.push_back(Output{o->rows, o->cols, o->re});
            // Counts elements that still carry the fill pattern of mxCreateUninitNumericMatrix,
            // which shows where a module asked for unset memory and did not write it.
            for (double v : o->re) result.unwritten += standin::isUnwritten(v) ? 1 : 0;
        }
    }
    // Comes last: it frees the mxMalloc blocks and drops the pointer to the local outputs vector,
    // which dies on return. The result holds copies and depends on neither.
    s = CallState{};
    return result;
}

bool isUnwritten(double value) {
    std::uint64_t bits;
    // Compared as bits, because == on doubles never matches a NaN and takes -0 for 0.
    std::memcpy(&bits, &value, sizeof bits);
    return bits == kUnwrittenBits;
}

// Ends the life of each array handed out so far, inputs included; Result objects hold copies and
// remain usable.
void releaseAll() {
    arena().clear();
}

namespace {

// NaN stands for no count set, and mexCallMATLABWithTrap then reports failure. The value is kept
// outside CallState, so it holds across calls until it is set again.
double& compThreads() {
    static double count = std::numeric_limits<double>::quiet_NaN();
    return count;
}

// Also outside CallState, so the record outlives the call and grows until takeHostCalls collects
// it.
std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

}  // namespace

void setMaxNumCompThreads(double count) {
    compThreads() = count;
}

std::vector<HostCall> takeHostCalls() {
    std::vector<HostCall> calls;
    // Swapping with an empty vector hands the record over and clears it in one step.
    calls.swap(hostCalls());
    return calls;
}

}  // namespace standin

using standin::raise;
using standin::state;

extern "C" {

size_t mxGetM(const mxArray* array) {
    standin::note("mxGetM", array);
    return array->rows;
}

size_t mxGetN(const mxArray* array) {
    standin::note("mxGetN", array);
    return array->cols;
}

size_t mxGetNumberOfElements(const mxArray* array) {
    standin::note("mxGetNumberOfElements", array);
    return array->rows * array->cols;
}

double* mxGetPr(const mxArray* array) {
    // Reading the data of a created output before it sits in a result slot gets a log line of its
    // own, so a test can check that the module stores first and reads afterwards.
    if (array->isOutput && !standin::stored(array)) {
        state().log.push_back("mxGetPr(out before it was stored)");
    } else {
        standin::note("mxGetPr", array);
    }
    if (array->cls != standin::ArrayClass::Double) {
        state().log.push_back("mxGetPr of a non-double array");
        return nullptr;
    }
    // Null for zero-element and hollow arrays alike, so a module has to check its counts before it
    // reads through the pointer.
    if (array->re.empty()) {
        return nullptr;
    }
    return const_cast<double*>(array->re.data());
}

void* mxGetData(const mxArray* array) {
    standin::note("mxGetData", array);
    if (array->cls == standin::ArrayClass::Double) {
        return array->re.empty() ? nullptr : const_cast<double*>(array->re.data());
    }
    return array->raw.empty() ? nullptr : const_cast<unsigned char*>(array->raw.data());
}

mxClassID mxGetClassID(const mxArray* array) {
    // Maps by name, so the two enumerations need not share their numbering.
    switch (array->cls) {
        case standin::ArrayClass::Double:
            return mxDOUBLE_CLASS;
        case standin::ArrayClass::Single:
            return mxSINGLE_CLASS;
        case standin::ArrayClass::Char:
            return mxCHAR_CLASS;
        case standin::ArrayClass::Logical:
            return mxLOGICAL_CLASS;
        case standin::ArrayClass::Int8:
            return mxINT8_CLASS;
        case standin::ArrayClass::UInt8:
            return mxUINT8_CLASS;
        case standin::ArrayClass::Int16:
            return mxINT16_CLASS;
        case standin::ArrayClass::UInt16:
            return mxUINT16_CLASS;
        case standin::ArrayClass::Int32:
            return mxINT32_CLASS;
        case standin::ArrayClass::UInt32:
            return mxUINT32_CLASS;
        case standin::ArrayClass::Int64:
            return mxINT64_CLASS;
        case standin::ArrayClass::UInt64:
            return mxUINT64_CLASS;
    }
    return mxUNKNOWN_CLASS;
}

void* mxMalloc(mwSize bytes) {
    // make_unique zeroes the block. The pointer is good only until the call ends, when the state
    // that owns it is replaced.
    state().allocations.push_back(std::make_unique<unsigned char[]>(bytes));
    return state().allocations.back().get();
}

// The 32-bit array API's creation (-compatibleArrayDims): a negative count
// is an error of the host.
mxArray* mxCreateDoubleMatrix_700(int rows, int cols, mxComplexity complexity) {
    if (state().active) {
        state().log.push_back("mxCreateDoubleMatrix_700(" + std::to_string(rows) + ", " +
                              std::to_string(cols) + ", " + std::to_string(complexity) + ")");
    }
    // Must precede the casts below, which would turn -1 into the largest size_t.
    if (rows < 0 || cols < 0) {
        raise("standin:negativeSize", "the host was asked for a negative size");
    }
    return standin::createOutput(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols),
                                 0.0, false);
}

// The 64-bit array API's creation (-R2017b, a plain mex): the counts are
// unsigned, so a negative 32-bit count would reach the host as one beyond
// 2^31 - 1, which no module asks for; it is refused.
mxArray* mxCreateDoubleMatrix_730(size_t rows, size_t cols, mxComplexity complexity) {
    if (state().active) {
        state().log.push_back("mxCreateDoubleMatrix_730(" + std::to_string(rows) + ", " +
                              std::to_string(cols) + ", " + std::to_string(complexity) + ")");
    }
    const size_t largest = 0x7fffffff;
    // Bounds each count by itself, not their product.
    if (rows > largest || cols > largest) {
        raise("standin:sizeTooLarge", "the host was asked for a count beyond 2^31 - 1");
    }
    return standin::createOutput(rows, cols, 0.0, false);
}

mxArray* mxCreateUninitNumericMatrix(size_t rows, size_t cols, mxClassID cls,
                                     mxComplexity complexity) {
    if (state().active) {
        state().log.push_back("mxCreateUninitNumericMatrix(" + std::to_string(rows) + ", " +
                              std::to_string(cols) + ", " + std::to_string(cls) + ", " +
                              std::to_string(complexity) + ")");
    }
    double unwritten;
    std::memcpy(&unwritten, &standin::kUnwrittenBits, sizeof unwritten);
    // The array is Double whatever cls says; cls only reaches the log. Each element starts as the
    // unwritten pattern rather than 0, so forgotten elements can be counted.
    return standin::createOutput(rows, cols, unwritten, true);
}

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formatted before raise, which leaves by an exception: va_end has to run first, and the text
    // must no longer depend on the caller's arguments.
    const std::string text = standin::formatted(format, args);
    va_end(args);
    if (state().active) {
        state().log.push_back("mexErrMsgIdAndTxt");
    }
    raise(id, text);
}

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = standin::formatted(format, args);
    va_end(args);
    if (state().active) {
        state().log.push_back("mexWarnMsgIdAndTxt");
        // Warnings do not end the call, so one given after an output exists is only logged, for a
        // test to find.
        if (!state().created.empty()) {
            state().log.push_back("warning after output");
        }
        state().warnings.push_back(standin::Warning{id, text, floatmodes::control()});
    }
}

bool mxIsNumeric(const mxArray* array) {
    return array->cls != standin::ArrayClass::Char && array->cls != standin::ArrayClass::Logical;
}

bool mxIsComplex(const mxArray* array) {
    return array->isComplex;
}

bool mxIsChar(const mxArray* array) {
    standin::note("mxIsChar", array);
    return array->cls == standin::ArrayClass::Char;
}

// As MATLAB's: 0 when the characters and a NUL fit, 1 (as much copied as
// fits) otherwise.
int mxGetString(const mxArray* array, char* text, mwSize capacity) {
    standin::note("mxGetString", array);
    // A capacity of 0 has to leave here, as capacity - 1 would wrap around below. On this path
    // text is not touched, not even with a NUL.
    if (array->cls != standin::ArrayClass::Char || capacity == 0) return 1;
    const std::size_t length = array->rows * array->cols;
    // One place is kept for the NUL. With a capacity of 24, 23 characters fit and give 0; of 30
    // characters the first 23 are copied and the result is 1.
    const std::size_t kept = std::min<std::size_t>(length, capacity - 1);
    for (std::size_t k = 0; k < kept; ++k) text[k] = static_cast<char>(array->raw[2 * k]);
    text[kept] = '\0';
    return kept == length ? 0 : 1;
}

bool mxIsSparse(const mxArray* array) {
    return array->isSparse;
}

bool mxIsDouble(const mxArray* array) {
    return array->cls == standin::ArrayClass::Double;
}

double mxGetScalar(const mxArray* array) {
    // Reads re alone, so classes held in raw give 0, as empty arrays do.
    return array->re.empty() ? 0.0 : array->re[0];
}

// Arrays live in the arena until releaseAll; destroying one leaves it there.
void mxDestroyArray(mxArray* array) {
    (void)array;
}

mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                               const char* functionName) {
    (void)nrhs;
    (void)prhs;
    // Recorded before the outcome is decided, so failed requests show up in takeHostCalls too.
    standin::hostCalls().push_back(standin::HostCall{functionName, floatmodes::control()});
    const double count = standin::compThreads();
    if (std::strcmp(functionName, "maxNumCompThreads") != 0 || std::isnan(count)) {
        // Failure is reported by a non-null return and not by raise, and plhs stays untouched.
        // Being made by make and not createOutput, this array and the answer below do not count as
        // outputs of the call.
        mxArray* failure = standin::make(standin::ArrayClass::Double, 0, 0);
        failure->label = "MException";
        return failure;
    }
    if (nlhs >= 1) {
        mxArray* answer = standin::make(standin::ArrayClass::Double, 1, 1);
        answer->re.assign(1, count);
        answer->label = "maxNumCompThreads";
        plhs[0] = answer;
    }
    return nullptr;
}

}  // extern "C"
