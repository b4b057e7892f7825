%DENSIFY Upsample every column by linear interpolation, ramping to zero at the ends.
%   Y = DENSIFY(X, NBNS) upsamples each column of X by the whole factor
%   NB = fix(NBNS): every sample becomes NB rows of Y, so Y is NB*M by N
%   for an M by N X. Rows between two neighbouring samples are filled by
%   linear interpolation; before the first sample and after the last one
%   the values ramp towards zero, as if a zero sample stood one step beyond
%   each end of the column. Every column is a separate signal: a 1 by N row
%   is N signals of one sample each.
%
%   Arguments
%     X     real double matrix, M by N; each column is one signal.
%     NBNS  real double; only its first element is read. The row count
%           follows NB = fix(NBNS), the weights follow 1/NBNS, so a
%           non-whole NBNS such as 2.5 gives 2 rows per sample weighted by
%           multiples of 0.4.
%
%   Result
%     Y     NB*M by N. Output row r (from 1) stands for the input position
%           (r - K)/NB, with K = NB - fix(NB/2); sample m lands on row
%           K + (m-1)*NB. The first K rows ramp up from zero to sample 1, the
%           last fix(NB/2) rows ramp down from sample M towards zero.
%           For N = 1 an interior row is (q*x(m+1) + (NB-q)*x(m)) / NBNS
%           (the sum first, then one product with 1/NBNS); for N ~= 1 it is
%           (q/NBNS)*x(m+1) + ((NB-q)/NBNS)*x(m). Weights are products with
%           1/NBNS, each operation rounded on its own. A NaN or Inf sample
%           also spoils the row after it, through its zero weight.
%           NBNS below 1, NaN or Inf gives an empty 0 by N result.
%
%   Errors
%     densify needs 2 input args: x, nbns      (any other number of inputs)
%     densify:xNotRealDouble      X is not a real, full double array
%     densify:nbnsNotRealDouble   NBNS is not a real, full double array
%     densify:nbnsEmpty           NBNS has no elements
%     densify:xNoRows             X has columns but no rows while NB >= 1
%     densify:xTooLarge           X has 2^31 or more rows, columns or elements
%     densify:outputTooLarge      NB*M rows or NB*M*N elements pass 2^31 - 1
%
%   Example
%     densify([4; 8], 4)'
%     % ans = 3  4  5  6  7  8  6  4
%     densify([1 10; 3 30], 2)
%     % ans = [1 10; 2 20; 3 30; 1.5 15]
%
%   See also PULSESUM, SLIDEDOT, INTERP1.

%!assert (densify ([4; 8], 4), [3; 4; 5; 6; 7; 8; 6; 4])
%!assert (densify ([1 10; 3 30], 2), [1 10; 2 20; 3 30; 1.5 15])
%!assert (densify ([1; 3], 2.5), [0.8; 1.6; 2.4000000000000004; 1.2000000000000002])
%!assert (size (densify ([1 2; 3 4], -2)), [0 2])
%!error <densify needs 2 input args: x, nbns> densify (1)
%!error <nbns must hold at least one element> densify (1, [])
