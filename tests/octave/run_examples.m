function failures = run_examples (blocks, mexdir, nchild)
  % Runs each code block (struct array with fields name and code, as made by
  % example_blocks) the way a user would: in an octave-cli with only mexdir
  % on the path, from a clean state, in an empty scratch directory of its own.
  % Returns one text per failed block, naming it. A block fails when it
  % raises an error, when a plug-in prints a FAIL or EXIT line or shows its
  % ans = fail: "<reason>" text during it, or when the interpreter dies in it.
  %
  % Starting an interpreter per block would cost a second or more each, so
  % the blocks are shared among nchild child processes (default 2) that run
  % side by side. Inside a child every block starts from a clean state: its
  % variables live in a workspace of their own, and after each block the
  % globals are cleared, the plug-ins unloaded (which releases any matrix a
  % plug-in holds) and the figures closed. A child that dies takes only the
  % running block with it: the blocks after it go to a new child.
  if (nargin < 3)
    nchild = 2;
  end
  failures = {};
  n = numel (blocks);
  if (n == 0)
    return;
  end
  found = cell (1, n);
  root = tempname ();
  mkdir (root);
  unwind_protect
    files = cell (1, n);
    for i = 1:n
      dir_i = fullfile (root, sprintf ('block%03d', i));
      mkdir (dir_i);
      files{i} = fullfile (dir_i, 'example_code.m');
      write_text (files{i}, [blocks(i).code "\n"]);
    end
    % Sourced from a function, so that a block's variables are its own.
    write_text (fullfile (root, 'example_run_one.m'), ...
                "function example_run_one (file)\n  source (file);\nend\n");

    pending = 1:n;
    while (! isempty (pending))
      groups = arrayfun (@(g) pending(g:nchild:end), 1:min (nchild, numel (pending)), ...
                         'UniformOutput', false);
      [outs, statuses] = run_children (root, mexdir, files, groups);
      pending = [];
      for g = 1:numel (groups)
        [found, rest] = read_child (found, outs{g}, statuses(g), groups{g}, blocks);
        pending = [pending, rest];
      end
    end
    failures = found(! cellfun (@isempty, found));
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, 'local');
    rmdir (root, 's');
  end_unwind_protect
end

function [outs, statuses] = run_children (root, mexdir, files, groups)
  % Starts one octave-cli per group, all at once, and waits for them.
  bin = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  if (! exist (bin, 'file'))
    bin = 'octave-cli';
  end
  cmd = '';
  for g = 1:numel (groups)
    ids = groups{g};
    script = fullfile (root, sprintf ('child%d.m', g));
    fid = fopen (script, 'w');
    fprintf (fid, "addpath ('%s');\naddpath ('%s');\n", mexdir, root);
    fprintf (fid, "ids = [%s];\nfiles = {%s};\n", num2str (ids), ...
             strjoin (cellfun (@(f) ["'" f "'"], files(ids), 'UniformOutput', false), ', '));
    fprintf (fid, "for i = 1:numel (ids)\n");
    fprintf (fid, "  cd (fileparts (files{i}));\n");
    fprintf (fid, "  printf ('\\n@@BEGIN %%d\\n', ids(i)); fflush (stdout);\n");
    fprintf (fid, "  try\n    example_run_one (files{i});\n    result = 'OK';\n");
    fprintf (fid, "  catch err\n    result = ['ERROR ' strrep(err.message, \"\\n\", ' | ')];\n  end\n");
    fprintf (fid, "  close all; clear -global; clear -functions;\n");
    fprintf (fid, "  fflush (stdout); fflush (stderr);\n");
    fprintf (fid, "  printf ('\\n@@END %%d %%s\\n', ids(i), result); fflush (stdout);\n");
    fprintf (fid, "end\n");
    fclose (fid);
    cmd = [cmd sprintf('(timeout 600 "%s" --norc --no-history --no-window-system -q "%s" > "%s.out" 2>&1 < /dev/null; echo $? > "%s.status") & ', ...
                       bin, script, script, script)];
  end
  system (['sh -c ''' cmd 'wait''']);
  outs = cell (1, numel (groups));
  statuses = zeros (1, numel (groups));
  for g = 1:numel (groups)
    script = fullfile (root, sprintf ('child%d.m', g));
    outs{g} = fileread ([script '.out']);
    statuses(g) = str2double (fileread ([script '.status']));
  end
end

function [found, rest] = read_child (found, out, status, ids, blocks)
  % Records in found{id} the failure of each block the child ran, and returns
  % the blocks it never began.
  rest = [];
  for k = 1:numel (ids)
    id = ids(k);
    b = regexp (out, sprintf ('\n@@BEGIN %d\n', id), 'end', 'once');
    if (isempty (b))
      rest = ids(k:end);
      return;
    end
    [e, result] = regexp (out, sprintf ('\n@@END %d ([^\n]*)', id), 'start', 'tokens', 'once');
    if (isempty (e))
      found{id} = sprintf ('%s: the interpreter ended during the block (status %d)\n%s', ...
                                 blocks(id).name, status, tail_lines (out(b+1:end), 20));
      rest = ids(k+1:end);
      return;
    end
    shown = out(b+1:e-1);
    bad = regexp (shown, '(?m)^(FAIL|EXIT) .*$|^ans = fail: ".*$', 'match', 'dotexceptnewline');
    if (! strcmp (result{1}, 'OK'))
      found{id} = sprintf ('%s: %s\n%s', blocks(id).name, result{1}, tail_lines (shown, 10));
    elseif (! isempty (bad))
      found{id} = sprintf ('%s: a plug-in reported a failure:\n%s', blocks(id).name, strjoin (bad, "\n"));
    end
  end
end

function s = tail_lines (text, n)
  lines = strsplit (strtrim (text), "\n");
  s = strjoin (lines(max (1, end-n+1):end), "\n");
end

function write_text (file, text)
  fid = fopen (file, 'w');
  fputs (fid, text);
  fclose (fid);
end
