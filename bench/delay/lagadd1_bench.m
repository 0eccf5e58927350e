function lagadd1_bench (reps)
  % Times lagadd1 forward and back with a 256-sample waveform, 1000
  % coefficients and 64 signals of 2048 samples (delays spread over the
  % window). Prints the median and minimum of `reps` calls and the time per
  % multiply-add.
  if nargin < 1, reps = 9; end
  rand ('seed', 1); randn ('seed', 1);
  Nh = 256; Nx = 1000; Nm = 64; Ny = 2048;
  h = single (randn (Nh, 1));
  d = single (fix (rand (Nx, Nm) * (Ny + Nh) - Nh));
  x = single (randn (Nx, 1));
  y = single (randn (Ny * Nm, 1));
  run = 0;
  for k = 1:numel (d)
    run += max (0, min (Ny - max (0, d(k)), Nh - max (0, -d(k))));
  end
  calls = {{'forw', @() lagadd1 ('delaysum1,forw', h, d, int32 (1), x, int32 (Ny))},
           {'back', @() lagadd1 ('delaysum1,back', h, d, int32 (1), y)}};
  for i = 1:numel (calls)
    [name, f] = deal (calls{i}{:});
    z = f ();                                % warm up
    t = zeros (reps, 1);
    for r = 1:reps
      tic; z = f (); t(r) = toc;
    end
    printf ('lagadd1 %s: median %7.2f ms, min %7.2f ms, %5.2f ns per multiply-add\n', ...
            name, 1e3 * median (t), 1e3 * min (t), 1e9 * min (t) / run);
  end
end
