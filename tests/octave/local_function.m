% local_function(FILE, NAME, DIR): copies the local function NAME of the
% function file FILE (from its "function" line to the next function of the
% file, or its end) into DIR as a function file of its own, puts DIR
% first on the path and returns a handle to it: a test calls the very code
% that FILE runs.
function handle = local_function(file, name, dir)
  text = fileread(file);
  first = regexp(text, ['^function ([^\n]*[ =])?' name '\('], 'once', 'lineanchors');
  if isempty(first)
    error('%s has no local function %s', file, name);
  end
  % Up to the next function of the file, or the file's end.
  last = regexp(text(first + 1:end), '^function ', 'once', 'lineanchors');
  if isempty(last)
    last = numel(text) - first + 1;
  end
  fid = fopen(fullfile(dir, [name '.m']), 'w');
  fwrite(fid, text(first:first + last - 1));
  fprintf(fid, '\n');
  fclose(fid);
  addpath(dir);
  handle = str2func(name);
end
