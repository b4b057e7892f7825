function file = spikefold_package(moduleFolders, outdir)
%SPIKEFOLD_PACKAGE Pack the toolbox with prebuilt modules into a MATLAB toolbox file.
%   FILE = SPIKEFOLD_PACKAGE(FOLDERS) gathers the MEX modules that
%   mex_build.txt lists, found in FOLDERS (a folder, or a cell array of
%   folders, e.g. one per platform as built by SPIKEFOLD_BUILD there), with
%   their help files, Contents.m, spikefold.m, the examples and the
%   demonstration, and packs them with MATLAB's
%   matlab.addons.toolbox.packageToolbox into spikefold-VERSION.mltbx in
%   the current folder. FILE is its full name. SPIKEFOLD_PACKAGE(FOLDERS,
%   OUTDIR) writes it into OUTDIR.
%
%   The modules of every platform lie side by side in the toolbox folder;
%   each MATLAB loads the one of its own extension (mexa64, mexw64,
%   mexmaci64, mexmaca64). The toolbox says it supports the platforms whose
%   modules it holds. Installed, it needs no compiler.
%
%   The toolbox claims MATLAB R2025b or later: the newest of the releases
%   that the continuous integration builds each platform's released modules
%   with (.github/matlab-releases.txt: R2023b for Linux, Windows and Apple
%   silicon, R2025b for Intel Macs, whose runner has only an Xcode that
%   MathWorks lists from R2025b on) and tests them on (the latest is tested
%   too). A MEX file built with a later release is not supported on an
%   earlier one, so each platform's modules should be built with its
%   release of that list. Needs MATLAB R2023a or later itself
%   (matlab.addons.toolbox.ToolboxOptions).
%
%   Errors
%     spikefold:noModules   a module is missing for every platform given, or
%                           no folder holds any module
%     spikefold:notMatlab   called outside MATLAB
%
%   See also SPIKEFOLD_BUILD, MATLAB.ADDONS.TOOLBOX.PACKAGETOOLBOX.

if exist('OCTAVE_VERSION', 'builtin') ~= 0
    error('spikefold:notMatlab', 'spikefold_package packs a MATLAB toolbox file and runs in MATLAB only');
end
if ischar(moduleFolders) || isstring(moduleFolders)
    moduleFolders = cellstr(moduleFolders);
end
if nargin < 2 || isempty(outdir)
    outdir = pwd;
end
here = fileparts(mfilename('fullpath'));
source = fileparts(here);
% The modules mex_build.txt lists, the manifest every build reads.
manifest = spikefold_manifest(fullfile(source, 'mex_build.txt'));
modules = manifest.modules;
% The extension of each platform, and its name among the toolbox options.
platforms = {'mexa64', 'Glnxa64'; 'mexw64', 'Win64'; 'mexmaci64', 'Maci64'; 'mexmaca64', 'Maca64'};

stage = tempname();
root = fullfile(stage, 'spikefold');
mkdir(root);
cleanup = onCleanup(@() rmdir(stage, 's'));

% What users call and read; the build script stays with the sources.
for name = [modules, {'Contents', 'spikefold', 'spikefold_threads', 'spikefold_selftest', ...
                      'spikefold_examples', 'spikefold_demo'}]
    copyfile(fullfile(here, [name{1} '.m']), root);
end
% The file of cases spikefold_selftest reads beside itself.
copyfile(fullfile(source, 'data', 'spikefold_cases.txt'), root);
for name = {'README.md', 'NEWS', 'CITATION', 'LICENSE'}
    if isfile(fullfile(source, name{1}))
        copyfile(fullfile(source, name{1}), root);
    end
end

found = false(1, size(platforms, 1));
for p = 1:size(platforms, 1)
    for f = 1:numel(moduleFolders)
        % isfile, not exist: exist says 3 for a MEX file of this platform
        % on the path (a folder built by spikefold_build is), 2 for others.
        have = cellfun(@(m) isfile(fullfile(moduleFolders{f}, [m '.' platforms{p, 1}])), modules);
        if any(have) && ~all(have)
            error('spikefold:noModules', '%s holds only some of the .%s modules', moduleFolders{f}, ...
                  platforms{p, 1});
        end
        if all(have)
            for m = 1:numel(modules)
                copyfile(fullfile(moduleFolders{f}, [modules{m} '.' platforms{p, 1}]), root);
            end
            found(p) = true;
        end
    end
end
if ~any(found)
    error('spikefold:noModules', 'none of the folders given holds the modules of any platform');
end

version = spikefold();
opts = matlab.addons.toolbox.ToolboxOptions(root, '10c1ce32-0cf9-438d-8ff7-141cf79c42c2');
opts.ToolboxName = 'spikefold';
opts.ToolboxVersion = version;
opts.AuthorName = 'The spikefold developers';
opts.Summary = 'Fast, exact spike-train and signal modules';
opts.Description = ['Three compiled functions for spike trains and sampled signals, each exact ' ...
                    'to the bit on every machine: densify upsamples every column by linear ' ...
                    'interpolation, pulsesum sums current waveforms laid at spike times over a ' ...
                    'window, slidedot computes the forward sliding dot product. ' ...
                    'https://github.com/spikefold/spikefold'];
opts.ToolboxMatlabPath = {root};
opts.MinimumMatlabRelease = 'R2025b';
supported = opts.SupportedPlatforms;
for p = 1:size(platforms, 1)
    if isfield(supported, platforms{p, 2}) || isprop(supported, platforms{p, 2})
        supported.(platforms{p, 2}) = found(p);
    end
end
if isfield(supported, 'MatlabOnline') || isprop(supported, 'MatlabOnline')
    supported.MatlabOnline = found(1);
end
opts.SupportedPlatforms = supported;
if exist(outdir, 'dir') ~= 7
    mkdir(outdir);
end
file = fullfile(outdir, sprintf('spikefold-%s.mltbx', version));
opts.OutputFile = file;
matlab.addons.toolbox.packageToolbox(opts);
fprintf('toolbox file: %s (modules for %s)\n', file, strjoin(platforms(found, 1)', ', '));
end
