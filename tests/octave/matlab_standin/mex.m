% mex: a stand-in of MATLAB's mex for matlab_mex_arguments, which records
% the arguments of each call in the global spikefold_mex_standin.calls and
% builds nothing. mex.getCompilerConfigurations('C++', 'Selected') returns
% the configuration of a compiler whose Manufacturer is
% spikefold_mex_standin.manufacturer, or [] where that is empty (no
% compiler set up). In MATLAB getCompilerConfigurations is a function of
% the package mex; Octave reads mex.NAME(...) as a call of mex with no
% argument and one output, then NAME(...) of what that returns, which is
% what this function answers.
function varargout = mex(varargin)
  global spikefold_mex_standin
  if nargin == 0 && nargout == 1
    varargout{1} = struct('getCompilerConfigurations', @compiler_configurations);
    return;
  end
  spikefold_mex_standin.calls{end + 1} = varargin;
end

function cc = compiler_configurations(language, which)
  global spikefold_mex_standin
  if ~strcmp(language, 'C++') || ~strcmp(which, 'Selected')
    error('the stand-in mex answers getCompilerConfigurations(''C++'', ''Selected'') only');
  end
  if isempty(spikefold_mex_standin.manufacturer)
    cc = [];
  else
    cc = struct('Language', 'C++', 'Manufacturer', spikefold_mex_standin.manufacturer);
  end
end
