function spikefold_build(outdir)
%SPIKEFOLD_BUILD Compile the spikefold modules with this host's mex command.
%   SPIKEFOLD_BUILD compiles densify, pulsesum and slidedot into the folder
%   of this file, beside their help files. SPIKEFOLD_BUILD(OUTDIR) puts the
%   binaries and a copy of the help files in OUTDIR instead.
%
%   The sources and compiler flags come from mex_build.txt, the list the
%   CMake build reads too. In MATLAB the modules use the 32-bit-compatible
%   array API (-compatibleArrayDims) and the separate complex API (-R2017b);
%   the flags go to the compiler through CXXFLAGS (GCC, Clang) or COMPFLAGS
%   (Microsoft's compiler). In Octave they go to mkoctfile --mex.
%
%   Errors
%     spikefold:noManifest   mex_build.txt is not beside or above this file
%     spikefold:noCompiler   no C++ compiler is configured for mex
%
%   See also MEX, MKOCTFILE.

here = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
    outdir = here;
end
manifestFile = '';
for candidate = {here, fileparts(here)}
    f = fullfile(candidate{1}, 'mex_build.txt');
    if exist(f, 'file') == 2
        manifestFile = f;
        break;
    end
end
if isempty(manifestFile)
    error('spikefold:noManifest', ...
          'mex_build.txt (the list of sources and flags) is neither in %s nor in its parent', here);
end
root = fileparts(manifestFile);
manifest = readManifest(manifestFile);
if exist(outdir, 'dir') ~= 7
    mkdir(outdir);
end

inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if inOctave
    compileFlags = manifest.cxxflags;
    cxx = strtrim(mkoctfile('-p', 'CXX'));
    [status, ~] = system([cxx ' --version']);
    if status ~= 0
        error('spikefold:noCompiler', ...
              'no C++ compiler is configured for mkoctfile (it names "%s"); install one (e.g. g++) and try again', cxx);
    end
else
    cc = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(cc)
        error('spikefold:noCompiler', ...
              'no C++ compiler is configured for mex; run "mex -setup C++" and try again');
    end
    if contains(cc.Manufacturer, 'Microsoft')
        compileFlags = {['COMPFLAGS=$COMPFLAGS ' strjoin(manifest.msvcflags, ' ')]};
    else
        compileFlags = {['CXXFLAGS=$CXXFLAGS ' strjoin(manifest.cxxflags, ' ')]};
    end
end
includes = cellfun(@(d) ['-I' fullfile(root, d)], manifest.includes, 'UniformOutput', false);

for k = 1:numel(manifest.modules)
    name = manifest.modules{k};
    sources = cellfun(@(s) fullfile(root, s), [manifest.(name), manifest.common], ...
                      'UniformOutput', false);
    fprintf('building %s\n', name);
    if inOctave
        out = fullfile(outdir, [name '.mex']);
        [output, status] = mkoctfile('--mex', compileFlags{:}, includes{:}, '-o', out, sources{:});
        if status ~= 0
            error('spikefold:buildFailed', 'building %s failed:\n%s', name, output);
        end
    else
        mex('-R2017b', '-compatibleArrayDims', compileFlags{:}, includes{:}, ...
            '-outdir', outdir, '-output', name, sources{:});
    end
    help = fullfile(here, [name '.m']);
    if ~strcmp(outdir, here) && exist(help, 'file') == 2
        copyfile(help, outdir);
    end
end
fprintf('spikefold modules are in %s\n', outdir);
end

function manifest = readManifest(file)
% Reads "key: values" lines; every key other than the flag, include and
% common lists names a module.
text = fileread(file);
lines = regexp(text, '\r?\n', 'split');
manifest = struct('cxxflags', {{}}, 'msvcflags', {{}}, 'includes', {{}}, 'common', {{}});
manifest.modules = {};
for i = 1:numel(lines)
    line = strtrim(lines{i});
    if isempty(line) || line(1) == '#'
        continue;
    end
    tokens = regexp(line, '^([a-z0-9_]+):(.*)$', 'tokens', 'once');
    if isempty(tokens)
        continue;
    end
    key = tokens{1};
    values = regexp(strtrim(tokens{2}), '\s+', 'split');
    values = values(~cellfun(@isempty, values));
    manifest.(key) = values;
    if ~any(strcmp(key, {'cxxflags', 'msvcflags', 'includes', 'common'}))
        manifest.modules{end + 1} = key;
    end
end
end
