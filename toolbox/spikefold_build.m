function spikefold_build(outdir, kind, varargin)
%SPIKEFOLD_BUILD Compile the spikefold modules with this host's compiler.
%   SPIKEFOLD_BUILD compiles every module that mex_build.txt lists into
%   the folder of this file, beside their help files, and makes them
%   callable at once.
%   SPIKEFOLD_BUILD(OUTDIR) puts the binaries and a copy of the help files
%   in OUTDIR instead. SPIKEFOLD_BUILD(OUTDIR, 'mex') builds MEX modules in
%   Octave too; Octave's default is its native kind ('oct').
%
%   A module is compiled again only when it is missing or older than one of
%   its sources, a header beside them, mex_build.txt or (for the native
%   kind, which holds its help text) its help file; the others are left as
%   they are and said to be up to date. SPIKEFOLD_BUILD(OUTDIR, KIND,
%   'force') compiles every module. SPIKEFOLD_BUILD(OUTDIR, KIND,
%   'verbose') also shows the whole compile and link commands of the first
%   module it compiles (mex -v in MATLAB, mkoctfile -v in Octave): the
%   defines and flags every module is built with. 'force' and 'verbose' may
%   be given together, in either order.
%
%   The modules, sources and compiler flags come from mex_build.txt, the
%   list the CMake build reads too. In MATLAB, mex builds them with the one
%   option -R2017b: the separate complex API with 64-bit array sizes. The
%   binding reads the real part of a complex input with mxGetPr, which
%   the interleaved complex API (-R2018a) answers by ending the call; mex
%   uses -R2017b by default today, but MathWorks means to change that
%   default to -R2018a and asks build scripts to name -R2017b; and the
%   32-bit array API (-compatibleArrayDims) is refused together with a
%   release option such as -R2017b, while alone it would cut sizes such
%   as mxMalloc's to 32 bits. The flags go to the compiler through
%   CXXFLAGS (GCC, Clang) or COMPFLAGS (Microsoft's compiler), the link
%   flags through LDFLAGS. A MATLAB module keeps the default visibility:
%   mex's own export list exports mexFunction and mex's version function
%   and keeps the rest in the module. In Octave the flags go to mkoctfile,
%   with the manifest's hideflags (hidden visibility): an Octave module
%   exports only its entry.
%
%   Errors
%     spikefold:noManifest   mex_build.txt is not beside or above this file
%     spikefold:badManifest  a line of mex_build.txt is outside the grammar
%                            its first lines state, or a key comes twice
%     spikefold:noCompiler   no C++ compiler is configured for mex
%     spikefold:badKind      KIND is neither 'mex' nor, in Octave, 'oct'
%     spikefold:badOption    an argument after KIND is neither 'force' nor
%                            'verbose'
%     spikefold:buildFailed  the compiler stopped; its output is shown
%
%   See also MEX, MKOCTFILE.

here = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
    outdir = here;
end
inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if nargin < 2 || isempty(kind)
    if inOctave
        kind = 'oct';
    else
        kind = 'mex';
    end
end
if ~any(strcmp(kind, {'mex', 'oct'})) || (~inOctave && strcmp(kind, 'oct'))
    error('spikefold:badKind', 'kind must be "mex" or, in Octave, "oct"; it was "%s"', kind);
end
force = false;
verbose = false;
for k = 1:numel(varargin)
    option = varargin{k};
    if ischar(option) && strcmp(option, 'force')
        force = true;
    elseif ischar(option) && strcmp(option, 'verbose')
        verbose = true;
    else
        error('spikefold:badOption', 'argument %d can only be ''force'' or ''verbose''', k + 2);
    end
end
if inOctave
    extension = kind;
else
    extension = mexext();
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
manifest = spikefold_manifest(manifestFile);
if exist(outdir, 'dir') ~= 7
    mkdir(outdir);
end

if inOctave
    % Hidden visibility: Octave looks up only the entry the source marks.
    % The link flags last: mkoctfile passes them to the link too, after
    % every flag of its own.
    compileFlags = [manifest.cxxflags, manifest.hideflags, manifest.linkflags];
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
    % Never the manifest's hideflags: mex compiles its version source with
    % CXXFLAGS and exports that version function through its own export
    % list, which keeps everything else in the module; hidden, the version
    % function is left out and MATLAB refuses the module.
    if ~isempty(strfind(cc.Manufacturer, 'Microsoft'))
        compileFlags = {['COMPFLAGS=$COMPFLAGS ' strjoin(manifest.msvcflags, ' ')]};
    else
        compileFlags = {['CXXFLAGS=$CXXFLAGS ' strjoin(manifest.cxxflags, ' ')], ...
                        ['LDFLAGS=$LDFLAGS ' strjoin(manifest.linkflags, ' ')]};
    end
end
includes = cellfun(@(d) ['-I' fullfile(root, d)], manifest.includes, 'UniformOutput', false);

for k = 1:numel(manifest.modules)
    name = manifest.modules{k};
    sources = cellfun(@(s) fullfile(root, s), [manifest.(name), manifest.common, manifest.(kind)], ...
                      'UniformOutput', false);
    help = fullfile(here, [name '.m']);
    inputs = [sources, headersBeside(sources), {manifestFile}];
    if strcmp(kind, 'oct')
        inputs{end + 1} = help; %#ok<AGROW>
    end
    target = fullfile(outdir, [name '.' extension]);
    if ~force && isNewer(target, inputs)
        fprintf('%s.%s is up to date\n', name, extension);
        copyHelp(help, here, outdir);
        continue;
    end
    fprintf('building %s.%s\n', name, extension);
    % The whole commands of the first module compiled, when asked for.
    verbosity = {};
    if verbose
        verbosity = {'-v'};
        verbose = false;
    end
    if inOctave
        out = fullfile(outdir, [name '.' kind]);
        helpDir = '';
        if strcmp(kind, 'oct')
            % The help text goes into the module itself.
            helpDir = tempname();
            mkdir(helpDir);
            writeHelpHeader(fullfile(here, [name '.m']), fullfile(helpDir, 'module_help.hpp'));
            kindFlags = {['-DSPIKEFOLD_MODULE=' name], ['-I' helpDir]};
        else
            kindFlags = {'--mex'};
        end
        [output, status] = mkoctfile(verbosity{:}, kindFlags{:}, compileFlags{:}, includes{:}, '-o', out, ...
                                     sources{:});
        if ~isempty(helpDir)
            delete(fullfile(helpDir, 'module_help.hpp'));
            rmdir(helpDir);
        end
        if status ~= 0
            error('spikefold:buildFailed', 'building %s failed:\n%s', name, output);
        end
        if ~isempty(verbosity)
            fprintf('%s', output);
        end
    else
        % The separate complex API with 64-bit sizes, named so that a
        % release whose default API differs builds the same modules (see
        % the help above).
        mex('-R2017b', verbosity{:}, compileFlags{:}, includes{:}, ...
            '-outdir', outdir, '-output', name, sources{:});
    end
    copyHelp(help, here, outdir);
end
% The new modules take over from their help files, and from any module of
% the same name loaded before, in this session: no rehash by hand.
for k = 1:numel(manifest.modules)
    clear(manifest.modules{k});
end
rehash;
fprintf('spikefold modules are in %s\n', outdir);
end

function headers = headersBeside(sources)
% Every header in the folders of the sources: any of them may be included.
folders = unique(cellfun(@fileparts, sources, 'UniformOutput', false));
headers = {};
for i = 1:numel(folders)
    for pattern = {'*.hpp', '*.h'}
        found = dir(fullfile(folders{i}, pattern{1}));
        for j = 1:numel(found)
            headers{end + 1} = fullfile(folders{i}, found(j).name); %#ok<AGROW>
        end
    end
end
end

function newer = isNewer(target, inputs)
% True when TARGET exists and was written after every one of INPUTS.
newer = false;
built = dir(target);
if numel(built) ~= 1
    return;
end
for i = 1:numel(inputs)
    input = dir(inputs{i});
    if numel(input) ~= 1 || input.datenum >= built.datenum
        return;
    end
end
newer = true;
end

function copyHelp(help, here, outdir)
% The help file beside a module built into another folder.
if ~strcmp(outdir, here) && exist(help, 'file') == 2
    copyfile(help, outdir);
end
end

function writeHelpHeader(helpFile, header)
% The leading comment block of a help file, as the help text of a native
% Octave module: the file cmake/HelpHeader.cmake makes, byte for byte (the
% first run of lines that start with %, each without its % and ended by LF).
lines = regexp(fileread(helpFile), '\n', 'split');
text = '';
started = false;
for i = 1:numel(lines)
    line = regexprep(lines{i}, '\r$', '');
    if ~isempty(line) && line(1) == '%'
        text = [text line(2:end) char(10)]; %#ok<AGROW>
        started = true;
    elseif started
        break;
    end
end
[~, name, extension] = fileparts(helpFile);
fid = fopen(header, 'w');
fprintf(fid, '%s', ['// Generated from ' name extension ': the help text of the module.' char(10) ...
                    '#pragma once' char(10) char(10) ...
                    'static const char kModuleHelp[] = R"spikefold_help(' text ')spikefold_help";' char(10)]);
fclose(fid);
end
