% manifest_entries(BUILD_SCRIPT, FILE): prints the entries of the manifest
% FILE as the in-host build script BUILD_SCRIPT reads them, one "key=values"
% line per key in the file's order, the values separated by one space; an
% error where the script refuses the file.
function manifest_entries(build_script, file)
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_folder(dir));
  read = local_function(build_script, 'readManifest', dir);
  [manifest, keys] = read(file);
  for k = 1:numel(keys)
    fprintf('%s=%s\n', keys{k}, strjoin(manifest.(keys{k}), ' '));
  end
end
