% spikefold_threads: the count set, read back and given back to the system;
% the setting as the modules read it (SPIKEFOLD_NUM_THREADS, typed by hand
% too); bad counts refused with spikefold:badThreadCount; and large calls
% of every module with the same bits at every count.
function test_threads()
  name = 'SPIKEFOLD_NUM_THREADS';
  before = getenv(name);
  cleanup = onCleanup(@() setenv(name, before));
  setenv(name, '');
  % MATLAB bounds the count by maxNumCompThreads too.
  bound = 256;
  if ~exist('OCTAVE_VERSION', 'builtin')
    bound = min(bound, maxNumCompThreads);
  end
  automatic = spikefold_threads();
  if ~isnumeric(automatic) || ~isscalar(automatic) || automatic < 1 || automatic > 256 ...
      || automatic ~= fix(automatic)
    error('spikefold_threads() gives %s, not a count from 1 to 256', mat2str(automatic));
  end

  % {what is passed, the count read back after it, the variable after it}
  sets = {
    3,         3,         '3'
    1,         1,         '1'
    int8(5),   5,         '5'
    300,       256,       '300'
    'auto',    automatic, ''
    7,         7,         '7'
    0,         automatic, ''
    'AUTO',    automatic, ''
  };
  for k = 1:size(sets, 1)
    spikefold_threads(sets{k, 1});
    what = sprintf('after setting number %d', k);
    check_count(spikefold_threads(), min(sets{k, 2}, bound), what);
    if ~strcmp(getenv(name), sets{k, 3})
      error('%s the variable is "%s", want "%s"', what, getenv(name), sets{k, 3});
    end
  end
  spikefold_threads(4);
  old = spikefold_threads(2);
  check_count(old, min(4, bound), 'the count returned by a change');
  check_count(spikefold_threads(), min(2, bound), 'the count after the change');

  % The variable as typed by hand: read as the modules read it.
  % {its text, the count}
  typed = {
    '6',        6
    ' 6 ',      6
    '08',       8
    '',         automatic
    '0',        automatic
    '-3',       automatic
    '2.5',      automatic
    '4 threads', automatic
    'many',     automatic
  };
  for k = 1:size(typed, 1)
    setenv(name, typed{k, 1});
    check_count(spikefold_threads(), min(typed{k, 2}, bound), sprintf('SPIKEFOLD_NUM_THREADS="%s"', typed{k, 1}));
  end

  % Counts refused, the setting left as it was.
  spikefold_threads(3);
  bad = {-1, 2.5, NaN, Inf, -Inf, [1 2], [], 1 + 2i, true, 'four', '', {2}, struct('n', 2), sparse(2)};
  for k = 1:numel(bad)
    try
      spikefold_threads(bad{k});
    catch err
      if ~strcmp(err.identifier, 'spikefold:badThreadCount')
        error('bad count %d: identifier "%s", want spikefold:badThreadCount', k, err.identifier);
      end
      check_count(spikefold_threads(), min(3, bound), sprintf('after bad count %d', k));
      continue;
    end
    error('bad count %d (a %s) was taken', k, class(bad{k}));
  end

  % Large calls (above the size from which work is cut into pieces): the
  % bits of one thread at every count.
  spikes = sort(rand(4000, 1)) * 5000;
  currents = rand(1000, 2) - 0.5;
  signal = rand(1, 20000) - 0.5;
  kernel = rand(1, 300) - 0.5;
  weights = rand(4000, 2);
  x = rand(20000, 3) - 0.5;
  calls = {
    'pulsesum', @() pulsesum(spikes, currents, [1 6000])
    'weighted pulsesum', @() pulsesum(spikes, currents, [1 6000], weights)
    'slidedot', @() slidedot(signal, kernel)
    'densify', @() densify(x, 40)
  };
  for c = 1:size(calls, 1)
    spikefold_threads(1);
    one = calls{c, 2}();
    for count = [2 3 7]
      spikefold_threads(count);
      check_bits(calls{c, 2}(), one, sprintf('%s on %d threads', calls{c, 1}, count));
    end
  end
  fprintf('threads: set, read back, refused and the same bits at every count\n');
end

function check_count(got, want, what)
  if ~isequal(got, want)
    error('%s: the count is %s, want %s', what, mat2str(got), mat2str(want));
  end
end
