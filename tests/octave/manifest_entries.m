% manifest_entries(ROOT, FILE): prints the entries of the manifest FILE as
% the toolbox's reader of the source tree ROOT reads them
% (manifest_reader), one "key=values" line per key in the file's order,
% the values separated by one space; an error where the reader refuses the
% file.
function manifest_entries(root, file)
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_folder(dir));
  read = manifest_reader(root, dir);
  [manifest, keys] = read(file);
  for k = 1:numel(keys)
    fprintf('%s=%s\n', keys{k}, strjoin(manifest.(keys{k}), ' '));
  end
end
