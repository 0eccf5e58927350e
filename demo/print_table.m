function print_table (name, err, secs)
  % Iteration, relative error against the phantom, seconds since the start
  % of the iterations; row 1 is the starting image.
  printf ('\n  %s\n  %9s  %10s  %8s\n', name, 'iteration', 'error', 'seconds');
  for i = 1:numel (err)
    printf ('  %9d  %10.4f  %8.2f\n', i - 1, err(i), secs(i));
  end
end
