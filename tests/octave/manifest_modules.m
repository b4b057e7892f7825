% [MODULES, MANIFEST] = manifest_modules(): the modules of the source
% tree's manifest (mex_build.txt, two folders above this file), its
% "modules" key in its order, and all its entries, as the toolbox's reader
% reads them (manifest_reader). The tests that go over every module take
% the list from here.
function [modules, manifest] = manifest_modules()
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() forget(dir));
  read = manifest_reader(root, dir);
  manifest = read(fullfile(root, 'mex_build.txt'));
  modules = manifest.modules;
end

function forget(dir)
  rmpath(dir);
  remove_folder(dir);
end
