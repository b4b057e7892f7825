// The MEX binding: the host-neutral call over MATLAB's and Octave's MEX
// interface, and the module's mexFunction, the one symbol the module
// exports. The only code that touches the MEX API.
//
// Call order, as the host sees it: every input test and read happens in the
// order the module asks; the output is created, stored in slot 0 and only
// then its data taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "host/call.hpp"
#include "host/export.hpp"
#include "host/huge_pages.hpp"
#include "host/threads.hpp"
#include "mex.h"

// Octave's mex.h defines HAVE_OCTAVE, MATLAB's does not: a MEX module
// built by Octave's mkoctfile --mex runs in Octave and is linked against
// its libraries, so it asks for an interrupt as Octave's own compiled
// functions do. MATLAB's builds include no Octave header.
#if defined(HAVE_OCTAVE)
#include "host/octave_interrupt.hpp"
#endif

// The entry the host looks up, defined at the end of this file: the one
// symbol the module exports.
extern "C" SPIKEFOLD_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                             const mxArray* prhs[]);

namespace host {

struct CallRecord {
    int nlhs;
    int nrhs;
    const mxArray** prhs;
    mxArray** plhs;
    // What Octave's check of its signals threw between the pieces, thrown
    // again once the threads are joined (Octave's MEX route only).
    std::exception_ptr interrupt = nullptr;
};

namespace {

const CallRecord& mex(const CallRecord* binding) {
    return *binding;
}

#if defined(HAVE_OCTAVE)
CallRecord& mexRecord(CallRecord* binding) {
    return *binding;
}
#endif

}  // namespace

int Call::inputCount() const {
    return mex(binding_).nrhs;
}

int Call::outputCount() const {
    return mex(binding_).nlhs < 1 ? 1 : mex(binding_).nlhs;
}

std::uint64_t Call::rowCount(int i) const {
    return mxGetM(mex(binding_).prhs[i]);
}

// The trailing dimensions' product as the element count over the rows:
// Octave's MEX layer leaks a copy of a range (1:n) each time mxGetN is asked
// before the data, while mxGetM, mxGetNumberOfElements and mxGetPr leak
// nothing. Only an array without rows needs mxGetN itself.
std::uint64_t Call::columnCount(int i) const {
    const mxArray* array = mex(binding_).prhs[i];
    const std::uint64_t rows = mxGetM(array);
    if (rows > 0) {
        return mxGetNumberOfElements(array) / rows;
    }
    return mxGetN(array);
}

bool Call::isNumeric(int i) const {
    return mxIsNumeric(mex(binding_).prhs[i]);
}

bool Call::isComplex(int i) const {
    return mxIsComplex(mex(binding_).prhs[i]);
}

bool Call::isSparse(int i) const {
    return mxIsSparse(mex(binding_).prhs[i]);
}

namespace {

// The n real elements at data, of type T, as doubles in storage from
// mxMalloc, which the host frees when the call ends, also when it ends in an
// error.
template <class T>
const double* converted(const void* data, std::size_t n) {
    double* out = static_cast<double*>(mxMalloc(n == 0 ? 1 : n * sizeof(double)));
    const T* in = static_cast<const T*>(data);
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<double>(in[k]);
    return out;
}

}  // namespace

const double* Call::realData(int i) {
    const mxArray* array = mex(binding_).prhs[i];
    const std::size_t n = mxGetNumberOfElements(array);
    switch (mxGetClassID(array)) {
        case mxSINGLE_CLASS:
            return converted<float>(mxGetData(array), n);
        case mxINT8_CLASS:
            return converted<std::int8_t>(mxGetData(array), n);
        case mxUINT8_CLASS:
            return converted<std::uint8_t>(mxGetData(array), n);
        case mxINT16_CLASS:
            return converted<std::int16_t>(mxGetData(array), n);
        case mxUINT16_CLASS:
            return converted<std::uint16_t>(mxGetData(array), n);
        case mxINT32_CLASS:
            return converted<std::int32_t>(mxGetData(array), n);
        case mxUINT32_CLASS:
            return converted<std::uint32_t>(mxGetData(array), n);
        case mxINT64_CLASS:
            return converted<std::int64_t>(mxGetData(array), n);
        case mxUINT64_CLASS:
            return converted<std::uint64_t>(mxGetData(array), n);
        default:
            return mxGetPr(array);
    }
}

// A char array of one row or none; mxGetString copies what fits.
int Call::textInput(int i, char* text, int capacity) {
    const mxArray* array = mex(binding_).prhs[i];
    if (!mxIsChar(array) || mxGetM(array) > 1) {
        return -1;
    }
    if (capacity > 0) {
        text[0] = '\0';
        mxGetString(array, text, static_cast<mwSize>(capacity));
    }
    const std::size_t length = mxGetNumberOfElements(array);
    return length > 2147483647u ? 2147483647 : static_cast<int>(length);
}

// MATLAB's and Octave's arrays are column-major: no input is read row by
// row, so no output is asked for so.
const double* Call::rowMajorData(int, std::int64_t&) {
    return nullptr;
}

double* Call::createOutputData(int slot, std::int32_t rows, std::int32_t cols, Fill fill,
                               Order order) {
    // The host holds max(nlhs, 1) result slots, and entries refuse more
    // results than they make.
    if (slot < 0 || slot >= outputCount()) {
        fail(ids::spikefold_binding, "an output was made in a slot the call lacks");
    }
    if (order != Order::ColumnMajor) {
        fail(ids::spikefold_binding, "an output was asked for row by row");
    }
    mxArray** plhs = mex(binding_).plhs;
    if (fill == Fill::Zeros) {
        plhs[slot] = mxCreateDoubleMatrix(rows, cols, mxREAL);
        return mxGetPr(plhs[slot]);
    }
    plhs[slot] = mxCreateUninitNumericMatrix(
        static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), mxDOUBLE_CLASS, mxREAL);
    double* data = mxGetPr(plhs[slot]);
#if defined(HAVE_OCTAVE)
    // Octave's MEX arrays come from the C library's malloc, which maps large
    // blocks on their own; MATLAB's memory manager is not known, so its
    // arrays are left as they come.
    adviseHugePages(data, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
#endif
    return data;
}

// Octave puts the module's name before the text of a MEX module's errors
// and warnings: a text that already starts with the module's name (the
// identifier's first part) is given without it, so that the name shows
// once, as the native modules show it. MATLAB shows the text as it is.
namespace {
const char* hostText(const char* id, const char* message) {
#if defined(HAVE_OCTAVE)
    char module[64];
    std::size_t n = 0;
    while (id[n] != '\0' && id[n] != ':' && n + 1 < sizeof module) {
        module[n] = id[n];
        ++n;
    }
    module[n] = '\0';
    return afterModuleName(message, module);
#else
    static_cast<void>(id);
    return message;
#endif
}
}  // namespace

// MATLAB and Octave show the text alone: the values are in it.
void Call::reportError(const char* id, const char* message, const MessageValues&) {
    mexErrMsgIdAndTxt(id, "%s", hostText(id, message));
    std::abort();  // not reached: the host ends the call
}

void Call::reportWarning(const char* id, const char* message, const MessageValues&) {
    mexWarnMsgIdAndTxt(id, "%s", hostText(id, message));
}

#if defined(HAVE_OCTAVE)
// In Octave: its own check, kept until the threads are joined
// (host/octave_interrupt.hpp).
bool Call::interruptPending() {
    return octaveinterrupt::pending(mexRecord(binding_).interrupt);
}

void Call::reportInterrupt() {
    octaveinterrupt::rethrow(mexRecord(binding_).interrupt);
}

// Octave sets no bound of its own on a module's threads.
int Call::hostThreadLimit() {
    return 0;
}
#else
// MATLAB documents no way for a MEX function to ask whether the user
// pressed Ctrl-C: the call runs to its end, and MATLAB sees the interrupt
// after it.
bool Call::interruptPending() {
    return false;
}

void Call::reportInterrupt() {
    reportError(ids::spikefold_internal.id, "the call was interrupted", MessageValues());
}

// maxNumCompThreads, through mexCallMATLABWithTrap: the bound a MATLAB
// session sets on its computational threads (1 in a parallel pool's
// workers, the -singleCompThread option, or the user's own setting). A call
// that fails, or an answer that is not a whole number from 1 on, sets no
// bound.
int Call::hostThreadLimit() {
    mxArray* answer = nullptr;
    mxArray* failure = mexCallMATLABWithTrap(1, &answer, 0, nullptr, "maxNumCompThreads");
    if (failure != nullptr) {
        mxDestroyArray(failure);
        return 0;
    }
    int limit = 0;
    if (answer != nullptr) {
        if (mxIsDouble(answer) && !mxIsComplex(answer) && mxGetNumberOfElements(answer) == 1) {
            const double count = mxGetScalar(answer);
            if (count >= 1.0) {
                limit = count >= kMostThreads ? kMostThreads : static_cast<int>(count);
            }
        }
        mxDestroyArray(answer);
    }
    return limit;
}
#endif

}  // namespace host

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    host::CallRecord record{nlhs, nrhs, prhs, plhs};
    host::Call call(record);
    call.run();
}
