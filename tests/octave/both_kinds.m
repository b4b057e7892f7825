% GUARD = both_kinds(BUILD): makes both kinds of every module of the
% manifest (manifest_modules) of the build folder BUILD callable side by
% side: the native ones (BUILD/oct) under their own names, the MEX ones
% (BUILD/mex) as NAME_mex from a temporary folder. When
% GUARD is cleared, both leave the path and the folder is removed. Octave
% only: MATLAB has no native modules.
function guard = both_kinds(build)
  if ~exist('OCTAVE_VERSION', 'builtin')
    error('both_kinds: the native modules run in Octave only');
  end
  mexdir = tempname();
  mkdir(mexdir);
  for name = manifest_modules()
    copyfile(fullfile(build, 'mex', [name{1} '.mex']), fullfile(mexdir, [name{1} '_mex.mex']));
  end
  addpath(fullfile(build, 'oct'), mexdir);
  guard = onCleanup(@() forget(fullfile(build, 'oct'), mexdir));
end

function forget(octdir, mexdir)
  rmpath(octdir, mexdir);
  remove_folder(mexdir);
end
