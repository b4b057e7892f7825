// Forward sliding dot product, the kernel cut short at the signal's end.
//
// The kernels compute in the IEEE default floating-point mode (round to nearest, no flush-to-zero,
// no denormals-are-zero): called directly under denormals-are-zero the scalar and vector paths
// differ. The module entries run them under host/float_mode.hpp's guard.
#pragma once

#include "kernels/double_matrix.hpp"
#include "kernels/simd_paths.hpp"

// With n = signal.cols and m = kernel.cols (either taken as 0 when its view
// has no rows), for i = 0 .. n - 1:
//   y[i] = h[0] x[i] + h[1] x[i + 1] + ... + h[L - 1] x[i + L - 1],  L = min(m, n - i)
// summed from +0.0 with l ascending, each product h[l] * x[i + l] rounded,
// then added to the running sum (sum on the left) and rounded. Terms past the
// signal's end are left out, never taken as zero. Output positions 0 .. n - 1
// are assigned; every later position is left untouched. m = 0 gives +0.0
// everywhere. Output i is cut short where m > n - i; a kernel longer than
// the signal (m > n) cuts every output short, y[0] to its n terms, with no
// other change.
void forwardSlidingDot(const ConstDoubleMatrix& signal, const ConstDoubleMatrix& kernel,
                       const DoubleMatrix& output);

// Whether forwardSlidingDot writes every element of an output of the
// signal's shape: it assigns positions 0 .. n - 1, which is all of them only
// for a signal of at most one row (or no columns). The rest of a taller
// output must start at +0.
bool slideWritesEveryElement(const ConstDoubleMatrix& signal);

// The same on a chosen path (see simd_paths.hpp); an unavailable path falls
// back to the portable one.
void forwardSlidingDotWith(SimdPath path, const ConstDoubleMatrix& signal,
                           const ConstDoubleMatrix& kernel, const DoubleMatrix& output);
