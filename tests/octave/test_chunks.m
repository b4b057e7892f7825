% The recipes of the help texts for a long recording in chunks, taken from
% the text as the user reads it ("help NAME") and evaluated as written,
% give the one call's bits: densify with one sample of overlap and the rows
% between each chunk's samples kept, pulsesum by consecutive windows given
% the spikes that reach each one (and given all spikes).
function test_chunks()
  state = warning('off', 'densify:fractionalFactor');
  restore = onCleanup(@() warning(state));
  n = check_densify_chunks();
  n = n + check_pulsesum_chunks();
  fprintf('chunks: %d chunked calls evaluated from the help texts, all bit for bit\n', n);
end

% The help line of NAME that starts with START (blanks trimmed) up to the
% first line after it that is "end", joined by newlines.
function code = recipe_of(name, start)
  lines = strtrim(strsplit(help(name), sprintf('\n')));
  k = find(strncmp(lines, start, numel(start)));
  if (numel(k) ~= 1)
    error('help %s: %d lines start with ''%s'', want 1', name, numel(k), start);
  end
  last = k + find(strcmp(lines(k+1:end), 'end'), 1);
  code = strjoin(lines(k:last), sprintf('\n'));
end

function count = check_densify_chunks()
  recipe = recipe_of('densify', '[M, N] = size(x); NB = fix(nbns);');
  % Sizes, chunk lengths and factors: chunks of one sample, of two, of
  % more, one chunk of all; one column and several; non-finite samples.
  cases = {
    'one column, chunks of 7',            [100 1],  7, 4
    'one column, chunks of one sample',   [12 1],   1, 3
    'one column, chunks of two, nb 1',    [9 1],    2, 1
    'one column, one chunk longer',       [5 1],    8, 5
    'three columns, chunks of 13, nb 10', [200 3], 13, 10
    'two columns, chunks of 2, nb 2.5',   [31 2],   2, 2.5
    'eight columns, chunks of 50, nb 17', [333 8], 50, 17
    'one sample',                         [1 1],    3, 6
    'a row of signals',                   [1 5],    1, 4
    'non-finite samples, chunks of 3',    [40 2],   3, 7
    'non-finite, one column, chunks of 4',[40 1],   4, 6
  };
  count = 0;
  for i = 1:size(cases, 1)
    [what, sz, c, nbns] = cases{i, :};
    x = randn(sz);
    if (strncmp(what, 'non-finite', 10))
      x(fix(rand(6, 1) * numel(x)) + 1) = [NaN; Inf; -Inf; -0; 4.9e-324; NaN];
    end
    X = x;
    y = [];  % made by the recipe
    eval(recipe);
    check_bits(y, densify(X, nbns), sprintf('help densify, chunks: %s', what));
    count = count + ceil(sz(1) / c);
  end
end

function count = check_pulsesum_chunks()
  recipe = recipe_of('pulsesum', 'L = size(h, 1); y = zeros(T1 - T0 + 1');
  % The recipe given all spikes: its call with s(k) and w(k, :) as s and w.
  whole = strrep(recipe, 'pulsesum(s(k), h, [t0 t1], w(k, :))', 'pulsesum(s, h, [t0 t1], w)');
  if (strcmp(whole, recipe))
    error('help pulsesum: the chunked call is not pulsesum(s(k), h, [t0 t1], w(k, :))');
  end
  % Windows, chunk lengths, waveform and weight columns: chunks shorter
  % than the waveform and longer, of one sample, one chunk of all;
  % duplicate times, whole ones before the window, inside and past it,
  % non-whole ones that are not negative (the help's exception: a negative
  % one just below a later chunk's t0 - L + 1), NaN last; one waveform for
  % K weight columns; non-finite weights in the last weight column.
  cases = {
    'chunks of 10, L 30',                  [-50 400], 10, 30, 2, 1
    'chunks of one sample',                [0 60],     1,  7, 1, 1
    'chunks of 97, L 5, one weight each',  [20 1000], 97,  5, 3, 1
    'one chunk longer than the window',    [5 40],   100, 12, 1, 1
    'one waveform, seven weight columns',  [0 300],   23, 40, 1, 7
    'L 1, three columns, weights each',    [-3 200],   9,  1, 3, 3
  };
  count = 0;
  for i = 1:size(cases, 1)
    [what, twin, c, L, K, W] = cases{i, :};
    T0 = twin(1);
    T1 = twin(2);
    span = T1 - T0 + 2 * L + 20;
    s = sort([fix(rand(300, 1) * span) + T0 - L - 10; ...
              rand(60, 1) * span + max(T0 - L - 10, 0); repmat(T0 + 3, 4, 1); NaN]);
    h = randn(L, K);
    w = randn(numel(s), W);
    w(fix(rand(3, 1) * numel(s)) + 1, end) = [NaN; Inf; -Inf];
    want = pulsesum(s, h, [T0 T1], w);
    for form = {recipe, whole}
      y = [];  % made by the recipe
      eval(form{1});
      check_bits(y, want, sprintf('help pulsesum, chunks: %s', what));
      count = count + ceil((T1 - T0 + 1) / c);
    end
  end
end
