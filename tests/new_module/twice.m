%TWICE Add every element of an array to itself.
%   Y = TWICE(X) is X + X: each element the one rounded sum x(i) + x(i),
%   -0 for -0, Y of the size of X.
%
%   Example
%     twice([1.5; -0])   % the column 3 -0
%
%   See also DENSIFY.

%!assert (twice ([1.5; -0; 3]), [3; -0; 6])
%!demo
%! ## Every element doubled.
%! x = [1; 3; 2];
%! plot (1:3, x, "o", 1:3, twice (x), "x");
%! title ("twice (x)");
