%SLIDEDOT Sliding dot product of a kernel over a signal, at the lags a shape names.
%   Y = SLIDEDOT(SIGNAL, KERNEL) returns, for every position i of SIGNAL,
%   the dot product of KERNEL with SIGNAL from position i onwards:
%
%     Y(i) = 0 + H(1)*X(i) + H(2)*X(i+1) + ... + H(L)*X(i+L-1),  L = min(m, n-i+1)
%
%   with n the signal's column count and m the kernel's (their lengths,
%   for rows). Near the end the terms that would reach past the signal are
%   left out, not taken as zero. Each sum starts from +0, adds its terms in
%   order of the kernel, left to right as written, and rounds every product
%   and every sum on its own, so the result is the same on every machine;
%   evaluated as written in Octave, the line gives the module's bits.
%
%   Y = SLIDEDOT(SIGNAL, KERNEL, SHAPE) gives the element at each lag k of
%   the shape (lag 0: the kernel's first element on the signal's first):
%
%     Y at lag k = 0 + H(l)*X(k+l) + ...  over l = 1, 2, ..., m with 1 <= k+l <= n
%
%   l ascending, each product and sum rounded, cut short at both ends (no
%   product with a zero in place of a missing sample). SHAPE, in any
%   letter case:
%     'forward'  lags 0 .. n-1, n elements: the form above (the default)
%     'valid'    lags 0 .. n-m, n-m+1 elements (none when m > n)
%     'same'     lags -floor(m/2) .. n-1-floor(m/2), n elements
%     'full'     lags -(m-1) .. n-1, n+m-1 elements
%   An empty kernel (m = 0) gives +0 at every lag, in the counts of these
%   formulas: n+1 for 'valid', n for 'same', n-1 for 'full'.
%
%   Y = SLIDEDOT(X, KERNEL, SHAPE, DIM) takes every column of X (DIM = 1,
%   time down the rows) or every row (DIM = 2) as a signal: Y has a column
%   (or a row) per signal, each the bits of its own call on a row. X is
%   read as a matrix, its first dimension by the product of the others;
%   KERNEL is then any vector, all its elements in storage order.
%
%   Arguments
%     SIGNAL  real row vector, 1 by n (double, single or integer, read as
%             its double()). For other shapes without DIM, n is the column
%             count and the signal is the first n stored elements (see
%             Layouts).
%     KERNEL  real row vector, 1 by m, of the same classes. For other
%             shapes without DIM, m is the column count and the kernel is
%             the first m stored elements.
%             An empty kernel gives all zeros; a kernel longer than the
%             signal is cut short at every position.
%     SHAPE   'forward', 'valid', 'same' or 'full' (a char row).
%     DIM     1 or 2.
%
%   Result
%     Y  without DIM, 'forward': the shape of SIGNAL, Y(i) for i = 1..n in
%        the first n stored elements, zeros elsewhere; the other shapes:
%        the rows of SIGNAL and one column per lag, filled the same way (a
%        row for a row signal). With DIM 1: one row per lag, one column
%        per signal; with DIM 2: one row per signal, one column per lag.
%
%   Errors
%     slidedot:notEnoughInputs      fewer than two inputs
%     slidedot:tooManyInputs        more than four inputs
%     slidedot:signalNotRealDouble  SIGNAL is not a real, full double, single
%                                   or integer array
%     slidedot:kernelNotRealDouble  KERNEL is not one either
%     slidedot:badShape             SHAPE is not one of the four char rows
%     slidedot:badDim               DIM is not the real scalar 1 or 2
%     slidedot:inputTooLarge        2^31 or more rows, columns or elements
%     slidedot:outputTooLarge       the result would have 2^31 or more
%                                   elements
%     slidedot:outOfMemory          no memory for the copy of the rows that
%                                   DIM = 2 makes
%     slidedot:nargout              more than one output asked for
%
%   A forward window, and a centred one
%     Each forward Y(i) looks ahead: it sums the signal from position i
%     onwards (an anti-causal filter), so a feature at position j shows in
%     Y from j - m + 1 to j. 'same' centres the kernel: for an odd m = 2c+1,
%     slidedot(x, h, 'same') sums x(i-c) .. x(i+c) at position i, cut short
%     at both ends, and equals [zeros(1, c), y(1:end-c)] of the forward y
%     everywhere but the first c elements, which 'same' sums over the
%     samples that exist.
%
%   Warnings
%     slidedot:signalNotRow   SIGNAL has more than one row, without DIM
%     slidedot:kernelNotRow   KERNEL has more than one row, without DIM
%                             (with DIM: more than one row and column)
%     The result is the same; warning('off', ID) silences each.
%
%   Layouts
%     Without DIM, both arguments are meant as rows. For any shape, n and
%     m are the column counts: the signal is x(1:n) and the kernel h(1:m)
%     in storage (column-major) order, Y(i) goes to storage position i,
%     and for a signal of more than one row every other element of Y is 0.
%     So:
%       a column signal x (n = 1) gives Y(1) = H(1)*X(1) and zeros below;
%       a column kernel h (m = 1) uses only h(1), as a scalar kernel;
%       an R by n signal takes x(1:n), its first n stored elements, down
%         the first columns, and fills Y(1:n) in the same order.
%     Either kind of argument of more than one row warns. Pass rows,
%     slidedot(x(:).', h(:).'), or pass DIM for many signals at once.
%
%   Relations to FILTER, CONV, XCORR and NumPy
%     The values agree as stated; the bits only where the other function
%     sums the same products in the same order from +0, which it need not
%     (MATLAB's filter and conv, an Octave built with fused multiply-adds,
%     xcorr through the FFT, NumPy's and SciPy's vectorised sums).
%     For a row signal x and a row kernel h, g = fliplr(h):
%       'forward'  elements m .. m+n-1 of filter(g, 1, [x, zeros(1, m-1)]),
%                  bit for bit with Octave's filter on finite data whose
%                  sums are not -0 (tested); the last n of 'full'
%       'full'     conv(x, g); for n >= m, xcorr(x, h) from element n-m+1
%                  on (xcorr's lags below -(m-1) are 0);
%                  np.correlate(x, h, 'full') and
%                  scipy.signal.correlate(x, h, 'full') for any n and m
%       'same'     conv(x, g, 'same') for an odd m; for an even m, conv's
%                  'same' starts one lag later (lag 1 - m/2);
%                  np.correlate(x, h, 'same') where n >= m;
%                  scipy.signal.correlate(x, h, 'same') for any n and m
%       'valid'    conv(x, g, 'valid'); np.correlate(x, h, 'valid') and
%                  scipy.signal.correlate(x, h, 'valid') where n >= m
%     Where m > n, NumPy swaps the inputs: its 'valid' has m-n+1 elements
%     (SLIDEDOT none) and its 'same' m (SLIDEDOT n); SciPy's 'valid' swaps
%     too. Where the kernel holds Inf or NaN, or a sum is -0, padding with
%     zeros differs from cutting short: slidedot([1 2 3], [1 Inf]) is
%     [Inf Inf 3], where the padded filter gives Inf Inf NaN. SLIDEDOT is
%     about 4 times as fast as that filter for m = 8 and 9 to 10 times for
%     m = 64 and 512 (n = 1e6).
%
%   A long recording in chunks
%     The element at lag k reads only samples k+1 .. k+m of x that exist,
%     so any range of lags k0 .. k1-1 of one call (k1 <= n, m >= 1) is
%     'full' of the chunk x(s+1 : min(k1+m-1, n)), s = max(k0, 0), at its
%     elements k0-s+m .. k1-s+m-1: chunks that overlap by m - 1 samples.
%     The lags of each shape start at first = 0 ('forward', 'valid'),
%     -floor(m/2) ('same') or -(m-1) ('full'); the pieces, concatenated,
%     give the one call bit for bit (tested):
%       first = -(m-1);  count = n+m-1;          % 'full'; for the others above
%       y = zeros(1, 0);
%       for k0 = first:step:first+count-1
%         k1 = min(k0 + step, first + count);
%         s = max(k0, 0);
%         part = slidedot(x(s+1:min(k1+m-1, n)), h, 'full');
%         y = [y, part(k0-s+m : k1-s+m-1)];
%       end
%
%   Example
%     slidedot([1 2 3 4 5], [1 10 100])
%     % ans = 321  432  543  54  5
%     slidedot([1 2 3 4 5], [1 10 100], 'full')
%     % ans = 100  210  321  432  543  54  5
%     slidedot([1 2 3 4 5], [1 10 100], 'same')
%     % ans = 210  321  432  543  54
%     slidedot([1 2 3; 4 5 6], [1 10], 'valid', 2)
%     % ans = [21 32; 54 65]
%
%   Exactness
%     Every element that is not NaN is the same, bit for bit, on every
%     machine, compiler and vector unit, and with any number of threads; a
%     NaN result is NaN, but its sign and payload may differ, as IEEE 754
%     leaves them open.
%
%   See also FILTER, CONV, XCORR, DENSIFY, PULSESUM.

%!assert (slidedot ([1 2 3 4 5], [1 10 100]), [321 432 543 54 5])
%!test
%! warning ("off", "slidedot:signalNotRow", "local");
%! assert (slidedot ([1 2 3; 4 5 6], [1 10]), [41 2 0; 24 0 0]);
%!assert (slidedot ([1 2 3], [1 Inf]), [Inf Inf 3])
%!error <needs 2 input args: signal, kernel> slidedot (1)
%!assert (slidedot ([1 2 3 4 5], [1 10 100], "full"), [100 210 321 432 543 54 5])
%!assert (slidedot ([1 2 3 4 5], [1 10 100], "same"), [210 321 432 543 54])
%!assert (slidedot ([1 2 3; 4 5 6], [1 10], "valid", 2), [21 32; 54 65])
%!error <shape must be> slidedot ([1 2 3], [1 2], "middle")
%!test
%! ## Centred: yc(i) sums x(i-2) .. x(i+2), in that order.
%! x = randn (1, 30);
%! y = slidedot (x, ones (1, 5));
%! yc = [zeros(1, 2), y(1:end-2)];
%! for i = 3:28
%!   s = 0;
%!   for j = i-2:i+2
%!     s = s + x(j);
%!   endfor
%!   assert (yc(i), s);
%! endfor
%!warning id=slidedot:signalNotRow slidedot ([1; 2; 3], [1 2]);
%!warning id=slidedot:kernelNotRow slidedot ([1 2 3], [1; 2]);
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
%! plot (1:80, x, ".", "markersize", 10, 1:80, y, "-", "linewidth", 2);
%! xlim ([1 80]);
%! xlabel ("position (samples)"); ylabel ("value");
%! legend ("signal", "average", "location", "eastoutside");
%! title ("slidedot: cut short over the last 7");
