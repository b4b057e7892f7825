% pulsesum(spinds, h, twin, W) with a single waveform h (L by 1) and K
% weight columns: K columns with the bits of the call with h repeated,
% pulsesum(spinds, repmat(h, 1, K), twin, W), and column j those of the
% call with W(:, j) alone; the shape of a reversed window, 0 by K.
function test_one_waveform()
  state = warning('off', 'pulsesum:stoppedEarly');
  restore = onCleanup(@() warning(state));
  % what, K, L, window, spike order, a weight column with NaN and Inf
  cases = {
    'K 1',                                   1, 20, [0 500],  'ascending',  0
    'K 2',                                   2,  7, [-10 300], 'ascending',  0
    'K 7, L 1',                              7,  1, [0 200],  'ascending',  0
    'K 33, long waveform',                  33, 90, [5 900],  'ascending',  0
    'K 7, NaN and Inf weights in column 4',  7, 15, [0 400],  'ascending',  4
    'K 2, NaN and Inf weights in column 1',  2, 15, [0 400],  'ascending',  1
    'K 7, descending spikes',                7, 12, [0 300],  'descending', 0
    'K 33, duplicate spikes',               33,  9, [0 300],  'duplicates', 0
    'K 7, unsorted with duplicates',         7, 12, [0 300],  'unsorted',   3
    'K 7, reversed window',                  7, 12, [300 10], 'ascending',  0
    'K 33, window of one sample',           33, 12, [50 50],  'ascending',  0
  };
  n = 0;
  for i = 1:size(cases, 1)
    [what, K, L, twin, order, bad] = cases{i, :};
    s = fix(rand(400, 1) * (abs(twin(2) - twin(1)) + 2 * L + 10)) + min(twin) - L - 5;
    s = [s; s(1:40) + rand(40, 1)];
    switch order
      case 'ascending'
        s = sort(s);
      case 'descending'
        s = sort(s, 'descend');
      case 'duplicates'
        s = sort([s; s(1:100); repmat(s(7), 5, 1)]);
      case 'unsorted'
        s = [s; s(1:100)];
    end
    h = randn(L, 1);
    W = randn(numel(s), K);
    if (bad > 0)
      W(fix(rand(9, 1) * numel(s)) + 1, bad) = [NaN; Inf; -Inf; NaN; Inf; -Inf; -0; 0; NaN];
    end
    y = pulsesum(s, h, twin, W);
    check_bits(y, pulsesum(s, repmat(h, 1, K), twin, W), [what ': against h repeated']);
    for j = 1:K
      check_bits(y(:, j), pulsesum(s, h, twin, W(:, j)), sprintf('%s: column %d alone', what, j));
    end
    if (twin(2) < twin(1) && ~isequal(size(y), [0 K]))
      error('%s: size %s, want [0 %d]', what, mat2str(size(y)), K);
    end
    n = n + numel(y);
  end
  fprintf('one waveform: %d cases, %d elements with the bits of the waveform repeated\n', ...
          size(cases, 1), n);
end
