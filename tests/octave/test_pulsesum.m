% pulsesum inside the host: hand-worked windows bit for bit, weighted and
% not, the two messages, and the refusals of inputs outside its limits,
% each followed by a call that shows the host still works.
function test_pulsesum()
  % The unsorted trains below are meant (their warning has its own test).
  state = warning('off', 'pulsesum:stoppedEarly');
  restore = onCleanup(@() warning(state));
  ramp = [1; 2; 3; 4];
  % {spinds, h_currents, twin, want}
  cases = {
    [1; 4; 6; 9; 2],              [1 10; 2 20; 3 30], [3 8],    [3 30; 1 10; 2 20; 4 40; 2 20; 3 30]
    [2; 7.9; 8; 12.5; 14; 15],    ramp,               [10 14],  [7; 4; 1; 2; 4]
    [3; 4; 5; 6],                 [1; 2; 3],          [5 5],    6
    zeros(0, 1),                 [1 2; 3 4],         [10 14],  zeros(5, 2)
    [],                           ramp,               [10 14],  zeros(5, 1)
    zeros(4, 0),                 ramp,               [10 14],  zeros(5, 1)
    [11; 12],                     zeros(0, 3),       [10 14],  zeros(5, 3)
    [11; 12],                     zeros(4, 0),       [10 14],  zeros(5, 0)
    [1; 2; 3],                    [1; 2; 3],          [10 14],  zeros(5, 1)
    8,                            ramp,               [10 14],  [3; 4; 0; 0; 0]
    [20; 11],                     ramp,               [10 14],  zeros(5, 1)
    14.5,                         ramp,               [10 14],  [0; 0; 0; 0; 1]
    [12; 9; 20; 11],              ramp,               [10 14],  [2; 3; 5; 2; 3]
    [4; 4],                       [1; 2; 3],          [3 8],    [0; 2; 4; 6; 0; 0]
    [11; NaN; 12],                ramp,               [10 14],  [0; 1; 2; 3; 4]
    [NaN; 11],                    ramp,               [10 14],  zeros(5, 1)
    [-Inf; 12],                   ramp,               [10 14],  [0; 0; 1; 2; 3]
    [11; -Inf; 12],               ramp,               [10 14],  [0; 1; 3; 5; 7]
    [11; Inf; 12],                ramp,               [10 14],  [0; 1; 2; 3; 4]
    -2.5,                         ramp,               [1 4],    zeros(4, 1)
    [3; -2.5],                    ramp,               [1 4],    [4; 0; 1; 2]
    [-7; -5],                     [1; 2; 3],          [-6 -3],  [2; 4; 2; 3]
    3,                            ones(4, 1),        [2.7 5.9],[0; 1; 1; 1]
    -1,                           [1; 2; 3],          [-1.5 1.2], [1; 2; 3]
    1,                            [1; 2],             [1 100; 5 -100], [1; 2; 0; 0; 0]
    5,                            [1 2 3],            [5 4],    zeros(0, 3)
    5,                            [1 2 3],            [5 1],    zeros(0, 3)
    5,                            ones(4, 3),         [2^31-0.5 -12], zeros(0, 3)
    [],                           [1 2],              [2^31-1 -2^31], zeros(0, 2)
    [11; 12],                     [-0; -0],           [10 14],  zeros(5, 1)
    11 + 5i,                      [1; 2] + 9i,        [10 12] + 1i, [0; 1; 2]
    10,                           1,                  [10 10 NaN], 1
    [2147483646; 2147483647.5],   [1; 2; 3],          [2147483645 2147483647], [0; 1; 3]
    [-2147483647.5; -2147483646], [1; 2; 3],          [-2147483648 -2147483646], [0; 1; 3]
  };
  for i = 1:size(cases, 1)
    check_bits(pulsesum(cases{i, 1}, cases{i, 2}, cases{i, 3}), cases{i, 4}, ...
               sprintf('case %d', i));
  end

  % Ascending spike trains against the sum the window defines.
  rng(5);
  for K = [1 3]
    for L = [1 5 40]
      spikes = sort(fix(rand(60, 1) * 400) - 50);
      h = randn(L, K);
      check_bits(pulsesum(spikes, h, [0 299]), plain_pulsesum(spikes, h, 0, 299), ...
                 sprintf('random train, L %d, K %d', L, K));
    end
  end

  % Weighted: {spinds, h_currents, twin, weights, want}. NaN weights belong
  % to spikes that add nothing (skipped, stopping, lost, -Inf): they are
  % never read.
  weighted = {
    [2; 7.9; 8; 12.5; 14; 15], ramp,               [10 14], [NaN; 0.5; 2; -1; 10; NaN],  [8; 8; -1; -2; 7]
    [1; 4; 6; 9; 2],           [1 10; 2 20; 3 30], [3 8],   [2 0.5; 3 0; -1 1; NaN NaN; NaN NaN], [6 15; 3 0; 6 0; 8 10; -2 20; -3 30]
    [4; 5],                    [1 10; 2 20],       [3 7],   [3; -2],                     [0 0; 3 30; 4 40; -4 -40; 0 0]
    [11; -Inf; 12; NaN; 13],   ramp,               [10 14], [1; NaN; 2; NaN; NaN],       [0; 1; 4; 7; 10]
    [11; 12],                  [1; 0; -1; 2],      [10 14], [Inf; NaN],                  [0; Inf; NaN; NaN; NaN]
    [11; 11],                  3,                  [11 11], [0.1; -0.1],                 0
    [11; 12],                  [1; 1],             [10 14], [-0; -0],                    zeros(5, 1)
    int32([11; 12]),           single(ramp),       [10 14], single([0.5; -3]),           [0; 0.5; -2; -4.5; -7]
    11,                        [1 3; 2 4],         [10 14], int8(-2),                    [0 0; -2 -6; -4 -8; 0 0; 0 0]
    [],                        ramp,               [10 14], zeros(0, 1),                 zeros(5, 1)
    zeros(4, 0),               ones(4, 2),         [10 14], zeros(0, 2),                 zeros(5, 2)
    5,                         [1 2 3],            [5 1],   NaN,                         zeros(0, 3)
  };
  for i = 1:size(weighted, 1)
    check_bits(pulsesum(weighted{i, 1:4}), weighted{i, 5}, sprintf('weighted case %d', i));
  end

  % Weights of ones give the bits of the call without weights, one weight
  % per spike those of K equal columns, and each element the products
  % summed in spike order (the trains stop at 1000, and the spikes after it
  % are lost; the warning has its own test).
  for K = [1 3]
    spikes = [sort(fix(rand(80, 1) * 400) - 50); 1000; fix(rand(20, 1) * 300)];
    h = randn(40, K);
    w = randn(numel(spikes), 1);
    plain = pulsesum(spikes, h, [0 299]);
    check_bits(pulsesum(spikes, h, [0 299], ones(numel(spikes), 1)), plain, ...
               sprintf('weights of ones, K %d', K));
    check_bits(pulsesum(spikes, h, [0 299], ones(numel(spikes), K)), plain, ...
               sprintf('K columns of ones, K %d', K));
    check_bits(pulsesum(spikes, h, [0 299], w), pulsesum(spikes, h, [0 299], repmat(w, 1, K)), ...
               sprintf('N x 1 against N x K, K %d', K));
    taken = spikes(1:80);
    check_bits(pulsesum(spikes, h, [0 299], w), ...
               plain_weighted(taken, h, w(1:80), 0, 299), sprintf('against the sums, K %d', K));
  end

  nargs = 'needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  pulsesum(spinds, h_currents, twin, weights)';
  not_real = 'weights must be a real, full (non-sparse) double, single or integer array';
  column = 'pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!';
  bounds = 'twin must hold finite window bounds whose truncations lie in [-2^31, 2^31 - 1]';
  large = 'the window twin(1) .. twin(2) by columns(h_currents) must stay within 2^31 - 1 elements';
  refusals = {
    @() pulsesum(),                                'pulsesum:nargin', nargs
    @() pulsesum(1, 1),                            'pulsesum:nargin', nargs
    @() pulsesum(1, 1, [0 1], 4, 5),               'pulsesum:nargin', nargs
    @() pulsesum(1, 1, [0 1], true),               'pulsesum:weightsNotRealDouble', not_real
    @() pulsesum(1, 1, [0 1], 'a'),                'pulsesum:weightsNotRealDouble', not_real
    @() pulsesum(1, 1, [0 1], 2i),                 'pulsesum:weightsNotRealDouble', not_real
    @() pulsesum(1, 1, [0 1], sparse(2)),          'pulsesum:weightsNotRealDouble', not_real
    @() pulsesum(1, 1, [0 1], {2}),                'pulsesum:weightsNotRealDouble', not_real
    @() pulsesum([1; 2; 3], [1 2], [0 1], [1; 2]), 'pulsesum:weightsSize', 'weights is 2 by 1; it must be numel(spinds) by 1 (one weight per spike) or numel(spinds) by columns(h_currents) (one per spike and waveform): 3 by 1 or 3 by 2'
    @() pulsesum([1; 2; 3], 1, [0 1], [1 2 3]),    'pulsesum:weightsSize', 'weights is 1 by 3; with one waveform column it must be numel(spinds) by K (one weight per spike for each of K output columns): 3 by K'
    @() pulsesum([1; 2], [1 2], [0 1], ones(2, 3)), 'pulsesum:weightsSize', 'weights is 2 by 3; it must be numel(spinds) by 1 (one weight per spike) or numel(spinds) by columns(h_currents) (one per spike and waveform): 2 by 1 or 2 by 2'
    @() pulsesum([1; 2], 1, [0 1], []),            'pulsesum:weightsSize', 'weights is 0 by 0; with one waveform column it must be numel(spinds) by K (one weight per spike for each of K output columns): 2 by K'
    @() pulsesum([1 2], 1, [0 1]),                 'pulsesum:spindsNotColumn', column
    @() pulsesum(zeros(0, 5), 1, [0 1]),           'pulsesum:spindsNotColumn', column
    @() pulsesum(ones(3), 1, [0 1]),               'pulsesum:spindsNotColumn', column
    @() pulsesum(1:3, 1, [0 1]),                   'pulsesum:spindsNotColumn', column
    @() pulsesum(true, 1, [0 1]),                  'pulsesum:spindsNotDouble', 'spinds must be a full (non-sparse) double, single or integer array'
    @() pulsesum(sparse(1), 1, [0 1]),             'pulsesum:spindsNotDouble', 'spinds must be a full (non-sparse) double, single or integer array'
    @() pulsesum('a', 1, [0 1]),                   'pulsesum:spindsNotDouble', 'spinds must be a full (non-sparse) double, single or integer array'
    @() pulsesum(1, true, [0 1]),                  'pulsesum:hCurrentsNotDouble', 'h_currents must be a full (non-sparse) double, single or integer array'
    @() pulsesum(1, sparse([1; 2]), [0 1]),        'pulsesum:hCurrentsNotDouble', 'h_currents must be a full (non-sparse) double, single or integer array'
    @() pulsesum(1, {1}, [0 1]),                   'pulsesum:hCurrentsNotDouble', 'h_currents must be a full (non-sparse) double, single or integer array'
    @() pulsesum(1, 1, 'ab'),                      'pulsesum:twinNotDouble', 'twin must be a full (non-sparse) double, single or integer array'
    @() pulsesum(1, 1, sparse([0 1])),             'pulsesum:twinNotDouble', 'twin must be a full (non-sparse) double, single or integer array'
    @() pulsesum(1, 1, 3),                         'pulsesum:twinTooShort', 'twin must hold at least two elements'
    @() pulsesum(1, 1, []),                        'pulsesum:twinTooShort', 'twin must hold at least two elements'
    @() pulsesum(1, 1, [NaN 3]),                   'pulsesum:twinOutOfRange', bounds
    @() pulsesum(1, 1, [0 Inf]),                   'pulsesum:twinOutOfRange', bounds
    @() pulsesum(1, 1, [-Inf 0]),                  'pulsesum:twinOutOfRange', bounds
    @() pulsesum(1, 1, [0 2^31]),                  'pulsesum:twinOutOfRange', bounds
    @() pulsesum(1, 1, [-2^31-1 0]),               'pulsesum:twinOutOfRange', bounds
    @() pulsesum(1, 1, [-2^31 2^31-1]),            'pulsesum:outputTooLarge', large
    @() pulsesum(1, [1 1], [0 2^30-1]),            'pulsesum:outputTooLarge', large
    @() with_outputs(2, @pulsesum, 8, ramp, [10 14]), 'pulsesum:nargout', 'pulsesum returns at most 1 output: y'
    @() with_outputs(3, @pulsesum, 8, ramp, [10 14]), 'pulsesum:nargout', 'pulsesum returns at most 1 output: y'
  };
  for i = 1:size(refusals, 1)
    what = sprintf('refusal %d', i);
    check_error(refusals{i, 1}, 'pulsesum', refusals{i, 2}, refusals{i, 3}, what);
    check_bits(pulsesum(8, ramp, [10 14]), [3; 4; 0; 0; 0], [what ', then a call']);
  end
  fprintf('pulsesum: %d cases, %d refusals passed\n', size(cases, 1), size(refusals, 1));
end

% The weighted sums term by term, spikes in order, for ascending whole
% spike times: each product rounded, then added.
function out = plain_weighted(spikes, h, w, t0, t1)
  [L, K] = size(h);
  out = zeros(t1 - t0 + 1, K);
  for i = 1:numel(spikes)
    for j = 1:K
      for q = 0:L-1
        t = spikes(i) + q;
        if (t >= t0 && t <= t1)
          out(t - t0 + 1, j) = out(t - t0 + 1, j) + w(i) * h(q + 1, j);
        end
      end
    end
  end
end

% The window's sums term by term, spikes in order, for ascending whole
% spike times.
function out = plain_pulsesum(spikes, h, t0, t1)
  [L, K] = size(h);
  out = zeros(t1 - t0 + 1, K);
  for s = spikes(:)'
    for j = 1:K
      for q = 0:L-1
        t = s + q;
        if (t >= t0 && t <= t1)
          out(t - t0 + 1, j) = out(t - t0 + 1, j) + h(q + 1, j);
        end
      end
    end
  end
end
