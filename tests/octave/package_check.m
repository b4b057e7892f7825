% package_check(TARBALL, CMAKE, NM): installs the Octave package into a
% temporary prefix with temporary package lists, loads it, calls the
% functions, reads their help, checks that each module exports only its
% entry (check_exports, with the CMake and nm given), runs the tests it
% ships, and removes it again. The machine's own package lists are never
% read or written; the settings made here last only as long as this Octave
% process. Octave only (its package manager); in MATLAB it says so and
% returns.
function package_check(tarball, cmake, nm)
  if ~exist('OCTAVE_VERSION', 'builtin')
    fprintf('package: skipped, Octave packages are installed by Octave only\n');
    return;
  end
  root = tempname();
  mkdir(root);
  cleanup = onCleanup(@() remove_folder(root));
  pkg('local_list', fullfile(root, 'local_packages'));
  pkg('global_list', fullfile(root, 'global_packages'));
  pkg('prefix', fullfile(root, 'share'), fullfile(root, 'lib'));
  pkg('install', '-local', '-nodeps', tarball);
  pkg('load', 'spikefold');
  check_bits(densify([1 10; 3 30], 2), [1 10; 2 20; 3 30; 1.5 15], 'installed densify');
  check_bits(pulsesum([1; 4; 6; 9], [1 10; 2 20; 3 30], [3 8]), ...
             [3 30; 1 10; 2 20; 4 40; 2 20; 3 30], 'installed pulsesum');
  check_bits(slidedot([1 2 3 4 5], [1 10 100]), [321 432 543 54 5], 'installed slidedot');
  for name = manifest_modules()
    if (isempty(strfind(which(name{1}), root)))
      error('%s resolves to %s, outside the temporary install', name{1}, which(name{1}));
    end
    check_help(name{1}, 'installed package');
  end
  modules = {};
  for name = manifest_modules()
    modules{end + 1} = {which(name{1}), ['G' name{1}]}; %#ok<AGROW>
  end
  check_exports({cmake, nm}, modules, 'installed package');
  % One version: the package's, the toolbox's, and what ver shows.
  v = ver('spikefold');
  if (isempty(v) || ~strcmp(v.Version, spikefold()))
    error('ver spikefold does not show version %s', spikefold());
  end
  text = evalc('citation spikefold');
  if (isempty(strfind(text, ['version ' spikefold()])))
    error('citation spikefold does not cite version %s:\n%s', spikefold(), text);
  end
  text = evalc('help spikefold');
  if (isempty(strfind(text, 'densify')))
    error('help spikefold does not list the functions:\n%s', text);
  end
  evalc('spikefold_examples');
  if (spikefold_threads() < 1)
    error('the installed spikefold_threads gives no count');
  end
  % The installed self-test, on the file of cases installed beside it.
  if (isempty(strfind(which('spikefold_selftest'), root)))
    error('spikefold_selftest resolves to %s, outside the temporary install', which('spikefold_selftest'));
  end
  evalc('spikefold_selftest()');
  report = evalc('pkg(''test'', ''spikefold'')');
  fprintf('%s', report);
  passed = regexp(report, 'PASS\s+(\d+)', 'tokens', 'once');
  failed = regexp(report, 'FAIL\s+(\d+)', 'tokens', 'once');
  if (isempty(passed) || str2double(passed{1}) < 10 ...
      || (~isempty(failed) && str2double(failed{1}) > 0))
    error('pkg test spikefold did not pass all its tests');
  end
  pkg('unload', 'spikefold');
  pkg('uninstall', 'spikefold');
  fprintf('package: installed, loaded, documented and tested in a temporary prefix\n');
end
