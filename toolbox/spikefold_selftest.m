function ok = spikefold_selftest(file)
%SPIKEFOLD_SELFTEST Check that the modules give the bits every release keeps.
%   SPIKEFOLD_SELFTEST runs every case of the file of calls and outputs
%   that ships with the toolbox (spikefold_cases.txt) on the modules found
%   on the path, compares each output bit for bit, and prints a short
%   report: where each module the cases call resolves, the number of cases
%   and the first mismatches. When a case fails it stops with the error
%   spikefold:selftestFailed, whose message names the first failing case.
%
%   OK = SPIKEFOLD_SELFTEST() returns true when every case gives its bits
%   and false otherwise, after the same report, without an error.
%
%   SPIKEFOLD_SELFTEST(FILE) and OK = SPIKEFOLD_SELFTEST(FILE) read the
%   cases from FILE instead.
%
%   The file holds every calling form of the three functions on inputs of
%   every class they read (double, single and the integer classes), with
%   weights, slidedot's shapes and dims and densify's positions, on
%   subnormals, signed zeros, infinities and NaNs, empty and one-sample
%   inputs, and sizes that reach the vector paths and the tiled sums. Its
%   outputs are defined to the bit, so they are the same on every machine,
%   compiler and vector path, in MATLAB, Octave and Python, and a release
%   keeps them unless its NEWS says otherwise. Every output element that
%   is not NaN must have the file's bits exactly (signed zeros included);
%   an output NaN matches any NaN, since IEEE 754 leaves the sign and
%   payload of a NaN that an operation makes open. The file's header gives
%   its grammar, which any program can read.
%
%   The cases run on the vector path the modules choose for each input, as
%   every call does (a small input takes the 2-lane path, a larger one the
%   widest this CPU has); the test suite also runs them on builds that
%   have only the portable paths. The modules' warnings (fractional factor,
%   stopped early, layouts) are off during the run, and each setting is
%   given back afterwards.
%
%   Arguments
%     FILE   the name of a file of cases in that grammar; by default
%            spikefold_cases.txt beside this function (in the source tree,
%            data/spikefold_cases.txt). A file that cannot be read or does
%            not follow the grammar stops with spikefold:selftestFile.
%     OK     true (logical 1) when every case passed, else false.
%
%   Example
%     ok = spikefold_selftest()   % prints the report; ok = 1 (true)
%
%   See also DENSIFY, PULSESUM, SLIDEDOT, SPIKEFOLD.

if nargin < 1 || isempty(file)
    file = casesFile();
end
cases = readCases(file);

% The modules' warnings off, each one's own setting given back after.
ids = {'densify:fractionalFactor', 'densify:xRow', 'pulsesum:stoppedEarly', ...
       'pulsesum:hCurrentsRow', 'slidedot:signalNotRow', 'slidedot:kernelNotRow'};
states = cell(size(ids));
for k = 1:numel(ids)
    states{k} = warning('off', ids{k});
end
restore = onCleanup(@() restoreWarnings(states));

failures = {};
for i = 1:numel(cases)
    c = cases{i};
    got = cell(1, numel(c.outs));
    try
        [got{:}] = feval(c.func, c.args{:});
        why = compareOutputs(got, c.outs);
    catch err
        why = sprintf('error %s: %s', err.identifier, err.message);
    end
    if ~isempty(why)
        failures{end + 1} = sprintf('%s (%s): %s', c.name, c.func, why); %#ok<AGROW>
    end
end
clear restore;

fprintf('spikefold_selftest: %s\n', file);
% Where each module the cases call resolves, once each, in the cases' order.
shown = {};
for i = 1:numel(cases)
    if ~any(strcmp(cases{i}.func, shown))
        shown{end + 1} = cases{i}.func; %#ok<AGROW>
        fprintf('  %-9s %s\n', cases{i}.func, which(cases{i}.func));
    end
end
fprintf('  %d cases, %d passed, %d failed\n', numel(cases), numel(cases) - numel(failures), ...
        numel(failures));
for k = 1:min(numel(failures), 10)
    fprintf('  FAIL %s\n', failures{k});
end
if numel(failures) > 10
    fprintf('  ... and %d more\n', numel(failures) - 10);
end
passed = isempty(failures);
if nargout > 0
    ok = passed;
elseif ~passed
    error('spikefold:selftestFailed', 'spikefold_selftest: %d of %d cases failed, first %s', ...
          numel(failures), numel(cases), failures{1});
end
end

function restoreWarnings(states)
for k = 1:numel(states)
    warning(states{k});
end
end

function file = casesFile()
% The file beside this function (an install), else the source tree's.
here = fileparts(mfilename('fullpath'));
file = fullfile(here, 'spikefold_cases.txt');
if exist(file, 'file') ~= 2
    file = fullfile(fileparts(here), 'data', 'spikefold_cases.txt');
end
end

function why = compareOutputs(got, want)
% '' when every output has its size and bits, else what differs.
why = '';
for k = 1:numel(want)
    g = got{k};
    w = want{k};
    if ~isa(g, 'double') || ~isreal(g)
        why = sprintf('output %d is %s, not a real double array', k, class(g));
        return;
    end
    if ~isequal(size(g), w.size)
        why = sprintf('output %d is %s, not %s', k, mat2str(size(g)), mat2str(w.size));
        return;
    end
    if isempty(g)
        continue;
    end
    gw = typecast(g(:), 'uint64');
    wantNaN = isnan(typecast(w.words, 'double'));
    same = (wantNaN & isnan(g(:))) | (~wantNaN & gw == w.words);
    if ~all(same)
        e = find(~same, 1);
        why = sprintf('output %d element %d is %s, not %s', k, e, wordText(gw(e)), ...
                      wordText(w.words(e)));
        return;
    end
end
end

function t = wordText(word)
t = lower(num2hex(typecast(word, 'double')));
end

function cases = readCases(file)
% The cases of FILE: each a struct of name, func, args (a cell of inputs)
% and outs (a cell of structs of size and words).
fid = fopen(file, 'r');
if fid < 0
    error('spikefold:selftestFile', 'spikefold_selftest: cannot read %s', file);
end
text = fread(fid, Inf, '*char')';
fclose(fid);
lines = regexp(strrep(text, sprintf('\r'), ''), '\n', 'split');
cases = {};
i = 1;
formatSeen = false;
current = [];
while i <= numel(lines)
    line = lines{i};
    i = i + 1;
    if isempty(line) || line(1) == '#'
        continue;
    end
    parts = strsplit(line, ' ');
    switch parts{1}
        case 'format'
            if numel(parts) ~= 2 || ~strcmp(parts{2}, '1')
                badFile(file, i - 1, 'format 1 expected');
            end
            formatSeen = true;
        case 'case'
            if ~formatSeen || numel(parts) ~= 4 || ~isempty(current)
                badFile(file, i - 1, 'a case outside its place');
            end
            current = struct('name', parts{2}, 'func', parts{3}, 'args', {{}}, 'outs', {{}});
            current.nargout = str2double(parts{4});
        case 'arg'
            if isempty(current)
                badFile(file, i - 1, 'an argument outside a case');
            end
            if strcmp(parts{2}, 'text')
                current.args{end + 1} = parts{3};
                continue;
            end
            [words, dims, i] = readWords(file, lines, i, parts, 3);
            current.args{end + 1} = asClass(words, parts{2}, dims, file, i);
        case 'out'
            if isempty(current)
                badFile(file, i - 1, 'an output outside a case');
            end
            [words, dims, i] = readWords(file, lines, i, parts, 2);
            current.outs{end + 1} = struct('size', dims, 'words', words);
        case 'end'
            if isempty(current) || numel(current.outs) ~= current.nargout
                badFile(file, i - 1, 'a case without its outputs');
            end
            cases{end + 1} = current; %#ok<AGROW>
            current = [];
        case 'cases'
            if str2double(parts{2}) ~= numel(cases) || ~isempty(current)
                badFile(file, i - 1, 'the count of cases differs');
            end
            return;
        otherwise
            badFile(file, i - 1, ['an unknown item ' parts{1}]);
    end
end
badFile(file, numel(lines), 'the file ends before its count of cases');
end

function [words, dims, i] = readWords(file, lines, i, parts, first)
% The words of an array whose size is parts{first} x parts{first + 1},
% on the lines from i on, 8 a line; i ends after them.
if numel(parts) ~= first + 1
    badFile(file, i - 1, 'an array without its size');
end
dims = [str2double(parts{first}) str2double(parts{first + 1})];
n = prod(dims);
count = ceil(n / 8);
if any(isnan(dims)) || i + count - 1 > numel(lines)
    badFile(file, i - 1, 'an array without its words');
end
if n == 0
    words = zeros(0, 1, 'uint64');
    return;
end
joined = [strjoin(lines(i:i + count - 1), ' ') ' '];
i = i + count;
if numel(joined) ~= 17 * n || any(joined(17:17:end) ~= ' ')
    badFile(file, i - 1, 'an array whose words are not 16 hex digits each');
end
digits = reshape(joined, 17, n);
digits = digits(1:16, :)';
if any(~ismember(digits(:), '0123456789abcdef'))
    badFile(file, i - 1, 'a word that is not 16 hex digits');
end
high = uint64(hex2dec(digits(:, 1:8)));
low = uint64(hex2dec(digits(:, 9:16)));
words = bitor(bitshift(high, 32), low);
end

function value = asClass(words, cls, dims, file, i)
% The input array of class CLS that the words stand for.
switch cls
    case 'double'
        value = typecast(words, 'double');
    case 'single'
        value = single(typecast(words, 'double'));
    case 'uint64'
        value = words;
    case {'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64'}
        value = cast(typecast(words, 'int64'), cls);
    otherwise
        badFile(file, i - 1, ['an unknown class ' cls]);
end
if isempty(words)
    value = zeros(dims, cls);
else
    value = reshape(value, dims);
end
end

function badFile(file, line, what)
error('spikefold:selftestFile', 'spikefold_selftest: %s line %d: %s', file, line, what);
end

%!test
%! ## Every case of the file beside this function gives its bits.
%! report = evalc ("ok = spikefold_selftest ();");
%! assert (ok, true);
