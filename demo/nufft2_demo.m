function err = nufft2_demo (N, M)
  % 2-D non-uniform FFT (irnufft2) of an N x N test image at M random
  % frequencies: scale, zero-pad to a 2x grid, fft2, then interpolate with
  % lut2d_forw (linear interpolation in the table).
  % Compares with the direct non-uniform DFT and prints error and time.
  if nargin < 1, N = 64; end
  if nargin < 2, M = 2000; end
  J = 6;

  [i1, i2] = ndgrid (-N/2:N/2-1);
  x = double ((i1/(0.8*N/2)).^2 + (i2/(0.6*N/2)).^2 < 1) ...
      + 0.5 * double (((i1-5)/(0.2*N)).^2 + (i2/(0.1*N)).^2 < 1);

  rand ('seed', 7);
  omega = (rand (M, 2) - 0.5) * 2 * pi;     % frequencies in [-pi, pi)
  A = irnufft2 (omega, N, 2 * N, J);

  tic;
  X = A * x;
  t_fast = toc;

  % The direct sum costs M*N^2 exponentials: check a subset of the points.
  Md = min (M, 500);
  tic;
  E = exp (-1i * (omega(1:Md,1) * i1(:).' + omega(1:Md,2) * i2(:).'));
  X0 = E * x(:);
  t_direct = toc * M / Md;

  err = norm (X(1:Md) - X0) / norm (X0);
  printf ('2-D non-uniform FFT, %d x %d image, %d frequencies (J = %d, L = %d)\n', N, N, M, J, A.L);
  printf ('  relative error against the direct sum: %.2e\n', err);
  printf ('  time for all points: table NUFFT %.1f ms, direct sum %.0f ms (estimated from %d points)\n', ...
          1e3 * t_fast, 1e3 * t_direct, Md);
end
