function [manifest, keys] = spikefold_manifest(file)
%SPIKEFOLD_MANIFEST Read mex_build.txt, the list of modules, sources and flags.
%   [MANIFEST, KEYS] = SPIKEFOLD_MANIFEST(FILE) reads the manifest FILE by
%   the grammar its first lines state, refusing a line outside it with
%   spikefold:badManifest: "key: values" entries, blank lines and comments.
%   MANIFEST has a field per key, each a cell array of its values; the
%   "modules" key lists the modules, each of which has a key of its own
%   with its sources. KEYS are the keys of the file, in its order. The one
%   reader of the toolbox's build and packaging scripts (spikefold_build,
%   spikefold_package), in the source tree only.
lines = regexp(fileread(file), '\n', 'split');
manifest = struct('modules', {{}}, 'cxxflags', {{}}, 'hideflags', {{}}, 'linkflags', {{}}, 'msvcflags', {{}}, ...
                  'includes', {{}}, 'common', {{}}, 'mex', {{}}, 'oct', {{}});
keys = {};
for i = 1:numel(lines)
    line = regexprep(lines{i}, '\r$', '');
    % (regexp finds no match in an empty text, even one of no characters)
    if isempty(line) || ~isempty(regexp(line, '^[ \t]*(#.*)?$', 'once'))
        continue;
    end
    tokens = regexp(line, '^([a-z][a-z0-9_]*):((?:[ \t]+[-A-Za-z0-9_.,/:=+]+)*)[ \t]*$', 'tokens', 'once');
    if isempty(tokens)
        error('spikefold:badManifest', '%s, line %d, is outside the grammar its first lines state: %s', ...
              file, i, line);
    end
    key = tokens{1};
    if any(strcmp(key, keys))
        error('spikefold:badManifest', '%s, line %d, gives the key %s a second time', file, i, key);
    end
    keys{end + 1} = key; %#ok<AGROW>
    manifest.(key) = regexp(tokens{2}, '[^ \t]+', 'match');
end
end
