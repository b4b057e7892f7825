% spikefold_selftest on the modules of the path: every case of the shipped
% file gives its bits, the file holds every function, class and shape, and
% the self-test catches a changed bit, a changed sign of zero and a NaN
% where a number belongs, lets a NaN of another sign or payload pass, and
% refuses a file that breaks its grammar.
function test_selftest()
  report = evalc('ok = spikefold_selftest();');
  if ~isequal(ok, true)
    error('spikefold_selftest on the shipped file:\n%s', report);
  end
  if isempty(regexp(report, '\d+ cases, \d+ passed, 0 failed', 'once'))
    error('spikefold_selftest reports no count of cases:\n%s', report);
  end
  evalc('spikefold_selftest();');  % no output: no error when every case passes
  % Each warning's setting is as before the run.
  lastwarn('');
  evalc('densify([1; 3], 2.5);');
  [~, id] = lastwarn();
  if ~strcmp(id, 'densify:fractionalFactor')
    error('after spikefold_selftest, densify:fractionalFactor is not shown (last: "%s")', id);
  end

  file = fullfile(fileparts(which('spikefold_selftest')), 'spikefold_cases.txt');
  if exist(file, 'file') ~= 2
    file = fullfile(fileparts(fileparts(which('spikefold_selftest'))), 'data', 'spikefold_cases.txt');
  end
  text = fileread(file);
  for what = {' densify 2', ' pulsesum 1', ' slidedot 1', 'arg double ', 'arg single ', ...
              'arg int8 ', 'arg uint8 ', 'arg int16 ', 'arg uint16 ', 'arg int32 ', ...
              'arg uint32 ', 'arg int64 ', 'arg uint64 ', 'arg text forward', ...
              'arg text valid', 'arg text same', 'arg text full', 'arg double 0 0', ...
              '7ff8000000000000', '8000000000000000', '7ff0000000000000', 'fff0000000000000'}
    if isempty(strfind(text, what{1}))
      error('the file of cases holds no "%s"', what{1});
    end
  end

  % name, case, word of its outputs, the word put in its place, passes.
  changes = {
    'one bit of a sum',          'slidedot_readme',              '4074100000000000', '4074100000000001', false
    'the sign of a zero',        'pulsesum_negative_zero_terms', '0000000000000000', '8000000000000000', false
    'a number for a NaN',        'densify_specials_lone_column', '7ff8000000000000', '3ff0000000000000', false
    'a NaN of another sign',     'densify_specials_lone_column', '7ff8000000000000', 'fff8000000000000', true
    'a NaN of another payload',  'slidedot_specials',            '7ff8000000000000', '7ff8000000000123', true
  };
  % The altered files test the self-test's own reading and judging, not the
  % modules: a sanitizer's build, where each run of the file is ten times
  % slower, leaves them to the other builds.
  if (~isempty(strfind(getenv('LD_PRELOAD'), 'san')))
    fprintf('selftest: the shipped file passes; altered files left to the builds without a sanitizer\n');
    return;
  end
  tmp = [tempname() '.txt'];
  cleanup = onCleanup(@() delete(tmp));
  for i = 1:size(changes, 1)
    [what, name, from, to, passes] = changes{i, :};
    write_text(tmp, change_output(text, name, from, to));
    report = evalc('ok = spikefold_selftest(tmp);');
    if ~isequal(ok, passes)
      error('%s in %s: ok = %d, want %d:\n%s', what, name, ok, passes, report);
    end
    if passes
      continue;
    end
    if isempty(strfind(report, ['FAIL ' name ' ']))
      error('%s in %s: the report does not name the case:\n%s', what, name, report);
    end
    try
      evalc('spikefold_selftest(tmp);');
      error('%s in %s: no error', what, name);
    catch err
      if ~strcmp(err.identifier, 'spikefold:selftestFailed') || isempty(strfind(err.message, name))
        error('%s in %s: error %s "%s"', what, name, err.identifier, err.message);
      end
    end
  end

  % Files that break the grammar.
  last = regexp(text, 'cases \d+\s*$', 'once');
  broken = {
    'no count of cases',   text(1:last - 1)
    'a word cut short',    strrep(text, sprintf('\nout 1 5\n4074100000000000 '), sprintf('\nout 1 5\n407410000000000 '))
    'an unknown item',     strrep(text, sprintf('\nformat 1\n'), sprintf('\nformat 1\nvalue 3\n'))
    'another format',      strrep(text, sprintf('\nformat 1\n'), sprintf('\nformat 2\n'))
  };
  for i = 1:size(broken, 1)
    if strcmp(broken{i, 2}, text)
      error('%s: the change finds nothing to change', broken{i, 1});
    end
    write_text(tmp, broken{i, 2});
    try
      evalc('spikefold_selftest(tmp);');
      error('%s: no error', broken{i, 1});
    catch err
      if ~strcmp(err.identifier, 'spikefold:selftestFile')
        error('%s: error %s "%s"', broken{i, 1}, err.identifier, err.message);
      end
    end
  end
  fprintf('selftest: every case of %s passes; %d changes and %d broken files caught\n', file, ...
          size(changes, 1), size(broken, 1));
end

% TEXT with the first word FROM among the outputs of case NAME set to TO.
function text = change_output(text, name, from, to)
  at = strfind(text, ['case ' name ' ']);
  outs = strfind(text(at:end), sprintf('\nout '));
  start = at + outs(1);
  found = strfind(text(start:end), from);
  if isempty(at) || isempty(found)
    error('case %s has no output word %s', name, from);
  end
  pos = start + found(1) - 1;
  text(pos:pos + 15) = to;
end

function write_text(file, text)
  fid = fopen(file, 'w');
  fwrite(fid, text, 'char');
  fclose(fid);
end
