%DENSIFY Upsample every column by linear interpolation, ramping to zero at the ends.
%   Y = DENSIFY(X, NBNS) upsamples each column of X by the whole factor
%   NB = fix(NBNS): every sample becomes NB rows of Y, so Y is NB*M by N
%   for an M by N X. Rows between two neighbouring samples are filled by
%   linear interpolation; before the first sample and after the last one
%   the values ramp towards zero, as if a zero sample stood one step beyond
%   each end of the column. Every column is a separate signal: a 1 by N row
%   is N signals of one sample each.
%
%   [Y, T] = DENSIFY(X, NBNS) also returns T, the NB*M by 1 column of the
%   input positions the rows of Y stand for, in X's sample numbers from 1
%   (sample m is at m), so plot(T, Y) lines up with plot(1:M, X). The
%   first rows lie before sample 1 and the last after sample M.
%
%   Arguments
%     X     real matrix, M by N, double, single or integer (read as its
%           double()); each column is one signal.
%     NBNS  real number, any of those classes; only its first element is
%           read. The row count
%           follows NB = fix(NBNS), the weights follow 1/NBNS, so a
%           non-whole NBNS such as 2.5 gives 2 rows per sample weighted by
%           multiples of 0.4 (and a warning).
%
%   Result
%     Y     NB*M by N. Output row r (from 1) stands for the input position
%           (r - K)/NB, with H = fix(NB/2) and K = NB - H; sample m lands on
%           row K + (m-1)*NB. The first K rows ramp up from zero to sample
%           1, the last H rows ramp down from sample M towards zero. A NaN
%           or Inf sample also spoils the row after it, through its zero
%           weight.
%           NB below 1 (NBNS < 1, NaN, Inf, or beyond the 32-bit range,
%           which counts as NB = -2^31) computes nothing: Y is all zeros.
%           Its row count is then NB*M taken as a 32-bit signed product, 0
%           where that is negative: densify(x, 0.5) and densify(x, -2) are
%           0 by N, but a negative NB whose product with M wraps past -2^31
%           gives that many rows of zeros (densify([1; 2], -2147483647) is
%           2 by 1 zeros).
%
%   Formulas
%     With DT = 1/NBNS, every product and every sum rounded on its own, in
%     the order written; evaluated as written in Octave, each line gives
%     the module's bits:
%       head rows, q = 1..K:
%         Y(q,:) = X(1,:) * ((q + H) * DT)
%       interior rows r = K + (m-1)*NB + q, m = 1..M-1, q = 1..NB:
%         N == 1:  Y(r) = (q*X(m+1) + (NB-q)*X(m)) * DT
%         N ~= 1:  Y(r,:) = (q*DT)*X(m+1,:) + ((NB-q)*DT)*X(m,:)
%       tail rows r = NB*M - H + i + 1, i = 0..H-1:
%         Y(r,:) = X(M,:) * ((NB-1-i) * DT)
%     The positions T, row by row as above (0 stands for the zero before
%     sample 1, M + 1 for the one after sample M):
%       head:      T(q) = 0 + (q + H)*DT
%       interior:  T(r) = m + q*DT
%       tail:      T(r) = M + (i+1)*DT
%     that is, the sample before the row plus the weight the row gives the
%     sample after it. With NB below 1, T is NaN in every row.
%     Weights are products with DT, never quotients by NBNS. The ramps are
%     these products, not an interpolation towards a zero sample beyond
%     each end, from which they can differ in the last bit.
%
%   Errors
%     densify:nargin              any number of inputs but two:
%                                 "densify needs 2 input args: x, nbns"
%     densify:xNotRealDouble      X is not a real, full double, single or
%                                 integer array (logical, char, complex,
%                                 sparse, cell, ...)
%     densify:nbnsNotRealDouble   NBNS is not one either
%     densify:nbnsEmpty           NBNS has no elements
%     densify:xNoRows             X has columns but no rows while NB >= 1
%     densify:xTooLarge           X has 2^31 or more rows, columns or elements
%     densify:outputTooLarge      NB*M rows or NB*M*N elements pass 2^31 - 1
%     densify:nargout             more than two outputs asked for
%
%   Warnings
%     densify:fractionalFactor    NBNS is not a whole number while NB >= 1:
%                                 the rows follow fix(NBNS), the weights
%                                 1/NBNS, so the result is scaled by
%                                 fix(NBNS)/NBNS (0.8 for NBNS = 2.5).
%                                 warning('off', 'densify:fractionalFactor')
%                                 silences it; the result is the same.
%     densify:xRow                X is one row of more than one column: that
%                                 many signals of one sample each (see
%                                 below); pass densify(x(:), nbns) for one
%                                 signal. The result is as defined.
%
%   Mistakes to avoid
%     A row is N signals of one sample each, not one signal. To upsample a
%       row signal x, pass it as a column and turn the result back:
%       densify(x(:), nbns).'. Each column of a matrix is its own signal.
%     A column's bits depend on whether other columns come with it: one
%       column sums first and multiplies by 1/NBNS once, several columns
%       weigh each sample first. densify([1; 7], 3) has 3 and 5 in rows 3
%       and 4; densify([1 0; 7 0], 3) has 2.9999999999999996 and
%       4.999999999999999 there. Call it the same way (all columns together,
%       or each alone) wherever results must agree bit for bit.
%     An original sample need not reappear exactly on its own row: the
%       weight of its row is NB * (1/NBNS), which rounds. With NBNS = 49,
%       densify([1; 2], 49) holds 0.9999999999999999 on row 25.
%
%   Long recordings in chunks
%     A recording too long for one call goes in chunks of input rows a..b,
%     each called with one sample of overlap before it, X(a-1,:); of each
%     result keep the rows between its samples, those of the pairs (a-1, a)
%     to (b-1, b), with the head rows in the first chunk and the tail rows
%     in the last. With NB >= 1 and c samples per chunk, y is the one
%     call's, bit for bit:
%       [M, N] = size(x); NB = fix(nbns); H = fix(NB/2); K = NB - H;
%       y = zeros(NB*M, N);
%       for a = 1:c:M
%         b = min(a + c - 1, M); a0 = max(a - 1, 1);
%         yc = densify(x(a0:b, :), nbns);
%         r0 = K + (a-2)*NB + 1; if a == 1, r0 = 1; end
%         r1 = K + (b-1)*NB; if b == M, r1 = NB*M; end
%         y(r0:r1, :) = yc((r0:r1) - (a0-1)*NB, :);
%       end
%     The rows of the pair of samples (m-1, m) are K + (m-2)*NB + 1 to
%     K + (m-1)*NB, each computed from those two samples alone; the K head
%     rows come from sample 1 and the H tail rows from sample M. A chunk
%     keeps the column count of X, so each row has the one call's formula
%     and operands (one column stays one column: the N == 1 form). Chunks
%     of columns are another matter: a lone column takes the N == 1 form
%     (see Mistakes to avoid).
%
%   Speed
%     About 50 times interp1 on the same grid (Octave, 1e6 by 1, NB = 10),
%     and less time than zeros of the same output in the native module.
%
%   Example
%     densify([4; 8], 4)'
%     % ans = 3  4  5  6  7  8  6  4
%     [y, t] = densify([4; 8], 4); t'
%     % ans = 0.75  1  1.25  1.5  1.75  2  2.25  2.5
%     densify([1 10; 3 30], 2)
%     % ans = [1 10; 2 20; 3 30; 1.5 15]
%
%   Exactness
%     Every element that is not NaN is the same, bit for bit, on every
%     machine, compiler and vector unit; a NaN result is NaN, but its sign
%     and payload may differ, as IEEE 754 leaves them open.
%
%   See also PULSESUM, SLIDEDOT, INTERP1, RESAMPLE.

%!assert (densify ([4; 8], 4), [3; 4; 5; 6; 7; 8; 6; 4])
%!assert (densify ([1 10; 3 30], 2), [1 10; 2 20; 3 30; 1.5 15])
%!test
%! warning ("off", "densify:fractionalFactor", "local");
%! assert (densify ([1; 3], 2.5), [0.8; 1.6; 2.4000000000000004; 1.2000000000000002]);
%!assert (size (densify ([1 2; 3 4], -2)), [0 2])
%!error <needs 2 input args: x, nbns> densify (1)
%!error id=densify:nargin densify (1)
%!warning id=densify:fractionalFactor densify ([1; 3], 2.5);
%!warning id=densify:xRow densify ([1 3 5], 2);
%!assert (densify ([1; 2], -2147483647), [0; 0])
%!test
%! [y, t] = densify ([4; 8], 4);
%! assert (t, [0.75; 1; 1.25; 1.5; 1.75; 2; 2.25; 2.5]);
%!assert (densify (int32 ([4; 8]), 4), [3; 4; 5; 6; 7; 8; 6; 4])
%!error <nbns must hold at least one element> densify (1, [])
%!demo
%! ## A stimulus sampled every 4 ms, upsampled to 1 ms: linear between
%! ## samples, ramping to zero beyond both ends. The second output t is
%! ## the position of x that each row of y stands for.
%! x = [1; 3; 2; 4];
%! [y, t] = densify (x, 4);
%! plot (1:4, x, "o", "markersize", 10, t, y, ".-", "markersize", 12);
%! xlim ([0.5 4.75]); ylim ([0 4.5]);
%! xlabel ("position (samples of x)"); ylabel ("value");
%! legend ("x", "densify (x, 4)", "location", "eastoutside");
%! title ("densify (x, 4): ramps to zero at both ends");
