## octave_bench: time each module inside Octave against the functions a user
## would otherwise reach for, on the same work, and say whether their bits
## agree. Run from a folder where the modules are on the path.
function octave_bench ()
  rand ("state", 1);
  randn ("state", 1);
  printf ("%-44s %12s %12s %9s  %s\n", "work", "module (s)", "peer (s)", "speedup", "bits");

  ## slidedot against filter with the kernel reversed.
  for m = [8 64 512]
    n = 1e6;
    x = randn (1, n);
    h = randn (1, m);
    [t1, y] = best_time (@() slidedot (x, h));
    [t2, z] = best_time (@() filter (fliplr (h), 1, [x, zeros(1, m - 1)]));
    z = z(m:end);
    report (sprintf ("slidedot n=1e6 m=%d vs filter", m), t1, t2, y, z);
  endfor

  ## densify against the weight formula broadcast over whole rows, and interp1.
  for sz = {[1e6 1], [1e4 100], [100 1e4]}
    M = sz{1}(1); N = sz{1}(2); nb = 10;
    x = randn (M, N);
    [t1, y] = best_time (@() densify (x, nb));
    [t2, z] = best_time (@() densify_formula (x, nb));
    report (sprintf ("densify %dx%d nb=10 vs formula", M, N), t1, t2, y, z);
    [t3, w] = best_time (@() densify_interp1 (x, nb));
    report (sprintf ("densify %dx%d nb=10 vs interp1", M, N), t1, t3, y, w);
  endfor

  ## pulsesum against accumarray and a sparse spike train through filter.
  for K = [1 10]
    spikes = sort (fix (rand (1e5, 1) * 1e7));
    L = 100;
    h = randn (L, K);
    twin = [0, 1e7 - 1];
    [t1, y] = best_time (@() pulsesum (spikes, h, twin));
    [t2, z] = best_time (@() pulses_accumarray (spikes, h, twin));
    report (sprintf ("pulsesum 1e5 spikes, 1e7 window, K=%d vs accumarray", K), t1, t2, y, z);
    [t3, w] = best_time (@() pulses_filter (spikes, h, twin));
    report (sprintf ("pulsesum 1e5 spikes, 1e7 window, K=%d vs filter", K), t1, t3, y, w);
  endfor
endfunction

function [t, out] = best_time (f)
  t = Inf;
  for r = 1:5
    tic;
    out = f ();
    t = min (t, toc);
  endfor
endfunction

function report (what, tmod, tpeer, a, b)
  if (isequal (size (a), size (b)) && all (typecast (a(:), "uint64") == typecast (b(:), "uint64")))
    bits = "identical";
  elseif (isequal (size (a), size (b)))
    bits = sprintf ("differ (%d of %d elements, max |diff| %.3g)", nnz (a != b), numel (a), ...
                    max (abs (a(:) - b(:))));
  else
    bits = "shapes differ";
  endif
  printf ("%-44s %12.4f %12.4f %8.1fx  %s\n", what, tmod, tpeer, tpeer / tmod, bits);
endfunction

## The interpolation written with whole-row operations.
function y = densify_formula (x, nbns)
  [M, N] = size (x);
  nb = fix (nbns); dt = 1 / nbns; h = fix (nb / 2); k = nb - h;
  y = zeros (nb * M, N);
  q = (1:k)';
  y(1:k, :) = x(1, :) .* ((q + h) * dt);
  q = (1:nb)';
  a = q * dt; b = (nb - q) * dt;
  for m = 1:M-1
    y(k + (m - 1) * nb + (1:nb), :) = a .* x(m + 1, :) + b .* x(m, :);
  endfor
  i = (0:h-1)';
  y(nb * M - h + 1 + i, :) = x(M, :) .* ((nb - 1 - i) * dt);
endfunction

## Linear interpolation of each column padded with a zero beyond both ends.
function y = densify_interp1 (x, nbns)
  [M, N] = size (x);
  nb = fix (nbns); h = fix (nb / 2); k = nb - h;
  pos = ((1:nb * M)' - k) / nb;        # input position of every output row
  y = interp1 ((-1:M)', [zeros(1, N); x; zeros(1, N)], pos);
endfunction

function out = pulses_accumarray (spikes, h, twin)
  [L, K] = size (h);
  R = twin(2) - twin(1) + 1;
  t = spikes(:)' + (0:L-1)';           # L x n samples covered
  keep = t >= twin(1) & t <= twin(2);
  rows = t(keep) - twin(1) + 1;
  out = zeros (R, K);
  for j = 1:K
    hj = repmat (h(:, j), 1, numel (spikes));
    out(:, j) = accumarray (rows, hj(keep), [R, 1]);
  endfor
endfunction

function out = pulses_filter (spikes, h, twin)
  R = twin(2) - twin(1) + 1;
  train = full (sparse (spikes - twin(1) + 1, 1, 1, R, 1));
  out = zeros (R, columns (h));
  for j = 1:columns (h)
    out(:, j) = filter (h(:, j), 1, train);
  endfor
endfunction
