%SLIDEDOT Forward sliding dot product, the kernel cut short at the signal's end.
%   Y = SLIDEDOT(SIGNAL, KERNEL) returns, for every position i of SIGNAL,
%   the dot product of KERNEL with SIGNAL from position i onwards:
%
%     Y(i) = H(1)*X(i) + H(2)*X(i+1) + ... + H(L)*X(i+L-1),  L = min(m, n-i+1)
%
%   with n = numel of the signal's first row (its column count) and m the
%   kernel's column count. Near the end the terms that would reach past
%   the signal are left out, not taken as zero. Each sum starts from +0,
%   adds its terms in order of the kernel, and rounds every product and
%   every sum on its own, so the result is the same on every machine.
%
%   Arguments
%     SIGNAL  real double row vector, 1 by n. For other shapes, n is the
%             column count and the signal is the first n stored elements.
%     KERNEL  real double row vector, 1 by m. For other shapes, m is the
%             column count and the kernel is the first m stored elements.
%             An empty kernel gives all zeros; a kernel longer than the
%             signal is cut short at every position.
%
%   Result
%     Y  the shape of SIGNAL; Y(i) for i = 1..n in the first n stored
%        elements, zeros elsewhere.
%
%   Errors
%     slidedot:notEnoughInputs      fewer than two inputs
%     slidedot:signalNotRealDouble  SIGNAL is not a real, full double array
%     slidedot:kernelNotRealDouble  KERNEL is not a real, full double array
%     slidedot:inputTooLarge        2^31 or more rows, columns or elements
%
%   Layouts
%     The signal runs along the columns of its first row. A column signal x
%       has one column, so only Y(1) is formed: pass x.' (or x(:).') and
%       turn the result back. For several signals, one call per row.
%
%   Relation to FILTER
%     On finite data Y equals, bit for bit, elements m .. m+n-1 of
%       filter(flipud(h(:)), 1, [x(:); zeros(m - 1, 1)])
%     (checked on random signals). Where the kernel holds Inf or NaN, or a
%     sum is -0, padding with zeros differs from cutting short:
%     slidedot([1 2 3], [1 Inf]) is [Inf Inf 3], where the padded filter
%     gives Inf Inf NaN. SLIDEDOT is about 4 times as fast as that filter
%     for m = 8 and 9 to 10 times for m = 64 and 512 (n = 1e6).
%
%   Example
%     slidedot([1 2 3 4 5], [1 10 100])
%     % ans = 321  432  543  54  5
%
%   Exactness
%     Every element that is not NaN is the same, bit for bit, on every
%     machine, compiler and vector unit; a NaN result is NaN, but its sign
%     and payload may differ, as IEEE 754 leaves them open.
%
%   See also FILTER, CONV, XCORR, DENSIFY, PULSESUM.

%!assert (slidedot ([1 2 3 4 5], [1 10 100]), [321 432 543 54 5])
%!assert (slidedot ([1 2 3; 4 5 6], [1 10]), [41 2 0; 24 0 0])
%!assert (slidedot ([1 2 3], [1 Inf]), [Inf Inf 3])
%!error <slidedot needs 2 input args: signal, kernel> slidedot (1)
%!test
%! ## Every product rounded on its own, in every lane of a long signal.
%! e = 2^-30;
%! for at = 1:70
%!   x = zeros (1, 71);
%!   x(at:at+1) = [1, 1+e];
%!   y = slidedot (x, [-1, 1+e]);
%!   assert (y(at), 2^-29);
%! endfor
%!demo
%! ## A forward average of 8 samples over a noisy step: near the end the
%! ## kernel is cut short, so the sums shrink instead of being padded.
%! x = [zeros(1, 40), ones(1, 40)] + 0.1 * sin (1:80);
%! y = slidedot (x, ones (1, 8) / 8);
%! plot (1:80, x, ".", 1:80, y, "-");
%! xlabel ("time (samples)"); ylabel ("value");
%! legend ("signal", "slidedot (signal, ones (1, 8) / 8)", "location", "northwest");
%! title ("slidedot: the kernel cut short over the last 7 samples");
