function check_installed (root, where)
  % Every plug-in listed in pkg/plugins.txt and every toolbox function is
  % found under the folder `where` and has its help text.
  text = fileread (fullfile (root, 'pkg', 'plugins.txt'));
  lines = regexp (text, '^[^#\s]\S*', 'match', 'lineanchors');
  names = {};
  for k = 1:numel (lines)
    names{end+1} = {lines{k}, 3};
  end
  for f = dir (fullfile (root, 'toolbox', '*.m'))'
    names{end+1} = {f.name(1:end-2), 2};
  end
  for k = 1:numel (names)
    [name, kind] = names{k}{:};
    assert (exist (name) == kind, '%s: exist gives %d, not %d', name, exist (name), kind);
    assert (strncmp (which (name), where, numel (where)), '%s found at %s, not under %s', name, which (name), where);
    h = evalc (sprintf ('help %s', name));
    assert (numel (strtrim (h)) > 20, '%s: no help text', name);
  end
  printf ('%d functions with help under %s\n', numel (names), where);
end
