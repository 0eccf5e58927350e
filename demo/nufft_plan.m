function nu = nufft_plan (N, omega)
  % Plan of a 2-D non-uniform FFT of N x N images at the frequencies omega
  % (M x 2, radians per pixel, in [-pi, pi]): the image is scaled, zero-padded
  % to a K x K grid (K = 2N) and transformed with fft2; a Kaiser-Bessel table
  % of J = 6 neighbours per dimension then interpolates the grid to omega.
  % Image index (i1, i2) stands for the position (i1 - 1 - N/2, i2 - 1 - N/2).
  K = 2 * N;  J = 6;  L = 1024;
  [h, s] = nufft_table (N, K, J, L);
  nu.h = h;
  nu.s2 = s * s.';                    % separable scaling factors
  nu.J = int32 ([J J]);
  nu.L = int32 ([L L]);
  nu.K = K;
  nu.idx = mod (-N/2:N/2-1, K) + 1;   % where the image sits in the grid
  nu.tm = omega * K / (2 * pi);       % locations in grid units
end
