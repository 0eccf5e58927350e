function failed = child_cases (dir, fixtures, cases, ok)
  % Runs the expression in the first column of each row of cases in a
  % child octave-cli (sysmatop_child, so a crash shows as the child's exit
  % status) and returns one report per row for which ok (status, out, row)
  % is false: the expression, the exit status and everything printed.
  failed = {};
  for k = 1:rows (cases)
    [status, out] = sysmatop_child (dir, fixtures, cases{k, 1});
    if (! ok (status, out, cases(k, :)))
      failed{end+1} = sprintf ('%s\n  status %d\n%s', cases{k, 1}, status, out);
    end
  end
end
