function v = spikefold(what)
%SPIKEFOLD Fast, exact spike-train and signal modules: the list.
%   SPIKEFOLD shows this list. V = SPIKEFOLD() returns the version, '0.3.0'.
%   SPIKEFOLD('version') prints the version and SPIKEFOLD('citation') how to
%   cite the toolbox, wherever it came from.
%
%   Functions
%     densify            - Upsample every column by linear interpolation,
%                          ramping to zero at the ends.
%     pulsesum           - Sum current waveforms laid at spike times over a
%                          window of samples.
%     slidedot           - Sliding dot product of a kernel over a signal, at
%                          the lags a shape names.
%
%   Threads
%     spikefold_threads  - Read or set the threads a large call shares its
%                          work among (the same bits at every count).
%
%   Self-test
%     spikefold_selftest - Check that the modules give the bits every
%                          release keeps (the calls of spikefold_cases.txt).
%
%   Examples and demonstration
%     spikefold_examples - The three functions at work (MATLAB runs it too).
%     spikefold_demo     - One second of a voltage-clamp experiment, with a
%                          figure.
%     demo NAME          - (Octave) one figure for each of the Functions, as
%                          in demo densify.
%
%   Building from the source tree (not part of the Octave package)
%     spikefold_build    - Compile the modules with this host's compiler;
%                          only those whose sources changed.
%     spikefold_package  - Pack prebuilt MEX modules of every platform into
%                          a MATLAB toolbox file (.mltbx), in MATLAB.
%
%   Version and citation
%     In Octave, "ver" and "citation spikefold" know the installed package
%     (pkg install, then pkg load spikefold). From a source tree, or a CMake
%     install, use spikefold('version') and spikefold('citation'), or read
%     the files NEWS and CITATION. In MATLAB, "ver spikefold" reads the
%     Contents.m of a folder named spikefold: that of the installed toolbox
%     file (.mltbx), not the source tree's toolbox folder.
%
%   Every result is exact to the bit: each product and each sum is rounded
%   on its own, in a fixed order, so every element that is not NaN is the
%   same on every machine, compiler and vector unit. A NaN result is NaN;
%   its sign and payload may differ, as IEEE 754 leaves them open. A call
%   keeps its bits from release to release unless NEWS says otherwise:
%   spikefold_selftest checks the modules at hand against the file of
%   calls and their bits that ships with them (spikefold_cases.txt).
%
%   Errors of every module, each a defect of the module or of its binding
%   that no input causes
%     spikefold:binding    the module made an output in a result slot the
%                          call lacks, or (native Octave modules) read an
%                          input past the fourth
%     spikefold:internal   (Python only) the column-major copy of an input
%                          could not be read
%
%   See also DENSIFY, PULSESUM, SLIDEDOT, SPIKEFOLD_THREADS, SPIKEFOLD_SELFTEST.

version = '0.3.0';
if nargin > 0
    switch what
        case 'version'
            fprintf('spikefold version %s\n', version);
        case 'citation'
            fprintf('%s', citationText());
        otherwise
            error('spikefold:badArgument', 'spikefold takes ''version'' or ''citation''; it was given ''%s''', ...
                  what);
    end
elseif nargout > 0
    v = version;
else
    help('spikefold');
end
end

function text = citationText()
% The CITATION file: beside this file or above it in a source tree, in
% packinfo/ in an installed Octave package.
here = fileparts(mfilename('fullpath'));
candidates = {fullfile(here, 'CITATION'), fullfile(fileparts(here), 'CITATION'), ...
              fullfile(here, 'packinfo', 'CITATION'), ...
              fullfile(fileparts(fileparts(fileparts(fileparts(here)))), 'share', 'doc', ...
                       'spikefold', 'CITATION')};
for i = 1:numel(candidates)
    if exist(candidates{i}, 'file') == 2
        text = fileread(candidates{i});
        return;
    end
end
text = sprintf(['The spikefold developers (2026). spikefold: fast, exact spike-train and\n' ...
                'signal modules for MATLAB and GNU Octave, version %s.\n' ...
                'https://github.com/spikefold/spikefold\n'], spikefold());
end

%!assert (ischar (spikefold ()))
%!assert (! isempty (regexp (spikefold (), '^\d+\.\d+\.\d+$', 'once')))
%!test
%! ## The citation cites this version, wherever the toolbox came from.
%! text = evalc ("spikefold ('citation')");
%! assert (! isempty (strfind (text, ["version " spikefold() "."])));
%!test
%! text = evalc ("spikefold ('version')");
%! assert (strtrim (text), ["spikefold version " spikefold()]);
%!error id=spikefold:badArgument spikefold ('cite')
