% matlab_mex_arguments(ROOT): runs the in-host build script of the source
% tree ROOT as MATLAB runs it, against stand-ins of MATLAB's mex and mexext
% (matlab_standin/, which record each call and build nothing), for the
% compilers of each platform, and fails unless every call of mex is, for
% each module, exactly: the API option -R2017b, -v for the first module
% only when 'verbose' is asked for, the shared flags as README.md states
% them (CXXFLAGS and LDFLAGS for GCC and Clang, COMPFLAGS for Microsoft's
% compiler), the include folder, the output folder and name, and the
% module's sources from mex_build.txt. No argument may hide symbols (a
% word of the manifest's hideflags, -fvisibility=hidden or internal,
% -fvisibility-ms-compat): mex compiles its version source with CXXFLAGS,
% and MATLAB refuses a module whose version function is hidden. Without a
% compiler the script stops with spikefold:noCompiler and calls no mex.
%
% The script runs from a copy in a temporary folder, beside a copy of the
% manifest, whose one line that tells the hosts apart says MATLAB; nothing
% else of it changes. Octave only: in MATLAB it says so and returns.
function matlab_mex_arguments(root)
  if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('MATLAB''s mex arguments: skipped, this check runs the MATLAB branch in Octave\n');
    return;
  end
  global spikefold_mex_standin
  here = fileparts(mfilename('fullpath'));
  script = fullfile(root, 'toolbox', 'spikefold_build.m');
  work = tempname();
  mkdir(fullfile(work, 'toolbox'));
  helpers = fullfile(work, 'helpers');
  mkdir(helpers);
  shadowing = warning('query', 'Octave:shadowed-function');
  cleanup = onCleanup(@() forget(work, here, shadowing));
  copyfile(fullfile(root, 'mex_build.txt'), work);
  host_line = 'inOctave = exist(''OCTAVE_VERSION'', ''builtin'') ~= 0;';
  text = fileread(script);
  if numel(strfind(text, 'OCTAVE_VERSION')) ~= 1 || numel(strfind(text, host_line)) ~= 1
    error('%s should tell the hosts apart once, by the line %s', script, host_line);
  end
  fid = fopen(fullfile(work, 'toolbox', 'spikefold_build.m'), 'w');
  fwrite(fid, strrep(text, host_line, 'inOctave = false;'));
  fclose(fid);
  copyfile(fullfile(root, 'toolbox', 'private'), fullfile(work, 'toolbox', 'private'));
  read = manifest_reader(root, helpers);
  manifest = read(fullfile(work, 'mex_build.txt'));
  % MATLAB's mex and mexext, ahead of Octave's own.
  warning('off', 'Octave:shadowed-function');
  addpath(fullfile(here, 'matlab_standin'));
  addpath(fullfile(work, 'toolbox'));

  % The flags of README.md's "Building for MATLAB".
  gnu = {'CXXFLAGS=$CXXFLAGS -std=c++17 -O2 -ffp-contract=off', ...
         'LDFLAGS=$LDFLAGS -fno-fast-math -fno-unsafe-math-optimizations'};
  microsoft = {'COMPFLAGS=$COMPFLAGS /std:c++17 /O2 /fp:precise'};
  % name, the compiler's Manufacturer, mexext, the script's options, the
  % flags mex gets
  cases = {
    'linux_gcc', 'GNU', 'mexa64', {}, gnu
    'macos_clang', 'Apple', 'mexmaca64', {}, gnu
    'windows_msvc', 'Microsoft', 'mexw64', {}, microsoft
    'windows_mingw', 'GNU', 'mexw64', {}, gnu
    'linux_gcc_verbose', 'GNU', 'mexa64', {'verbose'}, gnu
  };
  hiding = '^-fvisibility=(hidden|internal)$|^-fvisibility-ms-compat$';
  for c = 1:size(cases, 1)
    [name, manufacturer, extension, options, flags] = cases{c, :};
    spikefold_mex_standin = struct('manufacturer', manufacturer, 'extension', extension, ...
                                   'calls', {{}});
    out = fullfile(work, name);
    shown = evalc('spikefold_build(out, ''mex'', options{:})');
    calls = spikefold_mex_standin.calls;
    if numel(calls) ~= numel(manifest.modules)
      error('%s: mex was called %d times for %d modules:\n%s', name, numel(calls), ...
            numel(manifest.modules), shown);
    end
    includes = cellfun(@(d) ['-I' fullfile(work, d)], manifest.includes, 'UniformOutput', false);
    for k = 1:numel(manifest.modules)
      module = manifest.modules{k};
      sources = cellfun(@(s) fullfile(work, s), ...
                        [manifest.(module), manifest.common, manifest.mex], 'UniformOutput', false);
      verbosity = {};
      if any(strcmp(options, 'verbose')) && k == 1
        verbosity = {'-v'};
      end
      want = [{'-R2017b'}, verbosity, flags, includes, {'-outdir', out, '-output', module}, sources];
      got = calls{k};
      for a = 1:numel(got)
        for word = regexp(got{a}, '[^ \t]+', 'match')
          if any(strcmp(word{1}, manifest.hideflags)) || ~isempty(regexp(word{1}, hiding, 'once'))
            error('%s: mex gets %s for %s, which hides the version function:\n  %s', name, ...
                  word{1}, module, strjoin(got, '\n  '));
          end
        end
      end
      if ~isequal(got, want)
        error('%s: mex gets for %s\n  %s\ninstead of\n  %s', name, module, strjoin(got, '\n  '), ...
              strjoin(want, '\n  '));
      end
      if isempty(strfind(shown, ['building ' module '.' extension]))
        error('%s: the script did not say it built %s.%s:\n%s', name, module, extension, shown);
      end
    end
  end

  % No compiler set up: the script says so and calls no mex.
  spikefold_mex_standin = struct('manufacturer', '', 'extension', 'mexa64', 'calls', {{}});
  try
    spikefold_build(fullfile(work, 'no_compiler'), 'mex');
    error('spikefold_build went on without a compiler');
  catch err
    if ~strcmp(err.identifier, 'spikefold:noCompiler') || ~isempty(spikefold_mex_standin.calls)
      rethrow(err);
    end
  end
  fprintf(['MATLAB''s mex arguments: %d cases, every module with -R2017b and the flags of ' ...
           'README.md, none hiding symbols; without a compiler, none\n'], size(cases, 1));
end

function forget(work, here, shadowing)
  global spikefold_mex_standin
  rmpath(fullfile(work, 'toolbox'));
  rmpath(fullfile(here, 'matlab_standin'));
  rmpath(fullfile(work, 'helpers'));
  warning(shadowing.state, 'Octave:shadowed-function');
  spikefold_mex_standin = [];
  remove_folder(work);
end
