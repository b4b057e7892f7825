% slidedot's shapes and dims against a plain loop over the defining sum, bit
% for bit: hand-worked cases, random data with NaN and infinities, every
% column and every row of a matrix, and the help text's chunking recipe
% evaluated as written against the one call.
function test_slidedot_shapes()
  shapes = {'forward', 'valid', 'same', 'full'};
  cases = {
    % signal           kernel        shape      want
    [1 2 3 4 5],       [1 10 100],   'full',    [100 210 321 432 543 54 5]
    [1 2 3 4 5],       [1 10 100],   'same',    [210 321 432 543 54]
    [1 2 3 4 5],       [1 10 100],   'valid',   [321 432 543]
    [1 2 3 4 5],       [1 10 100 1000], 'same', [2100 3210 4321 5432 543]
    [1 2],             [1 10 100],   'valid',   zeros(1, 0)
    [1 2],             [1 10 100],   'same',    [210 21]
    [1 2],             [1 10 100],   'full',    [100 210 21 2]
    [1 2 3],           [Inf 1],      'full',    [1 Inf Inf Inf]
    [1 2 3],           zeros(1, 0),  'valid',   [0 0 0 0]
    [1 2 3],           zeros(1, 0),  'full',    [0 0]
    [-0 1],            [1 1],        'full',    [0 1 1]
  };
  for i = 1:size(cases, 1)
    check_bits(slidedot(cases{i, 1}, cases{i, 2}, cases{i, 3}), cases{i, 4}, ...
               sprintf('case %d (%s)', i, cases{i, 3}));
  end
  check_bits(slidedot([1 2 3 4 5], [1 10 100], 'SaMe'), [210 321 432 543 54], 'letter case');

  % Random data with NaN, infinities and signed zeros, every shape.
  for n = [0 1 2 5 17 64 129 300]
    for m = unique([0 1 2 3 8 33 n n+1 n+7])
      x = randn(1, n);
      h = randn(1, m);
      if n > 3
        x(2) = NaN;
        x(end) = -0;
      end
      if m > 2
        h(end) = Inf;
      end
      for s = 1:numel(shapes)
        check_bits(slidedot(x, h, shapes{s}), plain_lags(x, h, shapes{s}), ...
                   sprintf('%s, n %d, m %d', shapes{s}, n, m));
      end
    end
  end

  % Every column (dim 1) and every row (dim 2): each the bits of its own call.
  X = randn(300, 7);
  h = randn(1, 21);
  for s = 1:numel(shapes)
    Y1 = slidedot(X, h, shapes{s}, 1);
    Y2 = slidedot(X.', h.', shapes{s}, 2);
    for c = 1:size(X, 2)
      want = slidedot(X(:, c).', h, shapes{s});
      check_bits(Y1(:, c), want.', sprintf('dim 1, %s, column %d', shapes{s}, c));
      check_bits(Y2(c, :), want, sprintf('dim 2, %s, row %d', shapes{s}, c));
    end
  end

  % The help text's recipe for a long recording in chunks, as written, for
  % every shape and several chunk lengths: the one call's bits.
  recipe = chunk_recipe();
  x = randn(1, 2000);
  for m = [1 2 7 64 257]
    h = randn(1, m);
    n = numel(x);
    for s = 1:numel(shapes)
      [first, count] = lags_of(shapes{s}, n, m);
      for step = [7 100 999 3000]
        y = run_recipe(recipe, x, h, n, m, first, count, step);
        check_bits(y, slidedot(x, h, shapes{s}), ...
                   sprintf('chunks of %d, %s, m %d', step, shapes{s}, m));
      end
    end
  end

  refusals = {
    @() slidedot([1 2 3], [1 1], 'middle'), 'slidedot:badShape', ...
        'shape must be ''forward'', ''valid'', ''same'' or ''full'', not ''middle'''
    @() slidedot([1 2 3], [1 1], 7), 'slidedot:badShape', ...
        'shape must be ''forward'', ''valid'', ''same'' or ''full'' (a char row)'
    @() slidedot([1 2 3], [1 1], 'same', 3), 'slidedot:badDim', ...
        'dim must be 1 (every column a signal) or 2 (every row a signal), a real scalar'
    @() slidedot([1 2 3], [1 1], 'same', [1 2]), 'slidedot:badDim', ...
        'dim must be 1 (every column a signal) or 2 (every row a signal), a real scalar'
    @() slidedot([1 2 3], [1 1], 'same', 1, 1), 'slidedot:tooManyInputs', ...
        'slidedot takes at most 4 input args: signal, kernel, shape, dim'
  };
  for i = 1:size(refusals, 1)
    check_error(refusals{i, 1}, 'slidedot', refusals{i, 2}, refusals{i, 3}, sprintf('refusal %d', i));
  end
end

function [first, count] = lags_of(shape, n, m)
  switch shape
    case 'forward'
      first = 0; count = n;
    case 'valid'
      first = 0; count = max(n - m + 1, 0);
    case 'same'
      first = -floor(m / 2); count = n;
    otherwise
      first = -(m - 1); count = max(n + m - 1, 0);
  end
end

% The element at each lag of the shape: from +0, l ascending, only the
% samples inside the signal.
function y = plain_lags(x, h, shape)
  n = numel(x);
  m = numel(h);
  [first, count] = lags_of(shape, n, m);
  y = zeros(1, count);
  for i = 1:count
    k = first + i - 1;
    s = 0;
    for l = 1:m
      if k + l >= 1 && k + l <= n
        s = s + h(l) * x(k + l);
      end
    end
    y(i) = s;
  end
end

% The recipe's lines of "help slidedot", from "y = zeros(1, 0);" to its
% closing "end".
function lines = chunk_recipe()
  text = strsplit(help('slidedot'), sprintf('\n'));
  start = find(strcmp(strtrim(text), 'y = zeros(1, 0);'), 1);
  if isempty(start)
    error('help slidedot: no chunking recipe');
  end
  stop = start + find(strcmp(strtrim(text(start+1:end)), 'end'), 1);
  lines = strtrim(text(start:stop));
end

function y = run_recipe(recipe, x, h, n, m, first, count, step)
  eval(strjoin(recipe, sprintf('\n')));
end
