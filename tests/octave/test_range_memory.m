% Many calls with ranges (1:n) as inputs leave the process's resident
% memory where it was: nothing of an input is kept or leaked per call. Where
% the system does not report resident memory (no /proc), or an address
% sanitizer keeps freed memory aside, the test says so and skips.
function test_range_memory()
  if (~exist('/proc/self/status', 'file'))
    fprintf('range memory: skipped, no /proc/self/status here\n');
    return;
  end
  if (~isempty(strfind(getenv('LD_PRELOAD'), 'san')))
    fprintf('range memory: skipped under a sanitizer, which holds freed memory back\n');
    return;
  end
  % The ranges are rows: densify and pulsesum say so, every call. Each
  % warning's own state is given back (a whole table of states given back
  % leaves an identifier it did not hold as it was set).
  state = [warning('off', 'densify:fractionalFactor'), warning('off', 'densify:xRow'), ...
           warning('off', 'pulsesum:hCurrentsRow')];
  restore = onCleanup(@() warning(state));
  calls = {
    'densify',  @() densify(1:3, 2)
    'pulsesum', @() pulsesum(3:3, 1:3, 0:9)
    'slidedot', @() slidedot(1:50, 1:4)
  };
  count = 100000;
  for k = 1:size(calls, 1)
    f = calls{k, 2};
    for i = 1:2000
      f();
    end
    before = resident_kib();
    for i = 1:count
      f();
    end
    grown = resident_kib() - before;
    % A leak of even 40 bytes a call would be 4 MB here.
    if (grown > 2048)
      error('%s: resident memory grew by %d KiB over %d calls with range inputs', ...
            calls{k, 1}, grown, count);
    end
    fprintf('%s: resident memory grew by %d KiB over %d calls with range inputs\n', ...
            calls{k, 1}, grown, count);
  end
end

function kib = resident_kib()
  status = fileread('/proc/self/status');
  kib = regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once');
  kib = str2double(kib{1});
end
