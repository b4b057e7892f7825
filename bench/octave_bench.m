## octave_bench (BUILD, BENCH, KERNEL_RESULTS): times each module inside
## Octave, as a native module (.oct) and as a MEX module side by side,
## against the host's floor (zeros of the same output, and a write of fresh
## memory of the output's size made as the modules make it), against the
## functions a user would otherwise reach for, and (slidedot, pulsesum)
## against the multiply-then-add ceiling for the same number of terms, and
## prints the ratios and whether the bits agree (by how much they differ
## when not). pulsesum also runs on a simulator's input: about one spike a
## sample and long waveforms, without and with weights. BUILD is the folder that holds oct/ and mex/; BENCH (BUILD/../bench
## when not given) holds the benchmark build's fresh_write module.
## KERNEL_RESULTS, when given, is the JSON file of the kernel benchmark that
## ran just before in the same run (tools/bench.sh passes it): it gives the
## ceiling; without it slidedot's and pulsesum's shares are left out. Runs are interleaved
## and the best and median of several kept, since the machine is shared. It
## also times the host's own filter before the modules ran and after each of
## them, and ends with a long session: many calls of large outputs with other
## work between them.
function octave_bench (build, bench, kernel_results)
  if (nargin < 2)
    bench = fullfile (build, "..", "bench");
  endif
  ceiling = struct ("path", "", "best", NaN, "median", NaN);
  if (nargin >= 3)
    ceiling = read_ceiling (kernel_results);
  endif
  addpath (fullfile (fileparts (mfilename ("fullpath")), "..", "tests", "octave"));
  guard = both_kinds (build);
  addpath (bench);
  leave = onCleanup (@() rmpath (bench));
  if (exist ("fresh_write") != 3)
    error ("octave_bench: no fresh_write module in %s (build with the benchmarks on)", bench);
  endif
  run_all (ceiling);
endfunction

function run_all (ceiling)
  rand ("state", 1);
  randn ("state", 1);
  [~, cpu] = system ("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2");
  [~, flags] = system ("grep -m1 '^flags' /proc/cpuinfo");
  wide = regexp (flags, '\<(avx2|fma|avx512f)\>', "match");
  printf ("CPU: %s (%s; %d cores, %d of them for this run)\n", strtrim (cpu), strjoin (wide, " "), ...
          nproc ("all"), nproc ());
  [~, thp] = system ("cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null");
  printf ("transparent huge pages: %s", thp);
  printf ("Octave %s; best of %d interleaved runs; times in ms\n", OCTAVE_VERSION, runs ());
  if (isempty (ceiling.path))
    printf ("no multiply-then-add ceiling from the kernel benchmark of this run: slidedot's and pulsesum's shares left out\n\n");
  else
    printf ("multiply-then-add ceiling (%s, the widest path, measured by the kernel benchmark of this run): %.3g terms/s best, %.3g median\n\n", ...
            ceiling.path, ceiling.best, ceiling.median);
  endif

  ## The host's filter in a clean state, before any module ran.
  fx = randn (1e6, 1);
  fb = randn (8, 1);
  filter_before = best ({@() filter (fb, 1, fx)});

  printf ("%-52s %9s %9s %9s  %-26s %s\n", "work", ".oct", ".mex", "other", "ratio", "bits");
  ## The tiny call: what a call costs beyond the host's own floor (the
  ## project's target: at most 1.2x zeros(8,1)), the floating-point mode
  ## read included.
  x4 = [1; 2; 3; 4];
  [t, tm] = best ({@() tiny_calls (@densify, x4, 3), @() tiny_calls (@densify_mex, x4, 3), ...
                   @() tiny_calls (@zeros, 8, 1)});
  line ("densify([1;2;3;4], 3), 2000 calls, vs zeros(8,1)", t, t(1) / t(3), "x the time of zeros", ...
        sprintf ("median %.2fx, .mex %.2fx", tm(1) / tm(3), tm(2) / tm(3)));
  ## slidedot against filter with the kernel reversed.
  for m = [8 64 512]
    n = 1e6;
    x = randn (1, n);
    h = randn (1, m);
    [t, tm] = best ({@() slidedot (x, h), @() slidedot_mex (x, h), ...
                     @() filter (fliplr (h), 1, [x, zeros(1, m - 1)])});
    y = slidedot (x, h);
    z = filter (fliplr (h), 1, [x, zeros(1, m - 1)]);
    line (sprintf ("slidedot n=1e6 m=%d vs filter", m), t, t(3) / t(1), "x filter's speed", ...
          bits (y(1:end-m+1), z(m:end-m+1)));
    ceiling_line (slide_terms (n, m), t, tm, ceiling);
  endfor

  ## densify against zeros of its output, and interp1.
  for sz = {[1e6 1], [1e4 100], [100 1e4]}
    M = sz{1}(1); N = sz{1}(2); nb = 10;
    x = randn (M, N);
    [~, advised] = fresh_write (nb * M, N, true);
    [t, tm] = best ({@() densify (x, nb), @() densify_mex (x, nb), @() zeros (nb * M, N), ...
                     @() fresh_write (nb * M, N, true), @() fresh_write (nb * M, N, false)});
    line (sprintf ("densify %gx%g nb=10 vs zeros", M, N), t, t(1) / t(3), "x the time of zeros", ...
          bits (densify (x, nb), densify_mex (x, nb)));
    floor_line (8 * nb * M * N, advised, t, tm);
    if (N <= 100)
      t2 = best ({@() densify (x, nb), @() densify_mex (x, nb), @() densify_interp1 (x, nb)});
      line (sprintf ("densify %gx%g nb=10 vs interp1", M, N), t2, t2(3) / t2(1), ...
            "x interp1's speed", "");
    endif
  endfor

  ## pulsesum against zeros of its output and accumarray.
  window = 4e6;
  spikes = sort (fix (rand (1e5, 1) * window));
  for K = [1 10]
    L = 100;
    h = randn (L, K);
    twin = [0, window - 1];
    [~, advised] = fresh_write (window, K, true);
    [t, tm] = best ({@() pulsesum (spikes, h, twin), @() pulsesum_mex (spikes, h, twin), ...
                     @() zeros (window, K), @() fresh_write (window, K, true), ...
                     @() fresh_write (window, K, false)});
    line (sprintf ("pulsesum 1e5 spikes, 4e6 window, K=%d vs zeros", K), t, t(1) / t(3), ...
          "x the time of zeros", bits (pulsesum (spikes, h, twin), pulsesum_mex (spikes, h, twin)));
    floor_line (8 * window * K, advised, t, tm);
    ceiling_line (pulse_terms (spikes, L, twin, K), t, tm, ceiling);
    if (K == 1)
      t2 = best ({@() pulsesum (spikes, h, twin), @() pulsesum_mex (spikes, h, twin), ...
                  @() pulses_accumarray (spikes, h, twin)});
      line ("pulsesum 1e5 spikes, 4e6 window, K=1 vs accumarray", t2, t2(3) / t2(1), ...
            "x accumarray's speed", bits (pulsesum (spikes, h, twin), pulses_accumarray (spikes, h, twin)));
    endif
  endfor

  simulator_input (ceiling);

  ## What telling the caller of lost spikes costs: a train that stops at a
  ## late spike and has 1e5 more after it (counted, the warning turned off)
  ## against the same train without them (the same result).
  h = randn (100, 10);
  twin = [0, window - 1];
  lost = [spikes; window + 10; spikes];
  state = warning ("off", "pulsesum:stoppedEarly");
  t = best ({@() pulsesum (lost, h, twin), @() pulsesum_mex (lost, h, twin), ...
             @() pulsesum (spikes, h, twin)});
  warning (state);
  line ("pulsesum, 1e5 spikes lost after a stop (K=10) vs none", t, t(1) / t(3), ...
        "x the time without", bits (pulsesum (spikes, h, twin), pulsesum_mex (spikes, h, twin)));

  ## The host's filter right after one call of each module.
  printf ("\nfilter(b, 1, x), 1e6 x 1, b of 8: %.2f ms before any module ran\n", 1e3 * filter_before);
  calls = {"densify", @() densify (randn (1000, 3), 10); "densify_mex", @() densify_mex (randn (1000, 3), 10);
           "slidedot", @() slidedot (randn (1, 1e4), randn (1, 64));
           "slidedot_mex", @() slidedot_mex (randn (1, 1e4), randn (1, 64));
           "pulsesum", @() pulsesum ((1:100)', randn (10, 2), [0 999]);
           "pulsesum_mex", @() pulsesum_mex ((1:100)', randn (10, 2), [0 999])};
  for i = 1:rows (calls)
    after = Inf;
    for r = 1:runs ()
      calls{i, 2} ();
      tic; filter (fb, 1, fx); after = min (after, toc);
    endfor
    printf ("  after %-13s %.2f ms, %.2fx the time before\n", calls{i, 1}, 1e3 * after, ...
            after / filter_before);
  endfor

  long_session (fb, fx);
endfunction

## A long session: in this one session, many calls that each make an 80 MB
## output, with other work between the calls as a user's script has it:
## arrays of mixed sizes made and dropped, some kept over many calls in
## place of older ones, a filter, and the next input drawn. densify of both
## kinds, zeros of the same output and the fresh write take their turns
## call by call, their order rotated every round, and each call is timed
## alone. The project's targets: densify's p90 no worse than zeros' p90, its
## worst at most 1.2x zeros' worst.
function long_session (fb, fx)
  calls = {"densify .oct", @(x) densify (x, 10);
           "densify .mex", @(x) densify_mex (x, 10);
           "zeros(1e5,100)", @(x) zeros (1e5, 100);
           "fresh write, huge pages advised", @(x) fresh_write (1e5, 100, true);
           "fresh write, not advised", @(x) fresh_write (1e5, 100, false)};
  n = 24;
  P = rows (calls);
  t = zeros (n, P);
  sizes = [1e3 3e4 5e5 2e6 4.5e6];     # elements: 8 kB to 36 MB
  kept = cell (1, 7);                   # arrays that outlive several calls
  results = cell (1, P);                # each call's output, kept until its next call
  k = 0;
  for r = 1:n
    for p = circshift (1:P, r - 1, 2)
      k++;
      a = rand (sizes(1 + mod (k, 5)), 1);
      b = 2 * ones (sizes(1 + mod (k + 2, 5)), 1);
      kept{1 + mod (k, numel (kept))} = randn (sizes(1 + mod (3 * k, 5)), 1);
      y = filter (fb, 1, fx);
      clear a b y;
      x = randn (1e4, 100);
      tic;
      out = calls{p, 2} (x);
      t(r, p) = toc;
      results{p} = out;
      clear out x;
    endfor
  endfor
  clear results kept;

  s = sort (t, 1);
  p50 = median (t, 1);
  p90 = s(ceil (0.9 * n), :);          # nearest rank
  worst = s(end, :);
  z = 3;                                # zeros
  fw = 4;                               # the fresh write as the modules' outputs get it
  printf ("\nlong session: %d calls of each, one session, other work between the calls; ms\n", n);
  printf ("(p90 by nearest rank: time %d of the %d sorted; the fresh write's as the modules' outputs get theirs)\n", ...
          ceil (0.9 * n), n);
  printf ("%-34s %8s %8s %8s %8s %14s %14s %14s\n", "call (x = randn(1e4,100))", "best", "p50", ...
          "p90", "worst", "p90 / zeros'", "worst / zeros'", "p50 / fresh's");
  for p = 1:P
    printf ("%-34s %8.2f %8.2f %8.2f %8.2f %13.2fx %13.2fx %13.2fx\n", calls{p, 1}, ...
            1e3 * s(1, p), 1e3 * p50(p), 1e3 * p90(p), 1e3 * worst(p), p90(p) / p90(z), ...
            worst(p) / worst(z), p50(p) / p50(fw));
  endfor
  for p = 1:2
    printf ("target, %s: p90 %.2f ms vs zeros' %.2f ms: %s; worst %.2f ms vs 1.2x zeros' worst %.2f ms: %s\n", ...
            calls{p, 1}, 1e3 * p90(p), 1e3 * p90(z), verdict (p90(p) <= p90(z)), ...
            1e3 * worst(p), 1e3 * 1.2 * worst(z), verdict (worst(p) <= 1.2 * worst(z)));
  endfor
endfunction

function s = verdict (met)
  if (met)
    s = "met";
  else
    s = "NOT met";
  endif
endfunction

## The multiply-then-add ceiling of the widest vector path (the one the
## modules take) from the kernel benchmark's JSON results: terms per second,
## best and median of its repetitions; no path when the file or the ceiling
## is missing.
function c = read_ceiling (file)
  c = struct ("path", "", "best", NaN, "median", NaN);
  if (! exist (file, "file"))
    warning ("octave_bench: no kernel benchmark results in %s", file);
    return;
  endif
  b = jsondecode (fileread (file)).benchmarks;
  if (! iscell (b))
    b = num2cell (b);
  endif
  for path = {"portable", "avx2", "avx512"}     # narrowest first
    rate = [];
    for i = 1:numel (b)
      if (strcmp (b{i}.name, ["ceiling/" path{1}]) && strcmp (b{i}.run_type, "iteration"))
        rate(end + 1) = b{i}.terms_s;
      endif
    endfor
    if (! isempty (rate))
      c = struct ("path", path{1}, "best", max (rate), "median", median (rate));
    endif
  endfor
endfunction

## pulsesum on a simulator's input, as Brian 2 records one: 99171 spikes
## at whole samples, about one a sample, waveforms of 2000 samples over a
## window of 1e5 samples, one waveform; without and with weights (one per
## spike). Beside the modules: the multiply-then-add ceiling for the same
## terms, and what a user would otherwise write, the spike counts of each
## sample (accumarray) filtered or convolved with the waveform. Those add a
## sample's spikes as count times waveform, and filter, conv and fftconv sum
## in their own order, so their bits may differ; the last column says
## whether they agree and by how much they differ.
function simulator_input (ceiling)
  n = 99171; L = 2000; window = 1e5;
  spikes = sort (fix (rand (n, 1) * window));
  h = randn (L, 1);
  w = randn (n, 1);
  twin = [0, window - 1];
  terms = pulse_terms (spikes, L, twin, 1);
  ## Each call, the call whose time it is measured against, and the call
  ## whose bits it is checked against: the weighted calls' times against
  ## the unweighted .oct's, their bits against the weighted .oct's.
  calls = {"pulsesum .oct", @() pulsesum (spikes, h, twin), 1, 1;
           "pulsesum .mex", @() pulsesum_mex (spikes, h, twin), 1, 1;
           "pulsesum .oct, weighted", @() pulsesum (spikes, h, twin, w), 1, 3;
           "pulsesum .mex, weighted", @() pulsesum_mex (spikes, h, twin, w), 1, 3;
           "accumarray counts, filter (h, 1, c) (inexact)", @() counts_filter (spikes, h, twin, []), 1, 1;
           "accumarray counts, conv (c, h) (inexact)", @() counts_conv (spikes, h, twin, [], @conv), 1, 1;
           "accumarray counts, fftconv (c, h) (inexact)", @() counts_conv (spikes, h, twin, [], @fftconv), 1, 1;
           "accumarray weights, filter (h, 1, c) (inexact)", @() counts_filter (spikes, h, twin, w), 3, 3;
           "accumarray weights, conv (c, h) (inexact)", @() counts_conv (spikes, h, twin, w, @conv), 3, 3;
           "accumarray weights, fftconv (c, h) (inexact)", @() counts_conv (spikes, h, twin, w, @fftconv), 3, 3};
  [t, tm] = best (calls(:, 2)');
  outs = cellfun (@(f) f (), calls(:, 2), "UniformOutput", false);
  printf ("\npulsesum on a simulator's input: %d spikes at whole samples (about one a sample), L = %d, window 1e5, K = 1: %.4g terms\n", ...
          n, L, terms);
  printf ("%-48s %16s %20s %19s %-22s %s\n", "call", "ms best / median", "terms/s best / med", ...
          "of the ceiling b / m", "  time / pulsesum's", "bits against pulsesum .oct (weighted: .oct weighted)");
  for i = 1:rows (calls)
    share = "";
    if (! isempty (ceiling.path))
      share = sprintf ("%8.1f%% / %6.1f%%", 100 * terms / t(i) / ceiling.best, ...
                       100 * terms / tm(i) / ceiling.median);
    endif
    against = "";
    if (calls{i, 3} != i)
      against = sprintf ("%6.2fx %s", t(i) / t(calls{i, 3}), strrep (calls{calls{i, 3}, 1}, "pulsesum ", ""));
    endif
    printf ("%-48s %7.2f / %6.2f %9.3g / %8.3g %19s %-22s %s\n", calls{i, 1}, 1e3 * t(i), 1e3 * tm(i), ...
            terms / t(i), terms / tm(i), share, against, bits (outs{i}, outs{calls{i, 4}}));
  endfor
  if (! isempty (ceiling.path))
    printf ("%-48s %7.2f / %6.2f %9.3g / %8.3g %19s %6.2fx .oct\n", ...
            sprintf ("multiply-then-add ceiling (%s), the same terms", ceiling.path), ...
            1e3 * terms / ceiling.best, 1e3 * terms / ceiling.median, ceiling.best, ceiling.median, ...
            "100.0% / 100.0%", terms / ceiling.best / t(1));
  else
    printf ("no multiply-then-add ceiling from the kernel benchmark of this run: the shares left out\n");
  endif
  printf ("inexact: a sample's spikes enter as their count (or the sum of their weights) times the waveform,\n");
  printf ("and filter, conv and fftconv (by FFT) sum in their own order: close, not the same bits\n");
endfunction

## The spike counts (or the weights' sums) of each sample of the window,
## from the spikes inside it, filtered with the waveform: what a user would
## write for whole sample times.
function y = counts_filter (spikes, h, twin, w)
  y = filter (h, 1, sample_counts (spikes, twin, w));
endfunction

## The same through a convolution (conv or fftconv), cut to the window.
function y = counts_conv (spikes, h, twin, w, convolve)
  y = convolve (sample_counts (spikes, twin, w), h);
  y = y(1:twin(2) - twin(1) + 1);
endfunction

function c = sample_counts (spikes, twin, w)
  p = fix (spikes);
  inside = p >= twin(1) & p <= twin(2);
  if (isempty (w))
    w = 1;
  else
    w = w(inside);
  endif
  c = accumarray (p(inside) - twin(1) + 1, w, [twin(2) - twin(1) + 1, 1]);
endfunction

## The terms pulsesum sums for spikes all taken (ascending, none past the
## window) and waveforms of L samples, K of them: each spike's samples
## inside the window, times K.
function terms = pulse_terms (spikes, L, twin, K)
  p = fix (spikes);
  terms = K * sum (max (min (p + L - 1, twin(2)) - max (p, twin(1)) + 1, 0));
endfunction

## The multiply-add terms slidedot sums for a signal of n and a kernel of m:
## m for each of the n - m + 1 full positions, fewer for the m - 1 last ones.
function terms = slide_terms (n, m)
  q = max (n - m + 1, 0);
  short = min (m - 1, n);
  terms = m * q + short * (short + 1) / 2;
endfunction

## slidedot's terms per second, best and median, and their share of the
## ceiling's best and median.
function ceiling_line (terms, t, tm, ceiling)
  rate = terms ./ t(1:2);
  rate_m = terms ./ tm(1:2);
  if (isempty (ceiling.path))
    printf ("    terms/s, best / median: .oct %.3g / %.3g, .mex %.3g / %.3g\n", rate(1), rate_m(1), ...
            rate(2), rate_m(2));
    return;
  endif
  printf ("    terms/s, best / median: .oct %.3g / %.3g, %.1f%% / %.1f%% of the %s ceiling; .mex %.3g / %.3g, %.1f%% / %.1f%%\n", ...
          rate(1), rate_m(1), 100 * rate(1) / ceiling.best, 100 * rate_m(1) / ceiling.median, ...
          ceiling.path, rate(2), rate_m(2), 100 * rate(2) / ceiling.best, ...
          100 * rate_m(2) / ceiling.median);
endfunction

## A large output's times against the fresh writes of its size timed with
## it: t(4) made as the modules make theirs (huge pages advised when as
## large as theirs are), t(5) without the advice; best, then median.
function floor_line (bytes, advised, t, tm)
  if (advised)
    how = "huge pages advised";
  else
    how = "too small for the advice";
  endif
  printf ("    vs a fresh write of the %.0f MB output, as the modules' (%s) %.2f / %.2f ms, not advised %.2f / %.2f ms:\n", ...
          bytes / 1e6, how, 1e3 * t(4), 1e3 * tm(4), 1e3 * t(5), 1e3 * tm(5));
  printf ("      .oct %.2fx / %.2fx, .mex %.2fx / %.2fx (best); medians .oct %.2fx / %.2fx, .mex %.2fx / %.2fx\n", ...
          t(1) / t(4), t(1) / t(5), t(2) / t(4), t(2) / t(5), ...
          tm(1) / tm(4), tm(1) / tm(5), tm(2) / tm(4), tm(2) / tm(5));
endfunction

## 2000 calls of f (a, b), each through the same kind of handle.
function y = tiny_calls (f, a, b)
  for k = 1:2000
    y = f (a, b);
  endfor
endfunction

function n = runs ()
  n = 7;
endfunction

## Best and median time of each function, the functions run in turn.
function [t, med] = best (fs)
  times = zeros (runs (), numel (fs));
  for r = 1:runs ()
    for i = 1:numel (fs)
      tic;
      out = fs{i} ();
      times(r, i) = toc;
      clear out;
    endfor
  endfor
  t = min (times, [], 1);
  med = median (times, 1);
endfunction

function line (what, t, ratio, unit, agree)
  other = "";
  if (numel (t) > 2)
    other = sprintf ("%9.2f", 1e3 * t(3));
  endif
  printf ("%-52s %9.2f %9.2f %9s  %6.2f%-20s %s\n", what, 1e3 * t(1), 1e3 * t(2), other, ratio, ...
          unit, agree);
endfunction

function s = bits (a, b)
  if (! isequal (size (a), size (b)))
    s = "shapes differ";
  elseif (all ((typecast (a(:), "uint64") == typecast (b(:), "uint64")) | (isnan (a(:)) & isnan (b(:)))))
    s = "identical";
  else
    s = sprintf ("differ in %d of %d, by at most %.3g", nnz (a != b), numel (a), max (abs (a(:) - b(:))));
  endif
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
