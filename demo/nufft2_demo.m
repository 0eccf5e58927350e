function err = nufft2_demo (N, M)
  % 2-D non-uniform FFT of an N x N test image at M random frequencies:
  % scale, zero-pad to a 2x grid, fft2, then interpolate with lut2d_forw (linear
  % interpolation in the table).
  % Compares with the direct non-uniform DFT and prints error and time.
  if nargin < 1, N = 64; end
  if nargin < 2, M = 2000; end
  K = 2 * N; J = 6; L = 1024;
  [h, s] = nufft_table (N, K, J, L);

  [i1, i2] = ndgrid (-N/2:N/2-1);
  x = double ((i1/(0.8*N/2)).^2 + (i2/(0.6*N/2)).^2 < 1) ...
      + 0.5 * double (((i1-5)/(0.2*N)).^2 + (i2/(0.1*N)).^2 < 1);

  rand ('seed', 7);
  omega = (rand (M, 2) - 0.5) * 2 * pi;     % frequencies in [-pi, pi)
  tm = omega * K / (2*pi);                  % in grid units

  tic;
  g = zeros (K, K);
  g(mod (-N/2:N/2-1, K) + 1, mod (-N/2:N/2-1, K) + 1) = x .* (s * s.');
  Y = fft2 (g);
  X = lut2d_forw (complex (Y), h, h, int32 ([J J]), int32 ([L L]), tm, int32 (1));
  t_fast = toc;

  % The direct sum costs M*N^2 exponentials: check a subset of the points.
  Md = min (M, 500);
  tic;
  E = exp (-1i * (omega(1:Md,1) * i1(:).' + omega(1:Md,2) * i2(:).'));
  X0 = E * x(:);
  t_direct = toc * M / Md;

  err = norm (X(1:Md) - X0) / norm (X0);
  printf ('2-D non-uniform FFT, %d x %d image, %d frequencies (J = %d, L = %d)\n', N, N, M, J, L);
  printf ('  relative error against the direct sum: %.2e\n', err);
  printf ('  time for all points: table NUFFT %.1f ms, direct sum %.0f ms (estimated from %d points)\n', ...
          1e3 * t_fast, 1e3 * t_direct, Md);
end
