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
## them; then each large call on one thread (SPIKEFOLD_NUM_THREADS=1) and on
## all the threads a call takes (the setting as the session has it, unset:
## every CPU the process may use), side by side, against the limits on as
## many threads (the ceiling the kernel benchmark ran on all of them at
## once, a fresh write by all of them, each its share), with the best,
## median and worst call, and slidedot with a long kernel against fftfilt
## and filter; and it ends with a long session: many calls of large outputs
## with other work between them.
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
    printf ("multiply-then-add ceiling (%s, the widest path, measured by the kernel benchmark of this run): %.3g terms/s best, %.3g median\n", ...
            ceiling.path, ceiling.best, ceiling.median);
    printf ("on the %d threads a large call takes (as the calls below run unless told): %.3g terms/s best, %.3g median\n\n", ...
            ceiling.threads, ceiling.threads_best, ceiling.threads_median);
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
  on_all_threads (ceiling);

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
## The same ceiling run on all the threads a module's large call takes, at
## once (their rates summed), is threads_best and threads_median, on
## threads threads (the run's spikefold_threads; NaN and 0 when missing).
function c = read_ceiling (file)
  c = struct ("path", "", "best", NaN, "median", NaN, "threads_best", NaN, ...
              "threads_median", NaN, "threads", 0);
  if (! exist (file, "file"))
    warning ("octave_bench: no kernel benchmark results in %s", file);
    return;
  endif
  results = jsondecode (fileread (file));
  b = results.benchmarks;
  if (! iscell (b))
    b = num2cell (b);
  endif
  ## The rows of the path table, narrowest first, as the kernel benchmark
  ## gives them (spikefold_paths).
  paths = cell (1, 0);
  if (isfield (results, "context") && isfield (results.context, "spikefold_paths"))
    paths = strsplit (strtrim (results.context.spikefold_paths));
    paths = paths(! cellfun ("isempty", paths));
  endif
  if (isempty (paths))
    warning ("octave_bench: the kernel benchmark results in %s name no paths (spikefold_paths)", file);
  endif
  for path = paths     # narrowest first
    rate = [];
    shared = [];
    for i = 1:numel (b)
      if (! strcmp (b{i}.run_type, "iteration"))
        continue;
      endif
      if (strcmp (b{i}.name, ["ceiling/" path{1}]))
        rate(end + 1) = b{i}.terms_s;
      elseif (strncmp (b{i}.name, ["ceiling-threads/" path{1} "/"], numel (path{1}) + 17))
        shared(end + 1) = b{i}.terms_s;     # named .../manual_time
      endif
    endfor
    if (! isempty (rate))
      c.path = path{1};
      c.best = max (rate);
      c.median = median (rate);
      c.threads_best = NaN;
      c.threads_median = NaN;
      if (! isempty (shared))
        c.threads_best = max (shared);
        c.threads_median = median (shared);
      endif
    endif
  endfor
  if (isfield (results, "context") && isfield (results.context, "spikefold_threads"))
    c.threads = str2double (results.context.spikefold_threads);
  endif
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
    if (! isnan (ceiling.threads_best))
      printf ("%-48s %7.2f / %6.2f %9.3g / %8.3g %19s %6.2fx .oct\n", ...
              sprintf ("the same ceiling on %d threads", ceiling.threads), ...
              1e3 * terms / ceiling.threads_best, 1e3 * terms / ceiling.threads_median, ...
              ceiling.threads_best, ceiling.threads_median, "", ...
              terms / ceiling.threads_best / t(1));
    endif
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
  if (! isnan (ceiling.threads_best))
    printf ("    of the ceiling on the %d threads a large call takes: .oct %.1f%% / %.1f%%, .mex %.1f%% / %.1f%%\n", ...
            ceiling.threads, 100 * rate(1) / ceiling.threads_best, ...
            100 * rate_m(1) / ceiling.threads_median, 100 * rate(2) / ceiling.threads_best, ...
            100 * rate_m(2) / ceiling.threads_median);
  endif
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

## Each large call on one thread (SPIKEFOLD_NUM_THREADS=1) and on all the
## threads a call takes (the setting as the session had it: unset, every CPU
## the process may use), the two in turn in one run, against the limits on
## as many threads: the arithmetic (the dense pulsesum train, slidedot with
## kernels of 512 and 5000) against the multiply-then-add ceiling run on that
## many threads at once (the kernel benchmark's, this run; target: at least
## 70%), the large outputs (densify 1e4 x 100, pulsesum with K = 10) against
## a fresh write of the output by that many threads, each its share, made
## as the modules make their outputs (target: within 1.3x). Best, median
## and worst of the interleaved calls. Then slidedot with a kernel of 5000
## against fftfilt (by FFT, inexact) and filter (direct, in another order)
## on the same signal.
function on_all_threads (ceiling)
  T = ceiling.threads;
  if (! (T >= 1))
    T = str2double (getenv ("SPIKEFOLD_NUM_THREADS"));
    if (! (T >= 1))
      T = nproc ();
    endif
  endif
  printf ("\none thread (SPIKEFOLD_NUM_THREADS=1) and all %d threads (%s), in turn in one run, against the limits on as many threads;\n", ...
          T, given_setting ());
  printf ("ms best / median / worst of %d calls; the share of the limit best / median\n", runs ());
  printf ("%-46s %7s %28s %21s   %s\n", "call", "threads", "ms best / median / worst", ...
          "limit ms best / median", "against the limit, best / median");

  ## The arithmetic against the ceiling on as many threads.
  n = 99171; L = 2000; window = 1e5;
  spikes = sort (fix (rand (n, 1) * window));
  h = randn (L, 1);
  w = randn (n, 1);
  twin = [0, window - 1];
  dense = pulse_terms (spikes, L, twin, 1);
  x = randn (1, 1e6);
  h512 = randn (1, 512);
  cases = {"pulsesum dense train (99171 spikes, L = 2000)", @() pulsesum (spikes, h, twin), dense;
           "pulsesum dense train, weighted", @() pulsesum (spikes, h, twin, w), dense;
           "slidedot n = 1e6, m = 512", @() slidedot (x, h512), slide_terms(1e6, 512)};
  fs = {};
  for i = 1:rows (cases)
    fs(end + 1:end + 2) = {@() with_threads(1, cases{i, 2}), @() with_threads(0, cases{i, 2})};
  endfor
  [t, tm, tw] = best (fs);
  for i = 1:rows (cases)
    for k = 1:2
      j = 2 * (i - 1) + k;
      share_line (cases{i, 1}, k, T, [t(j) tm(j) tw(j)], cases{i, 3}, ceiling);
    endfor
  endfor

  ## The large outputs against the fresh write on as many threads.
  nb = 10;
  xd = randn (1e4, 100);
  wide = 4e6;
  sp = sort (fix (rand (1e5, 1) * wide));
  h10 = randn (100, 10);
  cases = {"densify 1e4 x 100, nb = 10 (80 MB)", @() densify (xd, nb), 1e5, 100;
           "pulsesum 1e5 spikes, 4e6 window, K = 10 (320 MB)", @() pulsesum (sp, h10, [0, wide - 1]), wide, 10};
  for i = 1:rows (cases)
    r = cases{i, 3}; c = cases{i, 4};
    [~, advised] = fresh_write (r, c, true);
    [t, tm, tw] = best ({@() with_threads(1, cases{i, 2}), @() with_threads(0, cases{i, 2}), ...
                         @() fresh_write(r, c, true), @() fresh_write(r, c, true, T)});
    for k = 1:2
      if (advised)
        how = "huge pages advised";
      else
        how = "not advised: too small or no free blocks";
      endif
      ratio = t(k) / t(k + 2);
      printf ("%-46s %7d %8.2f / %7.2f / %7.2f %10.2f / %8.2f   %.2fx / %.2fx the fresh write by %d (%s): %s\n", ...
              cases{i, 1}, thread_count (k, T), 1e3 * t(k), 1e3 * tm(k), 1e3 * tw(k), ...
              1e3 * t(k + 2), 1e3 * tm(k + 2), ratio, tm(k) / tm(k + 2), thread_count (k, T), ...
              how, target (ratio <= 1.3, "within 1.3x"));
    endfor
  endfor

  ## slidedot with a long kernel against fftfilt and filter, the signal
  ## padded with m - 1 zeros and the kernel reversed, the output cut to
  ## slidedot's: fftfilt 7 times, filter (about m multiply-adds a sample, on
  ## one thread) 3 times, each beside slidedot on one and on all threads.
  m = 5000;
  h5 = randn (1, m);
  slide = @() slidedot (x, h5);
  viafft = @() fftfilt_forward (x, h5);
  direct = @() filter_forward (x, h5);
  [t, tm, tw] = best ({@() with_threads(1, slide), @() with_threads(0, slide), viafft});
  for k = 1:2
    share_line ("slidedot n = 1e6, m = 5000", k, T, [t(k) tm(k) tw(k)], slide_terms (1e6, m), ceiling);
  endfor
  y = slidedot (x, h5);
  printf ("%-46s %7d %8.2f / %7.2f / %7.2f   %.2fx / %.2fx slidedot's time on one thread, %.2fx / %.2fx on %d; %s\n", ...
          "fftfilt, the same (by FFT, inexact)", 1, 1e3 * t(3), 1e3 * tm(3), 1e3 * tw(3), ...
          t(3) / t(1), tm(3) / tm(1), t(3) / t(2), tm(3) / tm(2), T, bits (y, viafft ()));
  [t, tm, tw] = best ({@() with_threads(1, slide), @() with_threads(0, slide), direct}, 3);
  printf ("%-46s %7d %8.2f / %7.2f / %7.2f   %.2fx / %.2fx slidedot's time on one thread, %.2fx / %.2fx on %d; %s\n", ...
          "filter, the same (3 calls, direct)", 1, 1e3 * t(3), 1e3 * tm(3), 1e3 * tw(3), ...
          t(3) / t(1), tm(3) / tm(1), t(3) / t(2), tm(3) / tm(2), T, bits (y, direct ()));
  with_threads (0);
endfunction

## A line of an arithmetic call on one thread (k = 1) or all T (k = 2):
## times (best, median, worst), the ceiling's time for its terms on as many
## threads and the share of it.
function share_line (what, k, T, t, terms, ceiling)
  if (k == 1)
    best_rate = ceiling.best; median_rate = ceiling.median;
  else
    best_rate = ceiling.threads_best; median_rate = ceiling.threads_median;
  endif
  if (isnan (best_rate))
    printf ("%-46s %7d %8.2f / %7.2f / %7.2f   %.3g terms/s (no ceiling from this run)\n", what, ...
            thread_count (k, T), 1e3 * t(1), 1e3 * t(2), 1e3 * t(3), terms / t(1));
    return;
  endif
  share = terms / t(1) / best_rate;
  printf ("%-46s %7d %8.2f / %7.2f / %7.2f %10.2f / %8.2f %6.1f%% / %5.1f%% of the %s ceiling on %d: %s\n", ...
          what, thread_count (k, T), 1e3 * t(1), 1e3 * t(2), 1e3 * t(3), 1e3 * terms / best_rate, ...
          1e3 * terms / median_rate, 100 * share, 100 * terms / t(2) / median_rate, ceiling.path, ...
          thread_count (k, T), target (share >= 0.7, "at least 70%"));
endfunction

function n = thread_count (k, T)
  n = 1;
  if (k == 2)
    n = T;
  endif
endfunction

function s = target (met, what)
  s = sprintf ("target %s %s", what, verdict (met));
endfunction

## What SPIKEFOLD_NUM_THREADS was when the session began ("unset" or its
## value); the all-threads calls run with it as it was.
function s = given_setting ()
  s = with_threads (-1);
endfunction

## With count 1, calls f with SPIKEFOLD_NUM_THREADS=1; with count 0, with
## the setting as the session had it at the first call here (unset, or the
## value it had); with no f, only sets it so. Count -1 returns that first
## setting as text.
function out = with_threads (count, f)
  persistent first;
  persistent had;
  if (isempty (had))
    first = getenv ("SPIKEFOLD_NUM_THREADS");
    had = true;
  endif
  if (count < 0)
    out = "SPIKEFOLD_NUM_THREADS unset";
    if (! isempty (first))
      out = ["SPIKEFOLD_NUM_THREADS=" first];
    endif
    return;
  endif
  if (count == 1)
    setenv ("SPIKEFOLD_NUM_THREADS", "1");
  elseif (isempty (first))
    unsetenv ("SPIKEFOLD_NUM_THREADS");
  else
    setenv ("SPIKEFOLD_NUM_THREADS", first);
  endif
  out = [];
  if (nargin > 1)
    out = f ();
  endif
endfunction

## slidedot's output through fftfilt: the kernel reversed, the signal padded
## with m - 1 zeros, the output from sample m on.
function y = fftfilt_forward (x, h)
  m = numel (h);
  y = fftfilt (fliplr (h), [x, zeros(1, m - 1)]);
  y = y(m:end);
endfunction

## The same through filter.
function y = filter_forward (x, h)
  m = numel (h);
  y = filter (fliplr (h), 1, [x, zeros(1, m - 1)]);
  y = y(m:end);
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

## Best, median and worst time of each function, the functions run in
## turn, count times (runs () when not given).
function [t, med, worst] = best (fs, count)
  if (nargin < 2)
    count = runs ();
  endif
  times = zeros (count, numel (fs));
  for r = 1:count
    for i = 1:numel (fs)
      tic;
      out = fs{i} ();
      times(r, i) = toc;
      clear out;
    endfor
  endfor
  t = min (times, [], 1);
  med = median (times, 1);
  worst = max (times, [], 1);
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
