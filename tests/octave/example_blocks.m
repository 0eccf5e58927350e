function blocks = example_blocks (readme, mexdir)
  % The code examples a user is told to run, as a struct array with fields
  % name (where the block comes from) and code:
  %
  %  - every block of README.md fenced as ```matlab (blocks that are not
  %    meant to run in Octave, shell commands or C, use other fence words);
  %  - the help example of every function file in mexdir (plug-in help texts
  %    and toolbox functions alike), taken from the text that `help name`
  %    shows: a line holding only "Example:" or "Examples:", then the lines
  %    indented deeper than it (blank lines inside included), up to the first
  %    line that is not. The block is dedented. A help text may hold several
  %    such blocks; a file whose help holds none, or whose help Octave cannot
  %    find, gives a block named for it whose code raises an error saying so.
  blocks = struct ('name', {}, 'code', {});

  text = fileread (readme);
  lines = strsplit (text, "\n", "CollapseDelimiters", false);
  section = '';
  inside = false;
  for i = 1:numel (lines)
    line = lines{i};
    if (inside)
      if (strncmp (line, '```', 3))
        inside = false;
        blocks(end+1) = struct ('name', sprintf ('README.md line %d (%s)', first, section), ...
                                'code', strjoin (body, "\n"));
      else
        body{end+1} = line;
      end
    elseif (regexp (line, '^```matlab\s*$', 'once'))
      inside = true;
      first = i;
      body = {};
    elseif (regexp (line, '^#+ ', 'once'))
      section = regexprep (line, '^#+ ', '');
    end
  end
  if (inside)
    blocks(end+1) = struct ('name', sprintf ('README.md line %d', first), ...
                            'code', 'error ("the ```matlab block is not closed")');
  end

  files = dir (fullfile (mexdir, '*.m'));
  for f = 1:numel (files)
    [~, name] = fileparts (files(f).name);
    [help_text, format] = get_help_text (name);
    if (! strcmp (format, 'plain text') || isempty (strtrim (help_text)))
      blocks(end+1) = struct ('name', sprintf ('help %s', name), ...
                              'code', sprintf ('error ("help %s shows no help text")', name));
      continue;
    end
    found = help_examples (help_text);
    if (isempty (found))
      blocks(end+1) = struct ('name', sprintf ('help %s', name), ...
                              'code', sprintf ('error ("help %s has no \\"Example:\\" block")', name));
    end
    for k = 1:numel (found)
      blocks(end+1) = struct ('name', sprintf ('help %s, example %d', name, k), 'code', found{k});
    end
  end
end

function found = help_examples (help_text)
  % The dedented blocks after each "Example:" / "Examples:" line.
  found = {};
  lines = strsplit (help_text, "\n", "CollapseDelimiters", false);
  indent = @(s) numel (s) - numel (regexprep (s, '^\s+', ''));
  i = 1;
  while (i <= numel (lines))
    if (isempty (regexp (lines{i}, '^\s*Examples?:\s*$', 'once')))
      i += 1;
      continue;
    end
    head = indent (lines{i});
    body = {};
    i += 1;
    while (i <= numel (lines) && (isempty (strtrim (lines{i})) || indent (lines{i}) > head))
      body{end+1} = lines{i};
      i += 1;
    end
    while (! isempty (body) && isempty (strtrim (body{end})))
      body(end) = [];
    end
    if (isempty (body))
      continue;
    end
    filled = body(! cellfun (@(s) isempty (strtrim (s)), body));
    cut = min (cellfun (indent, filled));
    body = cellfun (@(s) s(min (cut, numel (s))+1:end), body, 'UniformOutput', false);
    found{end+1} = strjoin (body, "\n");
  end
end
