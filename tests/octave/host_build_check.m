% host_build_check(ROOT, CMAKE, NM): copies the source tree's toolbox,
% sources and manifest to a temporary folder and builds there with the
% in-host build script, as a user would: first in place beside the help
% files, where the functions must be callable at once (even after a call
% that reached a help file), with the modules each changed input compiles
% again (a source, a kernel header, a help file) and 'force', then MEX
% modules into a folder of their own; 'verbose' shows the commands of the
% first module compiled. Each module must export only its
% entry (check_exports, with the CMake and nm given). Octave only: it builds
% the native modules and picks the compiler through CXX as Octave's build
% does; in MATLAB it says so and returns.
function host_build_check(root, cmake, nm)
  if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('in-host build: skipped, this check builds native Octave modules\n');
    return;
  end
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() forget(work));
  for item = {'toolbox', 'kernels', 'host', 'modules'}
    copyfile(fullfile(root, item{1}), fullfile(work, item{1}));
  end
  copyfile(fullfile(root, 'mex_build.txt'), work);
  toolbox = fullfile(work, 'toolbox');
  addpath(toolbox);
  exports = {cmake, nm};
  % Before the build, the name reaches the help file.
  ran = false;
  try
    densify([4; 8], 4);
    ran = true;
  catch err
    if (isempty(strfind(err.message, 'densify')))
      rethrow(err);
    end
  end
  if ran
    error('densify ran before it was built');
  end
  spikefold_build();
  check_built(toolbox, 'oct', 'built in place', exports);

  % Again: nothing has changed, nothing is compiled. Then one module's
  % source changes, and only that module is compiled.
  check_rebuilt(evalc('spikefold_build()'), {}, 'a second build');
  source = fullfile(work, 'modules', 'slidedot.cpp');
  text = fileread(source);
  fid = fopen(source, 'w');
  fwrite(fid, text);
  fclose(fid);
  check_rebuilt(evalc('spikefold_build()'), {'slidedot'}, 'after slidedot.cpp changed');
  check_built(toolbox, 'oct', 'rebuilt in place', exports);

  % The script compiles a module unless it is newer than every input
  % (isNewer): an input with the module's own time, in dir's whole
  % seconds, counts as changed. Each edit below sets an input's time to
  % that of a module, so no test waits for the clock.
  [modules, manifest] = manifest_modules();
  % A kernel header: an input of every module with sources in kernels/,
  % whose headers are all inputs. With the newest module's time, the
  % others' are older.
  kernels = modules(cellfun(@(m) any(strncmp(manifest.(m), 'kernels/', 8)), modules));
  newest = max(cellfun(@(m) mtime(fullfile(toolbox, [m '.oct'])), kernels));
  set_time(fullfile(work, 'kernels', 'sliding_dot.hpp'), newest);
  check_rebuilt(evalc('spikefold_build()'), kernels, 'after a kernel header changed');
  % A help file: the native module that holds its text, and no other.
  set_time(fullfile(toolbox, 'pulsesum.m'), mtime(fullfile(toolbox, 'pulsesum.oct')));
  check_rebuilt(evalc('spikefold_build()'), {'pulsesum'}, 'after pulsesum.m changed');
  check_rebuilt(evalc('spikefold_build()'), {}, 'nothing changed since');
  % 'force' compiles every module, up to date or not; with 'verbose' the
  % whole commands of the first one (densify) are shown, its sources and
  % the manifest's flags in them, and no other module's.
  text = evalc('spikefold_build([], [], ''force'', ''verbose'')');
  check_rebuilt(text, modules, 'with ''force'' and ''verbose''');
  check_built(toolbox, 'oct', 'forced in place', exports);
  shown = {'modules/densify.cpp', 'kernels/upsample.cpp', '-ffp-contract=off', '-fno-fast-math'};
  for k = 1:numel(shown)
    if (isempty(strfind(text, shown{k})))
      error('''verbose'' did not show %s in the commands:\n%s', shown{k}, text);
    end
  end
  if (~isempty(strfind(text, 'modules/pulsesum.cpp')) || ~isempty(strfind(text, 'modules/slidedot.cpp')))
    error('''verbose'' showed the commands of more than the first module:\n%s', text);
  end
  try
    spikefold_build([], [], 'force', 'fast');
    error('spikefold_build took ''fast'' for an option');
  catch err
    if (~strcmp(err.identifier, 'spikefold:badOption') || isempty(strfind(err.message, 'argument 4')))
      rethrow(err);
    end
  end

  out = fullfile(work, 'mex-modules');
  spikefold_build(out, 'mex');
  addpath(out);  % ahead of the toolbox folder
  check_built(out, 'mex', 'MEX modules into a folder', exports);
  rmpath(out);
  % A MEX module does not hold its help text: a help file as new as it
  % leaves it up to date.
  set_time(fullfile(toolbox, 'densify.m'), mtime(fullfile(out, 'densify.mex')));
  check_rebuilt(evalc('spikefold_build(out, ''mex'')'), {}, 'MEX, after densify.m changed', 'mex');

  % Without a compiler the script says so plainly.
  old_cxx = getenv('CXX');
  setenv('CXX', 'no-such-compiler-here');
  try
    spikefold_build(tempname());
    error('spikefold_build went on without a compiler');
  catch err
    setenv('CXX', old_cxx);
    if (~strcmp(err.identifier, 'spikefold:noCompiler'))
      rethrow(err);
    end
    fprintf('without a compiler: %s\n', err.message);
  end
  fprintf('in-host build: both kinds built, callable at once and documented\n');
end

function forget(work)
  rmpath(fullfile(work, 'toolbox'));
  remove_folder(work);
end

function check_built(where, kind, what, exports)
  check_bits(densify([4; 8], 4), [3; 4; 5; 6; 7; 8; 6; 4], [what ': densify']);
  check_bits(pulsesum([2; 7.9; 8; 12.5; 14; 15], [1; 2; 3; 4], [10 14]), [7; 4; 1; 2; 4], ...
             [what ': pulsesum']);
  check_bits(slidedot([1 1+2^-30], [-1 1+2^-30]), [2^-29 -(1+2^-30)], ...
             [what ': slidedot, no fused multiply-add']);
  for name = manifest_modules()
    resolved = which(name{1});
    if (isempty(strfind(resolved, where)) || isempty(strfind(resolved, ['.' kind])))
      error('%s: %s resolves to %s, not to the freshly built .%s module', what, name{1}, ...
            resolved, kind);
    end
    check_help(name{1}, what);
  end
  modules = {};
  for name = manifest_modules()
    if strcmp(kind, 'oct')
      entry = ['G' name{1}];
    else
      entry = 'mexFunction';
    end
    modules{end + 1} = {fullfile(where, [name{1} '.' kind]), entry}; %#ok<AGROW>
  end
  check_exports(exports, modules, what);
end

% Fails unless the build's output says it compiled exactly the modules in
% want and found the others up to date; of KIND, 'oct' unless given.
function check_rebuilt(text, want, what, kind)
  if nargin < 4
    kind = 'oct';
  end
  for name = manifest_modules()
    built = ~isempty(strfind(text, ['building ' name{1} '.' kind]));
    skipped = ~isempty(strfind(text, [name{1} '.' kind ' is up to date']));
    if (built ~= any(strcmp(name{1}, want)) || built == skipped)
      if built
        state = 'compiled';
      else
        state = 'not compiled';
      end
      error('%s: %s was %s:\n%s', what, name{1}, state, text);
    end
  end
end

% FILE's modification time in whole seconds since 1970, as dir reads it.
function t = mtime(file)
  [info, err, msg] = stat(file);
  if err ~= 0
    error('stat %s: %s', file, msg);
  end
  t = info.mtime;
end

% Sets FILE's modification time to T, whole seconds since 1970.
function set_time(file, t)
  [status, output] = system(sprintf('touch -d @%d ''%s''', t, file));
  if status ~= 0 || mtime(file) ~= t
    error('setting the time of %s failed: %s', file, output);
  end
end
