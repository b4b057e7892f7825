% slidedot inside the host: hand-worked sums bit for bit, the shapes it
% returns, and the refusals of inputs it cannot read safely, each followed
% by a call that shows the host still works. The comparison with filter
% runs in Octave only: MATLAB's filter need not sum in the same order.
function test_slidedot()
  % The shapes below are meant (their warnings have their own test).
  state = [warning('off', 'slidedot:signalNotRow'), warning('off', 'slidedot:kernelNotRow')];
  restore = onCleanup(@() warning(state));
  e30 = 2^-30;
  % {signal, kernel, want}
  cases = {
    [1 2 3 4 5],      [1 10 100],      [321 432 543 54 5]
    [0 1 -3],         -2,              [0 -2 6]
    [1 2 3],          [1 10 100],      [321 32 3]
    [5 6],            [1 10 100],      [65 6]
    5,                [1 10],          5
    zeros(1, 0),     1,               zeros(1, 0)
    zeros(2, 0),     1,               zeros(2, 0)
    [1 2 3; 4 5 6],   [1 10],          [41 2 0; 24 0 0]
    [1; 2; 3],        4,               [4; 0; 0]
    [1; 2; 3],        [4 5],           [4; 0; 0]
    [1 1 1],          [1 2; 3 4],      [4 4 1]
    [1 2 3],          [5; 6; 7],       [5 10 15]
    [1 2 3],          [1 Inf],         [Inf Inf 3]
    [1 2 NaN 4 5],    [1 1],           [3 NaN NaN 9 5]
    [2^53 1 -2^53],   [1 1 1],         [0 1-2^53 -2^53]
    [1 1+e30],        [-1 1+e30],      [2^-29 -(1+e30)]
    [1 2 3],          zeros(1, 0),    [0 0 0]
    [1 2 3],          zeros(0, 2),    [0 0 0]
    zeros(0, 4),     [1 2],           zeros(0, 4)
    [1 2],            [1 10 100 Inf],  [21 2]
  };
  for i = 1:size(cases, 1)
    check_bits(slidedot(cases{i, 1}, cases{i, 2}), cases{i, 3}, sprintf('case %d', i));
  end
  check_bits(slidedot([1 2 3], [1 1], 'forward'), [3 5 3], 'the forward shape named');
  y = slidedot([0 1 -3], -2);
  check_bits(y(1), 0, 'the first sum starts from +0');

  % Long signals run the vector paths: the rounding cases in every lane,
  % and random data against the defining sum.
  for at = 1:140
    x = zeros(1, 141);
    x(at:at+1) = [1 1+e30];
    y = slidedot(x, [-1 1+e30]);
    check_bits(y(at), 2^-29, sprintf('no fused multiply-add at %d', at));
  end
  rng(9);
  for n = [1 7 63 64 65 200 301]
    for m = unique([1 2 8 9 64 n-1 n n+1 n+5])
      if (m < 0)
        continue;
      end
      x = randn(1, n);
      h = randn(1, m);
      check_bits(slidedot(x, h), plain_slidedot(x, h), sprintf('n %d, m %d', n, m));
    end
  end

  % Octave's filter sums in the same order: on finite data (full-precision
  % values from the default generator) the padded filter gives the same
  % bits, for kernels shorter than, as long as and longer than the signal.
  if exist('OCTAVE_VERSION', 'builtin')
    rng(17);
    compared = 0;
    for n = [1 2 9 64 65 300 1000]
      for m = unique([1 2 3 4 7 8 9 16 33 64 n-1 n n+1 n+2])
        if (m < 1)
          continue;
        end
        x = randn(1, n);
        h = randn(1, m);
        padded = filter(flipud(h(:)), 1, [x(:); zeros(m - 1, 1)]);
        check_bits(slidedot(x, h), padded(m:m+n-1).', sprintf('filter, n %d, m %d', n, m));
        compared = compared + n;
      end
    end
  end

  nargs = 'slidedot needs 2 input args: signal, kernel';
  sig = 'signal must be a real, full (non-sparse) double, single or integer array';
  ker = 'kernel must be a real, full (non-sparse) double, single or integer array';
  refusals = {
    @() slidedot(),                       'slidedot:notEnoughInputs', nargs
    @() slidedot([1 2 3]),                'slidedot:notEnoughInputs', nargs
    @() slidedot([1 2] + 1i, 1),          'slidedot:signalNotRealDouble', sig
    @() slidedot(sparse([1 2]), 1),       'slidedot:signalNotRealDouble', sig
    @() slidedot(true(1, 2), 1),          'slidedot:signalNotRealDouble', sig
    @() slidedot({1 2}, 1),               'slidedot:signalNotRealDouble', sig
    @() slidedot('ab', 1),                'slidedot:signalNotRealDouble', sig
    @() slidedot([1 2], 1i),              'slidedot:kernelNotRealDouble', ker
    @() slidedot([1 2], sparse(1)),       'slidedot:kernelNotRealDouble', ker
    @() slidedot([1 2], true),            'slidedot:kernelNotRealDouble', ker
    @() slidedot([1 2], struct()),        'slidedot:kernelNotRealDouble', ker
    @() with_outputs(2, @slidedot, [1 2 3], [1 10]), 'slidedot:nargout', 'slidedot returns at most 1 output: y'
  };
  for i = 1:size(refusals, 1)
    what = sprintf('refusal %d', i);
    check_error(refusals{i, 1}, 'slidedot', refusals{i, 2}, refusals{i, 3}, what);
    check_bits(slidedot([1 2 3], [1 10]), [21 32 3], [what ', then a call']);
  end
  fprintf('slidedot: %d cases, %d refusals passed\n', size(cases, 1), size(refusals, 1));
end

% The defining sum, one rounded product and one rounded addition a term.
function y = plain_slidedot(x, h)
  n = numel(x);
  m = numel(h);
  y = zeros(size(x));
  for i = 1:n
    acc = 0;
    for l = 1:min(m, n - i + 1)
      acc = acc + h(l) * x(i + l - 1);
    end
    y(i) = acc;
  end
end
