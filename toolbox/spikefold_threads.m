function n = spikefold_threads(count)
%SPIKEFOLD_THREADS Threads a large call of the modules shares its work among.
%   N = SPIKEFOLD_THREADS() returns how many threads a large call of
%   densify, pulsesum or slidedot would use now: the setting, else the CPUs
%   this process may run on (its affinity mask and, on Linux, its cgroup's
%   CPU quota rounded up, as a batch system or a container sets them), at
%   most 256; in MATLAB at most maxNumCompThreads too (1 in a parallel
%   pool's workers).
%
%   SPIKEFOLD_THREADS(N) sets the count to N for this session and the
%   processes it starts, N a whole number from 1 on (1: the calling thread
%   alone). SPIKEFOLD_THREADS('auto') or SPIKEFOLD_THREADS(0) gives the
%   choice back to the system. OLD = SPIKEFOLD_THREADS(N) also returns the
%   count before the change.
%
%   The setting is the environment variable SPIKEFOLD_NUM_THREADS, which
%   the modules read at each large call; setting it before MATLAB or Octave
%   starts (SPIKEFOLD_NUM_THREADS=4 octave) does the same. Small calls run
%   on the calling thread alone whatever the count. Results never depend
%   on it: each element is computed whole by one thread, in the order a
%   single thread computes it, so every count gives the same bits.
%
%   A large call can be interrupted with Ctrl-C in Octave (both kinds of
%   module): it stops within a few hundredths of a second, assigns no
%   result, and Octave goes on. MATLAB gives MEX functions no way to see
%   the interrupt, so there the call runs to its end first.
%
%   Arguments
%     N      a real whole number from 0 on (0: automatic), or 'auto'.
%            Anything else stops with spikefold:badThreadCount.
%
%   Example
%     old = spikefold_threads(2);   % large calls use 2 threads from now on
%     n = spikefold_threads()       % n = 2
%     spikefold_threads(old);       % the count before, as a number
%     spikefold_threads('auto');    % the system's choice again
%
%   See also DENSIFY, PULSESUM, SLIDEDOT, SPIKEFOLD.

% The automatic count is read here from the same sources the modules read
% (host/threads.cpp): on Linux the thread's affinity list and the cgroup's
% quota files, elsewhere the host's own count of usable CPUs (Octave's
% nproc, which asks the affinity mask or the online CPUs as the modules
% do; in MATLAB maxNumCompThreads, at most the logical CPUs the modules
% count, which bounds them anyway). Reading it from a module instead would
% need a calling form no module documents, or a fourth compiled module for
% one number; the Python package asks the compiled code itself
% (spikefold.get_num_threads), and its tests check that both agree.
if nargin > 0
    before = currentCount();
    setCount(count);
    if nargout > 0
        n = before;
    end
    return;
end
n = currentCount();
end

function setCount(count)
name = 'SPIKEFOLD_NUM_THREADS';
if ischar(count) && (isrow(count) || isempty(count)) && strcmpi(count, 'auto')
    setenv(name, '');
    return;
end
if ~isnumeric(count) || ~isscalar(count) || ~isreal(count) || issparse(count) ...
        || ~isfinite(double(count)) || double(count) < 0 || double(count) ~= fix(double(count))
    error('spikefold:badThreadCount', ...
          'spikefold_threads takes a whole number of threads from 1 on, or 0 or ''auto'' for the automatic count');
end
count = double(count);
if count == 0
    setenv(name, '');
else
    setenv(name, sprintf('%.0f', count));
end
end

% The count a large call takes now, as host/threads.cpp's threadsForCall
% computes it: the setting read as the modules read it, else the CPUs.
function n = currentCount()
most = 256;
n = parsedSetting(getenv('SPIKEFOLD_NUM_THREADS'), most);
if n == 0
    n = cpusAvailable(most);
end
if ~exist('OCTAVE_VERSION', 'builtin')
    n = min(n, maxNumCompThreads);
end
end

% A whole number from 1 on (blanks before it, blanks and line ends after
% it), at most `most`; 0 for anything else.
function n = parsedSetting(text, most)
n = 0;
digits = regexp(text, '^[ \t]*([0-9]+)[ \t\r\n]*$', 'tokens', 'once');
if isempty(digits)
    return;
end
value = str2double(digits{1});
if value >= 1
    n = min(value, most);
end
end

function n = cpusAvailable(most)
octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
n = 0;
if isunix && ~ismac
    n = affinityCount();
end
if n == 0
    if octave
        n = octaveCpus();
    else
        n = maxNumCompThreads;
    end
end
if isunix && ~ismac
    quota = quotaCpus();
    if quota > 0 && quota < n
        n = quota;
    end
end
n = max(1, min(n, most));
end

function n = octaveCpus()
n = nproc();
end

% The CPUs of this thread's affinity list (Cpus_allowed_list, e.g.
% "0-3,8,10-11"), 0 where it cannot be read.
function n = affinityCount()
n = 0;
text = '';
for file = {'/proc/thread-self/status', '/proc/self/status'}
    if isfile(file{1})
        text = fileread(file{1});
        break;
    end
end
list = regexp(text, 'Cpus_allowed_list:[ \t]*([0-9,\-]+)', 'tokens', 'once');
if isempty(list)
    return;
end
for range = strsplit(list{1}, ',')
    ends = str2double(strsplit(range{1}, '-'));
    if numel(ends) == 1
        n = n + 1;
    else
        n = n + ends(2) - ends(1) + 1;
    end
end
end

% The cgroup's CPU quota rounded up to whole CPUs, 0 where none is set:
% cgroup v2's cpu.max ("max 100000", or the quota and the period), else
% v1's cpu.cfs_quota_us and cpu.cfs_period_us.
function n = quotaCpus()
n = 0;
if isfile('/sys/fs/cgroup/cpu.max')
    fields = sscanf(fileread('/sys/fs/cgroup/cpu.max'), '%f');
    if numel(fields) < 2
        return;
    end
    quota = fields(1);
    period = fields(2);
elseif isfile('/sys/fs/cgroup/cpu/cpu.cfs_quota_us')
    quota = sscanf(fileread('/sys/fs/cgroup/cpu/cpu.cfs_quota_us'), '%f');
    period = sscanf(fileread('/sys/fs/cgroup/cpu/cpu.cfs_period_us'), '%f');
    if isempty(quota) || isempty(period)
        return;
    end
else
    return;
end
if quota > 0 && period > 0
    n = ceil(quota / period);
end
end
