// [y, advised] = fresh_write(rows, cols, advise[, threads]): the floor of a module's new output
// inside Octave, for bench/octave_bench.m only (never installed). It creates a rows x cols double
// array as the native binding creates an output that its kernel fills itself
// (Call::createOutputData in host/oct_binding.cpp with Fill::Unset): storage from the allocator the
// array frees it with, advised for huge pages by the same call (host/huge_pages.hpp, which advises
// only outputs of at least kLargeOutputBytes, where the system has the free blocks) when advise is
// true, left to the system's default when false. It then writes every byte once with memset, as the
// kernel benchmark's floor does (bench/fresh_memory.hpp), and returns the array and whether huge
// pages were advised for it. With threads above 1 the bytes are written by
// that many threads, each its share, started as the modules start the
// threads of a large call (host::runPieces): the floor of a threaded call's
// output.
#include <octave/oct.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "bench/fresh_memory.hpp"
#include "host/export.hpp"
#include "host/huge_pages.hpp"

namespace {

#if OCTAVE_MAJOR_VERSION >= 7
template <class T, class A>
A allocatorOf(const Array<T, A>*);
using OutputAllocator = decltype(allocatorOf(static_cast<const Array<double>*>(nullptr)));
#endif

octave_idx_type countArgument(const octave_value& arg, const char* what) {
    const double v = arg.double_value();
    if (!(v >= 0 && v <= 2147483647.0) || std::trunc(v) != v) {
        error("fresh_write: %s must be a whole number from 0 to 2^31 - 1", what);
    }
    return static_cast<octave_idx_type>(v);
}

NDArray freshOutput(octave_idx_type rows, octave_idx_type cols, bool advise, bool& advised) {
    const dim_vector dims(rows, cols);
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (count == 0) return NDArray(dims);
#if OCTAVE_MAJOR_VERSION >= 7
    OutputAllocator allocator;
    double* data = std::allocator_traits<OutputAllocator>::allocate(allocator, count);
    advised = advise && host::adviseHugePages(data, count);
    return NDArray(Array<double>(data, dims, allocator));
#else
    NDArray output(dims);
    advised = advise && host::adviseHugePages(output.fortran_vec(), count);
    return output;
#endif
}

}  // namespace

SPIKEFOLD_EXPORT_OCT_INSTALLER(fresh_write);
DEFUN_DLD(fresh_write, args, nargout,
          "-*- texinfo -*-\n"
          "@deftypefn {} {[@var{y}, @var{advised}] =} fresh_write (@var{rows}, @var{cols}, "
          "@var{advise}, @var{threads})\n"
          "A new @var{rows} x @var{cols} double array made as the modules make their\n"
          "outputs, huge pages advised as theirs are when @var{advise} is true, every\n"
          "byte written once; @var{advised} says whether the advice was given (the\n"
          "modules advise only large outputs, and only where the system has the free\n"
          "huge pages). With @var{threads} above 1 (1 when not given), that many\n"
          "threads write it, each its share, started as the modules start theirs.\n"
          "The benchmarks' floor; the values of\n"
          "@var{y} mean nothing.\n"
          "@end deftypefn") {
    if (args.length() != 3 && args.length() != 4) {
        error("fresh_write: needs 3 or 4 input args: rows, cols, advise[, threads]");
    }
    const octave_idx_type rows = countArgument(args(0), "rows");
    const octave_idx_type cols = countArgument(args(1), "cols");
    const bool advise = args(2).bool_value();
    const octave_idx_type threads = args.length() == 4 ? countArgument(args(3), "threads") : 1;
    bool advised = false;
    NDArray y = freshOutput(rows, cols, advise, advised);
    if (y.numel() > 0) {
        double* data = y.fortran_vec();
        const std::size_t bytes = static_cast<std::size_t>(y.numel()) * sizeof(double);
        if (threads > 1) {
            fresh::writeShares(data, bytes,
                               static_cast<int>(std::min<octave_idx_type>(threads, 256)));
        } else {
            std::memset(data, 0x11, bytes);
        }
    }
    octave_value_list results;
    results(0) = octave_value(y);
    if (nargout > 1) results(1) = octave_value(advised);
    return results;
}
