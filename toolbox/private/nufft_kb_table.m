function [h, scale] = nufft_kb_table (N, K, J, L)
% Kaiser-Bessel interpolation table for a 1-D non-uniform FFT of N samples
% on an oversampled grid of K points, and the scaling factors that undo the
% kernel's roll-off in the image domain.
%   h      (J*L+1) x 1 real table, entry floor(J*L/2)+n at offset n/L
%   scale  N x 1 factors for the sample indices n = -floor(N/2) .. N-1-floor(N/2)
  alpha = K / N;
  beta = pi * sqrt (max (0, (J / alpha * (alpha - 0.5))^2 - 0.8));
  u = ((0:J*L)' - floor (J*L/2)) / L;
  h = besseli (0, beta * sqrt (max (0, 1 - (2*u/J).^2))) / besseli (0, beta);
  h(abs (u) > J/2) = 0;
  % Fourier transform of the kernel at each sample index, by the trapezoid
  % rule on the fine table.
  n = (0:N-1)' - floor (N/2);
  ft = (cos (2*pi * n * u' / K) * h) / L;
  scale = 1 ./ ft;
end
