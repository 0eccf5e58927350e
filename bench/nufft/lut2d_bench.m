function lut2d_bench (reps)
  % Times one 2-D non-uniform FFT of a 256 x 256 image at the 103,168 points
  % of a radial trajectory (256 samples x 403 spokes) on a 512 x 512 grid
  % with a 6 x 6 neighbourhood and a table of L = 1024 entries per unit:
  %   forward = scale + zero-pad + fft2 + lut2d_forw
  %   adjoint = lut2d_adj + ifft2 + crop + scale
  % Prints the median and minimum over `reps` repeats, each part separately.
  if nargin < 1, reps = 15; end
  fftw ('threads', 1);   % one thread, like the command-line comparison
  N = 256; K = 2*N; J = 6; L = 1024; ns = 256; nspoke = 403;
  A = irnufft2 (zeros (1, 2), N, K, J);   % its Kaiser-Bessel table and scaling
  h = A.h1;
  r = ((0:ns-1)' - ns/2) / ns;                     % cycles per sample
  ang = pi * (0:nspoke-1) / nspoke;
  om = 2*pi * [reshape(r * cos(ang), [], 1), reshape(r * sin(ang), [], 1)];
  tm = om * K / (2*pi);
  M = rows (tm);
  x = randn (N, N);
  S = A.scale;
  idx = mod (-N/2:N/2-1, K) + 1;
  Jv = int32 ([J J]); Lv = int32 ([L L]); Kv = int32 ([K K]); order = int32 (1);
  f = complex (randn (M, 1), randn (M, 1));

  t = zeros (reps, 4);
  for k = 1:reps
    tic; g = zeros (K, K); g(idx, idx) = x .* S; Y = fft2 (g); t(k, 1) = toc;
    tic; X = lut2d_forw (Y, h, h, Jv, Lv, tm, order); t(k, 2) = toc;
    tic; G = lut2d_adj (f, h, h, Jv, Lv, tm, Kv, order); t(k, 3) = toc;
    tic; G = ifft2 (reshape (G, K, K)) * (K*K); y = G(idx, idx) .* S; t(k, 4) = toc;
  end
  med = 1e3 * median (t); mn = 1e3 * min (t);
  printf ('points %d, grid %d x %d, J = %d, L = %d, %d repeats (median / min, ms)\n', M, K, K, J, L, reps);
  printf ('forward: fft2 part %.1f / %.1f, lut2d_forw %.1f / %.1f, total %.1f / %.1f\n', ...
          med(1), mn(1), med(2), mn(2), med(1)+med(2), mn(1)+mn(2));
  printf ('adjoint: lut2d_adj %.1f / %.1f, ifft2 part %.1f / %.1f, total %.1f / %.1f\n', ...
          med(3), mn(3), med(4), mn(4), med(3)+med(4), mn(3)+mn(4));
end
