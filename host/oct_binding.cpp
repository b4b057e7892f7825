// The native Octave binding: the host-neutral call over Octave's own
// interface for compiled functions (a .oct file), and the DEFUN_DLD of the
// module named by SPIKEFOLD_MODULE. The only code that touches Octave's API.
//
// It gives what the MEX build gives inside Octave: the same classes and
// sizes (columns are the product of the trailing dimensions), the same
// results, and the same errors, each message prefixed with the module's
// name and carrying the same identifier. Inputs are read in place; only the
// real parts of a complex input are copied, since Octave stores them
// interleaved.
#include <octave/oct.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include "host/call.hpp"
#include "host/export.hpp"
#include "host/huge_pages.hpp"
#include "host/octave_interrupt.hpp"
#include "module_help.hpp"  // kModuleHelp, the help text, generated per module

#if !defined(SPIKEFOLD_MODULE)
#error "define SPIKEFOLD_MODULE as the module's name"
#endif
#define SPIKEFOLD_STRING_(x) #x
#define SPIKEFOLD_STRING(x) SPIKEFOLD_STRING_(x)

// The installer G<module> that DEFUN_DLD defines at the end of this file
// (with the function F<module>): the one symbol the module exports.
SPIKEFOLD_EXPORT_OCT_INSTALLER(SPIKEFOLD_MODULE);

namespace host {

namespace {

const char* const kModuleName = SPIKEFOLD_STRING(SPIKEFOLD_MODULE);

}  // namespace

struct CallRecord {
    // The counts of an input, asked for once: each dims() of an Octave value
    // allocates a copy.
    struct Shape {
        bool known = false;
        std::uint64_t rows = 0;
        std::uint64_t cols = 0;
    };
    // The inputs the modules look at; any later one is asked directly.
    static constexpr int kKept = 4;

    CallRecord(const octave_value_list& arguments, int results)
        : args(arguments), nargout(results) {}

    const octave_value_list& args;
    int nargout;
    std::array<Shape, kKept> shapes;
    // The arrays whose data the module reads, made only when read: even an
    // empty NDArray allocates.
    std::array<std::optional<NDArray>, kKept> inputs;
    // The outputs, turned into the call's results only after the module has
    // filled them: a value made earlier may hold a copy (a 1 x 1 array
    // becomes a scalar).
    std::array<std::optional<NDArray>, 2> outputs;
    int created = 0;  // how many slots from 0 on hold an output
    // What Octave's own check of its signals threw between the pieces (an
    // interrupt), thrown again once the threads are joined.
    std::exception_ptr interrupt;

    Shape shapeOf(int i) {
        if (i < kKept && shapes[static_cast<std::size_t>(i)].known) {
            return shapes[static_cast<std::size_t>(i)];
        }
        const dim_vector dims = args(i).dims();
        Shape shape;
        shape.known = true;
        shape.rows = dims.ndims() > 0 ? static_cast<std::uint64_t>(dims(0)) : 0;
        // Columns are the product of the trailing dimensions.
        std::uint64_t cols = 1;
        for (int d = 1; d < dims.ndims(); ++d) {
            cols *= static_cast<std::uint64_t>(dims(d));
        }
        shape.cols = dims.ndims() > 1 ? cols : 0;
        if (i < kKept) shapes[static_cast<std::size_t>(i)] = shape;
        return shape;
    }
};

namespace {

CallRecord& oct(CallRecord* binding) {
    return *binding;
}

#if OCTAVE_MAJOR_VERSION >= 7
// The allocator type of Octave's arrays (polymorphic where the build has it).
template <class T, class A>
A allocatorOf(const Array<T, A>*);
using OutputAllocator = decltype(allocatorOf(static_cast<const Array<double>*>(nullptr)));

// A new array of +0: Octave 7 value-initialises its elements.
NDArray zeroArray(const dim_vector& dims) {
    return NDArray(dims);
}
#else
// A new array of +0: earlier versions leave its elements unset.
NDArray zeroArray(const dim_vector& dims) {
    return NDArray(dims, 0.0);
}
#endif

}  // namespace

int Call::inputCount() const {
    return oct(binding_).args.length();
}

int Call::outputCount() const {
    return oct(binding_).nargout < 1 ? 1 : oct(binding_).nargout;
}

std::uint64_t Call::rowCount(int i) const {
    return oct(binding_).shapeOf(i).rows;
}

std::uint64_t Call::columnCount(int i) const {
    return oct(binding_).shapeOf(i).cols;
}

bool Call::isNumeric(int i) const {
    return oct(binding_).args(i).isnumeric();
}

bool Call::isComplex(int i) const {
    return oct(binding_).args(i).iscomplex();
}

bool Call::isSparse(int i) const {
    return oct(binding_).args(i).issparse();
}

const double* Call::realData(int i) {
    CallRecord& c = oct(binding_);
    const octave_value& arg = c.args(i);
    // Shares a double argument's storage; a range or a diagonal matrix is
    // made full, a complex array gives a copy of its real parts, and a single
    // or integer array a copy converted as double() converts it.
    // No module reads past its third input; the record keeps the first four.
    if (i >= CallRecord::kKept) {
        error_with_id(ids::spikefold_binding.id, "%s: input %d is not read", kModuleName, i + 1);
    }
    NDArray values = arg.iscomplex() ? real(arg.complex_array_value()) : arg.array_value();
    c.inputs[static_cast<std::size_t>(i)] = std::move(values);
    return c.inputs[static_cast<std::size_t>(i)]->data();
}

// A char array of one row or none.
int Call::textInput(int i, char* text, int capacity) {
    const octave_value& arg = oct(binding_).args(i);
    if (!arg.is_string() || arg.ndims() != 2 || arg.rows() > 1) {
        return -1;
    }
    const std::string value = arg.rows() == 0 ? std::string() : arg.string_value();
    if (capacity > 0) {
        const std::size_t kept = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
        std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(kept), text);
        text[kept] = '\0';
    }
    return value.size() > 2147483647u ? 2147483647 : static_cast<int>(value.size());
}

// MATLAB's and Octave's arrays are column-major: no input is read row by
// row, so no output is asked for so.
const double* Call::rowMajorData(int, std::int64_t&) {
    return nullptr;
}

double* Call::createOutputData(int slot, std::int32_t rows, std::int32_t cols, Fill fill,
                               Order order) {
    CallRecord& c = oct(binding_);
    // Entries refuse more results than they make, so no slot lies past those held.
    if (slot < 0 || slot >= static_cast<int>(c.outputs.size())) {
        error_with_id(ids::spikefold_binding.id, "%s: an output was made in a slot the call lacks",
                      kModuleName);
    }
    if (order != Order::ColumnMajor) {
        error_with_id(ids::spikefold_binding.id, "%s: an output was asked for row by row",
                      kModuleName);
    }
    const dim_vector dims(rows, cols);
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    c.created = std::max(c.created, slot + 1);
    std::optional<NDArray>& output = c.outputs[static_cast<std::size_t>(slot)];
    if (fill == Fill::Zeros || count == 0) {
        output = zeroArray(dims);
        return output->fortran_vec();
    }
#if OCTAVE_MAJOR_VERSION >= 7
    // Storage from the allocator the array frees it with, never filled.
    OutputAllocator allocator;
    double* data = std::allocator_traits<OutputAllocator>::allocate(allocator, count);
    adviseHugePages(data, count);
    output = NDArray(Array<double>(data, dims, allocator));
#else
    // Earlier versions leave a new array's doubles unset.
    output = NDArray(dims);
    adviseHugePages(output->fortran_vec(), count);
#endif
    return output->fortran_vec();
}

// Octave shows the text alone: the values are in it.
void Call::reportError(const char* id, const char* message, const MessageValues&) {
    // The module's name once, where the text already starts with it too.
    error_with_id(id, "%s: %s", kModuleName, afterModuleName(message, kModuleName));
}

void Call::reportWarning(const char* id, const char* message, const MessageValues&) {
    warning_with_id(id, "%s: %s", kModuleName, afterModuleName(message, kModuleName));
}

// Octave's own check, kept until the threads are joined
// (host/octave_interrupt.hpp).
bool Call::interruptPending() {
    return octaveinterrupt::pending(oct(binding_).interrupt);
}

void Call::reportInterrupt() {
    octaveinterrupt::rethrow(oct(binding_).interrupt);
}

// Octave sets no bound of its own on a compiled function's threads.
int Call::hostThreadLimit() {
    return 0;
}

}  // namespace host

#define SPIKEFOLD_DEFUN(name) DEFUN_DLD(name, args, nargout, kModuleHelp)

SPIKEFOLD_DEFUN(SPIKEFOLD_MODULE) {
    host::CallRecord record(args, nargout);
    host::Call call(record);
    call.run();
    octave_value_list results;
    for (int slot = 0; slot < record.created; ++slot) {
        results(slot) = octave_value(*record.outputs[static_cast<std::size_t>(slot)]);
    }
    return results;
}
