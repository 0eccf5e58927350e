function run_test_files(varargin)
  % Runs the %!test blocks of each given file, prints "N passed, N failed"
  % and exits with a non-zero status when any block fails or a file holds
  % no tests at all.
  passed = 0;
  failed = 0;
  for i = 1:numel(varargin)
    file = varargin{i};
    [n, nmax] = test(file, 'quiet', stdout);
    if nmax == 0
      printf('%s: no tests found\n', file);
      failed += 1;
    end
    passed += n;
    failed += nmax - n;
  end
  printf('%d passed, %d failed\n', passed, failed);
  exit(failed > 0);
end
