% check_matlab_syntax(FOLDERS): fail unless every .m file of FOLDERS (a
% folder or a cell array of folders; this file's folder, the toolbox
% folder and its private folder when not given or empty) keeps to the
% syntax that both MATLAB and Octave read and calls only functions that
% both have, so that the shared tests and the toolbox run in both and the
% Octave-only checks can say so and skip in MATLAB.
% FOUND = check_matlab_syntax(...) returns the findings, each
% 'FILE:LINE: what', instead of failing.
% check_matlab_syntax(FOLDERS, LIST) reads the list of functions from the
% file LIST instead of host_functions.txt.
%
% Syntax. Outside comments and single-quoted text it refuses:
% double-quoted strings, # comments, endfor, endif, endwhile, endfunction,
% endswitch, end_try_catch, unwind_protect, the ~ written as !, the
% operators += -= *= /= ^= ++ -- **, printf without f, rows() and
% columns(), indexing a call's result (f(x)(1), f(x){1}), a cell array
% written out ({1, 2}{1}) or a text ('ab'(1)), default values in a
% function's arguments, warning(..., 'local'), a space between a name and
% its ( inside [] or {} (MATLAB reads two elements), a backslash
% continuation, and blocks whose end does not balance. In Octave each file
% is also parsed with Octave's own warning of language extensions made an
% error.
%
% Functions. Every name a file calls (with parentheses, in command syntax
% such as "close all", as a handle @name, or as the text given to eval,
% evalc, feval, str2func, cellfun or arrayfun) must be a variable, a
% function of the project (a .m file of the folders checked, of this
% folder or of the toolbox, a module built from a .cpp file here, or a
% function of the same file), or on the list of functions that both MATLAB
% and Octave document, host_functions.txt beside this file. A variable is
% a name the function assigns (=, [a, b] =, for, catch, global,
% persistent, an assignment in the text given to eval or evalc), one of
% its arguments, or an argument of an anonymous function; a name after a
% dot is a field, unless the dotted name starts with a name that is no
% variable (a package function such as
% matlab.addons.toolbox.ToolboxOptions). warning('error', ID), a form
% Octave documents and MATLAB does not, counts as a call of its own.
%
% Code that only Octave runs may call anything: the branch of an if whose
% condition is exist('OCTAVE_VERSION', 'builtin') (also compared with 0
% or 5, joined to others with &&, or a variable assigned it), the else of
% the negated test, the rest of a function after an if that returns or
% raises an error where the host is not Octave, and the functions of the
% file that only such code calls. The list's "matlab:" entries (MATLAB
% has them, Octave not) may be called only where MATLAB alone runs the
% code, found the same way. A listed function that a MATLAB release later
% than the oldest one the toolbox claims (MinimumMatlabRelease in
% ../../toolbox/spikefold_package.m) introduced is reported, and so is a
% release on the list that is not later than it; in Octave, so is a
% function listed for both hosts that Octave lacks.
function found = check_matlab_syntax(folders, list)
  here = fileparts(mfilename('fullpath'));
  toolbox = fullfile(here, '..', '..', 'toolbox');
  private_dir = fullfile(toolbox, 'private');
  if nargin < 1 || isempty(folders)
    folders = {here, toolbox, private_dir};
  end
  if nargin < 2
    list = fullfile(here, 'host_functions.txt');
  end
  if ischar(folders)
    folders = {folders};
  end
  % The project's functions: the .m files and the modules of the folders
  % checked and of the tests' and the toolbox's.
  project = {};
  everywhere = unique([folders(:)', {here, toolbox, private_dir}]);
  for where = everywhere(:)'
    for pattern = {'*.m', '*.cpp'}
      listed = dir(fullfile(where{1}, pattern{1}));
      for i = 1:numel(listed)
        [~, name] = fileparts(listed(i).name);
        project{end+1} = name; %#ok<AGROW>
      end
    end
  end
  [known, claim, listFindings] = host_functions(list, toolbox);
  findings = listFindings;
  count = 0;
  for f = 1:numel(folders)
    files = dir(fullfile(folders{f}, '*.m'));
    if isempty(files)
      error('no .m files in %s', folders{f});
    end
    for i = 1:numel(files)
      file = fullfile(folders{f}, files(i).name);
      findings = [findings, scan(file, files(i).name)]; %#ok<AGROW>
      findings = [findings, calls_of(file, files(i).name, project, known, claim)]; %#ok<AGROW>
    end
    if exist('OCTAVE_VERSION', 'builtin')
      findings = [findings, octave_parse(folders{f}, files)]; %#ok<AGROW>
    end
    count = count + numel(files);
  end
  if nargout > 0
    found = findings;
    return;
  end
  for i = 1:numel(findings)
    fprintf('%s\n', findings{i});
  end
  if ~isempty(findings)
    error('%d places use syntax or functions MATLAB does not have', numel(findings));
  end
  fprintf('MATLAB syntax and functions: %d files hold none of the Octave-only forms or calls\n', ...
          count);
end

% The findings of one file's syntax, each 'NAME:LINE: what'.
function found = scan(file, name)
  text = fileread(file);
  lines = regexp(text, '\r?\n', 'split');
  found = {};
  stack = '';          % the open brackets, innermost last
  depth_blocks = 0;    % blocks opened and not yet ended
  in_block_comment = false;
  for n = 1:numel(lines)
    line = lines{n};
    where = sprintf('%s:%d: ', name, n);
    if in_block_comment
      if ~isempty(regexp(line, '^\s*%\}\s*$', 'once'))
        in_block_comment = false;
      end
      continue;
    end
    if ~isempty(regexp(line, '^\s*%\{\s*$', 'once'))
      in_block_comment = true;
      continue;
    end
    [code, kept, problems, stack] = strip_line(line, stack);
    for k = 1:numel(problems)
      found{end+1} = [where problems{k}]; %#ok<AGROW>
    end
    checks = {
      '(?<![\w.])(endfor|endif|endwhile|endfunction|endswitch|end_try_catch|end_unwind_protect|unwind_protect|unwind_protect_cleanup)(?!\w)', 'Octave-only block keyword'
      '^\s*(do|until)(?!\w)',              'do ... until loop'
      '(\+|-|\*|/|\^)=',                   'assignment operator (+=, -=, ...)'
      '\+\+|--',                           'increment or decrement operator'
      '\*\*',                              '** as power'
      '(?<![\w.])printf\s*\(',             'printf (use fprintf)'
      '(?<![\w.])(rows|columns)\s*\(',     'rows() or columns() (use size(x, 1), size(x, 2))'
      '[\)\]][\(\{]',                      'indexing the result of a call or bracket'
      '\\\s*$',                            'backslash continuation'
      '(?<![\w\)\]\}.''])''''[\(\{]',      'indexing a text written out (''ab''(1))'
    };
    for k = 1:size(checks, 1)
      probe = code;
      if k == 8
        % An anonymous function's argument list may be followed by (.
        probe = regexprep(code, '@\s*\([^()]*\)', '@ ');
      end
      if ~isempty(regexp(probe, checks{k, 1}, 'once'))
        found{end+1} = [where checks{k, 2}]; %#ok<AGROW>
      end
    end
    if ~isempty(regexp(code, '^\s*function\s[^(]*\([^)]*=', 'once'))
      found{end+1} = [where 'default value of a function argument']; %#ok<AGROW>
    end
    if ~isempty(regexp(kept, '(?<![\w.])warning\s*\(.*''local''\s*\)', 'once'))
      found{end+1} = [where 'warning(..., ''local'') (save and restore the state)']; %#ok<AGROW>
    end
    % Blocks: openers and ends outside brackets.
    words = regexp(code, '(?<![\w.])(if|for|parfor|while|switch|try|function|end)(?![\w.])', 'tokens');
    for k = 1:numel(words)
      if strcmp(words{k}{1}, 'end')
        depth_blocks = depth_blocks - 1;
        if depth_blocks < 0
          found{end+1} = [where 'end without a block to end']; %#ok<AGROW>
          depth_blocks = 0;
        end
      else
        depth_blocks = depth_blocks + 1;
      end
    end
  end
  if depth_blocks ~= 0
    found{end+1} = sprintf('%s: %d blocks without their end', name, depth_blocks);
  end
  if ~isempty(stack)
    found{end+1} = sprintf('%s: brackets left open: %s', name, strrep(stack, '<', '{'));
  end
end

% CODE: LINE with its comment and the text of its strings taken out, and
% each end used as an index (inside brackets) taken out too. KEPT: LINE
% without its comment, strings kept. PROBLEMS: what was found on the way.
% STACK: the brackets open after the line; a { that writes a cell array
% out (not one that indexes) is kept as <.
function [code, kept, problems, stack] = strip_line(line, stack)
  problems = {};
  code = '';
  kept = '';
  i = 1;
  n = numel(line);
  while i <= n
    c = line(i);
    prev = ' ';
    if i > 1
      prev = line(i - 1);
    end
    if c == ''''
      if ~isempty(regexp(prev, '[\w\)\]\}\.'']', 'once'))
        code = [code c]; %#ok<AGROW>
        kept = [kept c]; %#ok<AGROW>
        i = i + 1;
        continue;
      end
      j = i + 1;
      while j <= n && ~(line(j) == '''' && (j == n || line(j + 1) ~= ''''))
        if line(j) == ''''
          j = j + 1;      % a doubled quote inside the text
        end
        j = j + 1;
      end
      if j > n
        problems{end+1} = 'unterminated single-quoted text'; %#ok<AGROW>
      end
      code = [code '''''']; %#ok<AGROW>
      kept = [kept line(i:min(j, n))]; %#ok<AGROW>
      i = j + 1;
      continue;
    end
    if c == '"'
      problems{end+1} = 'double-quoted string (a string object in MATLAB)'; %#ok<AGROW>
      j = i + 1;
      while j <= n && line(j) ~= '"'
        if line(j) == '\'
          j = j + 1;
        end
        j = j + 1;
      end
      code = [code '''''']; %#ok<AGROW>
      kept = [kept '''''']; %#ok<AGROW>
      i = j + 1;
      continue;
    end
    if c == '%'
      break;
    end
    if c == '#'
      problems{end+1} = '# comment'; %#ok<AGROW>
      break;
    end
    if c == '!'
      problems{end+1} = '! as not (use ~)'; %#ok<AGROW>
    end
    if i + 2 <= n && strcmp(line(i:i+2), '...')
      break;              % the rest of the line is a comment
    end
    if any(c == '([{')
      if c == '(' && ~isempty(stack) && any(stack(end) == '[{<') ...
          && ~isempty(regexp(code, '[\w]\s+$', 'once')) ...
          && isempty(regexp(code, '(?<![\w.])(if|elseif|while|for|switch|case|return)\s+$', 'once'))
        problems{end+1} = 'space between a name and its ( inside [] or {}'; %#ok<AGROW>
      end
      if c == '{' && isempty(regexp(prev, '[\w\)\]\}'']', 'once'))
        stack = [stack '<']; %#ok<AGROW>
      else
        stack = [stack c]; %#ok<AGROW>
      end
    elseif any(c == ')]}')
      openers = '([{';
      want = openers(')]}' == c);
      if isempty(stack) || (stack(end) ~= want && ~(c == '}' && stack(end) == '<'))
        problems{end+1} = sprintf('unbalanced %s', c); %#ok<AGROW>
      else
        if stack(end) == '<' && i < n && any(line(i + 1) == '({')
          problems{end+1} = 'indexing a cell array written out ({1, 2}{1})'; %#ok<AGROW>
        end
        stack = stack(1:end-1);
      end
    end
    if isempty(stack) || ~(c == 'e' && i + 2 <= n && strcmp(line(i:i+2), 'end'))
      code = [code c]; %#ok<AGROW>
    else
      % end inside brackets is an index, not a block's end.
      code = [code 'END'];  %#ok<AGROW>
      i = i + 3;
      kept = [kept 'end']; %#ok<AGROW>
      continue;
    end
    kept = [kept c]; %#ok<AGROW>
    i = i + 1;
  end
end

% Octave's parser, told to treat its language extensions as errors.
function found = octave_parse(folder, files)
  found = {};
  paths = cell(1, numel(files));
  for i = 1:numel(files)
    paths{i} = fullfile(folder, files(i).name);
  end
  state = warning('error', 'Octave:language-extension');
  restore = onCleanup(@() warning(state));
  parse = str2func('__parse_file__');
  for i = 1:numel(paths)
    try
      parse(paths{i});
    catch err
      found{end+1} = sprintf('%s: %s', files(i).name, err.message); %#ok<AGROW>
    end
  end
end

% The list of functions both hosts document: KNOWN.names, KNOWN.release
% ('' for none), KNOWN.matlab (true for MATLAB's alone) and KNOWN.file;
% CLAIM, the oldest release the toolbox claims; FOUND, the list's own
% faults.
function [known, claim, found] = host_functions(list, toolbox)
  package = fileread(fullfile(toolbox, 'spikefold_package.m'));
  claim = regexp(package, 'MinimumMatlabRelease = ''(R\d{4}[ab])''', 'tokens', 'once');
  if isempty(claim)
    error('spikefold_package.m claims no MinimumMatlabRelease');
  end
  claim = claim{1};
  found = {};
  [~, base, ext] = fileparts(list);
  listName = [base ext];
  known = struct('file', listName, 'names', {{}}, 'release', {{}}, 'matlab', false(1, 0));
  lines = regexp(fileread(list), '\r?\n', 'split');
  for n = 1:numel(lines)
    line = strtrim(regexprep(lines{n}, '#.*$', ''));
    if isempty(line)
      continue;
    end
    words = regexp(line, '\s+', 'split');
    matlab = strcmp(words{1}, 'matlab:');
    if matlab
      words = words(2:end);
    end
    if isempty(words) || numel(words) > 2 ...
        || isempty(regexp(words{1}, '^[A-Za-z]\w*(\.[A-Za-z]\w*)*$', 'once')) ...
        || (numel(words) == 2 && isempty(regexp(words{2}, '^R\d{4}[ab]$', 'once')))
      found{end+1} = sprintf('%s:%d: not "NAME [RELEASE]" nor "matlab: NAME"', listName, n); %#ok<AGROW>
      continue;
    end
    release = '';
    if numel(words) == 2
      release = words{2};
    end
    if ~isempty(release) && ~later_release(release, claim)
      found{end+1} = sprintf(['%s:%d: %s came with %s, not later than the oldest claimed ' ...
                              '%s: drop the release'], listName, n, words{1}, release, claim); %#ok<AGROW>
    end
    known.names{end+1} = words{1};
    known.release{end+1} = release;
    known.matlab(end+1) = matlab;
    % Octave's side of the list, where Octave can tell (names without a
    % dot): this Octave has what both hosts have.
    if exist('OCTAVE_VERSION', 'builtin') && ~matlab && ~any(words{1} == '.')
      if exist(words{1}, 'builtin') ~= 5 && ~any(exist(words{1}, 'file') == [2 3])
        found{end+1} = sprintf('%s:%d: Octave has no function %s', listName, n, words{1}); %#ok<AGROW>
      end
    end
  end
end

% True when release A (R2024a) came after release B.
function later = later_release(a, b)
  later = str2double(a(2:5)) > str2double(b(2:5)) ...
          || (str2double(a(2:5)) == str2double(b(2:5)) && a(6) > b(6));
end

% The findings of one file's calls, each 'NAME:LINE: what'.
function found = calls_of(file, name, project, known, claim)
  t = tokens_of(file);
  [scopes, t] = scopes_of(t);
  % The text given to eval and evalc is code of the same function.
  inner = eval_texts(t);
  scopes = variables_of(t, scopes);
  for k = 1:numel(inner)
    scopes = variables_of(inner{k}, scopes);
  end
  for s = 1:numel(scopes)
    scopes(s).vars = unique(scopes(s).vars);
  end
  [uses, regions] = uses_of(t, scopes, 'both');
  for k = 1:numel(inner)
    uses = [uses, uses_of(inner{k}, scopes, regions{inner{k}.at})]; %#ok<AGROW>
  end
  % A function of the file is run by one host alone when every call of it
  % is in code only that host runs.
  % (The first function of a file that starts with one is called from
  % outside.)
  hosts = repmat({'both'}, 1, numel(scopes));
  first_local = 2;
  if all(t.kind(t.scope == 1) == ';')
    first_local = 3;
  end
  changed = true;
  while changed
    changed = false;
    for s = first_local:numel(scopes)
      if ~strcmp(hosts{s}, 'both') || isempty(scopes(s).name)
        continue;
      end
      sites = {};
      for u = 1:numel(uses)
        if strcmp(uses(u).name, scopes(s).name) && uses(u).scope ~= s
          sites{end+1} = effective(uses(u), hosts); %#ok<AGROW>
        end
      end
      for host = {'octave', 'matlab'}
        if ~isempty(sites) && all(strcmp(sites, host{1}))
          hosts{s} = host{1};
          changed = true;
        end
      end
    end
  end
  local = {scopes.name};
  found = {};
  for u = 1:numel(uses)
    use = uses(u);
    region = effective(use, hosts);
    if strcmp(region, 'octave') || any(strcmp(use.name, local)) || any(strcmp(use.name, project))
      continue;
    end
    k = find(strcmp(known.names, use.name), 1);
    where = sprintf('%s:%d: ', name, use.line);
    if strcmp(use.name, 'warning(''error'', ...)')
      found{end+1} = [where use.name ' is a form Octave documents and MATLAB does not: ' ...
                      'use it where only Octave runs']; %#ok<AGROW>
    elseif isempty(k)
      found{end+1} = [where use.name ' is neither a function of the project nor one both ' ...
                      'hosts document (' known.file ')']; %#ok<AGROW>
    elseif known.matlab(k) && ~strcmp(region, 'matlab')
      found{end+1} = [where use.name ' is MATLAB''s alone: call it where only MATLAB runs ' ...
                      '(not exist(''OCTAVE_VERSION'', ''builtin''))']; %#ok<AGROW>
    elseif ~isempty(known.release{k}) && later_release(known.release{k}, claim)
      found{end+1} = sprintf('%s%s came with MATLAB %s, later than the oldest claimed %s', ...
                             where, use.name, known.release{k}, claim); %#ok<AGROW>
    end
  end
end

% The host that runs a use: its own region's, else its function's.
function host = effective(use, hosts)
  host = use.region;
  if strcmp(host, 'both')
    host = hosts{use.scope};
  end
end

% The tokens of a file, in fields of one row each: kind ('i' name, 'k'
% keyword, 'n' number, 's' text, 'o' operator, ';' end of a statement),
% text (a text's content, unquoted), line, space (blank before it).
function t = tokens_of(file)
  lines = regexp(fileread(file), '\r?\n', 'split');
  t = empty_tokens();
  in_block_comment = false;
  depth = 0;
  for n = 1:numel(lines)
    if in_block_comment
      in_block_comment = isempty(regexp(lines{n}, '^\s*%\}\s*$', 'once'));
      continue;
    end
    if ~isempty(regexp(lines{n}, '^\s*%\{\s*$', 'once'))
      in_block_comment = true;
      continue;
    end
    [t, depth, continued] = add_line(t, lines{n}, n, depth);
    if ~continued && depth == 0
      t = add_token(t, ';', '', n, false);
    end
  end
  t = add_token(t, ';', '', numel(lines), false);
end

function t = empty_tokens()
  t = struct('kind', '', 'text', {{}}, 'line', zeros(1, 0), 'space', false(1, 0));
end

function t = add_token(t, kind, text, line, space)
  t.kind(end+1) = kind;
  t.text{end+1} = text;
  t.line(end+1) = line;
  t.space(end+1) = space;
end

% One line's tokens added to T; DEPTH counts the brackets open.
function [t, depth, continued] = add_line(t, line, n, depth)
  keywords = {'if', 'elseif', 'else', 'end', 'for', 'parfor', 'while', 'switch', 'case', ...
              'otherwise', 'try', 'catch', 'function', 'return', 'break', 'continue', ...
              'global', 'persistent', 'spmd', 'endif', 'endfor', 'endwhile', 'endfunction', ...
              'endswitch', 'end_try_catch', 'end_unwind_protect', 'unwind_protect', ...
              'unwind_protect_cleanup', 'do', 'until'};
  pattern = ['\.\.\..*|[%#].*' ...
             '|(?<![\w\)\]\}\.''])''(?:[^'']|'''')*''?|"(?:[^"\\]|\\.)*"?' ...
             '|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?[ij]?|[A-Za-z_]\w*' ...
             '|==|~=|<=|>=|&&|\|\||\.[\*/\\\^'']|\s+|.'];
  parts = regexp(line, pattern, 'match');
  % The line's tokens, gathered here and added to T at once.
  kinds = blanks(numel(parts));
  texts = cell(1, numel(parts));
  spaces = false(1, numel(parts));
  m = 0;
  continued = false;
  space = false;
  for k = 1:numel(parts)
    p = parts{k};
    c = p(1);
    if strncmp(p, '...', 3)
      continued = true;
      break;
    elseif c == '%' || c == '#'
      break;
    elseif isspace(c)
      space = true;
      continue;
    end
    m = m + 1;
    spaces(m) = space;
    space = false;
    texts{m} = p;
    if (c == '''' && numel(p) > 1) || c == '"'
      inner = p(2:end);
      if ~isempty(inner) && inner(end) == c
        inner = inner(1:end - 1);
      end
      kinds(m) = 's';
      texts{m} = strrep(inner, [c c], c);
    elseif any(c == '0123456789') || (c == '.' && numel(p) > 1 && any(p(2) == '0123456789'))
      kinds(m) = 'n';
    elseif isletter(c) || c == '_'
      kinds(m) = 'i';
      if any(strcmp(p, keywords)) && ~(strcmp(p, 'end') && depth > 0)
        kinds(m) = 'k';
      end
    else
      if any(c == '([{')
        depth = depth + 1;
      elseif any(c == ')]}')
        depth = max(depth - 1, 0);
      end
      kinds(m) = 'o';
      if depth == 0 && (c == ';' || c == ',')
        kinds(m) = ';';
        texts{m} = '';
      end
    end
  end
  t.kind = [t.kind kinds(1:m)];
  t.text = [t.text texts(1:m)];
  t.line = [t.line repmat(n, 1, m)];
  t.space = [t.space spaces(1:m)];
end

% The functions of a file: SCOPES(s).name ('' for a script's code before
% its first function), .vars (its arguments and outputs to begin with),
% .guards and .signs (variables assigned the Octave test, and its sign);
% T.scope, the scope of each token.
function [scopes, t] = scopes_of(t)
  scopes = struct('name', {''}, 'vars', {{}}, 'guards', {{}}, 'signs', zeros(1, 0));
  t.scope = ones(1, numel(t.kind));
  current = 1;
  k = 1;
  while k <= numel(t.kind)
    if t.kind(k) == 'k' && strcmp(t.text{k}, 'function') && statement_start(t, k)
      last = statement_end(t, k);
      header = k + 1:last - 1;
      names = t.text(header(t.kind(header) == 'i'));
      equals = header(strcmp(t.text(header), '='));
      open = header(strcmp(t.text(header), '('));
      if ~isempty(equals)
        outputs = header(header < equals(1) & t.kind(header) == 'i');
        after = header(header > equals(1) & t.kind(header) == 'i');
        fname = t.text{after(1)};
        vars = [t.text(outputs), names(~strcmp(names, fname))];
      else
        fname = names{1};
        vars = names(2:end);
      end
      if isempty(open)
        vars = vars(~strcmp(vars, fname));
      end
      scopes(end+1) = struct('name', fname, 'vars', {vars}, 'guards', {{}}, 'signs', zeros(1, 0)); %#ok<AGROW>
      current = numel(scopes);
    end
    t.scope(k) = current;
    k = k + 1;
  end
end

% True when token K starts a statement.
function yes = statement_start(t, k)
  yes = k == 1 || t.kind(k - 1) == ';' ...
        || (t.kind(k - 1) == 'k' && any(strcmp(t.text{k - 1}, {'else', 'try', 'otherwise', 'end', ...
                                                               'do', 'unwind_protect', ...
                                                               'unwind_protect_cleanup'})));
end

% The index of the ';' token that ends the statement holding token K.
function last = statement_end(t, k)
  last = k;
  while t.kind(last) ~= ';'
    last = last + 1;
  end
end

% The texts given to eval and evalc as token lists of their own, each with
% .at, the token of the call.
function inner = eval_texts(t)
  inner = {};
  for k = 1:numel(t.kind) - 2
    if t.kind(k) == 'i' && any(strcmp(t.text{k}, {'eval', 'evalc'})) ...
        && strcmp(t.text{k + 1}, '(') && t.kind(k + 2) == 's'
      sub = empty_tokens();
      [sub, depth] = add_line(sub, t.text{k + 2}, t.line(k), 0);
      if depth == 0
        sub = add_token(sub, ';', '', t.line(k), false);
        sub.scope = repmat(t.scope(k), 1, numel(sub.kind));
        sub.at = k;
        inner{end+1} = sub; %#ok<AGROW>
      end
    end
  end
end

% Every variable each function assigns, and its variables that hold the
% Octave test.
function scopes = variables_of(t, scopes)
  for k = 1:numel(t.kind)
    kind = t.kind(k);
    if kind == ';' || kind == 'n' || kind == 's' || (kind == 'o' && ~any(strcmp(t.text{k}, {'@', '['})))
      continue;
    end
    s = t.scope(k);
    if t.kind(k) == 'k' && any(strcmp(t.text{k}, {'for', 'parfor'}))
      j = k + 1;
      if j <= numel(t.kind) && strcmp(t.text{j}, '(')
        j = j + 1;
      end
      if t.kind(j) == 'i'
        scopes(s).vars{end+1} = t.text{j};
      end
    elseif t.kind(k) == 'k' && strcmp(t.text{k}, 'catch') && t.kind(k + 1) == 'i' ...
        && t.line(k + 1) == t.line(k)
      scopes(s).vars{end+1} = t.text{k + 1};
    elseif t.kind(k) == 'k' && any(strcmp(t.text{k}, {'global', 'persistent'}))
      last = statement_end(t, k);
      range = k + 1:last - 1;
      scopes(s).vars = [scopes(s).vars, t.text(range(t.kind(range) == 'i'))];
    elseif strcmp(t.text{k}, '@') && k < numel(t.kind) && strcmp(t.text{k + 1}, '(')
      j = k + 2;
      while j <= numel(t.kind) && ~strcmp(t.text{j}, ')')
        if t.kind(j) == 'i'
          scopes(s).vars{end+1} = t.text{j};
        end
        j = j + 1;
      end
    elseif statement_start(t, k) && (t.kind(k) == 'i' || strcmp(t.text{k}, '['))
      [targets, value] = assigned(t, k);
      scopes(s).vars = [scopes(s).vars, targets];
      if numel(targets) == 1 && ~isempty(value)
        sign = octave_test(t, value, scopes(s));
        if sign ~= 0
          scopes(s).guards{end+1} = targets{1};
          scopes(s).signs(end+1) = sign;
        end
      end
    end
  end
end

% The names a statement starting at token K assigns, and the tokens of
% the value it assigns them.
function [targets, value] = assigned(t, k)
  targets = {};
  value = [];
  last = statement_end(t, k);
  depth = 0;
  for j = k:last - 1
    if t.kind(j) == 'o' && any(strcmp(t.text{j}, {'(', '[', '{'}))
      depth = depth + 1;
    elseif t.kind(j) == 'o' && any(strcmp(t.text{j}, {')', ']', '}'}))
      depth = depth - 1;
    elseif depth == 0 && t.kind(j) == 'o' && strcmp(t.text{j}, '=')
      value = j + 1:last - 1;
      break;
    end
  end
  if isempty(value)
    return;
  end
  if t.kind(k) == 'i'
    targets = t.text(k);
    return;
  end
  % [a, b, ~] = ...: the names that begin an element of the list.
  depth = 0;
  for j = k:value(1) - 2
    text = t.text{j};
    if any(strcmp(text, {'(', '[', '{'}))
      depth = depth + 1;
    elseif any(strcmp(text, {')', ']', '}'}))
      depth = depth - 1;
    elseif depth == 1 && t.kind(j) == 'i' && (strcmp(t.text{j - 1}, '[') ...
                                              || strcmp(t.text{j - 1}, ',') || t.space(j))
      targets{end+1} = text; %#ok<AGROW>
    end
  end
end

% +1 when tokens R of T test that the host is Octave, -1 when they test
% that it is not, 0 otherwise: exist('OCTAVE_VERSION', 'builtin'), alone,
% compared with 0 or negated, or a variable of SCOPE assigned such a test.
function sign = octave_test(t, r, scope)
  sign = 0;
  texts = t.text(r);
  kinds = t.kind(r);
  flip = 1;
  while ~isempty(texts) && (strcmp(texts{1}, '~') || strcmp(texts{1}, '!'))
    flip = -flip;
    texts = texts(2:end);
    kinds = kinds(2:end);
  end
  while numel(texts) >= 2 && strcmp(texts{1}, '(') && strcmp(texts{end}, ')')
    texts = texts(2:end - 1);
    kinds = kinds(2:end - 1);
  end
  if isempty(texts)
    return;
  end
  comparison = 1;
  % Compared with 0 (exist's answer in MATLAB) or 5 (Octave's, a built-in).
  if numel(texts) >= 2 && any(strcmp(texts{end - 1}, {'~=', '!=', '>', '=='})) ...
      && any(strcmp(texts{end}, {'0', '5'}))
    if strcmp(texts{end - 1}, '==') == strcmp(texts{end}, '0')
      comparison = -1;
    end
    texts = texts(1:end - 2);
    kinds = kinds(1:end - 2);
  end
  if numel(texts) >= 4 && strcmp(texts{1}, 'exist') && strcmp(texts{2}, '(') ...
      && kinds(3) == 's' && strcmp(texts{3}, 'OCTAVE_VERSION') && strcmp(texts{end}, ')')
    sign = flip * comparison;
  elseif numel(texts) == 1 && kinds(1) == 'i'
    g = find(strcmp(scope.guards, texts{1}), 1);
    if ~isempty(g)
      sign = flip * comparison * scope.signs(g);
    end
  end
end

% The sign of an if's condition (tokens R): that of its one test, or of
% any of the tests it joins with &&, with SIMPLE false then (its else is
% not the other host's); 0 for anything else.
function [sign, simple] = condition_sign(t, r, scope)
  depth = 0;
  cuts = [];
  ors = false;
  for j = r
    if any(strcmp(t.text{j}, {'(', '[', '{'}))
      depth = depth + 1;
    elseif any(strcmp(t.text{j}, {')', ']', '}'}))
      depth = depth - 1;
    elseif depth == 0 && strcmp(t.text{j}, '&&')
      cuts(end+1) = j; %#ok<AGROW>
    elseif depth == 0 && strcmp(t.text{j}, '||')
      ors = true;
    end
  end
  sign = 0;
  simple = isempty(cuts);
  if ors
    return;
  end
  bounds = [r(1) - 1, cuts, r(end) + 1];
  for c = 1:numel(bounds) - 1
    part = bounds(c) + 1:bounds(c + 1) - 1;
    s = octave_test(t, part, scope);
    if s ~= 0
      sign = s;
      return;
    end
  end
end

% Every call of tokens T: USES(u).name, .line, .scope and .region ('both',
% 'octave' or 'matlab': which host alone runs it, from the Octave tests
% around it), START being the region the tokens begin in; REGIONS, the
% region of each token (for the eval texts).
function [uses, regions] = uses_of(t, scopes, start)
  uses = struct('name', {}, 'line', {}, 'scope', {}, 'region', {});
  % The blocks open: their kind, the region inside, the region of their
  % else, whether the branch returned or failed, whether it has an else.
  stack = struct('kind', {'top'}, 'region', {start}, 'other', {start}, 'exits', {false}, ...
                 'branched', {false});
  regions = repmat({start}, 1, numel(t.kind));
  k = 1;
  command_end = 0;
  pending_at = 0;     % the end of an if's condition, where its block opens
  pending = stack;
  current = 0;
  while k <= numel(t.kind)
    if k == pending_at
      stack(end+1) = pending; %#ok<AGROW>
      pending_at = 0;
    end
    region = stack(end).region;
    regions{k} = region;
    kind = t.kind(k);
    if k <= command_end || kind == ';' || kind == 'n' || kind == 's'
      k = k + 1;
      continue;
    end
    text = t.text{k};
    if t.scope(k) ~= current
      current = t.scope(k);
      scope = scopes(current);
    end
    if kind == 'k'
      switch text
        case 'function'
          stack = stack(1);
          stack(2) = struct('kind', 'function', 'region', 'both', 'other', 'both', ...
                            'exits', false, 'branched', false);
          k = statement_end(t, k);
          continue;
        case 'if'
          last = statement_end(t, k);
          [sign, simple] = condition_sign(t, k + 1:last - 1, scope);
          inside = region;
          other = region;
          if sign > 0
            inside = 'octave';
          elseif sign < 0
            inside = 'matlab';
          end
          if simple && sign ~= 0
            other = opposite(inside);
          end
          pending = struct('kind', 'if', 'region', inside, 'other', other, 'exits', false, ...
                           'branched', false);
          pending_at = last;
          k = k + 1;
          continue;
        case {'elseif', 'else'}
          stack(end).region = stack(end).other;
          stack(end).branched = true;
        case {'for', 'parfor', 'while', 'switch', 'try', 'spmd', 'do', 'unwind_protect'}
          stack(end+1) = struct('kind', text, 'region', region, 'other', region, ...
                                'exits', false, 'branched', false); %#ok<AGROW>
        case {'end', 'endif', 'endfor', 'endwhile', 'endfunction', 'endswitch', ...
              'end_try_catch', 'end_unwind_protect', 'until'}
          if numel(stack) > 1
            closed = stack(end);
            stack = stack(1:end - 1);
            if strcmp(closed.kind, 'if') && closed.exits && ~closed.branched ...
                && ~strcmp(closed.region, stack(end).region)
              stack(end).region = opposite(closed.region);
            end
          end
        case 'return'
          stack(end).exits = true;
      end
      k = k + 1;
      continue;
    end
    if kind == 'o'
      if strcmp(text, '@') && k < numel(t.kind) && t.kind(k + 1) == 'i'
        uses(end+1) = use_at(t, k + 1, region); %#ok<AGROW>
        k = k + 2;
        continue;
      end
      k = k + 1;
      continue;
    end
    % A name: a field after a dot, end as an index, a variable, or a call.
    if (k > 1 && strcmp(t.text{k - 1}, '.')) || strcmp(text, 'end')
      k = k + 1;
      continue;
    end
    if any(strcmp(text, scope.vars))
      k = k + 1;
      continue;
    end
    name = text;
    j = k;
    while j + 2 <= numel(t.kind) && strcmp(t.text{j + 1}, '.') && t.kind(j + 2) == 'i' ...
        && ~t.space(j + 1)
      name = [name '.' t.text{j + 2}]; %#ok<AGROW>
      j = j + 2;
    end
    u = use_at(t, k, region);
    u.name = name;
    uses(end+1) = u; %#ok<AGROW>
    if strcmp(text, 'error') && statement_start(t, k)
      stack(end).exits = true;
    end
    % warning('error', ...) makes a warning an error in Octave alone.
    if strcmp(text, 'warning') && j + 2 <= numel(t.kind) && strcmp(t.text{j + 1}, '(') ...
        && t.kind(j + 2) == 's' && strcmp(t.text{j + 2}, 'error')
      u.name = 'warning(''error'', ...)';
      uses(end+1) = u; %#ok<AGROW>
    end
    % feval('name', ...), str2func('name'), cellfun('name', ...) and
    % arrayfun('name', ...) call the name in the text.
    if any(strcmp(text, {'feval', 'str2func', 'cellfun', 'arrayfun'})) && j + 2 <= numel(t.kind) ...
        && strcmp(t.text{j + 1}, '(') && t.kind(j + 2) == 's' ...
        && ~isempty(regexp(t.text{j + 2}, '^[A-Za-z_]\w*$', 'once'))
      u.name = t.text{j + 2};
      uses(end+1) = u; %#ok<AGROW>
    end
    % Command syntax (close all, hold on, x -v): the rest of the
    % statement is text.
    if statement_start(t, k) && j == k && t.space(k + 1)
      next = t.kind(k + 1);
      word = any(next == 'ins');
      flag = next == 'o' && ~any(strcmp(t.text{k + 1}, {'=', '(', '==', '[', '{'})) ...
             && ~t.space(k + 2);
      if word || flag
        command_end = statement_end(t, k);
      end
    end
    k = j + 1;
  end
end

function u = use_at(t, k, region)
  u = struct('name', t.text{k}, 'line', t.line(k), 'scope', t.scope(k), 'region', region);
end

function other = opposite(region)
  switch region
    case 'octave'
      other = 'matlab';
    case 'matlab'
      other = 'octave';
    otherwise
      other = region;
  end
end
