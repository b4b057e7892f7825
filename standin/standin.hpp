// Test-side control of the stand-in host: make input arrays, call an entry
// point as the host would, and see what it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/unset_marker.hpp"
#include "mex.h"

namespace standin {

enum class ArrayClass {
    Double,
    Single,
    Char,
    Logical,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64
};

// A full real double array of rows x cols holding values (column-major).
const mxArray* real(std::size_t rows, std::size_t cols, std::vector<double> values);

// A column of the given values.
const mxArray* column(std::vector<double> values);

// A row of the given values.
const mxArray* row(std::vector<double> values);

// A complex double array; imag has as many values as re.
const mxArray* complex(std::size_t rows, std::size_t cols, std::vector<double> re,
                       std::vector<double> im);

// A sparse double array of rows x cols holding the given nonzero values.
const mxArray* sparse(std::size_t rows, std::size_t cols, std::vector<double> nonzeros);

// An array of another class with rows x cols elements, all zero.
const mxArray* ofClass(ArrayClass cls, std::size_t rows, std::size_t cols);

// A real array of a class other than double holding values (column-major),
// each converted to the class's element type (values it holds exactly).
const mxArray* typed(ArrayClass cls, std::size_t rows, std::size_t cols,
                     const std::vector<double>& values);

// The same from each element's bit pattern (its low bytes, little-endian),
// for values no double holds, such as 2^63 - 1 in an int64.
const mxArray* typedBits(ArrayClass cls, std::size_t rows, std::size_t cols,
                         const std::vector<std::uint64_t>& bits);

// A char row holding text (one byte a character).
const mxArray* text(const std::string& characters);

// A double array that reports rows x cols but holds no elements at all:
// any read of its data faults. Stands for arrays too large to allocate.
const mxArray* hollow(std::size_t rows, std::size_t cols);

// A warning the entry gave: its identifier and text.
struct Warning {
    std::string id;
    std::string message;
    std::uint64_t floatMode = 0;  // the thread's control mode as the host showed it
    bool operator==(const Warning& other) const {
        return id == other.id && message == other.message;
    }
};

// One result of a call: its counts and elements, column-major.
struct Output {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;
};

// What one call of an entry point did.
struct Result {
    bool failed = false;            // the entry called an error function
    std::string id;                 // its identifier
    std::string message;            // its text
    bool errorAfterOutput = false;  // an error came after the output was created
    bool outputStored = false;      // slot 0 holds the created output
    std::size_t rows = 0;           // the output's counts, when stored
    std::size_t cols = 0;
    std::vector<double> values;        // the output's elements, column-major
    bool uninitialised = false;        // created without a zero fill
    std::vector<Output> outputs;       // every result stored, slot 0 first
    std::size_t unwritten = 0;         // elements of any result still holding kUnwritten
    std::vector<Warning> warnings;     // in the order given
    std::uint64_t errorFloatMode = 0;  // the thread's control mode at the error call
    std::vector<std::string> log;      // host calls in order, e.g. "mxGetM(in0)"
};

// What an output created without a zero fill holds until the module writes
// it: the marker of host/unset_marker.hpp, a signalling NaN.
using host::kUnwrittenBits;

// Whether the element holds kUnwrittenBits.
bool isUnwritten(double value);

using Entry = void (*)(int, mxArray*[], int, const mxArray*[]);

// Calls entry with the inputs as the host does, asking for nlhs outputs.
Result call(Entry entry, std::vector<const mxArray*> inputs, int nlhs = 1);

// Frees every array made since the last release.
void releaseAll();

// What the host's maxNumCompThreads answers a module's mexCallMATLABWithTrap
// from now on (a double scalar); NaN: the call fails with an error the
// module traps. It fails until set.
void setMaxNumCompThreads(double count);

// The host functions a module called through mexCallMATLABWithTrap since
// the last ask, with the thread's control mode at each call; asking clears
// the list.
struct HostCall {
    std::string function;
    std::uint64_t floatMode = 0;
};
std::vector<HostCall> takeHostCalls();

}  // namespace standin
