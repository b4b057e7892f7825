% manifest_reader(ROOT, DIR): copies the toolbox's reader of the manifest
% (toolbox/private/spikefold_manifest.m of the source tree ROOT, which
% spikefold_build and spikefold_package call) into DIR, puts DIR first on
% the path and returns a handle to it: a test calls the very code that the
% scripts run.
function read = manifest_reader(root, dir)
  copyfile(fullfile(root, 'toolbox', 'private', 'spikefold_manifest.m'), dir);
  addpath(dir);
  read = @spikefold_manifest;
end
