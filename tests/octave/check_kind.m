% check_kind(KIND): fail unless every module of the manifest
% (manifest_modules) resolves to a module of KIND ('mex' or 'oct'), so that a test knows what it runs. In
% Octave a MEX module ends in .mex; MATLAB has no native modules, and its
% MEX modules end in the extension of their platform.
function check_kind(kind)
  if exist('OCTAVE_VERSION', 'builtin')
    extensions = {['.' kind]};
  elseif strcmp(kind, 'mex')
    extensions = {'.mexa64', '.mexmaca64', '.mexmaci64', '.mexw64'};
  else
    error('MATLAB runs MEX modules only, not .%s ones', kind);
  end
  names = manifest_modules();
  for i = 1:numel(names)
    where = which(names{i});
    [~, ~, ext] = fileparts(where);
    if ~any(strcmp(ext, extensions))
      error('%s resolves to %s, not to a .%s module', names{i}, where, kind);
    end
  end
  fprintf('running the .%s modules\n', kind);
end
