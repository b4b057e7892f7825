// The host-neutral interface every module's entry is written against: its
// inputs' classes, sizes and data, the creation of its output and the error
// call. Each host has one binding that implements the primitive operations
// (host/mex_binding.cpp for MEX modules, host/oct_binding.cpp for native
// Octave ones, host/python_binding.cpp for the Python extension modules);
// nothing else touches a host's API.
#pragma once

#include <cstdint>

#include "host/identifiers.hpp"
#include "kernels/double_matrix.hpp"
#include "kernels/work_pieces.hpp"

namespace host {

// The most rows, columns or elements any array the modules read or create
// may have: every element position must be a 32-bit signed integer.
constexpr std::int64_t kMaxElements = 2147483647;

// How a new output starts: all +0, or unset because the kernel writes every
// element itself (no zero fill, the host's floor).
enum class Fill { Zeros, Unset };

// How a new output's elements lie: column by column (MATLAB's and Octave's
// only order), or row by row, element (r, c) at r * cols + c (a C-ordered
// NumPy array; only where rowMajorData gave an input).
enum class Order { ColumnMajor, RowMajor };

// A binding's own record of one call: what its host passed in and what the
// call has made so far. Each binding defines it; the modules never see
// inside.
struct CallRecord;

class DefaultFloatMode;

// The values a composed message shows, in its order, for a host that hands
// them to the caller beside the text (the Python binding: a tuple, from
// which the package builds its exception's or warning's fields); MATLAB and
// Octave show the text alone. At most kMost values.
class MessageValues {
public:
    static constexpr int kMost = 6;
    enum class Kind { Whole, Count, Real };
    struct Value {
        Kind kind = Kind::Whole;
        std::int64_t whole = 0;   // Kind::Whole
        std::uint64_t count = 0;  // Kind::Count
        double real = 0.0;        // Kind::Real
    };

    // A signed whole number, an unsigned count, a double.
    MessageValues& whole(std::int64_t value) { return add(Value{Kind::Whole, value, 0, 0.0}); }
    MessageValues& count(std::uint64_t value) { return add(Value{Kind::Count, 0, value, 0.0}); }
    MessageValues& real(double value) { return add(Value{Kind::Real, 0, 0, value}); }

    int size() const { return size_; }
    const Value& operator[](int k) const { return values_[k]; }

private:
    MessageValues& add(const Value& value) {
        if (size_ < kMost) values_[size_++] = value;
        return *this;
    }
    Value values_[kMost];
    int size_ = 0;
};

// One call of a module, as the host made it. An entry makes every host call
// (tests, reads, warnings, the output's creation) before its computation
// starts.
class Call {
public:
    explicit Call(CallRecord& binding) : binding_(&binding) {}

    // Runs the module's entry on this call, in the IEEE default
    // floating-point mode whatever mode the calling thread is in; the
    // thread has its own mode back whenever the host's code runs (an error,
    // a warning) and when the call ends (host/float_mode.hpp).
    void run();

    // ---- primitive operations: one implementation per host ----

    int inputCount() const;
    // The number of results the caller asked for, at least 1.
    int outputCount() const;
    // The first dimension of input i, and the product of the others.
    std::uint64_t rowCount(int i) const;
    std::uint64_t columnCount(int i) const;
    // A number class: double, single or an integer class (full or sparse,
    // real or complex); not logical, char or any other.
    bool isNumeric(int i) const;
    bool isComplex(int i) const;
    bool isSparse(int i) const;
    // The real parts of a full numeric input as doubles, contiguous and
    // column-major: a double input's own elements; those of a single or
    // integer input converted as double() converts them (exactly, but for
    // 64-bit integers beyond 2^53, which round to nearest), into storage the
    // call owns until it ends.
    const double* realData(int i);
    // Input i read in place row by row, where its host holds it so: a 2-D
    // NumPy array of native, aligned doubles, adjacent along its columns,
    // that is not column-major contiguous (C-ordered, or rows or columns of
    // such an array). Element (r, c) is at the result's [r * stride + c],
    // stride (from 1) set. Null, stride untouched, for every other input and
    // in MATLAB and Octave, whose arrays are column-major: realData reads
    // it then. An entry asks this before realData of the same input.
    const double* rowMajorData(int i, std::int64_t& stride);
    // Input i as text, where it is text of at most one row: a char array of
    // MATLAB or Octave with one row or none (''), or a Python str. Returns
    // its length and copies its first capacity - 1 characters (UTF-8 in
    // Python) and a terminating NUL to text; returns -1, text untouched, for
    // any other input. The call owns nothing it returns.
    int textInput(int i, char* text, int capacity);
    // Creates the real double output of rows x cols (both >= 0) in result
    // slot `slot` (0 is the first result; slots below outputCount()), hands
    // it to the host and returns its elements.
    // Row by row (Order::RowMajor) only where rowMajorData gave an input.
    double* createOutputData(int slot, std::int32_t rows, std::int32_t cols, Fill fill,
                             Order order = Order::ColumnMajor);
    // The host's error call with message and its identifier
    // "module:reason"; the host ends the call. values are the ones message
    // shows, for the host that gives them apart (Python's).
    [[noreturn]] void reportError(const char* id, const char* message, const MessageValues& values);
    // The host's warning call: shown unless the caller turned that
    // identifier off; the call goes on (or ends, where the caller made the
    // warning an error).
    void reportWarning(const char* id, const char* message, const MessageValues& values);
    // Whether the user interrupted the host (Ctrl-C) since the call began,
    // asked on the calling thread while the pieces run; false where the
    // host has no documented way to tell.
    bool interruptPending();
    // Ends the call as the host ends an interrupted one (no output); only
    // after interruptPending() said so.
    [[noreturn]] void reportInterrupt();
    // A bound the host itself sets on the threads of a call (MATLAB's
    // maxNumCompThreads), 0 for none.
    int hostThreadLimit();

    // ---- helpers over them, shared by every host (call.cpp) ----

    // Report the call's error, a row of host/identifiers.hpp, in the
    // caller's floating-point mode; the host ends the call. A fixed error
    // with the table's text; any other with the text composed at the raise
    // and the values it shows.
    [[noreturn]] void fail(const FixedError& error);
    [[noreturn]] void fail(const ErrorId& error, const char* message,
                           const MessageValues& values = MessageValues());
    // Report a warning, a row of host/identifiers.hpp, with its text and
    // the values it shows, in the caller's floating-point mode; the call
    // goes on in the default one.
    void warn(const WarningId& warning, const char* message,
              const MessageValues& values = MessageValues());

    // Counts cut to their low 32 bits and taken as signed.
    std::int32_t rows32(int i) const;
    std::int32_t cols32(int i) const;
    // Read-only view of input i: counts cut to 32 bits, the real elements.
    ConstDoubleMatrix inputView(int i);
    // The output as a view. A negative row count, however far below -2^31,
    // asks for 0 rows, as zeros(-4, n) does; the caller keeps rows within
    // kMaxElements.
    DoubleMatrix createOutput(std::int64_t rows, std::int32_t cols, Fill fill, int slot = 0);
    // The same, laid out row by row (stride cols), where rowMajorData gave
    // the input it follows.
    RowMajorMatrix createRowMajorOutput(std::int64_t rows, std::int32_t cols, Fill fill,
                                        int slot = 0);
    // A full (non-sparse) number, real or complex; and a real one.
    bool isFullNumeric(int i) const;
    bool isRealFullNumeric(int i) const;
    // Rows, columns and their product all within kMaxElements.
    bool fits32(int i) const;
    // Number of elements, counted in 64 bits.
    std::uint64_t elementCount(int i) const;

    // The threads to cut work of `terms` terms for: 1 below
    // kThreadedFromTerms (no setting or system is asked), else
    // host/threads.hpp's count within hostThreadLimit().
    int threadsFor(std::int64_t terms);
    // Runs the pieces, the last step of an entry: one piece on this thread
    // alone, more on the threads threadsFor gave, this thread watching for
    // the host's interrupt between its pieces. An interrupt stops the run
    // and ends the call as the host ends an interrupted one.
    void compute(const WorkPieces& work);

private:
    CallRecord* binding_;
    DefaultFloatMode* mode_ = nullptr;  // while run() runs the entry
    int threads_ = 1;                   // from threadsFor, for compute
};

// The text of a message after a leading "module: " or "module " (the
// module's name as Octave puts it before every message of a module, whose
// texts may already start with it): the message itself where it does not
// start so.
const char* afterModuleName(const char* message, const char* module);

// The module's entry, defined once per module under modules/; the binding
// calls it with every call the host makes.
void moduleEntry(Call& call);

}  // namespace host
