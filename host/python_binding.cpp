// The CPython binding: the host-neutral call over Python objects, and the
// extension module spikefold._MODULE (the module named by SPIKEFOLD_MODULE).
// The only code that touches Python's API; NumPy is reached only through
// Python calls and the buffer protocol, never through its C API, so one
// build serves every NumPy version.
//
// The package's Python layer (spikefold/_api.py) binds the arguments and
// describes each input as (flags, rows, columns, array): whether it is of
// the double class, complex or sparse, its MATLAB counts (a 1-D array as the
// column or the row the module takes), and the array to read (or a Python
// float or int, read as one double). This binding answers the module's
// questions from those descriptions, hands it the elements in place where
// they already are contiguous, column-major, native doubles (or, to a
// module that asks, a 2-D array of native doubles row by row, as a
// C-ordered array holds them, and makes its output C-ordered), converts
// contiguous column-major native integers itself, and has the layer's helper
// make a column-major copy of anything else, at the module's first read.
//
// An error ends the call by a C++ exception thrown from Call::fail through
// the module's entry (which holds nothing that needs freeing) back to the
// wrapper below, which raises the package's exception with the same
// identifier and text. Warnings go to Python's warnings module through the
// package's helper; a warning turned into an error ends the call the same
// way. Both helpers get the values the text shows as a tuple beside it
// (Python ints and floats, in the text's order), from which the package
// builds its exception's or warning's fields: nothing is read back from the
// text.
//
// Floating point: the module computes in the IEEE default mode (its guard,
// host/float_mode.hpp), and so do the conversions of the inputs, here and in
// the layer (through in_default_mode), whatever mode the caller's thread is
// in: SSE's and, for long doubles, the x87 unit's on x86-64. Python code of
// the caller's (warnings' handlers, garbage collection's callbacks, which
// may run at any allocation of a Python object) never runs in the module's
// mode: every use of Python's API from inside the module's call has the
// caller's mode back, and collection is deferred while a conversion runs in
// the default mode. The exception flags the thread had raised when a call
// began are raised again when it ends, on every path (NumPy's casts clear
// them).
//
// The interpreter lock is released once the output exists: every entry
// makes its host calls before it computes, and the only ones that may come
// after the output's creation are reads of input data, which need Python
// only when a copy must be made (the lock is then taken back for it). So the
// kernel runs without the lock, and a caller's threads run modules in
// parallel.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/call.hpp"
#include "host/float_mode.hpp"
#include "host/threads.hpp"
#include "host/unset_marker.hpp"

#if !defined(SPIKEFOLD_MODULE)
#error "define SPIKEFOLD_MODULE as the module's name"
#endif
#define SPIKEFOLD_STRING_(x) #x
#define SPIKEFOLD_STRING(x) SPIKEFOLD_STRING_(x)
#define SPIKEFOLD_CONCAT_(a, b) a##b
#define SPIKEFOLD_CONCAT(a, b) SPIKEFOLD_CONCAT_(a, b)

namespace py = pybind11;

namespace host {

namespace {

// The x87 control word, where the compiler reaches it (x86-64 with GCC or
// Clang; elsewhere long double conversions use the SSE or FPCR mode, or
// long double is double). The default: every exception masked, round to
// nearest, 64-bit precision.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPIKEFOLD_X87_CONTROL 1
constexpr std::uint16_t kX87Default = 0x037F;
std::uint16_t x87Control() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void setX87Control(std::uint16_t word) {
    __asm__ volatile("fldcw %0" : : "m"(word));
}
#endif

// The exception flags raised when it begins are raised again when it ends
// (set, not raised by arithmetic: no trap), whatever cleared them between.
class KeptFlags {
public:
    KeptFlags() : raised_(std::fetestexcept(FE_ALL_EXCEPT)) {
        if (raised_ != 0) {
            std::fegetexceptflag(&saved_, raised_);
        }
    }
    ~KeptFlags() {
        if (raised_ != 0) {
            const int lost = raised_ & ~std::fetestexcept(FE_ALL_EXCEPT);
            if (lost != 0) {
                std::fesetexceptflag(&saved_, lost);
            }
        }
    }
    KeptFlags(const KeptFlags&) = delete;
    KeptFlags& operator=(const KeptFlags&) = delete;

private:
    int raised_;
    std::fexcept_t saved_{};
};

// The thread in the default mode for a conversion's lifetime (the SSE or
// FPCR register as under the module's guard, and the x87 control word),
// and the caller's control bits back at its end, the flags raised since
// kept.
class ConversionMode {
public:
    ConversionMode() : caller_(floatmode::read()), changed_(!floatmode::isDefault(caller_)) {
        if (changed_) {
            floatmode::write(floatmode::defaultOf(caller_));
        }
#if defined(SPIKEFOLD_X87_CONTROL)
        x87_ = x87Control();
        if (x87_ != kX87Default) {
            setX87Control(kX87Default);
        }
#endif
    }
    ~ConversionMode() {
#if defined(SPIKEFOLD_X87_CONTROL)
        if (x87_ != kX87Default) {
            setX87Control(x87_);
        }
#endif
        if (changed_) {
            floatmode::write(floatmode::withStatusNow(caller_));
        }
    }
    ConversionMode(const ConversionMode&) = delete;
    ConversionMode& operator=(const ConversionMode&) = delete;

private:
    floatmode::Register caller_;
    bool changed_;
#if defined(SPIKEFOLD_X87_CONTROL)
    std::uint16_t x87_ = kX87Default;
#endif
};

// Automatic garbage collection deferred for its lifetime (the interpreter
// lock held), so that no callback of the caller's runs in the default mode
// a conversion holds; collection goes on at the next allocation after.
class CollectionDeferred {
public:
    CollectionDeferred() : wasEnabled_(disable()) {}
    ~CollectionDeferred() {
        if (wasEnabled_) {
            enable();
        }
    }
    CollectionDeferred(const CollectionDeferred&) = delete;
    CollectionDeferred& operator=(const CollectionDeferred&) = delete;

private:
#if PY_VERSION_HEX >= 0x030A0000
    static bool disable() { return PyGC_Disable() != 0; }
    static void enable() { PyGC_Enable(); }
#else
    static bool disable() {
        const py::module_ gc = py::module_::import("gc");
        const bool was = py::cast<bool>(gc.attr("isenabled")());
        gc.attr("disable")();
        return was;
    }
    static void enable() {
        PyObject* done = PyObject_CallMethod(py::module_::import("gc").ptr(), "enable", nullptr);
        Py_XDECREF(done);
    }
#endif
    bool wasEnabled_;
};

// A conversion by Python code (NumPy's): the flags kept, collection
// deferred, the default mode.
struct PythonConversion {
    KeptFlags flags;
    CollectionDeferred collection;
    ConversionMode mode;
};

// The caller's mode for the binding's use of Python's API from inside the
// module's call, the module's again after it (also when an exception leaves
// it: the guard then gives the caller's mode back as the call ends).
class CallersMode {
public:
    explicit CallersMode(DefaultFloatMode* guard) : guard_(guard) {
        if (guard_ != nullptr) {
            guard_->leave();
        }
    }
    ~CallersMode() {
        if (guard_ != nullptr) {
            guard_->enter();
        }
    }
    CallersMode(const CallersMode&) = delete;
    CallersMode& operator=(const CallersMode&) = delete;

private:
    DefaultFloatMode* guard_;
};

// The flags of an input's description; the same values in spikefold/_api.py.
constexpr int kNumberClass = 1;
constexpr int kComplex = 2;
constexpr int kSparse = 4;
constexpr int kText = 8;  // a str, its UTF-8 read at the call's start

// The error a module reports: thrown by Call::fail, caught by the wrapper.
struct CallFailed {
    std::string id;
    std::string message;
    MessageValues values;
};

// The values as a tuple of Python ints and floats, in their order.
py::tuple valuesTuple(const MessageValues& values) {
    py::tuple made(static_cast<std::size_t>(values.size()));
    for (int k = 0; k < values.size(); ++k) {
        const MessageValues::Value& value = values[k];
        py::object item;
        switch (value.kind) {
            case MessageValues::Kind::Whole:
                item = py::int_(static_cast<long long>(value.whole));
                break;
            case MessageValues::Kind::Count:
                item = py::int_(static_cast<unsigned long long>(value.count));
                break;
            case MessageValues::Kind::Real:
                item = py::float_(value.real);
                break;
        }
        made[static_cast<std::size_t>(k)] = item;
    }
    return made;
}

// One input as the module sees it.
struct Input {
    int flags = 0;
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
    py::object array;        // what the layer passed: the array to read
    py::object columnMajor;  // the copy made for the module, if one was needed
    Py_buffer buffer{};
    bool buffered = false;
    Py_buffer rowBuffer{};  // the buffer read in place row by row, if it is
    bool rowsBuffered = false;
    const double* data = nullptr;
    double scalar = 0.0;            // a Python float's or int's value, read at the call
    std::vector<double> converted;  // integers converted for the module, if any
    std::string text;               // a text input's characters
};

}  // namespace

struct CallRecord {
    std::vector<Input> inputs;
    int results = 1;                    // how many results the caller asked for
    int flat = 0;                       // bit s set: the result in slot s is made 1-D
    std::array<py::object, 2> outputs;  // the results made, slot 0 first
    // The thread state while the interpreter lock is released, else null.
    PyThreadState* released = nullptr;
    // A signal's handler raised between the pieces: its exception is set.
    bool interrupted = false;

    CallRecord() = default;
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;
    // Runs with the lock held: the wrapper takes it back first.
    ~CallRecord() {
        for (Input& input : inputs) {
            if (input.buffered) {
                PyBuffer_Release(&input.buffer);
            }
            if (input.rowsBuffered) {
                PyBuffer_Release(&input.rowBuffer);
            }
        }
    }

    // The result in `slot`, None where the module made none; never past
    // the outputs held, whatever count the caller asked for.
    py::object result(int slot) const {
        if (slot < 0 || slot >= static_cast<int>(outputs.size())) {
            return py::none();
        }
        const py::object& output = outputs[static_cast<std::size_t>(slot)];
        return output ? output : py::none();
    }

    void holdLock() {
        if (released != nullptr) {
            PyEval_RestoreThread(released);
            released = nullptr;
        }
    }
    void releaseLock() {
        if (released == nullptr) {
            released = PyEval_SaveThread();
        }
    }
};

namespace {

CallRecord& py_(CallRecord* binding) {
    return *binding;
}

const Input& inputOf(const CallRecord* binding, int i) {
    return binding->inputs[static_cast<std::size_t>(i)];
}

// The package's own helpers: errors, warnings and the column-major copy.
py::module_ package(const char* name) {
    return py::module_::import(name);
}

// NumPy's empty and zeros and the orders "F" and "C", looked up once: references
// held for the process's life, never released (so nothing is freed after
// the interpreter ends).
struct OutputMakers {
    PyObject* empty = nullptr;
    PyObject* zeros = nullptr;
    PyObject* fortran = nullptr;
    PyObject* c = nullptr;
};

const OutputMakers& outputMakers() {
    static OutputMakers makers;
    if (makers.fortran == nullptr) {
        py::module_ numpy = package("numpy");
        makers.empty = py::object(numpy.attr("empty")).release().ptr();
        makers.zeros = py::object(numpy.attr("zeros")).release().ptr();
        makers.c = py::str("C").release().ptr();
        makers.fortran = py::str("F").release().ptr();
    }
    return makers;
}

// A buffer's format without the prefix that only says native byte order
// (none, "@", "=", and "<" where native is little-endian); empty when it has
// none.
const char* nativeFormat(const Py_buffer& buffer) {
    const char* format = buffer.format == nullptr ? "" : buffer.format;
    if (format[0] == '@' || format[0] == '=') {
        ++format;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (format[0] == '<') {
        ++format;
    }
#endif
    return format;
}

// Elements at `buffer` that the module can read in place: contiguous in
// column-major order, native doubles, aligned.
bool readableInPlace(const Py_buffer& buffer) {
    if (buffer.itemsize != static_cast<Py_ssize_t>(sizeof(double)) || buffer.format == nullptr) {
        return false;
    }
    if (std::strcmp(nativeFormat(buffer), "d") != 0) {
        return false;
    }
    return reinterpret_cast<std::uintptr_t>(buffer.buf) % alignof(double) == 0;
}

// The elements of a buffer of integers of type T, as doubles.
template <typename T>
void convertAll(const Py_buffer& buffer, std::vector<double>& out) {
    const std::size_t count = static_cast<std::size_t>(buffer.len) / sizeof(T);
    out.resize(count);
    const char* at = static_cast<const char*>(buffer.buf);
    for (std::size_t k = 0; k < count; ++k) {
        T value;
        std::memcpy(&value, at + k * sizeof(T), sizeof(T));
        out[k] = static_cast<double>(value);
    }
}

// The elements of `object` converted to doubles into input.converted, where
// it is a contiguous column-major buffer of native integers: in the default
// floating-point mode, so with the conversion the module's own, whatever
// mode the caller is in.
// False for any other object.
bool convertIntegers(Input& input, const py::object& object) {
    Py_buffer buffer;
    if (PyObject_GetBuffer(object.ptr(), &buffer, PyBUF_F_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        PyErr_Clear();
        return false;
    }
    const char* format = nativeFormat(buffer);
    // One integer code: lower case signed, upper case unsigned, of the
    // buffer's item size.
    bool done = false;
    if (format[0] != '\0' && format[1] == '\0' && std::strchr("bBhHiIlLqQ", format[0]) != nullptr) {
        const bool isSigned = format[0] >= 'a';
        done = true;
        const ConversionMode mode;
        switch (buffer.itemsize) {
            case 1:
                isSigned ? convertAll<std::int8_t>(buffer, input.converted)
                         : convertAll<std::uint8_t>(buffer, input.converted);
                break;
            case 2:
                isSigned ? convertAll<std::int16_t>(buffer, input.converted)
                         : convertAll<std::uint16_t>(buffer, input.converted);
                break;
            case 4:
                isSigned ? convertAll<std::int32_t>(buffer, input.converted)
                         : convertAll<std::uint32_t>(buffer, input.converted);
                break;
            case 8:
                isSigned ? convertAll<std::int64_t>(buffer, input.converted)
                         : convertAll<std::uint64_t>(buffer, input.converted);
                break;
            default:
                done = false;
        }
    }
    PyBuffer_Release(&buffer);
    return done;
}

// Takes the buffer of `object` when its elements can be read in place.
bool takeBuffer(Input& input, const py::object& object) {
    if (PyObject_GetBuffer(object.ptr(), &input.buffer, PyBUF_F_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        PyErr_Clear();
        return false;
    }
    if (!readableInPlace(input.buffer)) {
        PyBuffer_Release(&input.buffer);
        return false;
    }
    input.buffered = true;
    input.data = static_cast<const double*>(input.buffer.buf);
    return true;
}

// The elements the module reads are the rows and columns the call
// described at its start. Another thread may have made the array smaller
// since (an in-place resize or another type, while a warning ran Python
// code or once the lock was given up): then the module reads a copy of
// the described size instead, the elements the array still holds and
// zeros after them. The caller has raced and the result is whatever those
// give; nothing is read past the array. `held` is how many the data holds.
void keepToTheDescribedSize(Input& input, std::uint64_t held) {
    const std::uint64_t described = input.rows * input.cols;
    if (held >= described) {
        return;
    }
    std::vector<double> copy(static_cast<std::size_t>(described), 0.0);
    std::copy(input.data, input.data + held, copy.begin());
    if (input.buffered) {
        PyBuffer_Release(&input.buffer);
        input.buffered = false;
    }
    input.converted = std::move(copy);
    input.data = input.converted.data();
}

}  // namespace

int Call::inputCount() const {
    return static_cast<int>(binding_->inputs.size());
}

int Call::outputCount() const {
    return binding_->results;
}

std::uint64_t Call::rowCount(int i) const {
    return inputOf(binding_, i).rows;
}

std::uint64_t Call::columnCount(int i) const {
    return inputOf(binding_, i).cols;
}

bool Call::isNumeric(int i) const {
    return (inputOf(binding_, i).flags & kNumberClass) != 0;
}

bool Call::isComplex(int i) const {
    return (inputOf(binding_, i).flags & kComplex) != 0;
}

bool Call::isSparse(int i) const {
    return (inputOf(binding_, i).flags & kSparse) != 0;
}

// In place where the elements already are what the module reads; otherwise
// (strided, C-ordered with more than one row and column, another type or
// byte order, misaligned, complex) a column-major copy of the real parts,
// made by the package's helper with the lock held, in the default mode with
// collection deferred. Python's API is used in the caller's mode.
const double* Call::realData(int i) {
    CallRecord& c = py_(binding_);
    Input& input = c.inputs[static_cast<std::size_t>(i)];
    if (input.data != nullptr) {
        return input.data;
    }
    const CallersMode callers(mode_);
    const bool wasReleased = c.released != nullptr;
    c.holdLock();
    if ((input.flags & kComplex) != 0 || !takeBuffer(input, input.array)) {
        if ((input.flags & kComplex) == 0 && convertIntegers(input, input.array)) {
            input.data = input.converted.data();
            keepToTheDescribedSize(input, input.converted.size());
            if (wasReleased) {
                c.releaseLock();
            }
            return input.data;
        }
        const py::object columnMajor = package("spikefold._api").attr("_column_major");
        {
            const PythonConversion conversion;
            input.columnMajor = columnMajor(input.array);
        }
        if (!takeBuffer(input, input.columnMajor)) {
            throw CallFailed{
                ids::spikefold_internal.id, "the column-major copy is not readable", {}};
        }
    }
    keepToTheDescribedSize(input, static_cast<std::uint64_t>(input.buffer.len) / sizeof(double));
    if (wasReleased) {
        c.releaseLock();
    }
    return input.data;
}

// A 2-D array (of the described rows and columns) of native aligned
// doubles, one double apart along its columns and a positive whole number
// of doubles apart along its rows, that is not column-major contiguous
// (which realData reads as it is): C-ordered with more than one row and
// column, or a slice of rows or of columns of such an array. Its buffer is
// held to the call's end.
const double* Call::rowMajorData(int i, std::int64_t& stride) {
    CallRecord& c = py_(binding_);
    Input& input = c.inputs[static_cast<std::size_t>(i)];
    if (input.rowsBuffered) {
        stride = static_cast<std::int64_t>(input.rowBuffer.strides[0]) /
                 static_cast<std::int64_t>(sizeof(double));
        return static_cast<const double*>(input.rowBuffer.buf);
    }
    if ((input.flags & (kNumberClass | kComplex | kSparse | kText)) != kNumberClass ||
        input.data != nullptr || input.rows == 0 || input.cols == 0) {
        return nullptr;
    }
    const CallersMode callers(mode_);
    const bool wasReleased = c.released != nullptr;
    c.holdLock();
    const double* data = nullptr;
    Py_buffer& buffer = input.rowBuffer;
    if (PyObject_GetBuffer(input.array.ptr(), &buffer, PyBUF_STRIDES | PyBUF_FORMAT) != 0) {
        PyErr_Clear();
    } else {
        constexpr Py_ssize_t item = sizeof(double);
        const bool fits = buffer.ndim == 2 && buffer.strides != nullptr &&
                          static_cast<std::uint64_t>(buffer.shape[0]) == input.rows &&
                          static_cast<std::uint64_t>(buffer.shape[1]) == input.cols &&
                          readableInPlace(buffer) && buffer.strides[1] == item &&
                          buffer.strides[0] > 0 && buffer.strides[0] % item == 0 &&
                          !PyBuffer_IsContiguous(&buffer, 'F');
        if (fits) {
            input.rowsBuffered = true;
            stride = static_cast<std::int64_t>(buffer.strides[0] / item);
            data = static_cast<const double*>(buffer.buf);
        } else {
            PyBuffer_Release(&buffer);
        }
    }
    if (wasReleased) {
        c.releaseLock();
    }
    return data;
}

int Call::textInput(int i, char* text, int capacity) {
    const Input& input = inputOf(binding_, i);
    if ((input.flags & kText) == 0) {
        return -1;
    }
    if (capacity > 0) {
        const std::size_t kept =
            std::min(input.text.size(), static_cast<std::size_t>(capacity - 1));
        std::copy(input.text.begin(), input.text.begin() + static_cast<std::ptrdiff_t>(kept), text);
        text[kept] = '\0';
    }
    return input.text.size() > 2147483647u ? 2147483647 : static_cast<int>(input.text.size());
}

double* Call::createOutputData(int slot, std::int32_t rows, std::int32_t cols, Fill fill,
                               Order order) {
    CallRecord& c = py_(binding_);
    if (slot < 0 || slot >= c.results || slot >= static_cast<int>(c.outputs.size())) {
        throw CallFailed{
            ids::spikefold_binding.id, "an output was made in a slot the call lacks", {}};
    }
    const CallersMode callers(mode_);
    c.holdLock();
    const OutputMakers& makers = outputMakers();
    py::object& output = c.outputs[static_cast<std::size_t>(slot)];
    // numpy.empty((rows, cols), None, "F"), or "C" row by row, or
    // numpy.zeros; the shape is released here, with the lock held.
    output = py::reinterpret_steal<py::object>(PyObject_CallFunctionObjArgs(
        fill == Fill::Zeros ? makers.zeros : makers.empty,
        ((c.flat >> slot) & 1) != 0
            ? py::make_tuple(static_cast<long long>(rows) * static_cast<long long>(cols)).ptr()
            : py::make_tuple(rows, cols).ptr(),
        Py_None, order == Order::RowMajor ? makers.c : makers.fortran, nullptr));
    if (!output) {
        throw py::error_already_set();
    }
    Py_buffer buffer;
    if (PyObject_GetBuffer(output.ptr(), &buffer,
                           PyBUF_WRITABLE | (order == Order::RowMajor ? PyBUF_C_CONTIGUOUS
                                                                      : PyBUF_F_CONTIGUOUS)) != 0) {
        throw py::error_already_set();
    }
    double* data = static_cast<double*>(buffer.buf);
    // The array, which the record holds, keeps its elements.
    PyBuffer_Release(&buffer);
#if defined(SPIKEFOLD_POISON_UNSET)
    // Test builds: the marker in every element, so that one the kernel
    // leaves unwritten shows in the result.
    if (fill == Fill::Unset) {
        const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
        for (std::size_t k = 0; k < count; ++k) {
            std::memcpy(data + k, &kUnwrittenBits, sizeof(double));
        }
    }
#endif
    // Only reads of input data can follow: the computation runs unlocked.
    c.releaseLock();
    return data;
}

void Call::reportError(const char* id, const char* message, const MessageValues& values) {
    throw CallFailed{id, message, values};
}

void Call::reportWarning(const char* id, const char* message, const MessageValues& values) {
    CallRecord& c = py_(binding_);
    c.holdLock();
    // Raises when the caller's filters turn the warning into an error.
    package("spikefold._errors").attr("_warn")(id, message, valuesTuple(values));
}

// Python's own check, PyErr_CheckSignals, with the lock taken back for it
// (in the caller's floating-point mode: the run's watch has left the
// module's): on the main thread it runs the handlers of the signals caught
// since, and a handler's exception (KeyboardInterrupt for a Ctrl-C) stays
// set for reportInterrupt to raise once the threads are joined. Elsewhere
// it asks nothing and says no.
bool Call::interruptPending() {
    CallRecord& c = py_(binding_);
    if (c.interrupted) {
        return true;
    }
    const bool wasReleased = c.released != nullptr;
    c.holdLock();
    c.interrupted = PyErr_CheckSignals() != 0;
    if (wasReleased) {
        c.releaseLock();
    }
    return c.interrupted;
}

// Raises the handler's exception, the lock held.
void Call::reportInterrupt() {
    CallRecord& c = py_(binding_);
    c.holdLock();
    if (PyErr_Occurred() == nullptr) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
    throw py::error_already_set();
}

// Python sets no bound of its own on a module's threads.
int Call::hostThreadLimit() {
    return 0;
}

}  // namespace host

namespace {

// The count in a description: a non-negative Python integer.
std::uint64_t countOf(PyObject* value) {
    const unsigned long long count = PyLong_AsUnsignedLongLong(value);
    if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    return count;
}

// One call of the module: inputs is a list or tuple of (flags, rows,
// columns, array) tuples, results the number of results asked for (below 1
// taken as 1; more than the module makes, it refuses with module:nargout).
// Returns the first result as a 2-D float64 array, Fortran-ordered (or
// C-ordered where the module made it row by row) (1-D,
// of the same elements, where bit 0 of flat is set), or a tuple of the
// results when more than one is asked for (result s 1-D where bit s is).
py::object call(PyObject* inputs, int results, int flat) {
    // First made, last ended: after the record's and the error's Python code.
    const host::KeptFlags flags;
    host::CallRecord record;
    record.results = results < 1 ? 1 : results;
    record.flat = flat;
    const py::object items =
        py::reinterpret_steal<py::object>(PySequence_Fast(inputs, "inputs must be a sequence"));
    if (!items) {
        throw py::error_already_set();
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.ptr());
    record.inputs.resize(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* described = PySequence_Fast_GET_ITEM(items.ptr(), i);
        if (!PyTuple_Check(described) || PyTuple_GET_SIZE(described) != 4) {
            throw py::type_error("each input is described as (flags, rows, columns, array)");
        }
        host::Input& input = record.inputs[static_cast<std::size_t>(i)];
        input.flags = static_cast<int>(countOf(PyTuple_GET_ITEM(described, 0)));
        input.rows = countOf(PyTuple_GET_ITEM(described, 1));
        input.cols = countOf(PyTuple_GET_ITEM(described, 2));
        input.array = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(described, 3));
        // A Python float, or an int (not a bool), is read here: a float as
        // it is, an int rounded to the nearest double, as NumPy's
        // conversion gives in the module's mode.
        PyObject* array = input.array.ptr();
        if ((input.flags & host::kText) != 0) {
            Py_ssize_t size = 0;
            const char* utf8 =
                PyUnicode_Check(array) ? PyUnicode_AsUTF8AndSize(array, &size) : nullptr;
            if (utf8 == nullptr) {
                if (PyErr_Occurred() != nullptr) throw py::error_already_set();
                throw py::type_error("a text input is described with a str");
            }
            input.text.assign(utf8, static_cast<std::size_t>(size));
        } else if (PyFloat_CheckExact(array)) {
            input.scalar = PyFloat_AS_DOUBLE(array);
            input.data = &input.scalar;
        } else if (PyLong_CheckExact(array)) {
            input.scalar = PyLong_AsDouble(array);
            if (input.scalar == -1.0 && PyErr_Occurred() != nullptr) {
                throw py::error_already_set();
            }
            input.data = &input.scalar;
        }
    }
    host::Call moduleCall(record);
    try {
        moduleCall.run();
    } catch (const host::CallFailed& failed) {
        record.holdLock();
        py::object error =
            py::module_::import("spikefold._errors")
                .attr("_error")(failed.id, failed.message, host::valuesTuple(failed.values));
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    } catch (...) {
        record.holdLock();
        throw;
    }
    record.holdLock();
    if (record.results == 1) {
        return record.result(0);
    }
    py::tuple made(record.results);
    for (int slot = 0; slot < record.results; ++slot) {
        made[static_cast<std::size_t>(slot)] = record.result(slot);
    }
    return made;
}

// An int argument, clamped to +-10^6.
bool intArgument(PyObject* value, int& out) {
    const long asked = PyLong_AsLong(value);
    if (asked == -1 && PyErr_Occurred() != nullptr) {
        return false;
    }
    out = asked > 1000000 ? 1000000 : asked < -1000000 ? -1000000 : static_cast<int>(asked);
    return true;
}

// call(inputs, results=1, flat=0) as Python calls it, without pybind11's
// dispatch (the per-call cost of a tiny call): errors raised as Python
// exceptions.
PyObject* callEntry(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || nargs > 3) {
        PyErr_SetString(PyExc_TypeError,
                        "call(inputs, results=1, flat=0) takes 1 to 3 positional arguments");
        return nullptr;
    }
    int results = 1;
    int flat = 0;
    if ((nargs >= 2 && !intArgument(args[1], results)) ||
        (nargs == 3 && !intArgument(args[2], flat))) {
        return nullptr;
    }
    try {
        return call(args[0], results, flat).release().ptr();
    } catch (py::error_already_set& raised) {
        raised.restore();
    } catch (const py::builtin_exception& raised) {
        raised.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& failed) {
        PyErr_SetString(PyExc_RuntimeError, failed.what());
    }
    return nullptr;
}

// in_default_mode(function, *args): function(*args) with the thread in the
// default floating-point mode and automatic collection deferred; the
// caller's control bits back after it and the flags raised before it still
// raised. The layer's conversions of inputs run under it.
PyObject* inDefaultModeEntry(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1) {
        PyErr_SetString(PyExc_TypeError, "in_default_mode(function, *args) needs a function");
        return nullptr;
    }
    const host::PythonConversion conversion;
    return PyObject_Vectorcall(args[0], args + 1, static_cast<std::size_t>(nargs - 1), nullptr);
}

PyMethodDef inDefaultModeMethod = {
    "in_default_mode",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(inDefaultModeEntry)), METH_FASTCALL,
    "in_default_mode(function, *args)\n\nfunction(*args) in the IEEE default floating-point mode, "
    "garbage collection deferred; the caller's mode and raised flags kept."};

PyMethodDef callMethod = {
    "call", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(callEntry)), METH_FASTCALL,
    "call(inputs, results=1, flat=0)\n\nRuns the module on inputs described as "
    "(flags, rows, columns, array); bit s of flat makes result s 1-D."};

#if defined(SPIKEFOLD_POISON_UNSET)
// Test builds: an output of rows x cols created unset, as an entry gets one,
// with nothing written into it; the tests' proof that the marker they look
// for is the one this build writes.
py::object unsetOutput(std::int32_t rows, std::int32_t cols) {
    host::CallRecord record;
    host::Call made(record);
    made.createOutputData(0, rows, cols, host::Fill::Unset);
    record.holdLock();
    return record.result(0);
}
#endif

}  // namespace

PYBIND11_MODULE(SPIKEFOLD_CONCAT(_, SPIKEFOLD_MODULE), m) {
    m.doc() = "The compiled " SPIKEFOLD_STRING(SPIKEFOLD_MODULE) " module; call it through spikefold." SPIKEFOLD_STRING(SPIKEFOLD_MODULE) ".";
#if defined(SPIKEFOLD_POISON_UNSET)
    m.attr("poisons_unset_outputs") = true;
    // The marker's bits, as an unsigned 64-bit integer.
    m.attr("unset_marker_bits") = host::kUnwrittenBits;
    m.def("unset_output", &unsetOutput, py::arg("rows"), py::arg("cols"),
          "An output created unset, holding only the marker.");
#else
    m.attr("poisons_unset_outputs") = false;
    m.attr("unset_marker_bits") = py::none();
#endif
    m.attr("call") = py::reinterpret_steal<py::object>(PyCFunction_New(&callMethod, nullptr));
    // What spikefold.get_num_threads reads: the count as every module
    // computes it, from the same code.
    m.def(
        "threads_for_call", [] { return host::threadsForCall(0); },
        "The threads a large call uses now: SPIKEFOLD_NUM_THREADS, else the CPUs available.");
    m.def(
        "cpus_available", [] { return host::cpusAvailable(); },
        "The CPUs this process may run on (its affinity mask and CPU quota).");
    m.attr("in_default_mode") =
        py::reinterpret_steal<py::object>(PyCFunction_New(&inDefaultModeMethod, nullptr));
}
