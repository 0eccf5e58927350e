function [status, out] = sysmatop_child (dir, fixtures, expr)
  % Runs expr in a fresh octave-cli with the fixtures loaded; returns its
  % exit status and everything it printed on either stream.
  mexdir = getenv ('MEX_DIR');
  if (isempty (mexdir)), mexdir = fileparts (which ('sysmatop')); end
  bin = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  if (! exist (bin, 'file')), bin = 'octave-cli'; end
  script = [tempname(dir) '.m'];
  fid = fopen (script, 'w');
  fprintf (fid, "addpath ('%s');\nload ('%s');\n", mexdir, fixtures);
  fprintf (fid, "try\n  %s;\n  printf ('ACCEPTED\\n');\ncatch err\n", expr);
  fprintf (fid, "  printf ('ERROR<%%s>\\n', err.message);\nend\n");
  fclose (fid);
  [status, out] = system (sprintf ('"%s" --norc --no-history --no-window-system -q "%s" 2>&1', bin, script));
end
