% The help text of each module shows in the build folder, 'help spikefold'
% lists the toolbox and Contents.m states its version. In Octave, lookfor
% finds densify by its summary line and each function's demo draws its
% figure; MATLAB's lookfor and demo work otherwise, so those parts run in
% Octave only.
function test_help()
  octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  modules = manifest_modules();
  for name = modules
    check_help(name{1}, 'build folder');
  end
  if octave
    text = evalc('lookfor interpolation');
    if (isempty(strfind(text, 'densify')))
      error('lookfor interpolation does not find densify:\n%s', text);
    end
  end
  text = evalc('help spikefold');
  for name = [modules, {'spikefold_threads', 'spikefold_selftest', 'spikefold_examples', ...
                        'spikefold_build'}]
    if (isempty(strfind(text, name{1})))
      error('help spikefold does not list %s:\n%s', name{1}, text);
    end
  end
  text = evalc('help spikefold_selftest');
  if (isempty(strfind(text, 'spikefold:selftestFailed')) || isempty(strfind(text, 'See also')))
    error('help spikefold_selftest does not document its error:\n%s', text);
  end
  contents = fileread(which('Contents'));
  for name = [modules, {'spikefold_selftest'}]
    if (isempty(regexp(contents, ['\n%   ' name{1} ' +- '], 'once')))
      error('Contents.m does not list %s', name{1});
    end
  end
  if (isempty(strfind(contents, ['% Version ' spikefold() ' '])))
    error('Contents.m does not state version %s', spikefold());
  end
  if ~octave
    fprintf('help: shown for the %d modules and the toolbox\n', numel(modules));
    return;
  end
  % Every function has a demo that draws a figure.
  if (~isempty(available_graphics_toolkits()))
    for name = modules
      set(0, 'defaultfigurevisible', 'off');
      evalc(sprintf('demo(''%s'', 1)', name{1}));
      kids = get(gcf(), 'children');
      if (isempty(kids))
        error('demo %s drew nothing', name{1});
      end
      close all;
    end
  end
  fprintf('help: shown for the %d modules and the toolbox; demos drew their figures\n', numel(modules));
end
