function splcoef0_bench (reps)
  % Times splcoef0 on a 256 x 256 x 64 single image for every degree and on
  % a 512 x 512 image for degree 3. Prints the median and minimum of `reps`
  % calls and the time per sample and pass.
  if nargin < 1, reps = 9; end
  randn ('seed', 1);
  cases = {{[256 256 64], 2}, {[256 256 64], 3}, {[256 256 64], 4}, {[256 256 64], 5}, {[512 512], 3}};
  for i = 1:numel (cases)
    [sz, deg] = deal (cases{i}{:});
    x = single (randn (sz));
    splcoef0 (x, deg);                       % warm up
    t = zeros (reps, 1);
    for k = 1:reps
      tic; c = splcoef0 (x, deg); t(k) = toc;
    end
    passes = numel (sz);
    printf ('%-14s degree %d: median %7.1f ms, min %7.1f ms, %5.2f ns per sample and pass\n', ...
            mat2str (sz), deg, 1e3 * median (t), 1e3 * min (t), 1e9 * min (t) / numel (x) / passes);
  end
end
