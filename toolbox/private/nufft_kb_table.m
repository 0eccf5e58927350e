function [h, scale, err] = nufft_kb_table (N, K, J, L)
% Kaiser-Bessel interpolation table for a 1-D non-uniform FFT of N samples
% on an oversampled grid of K points, the scaling factors that undo the
% kernel's roll-off in the image domain, and the expected relative error.
%   h      (J*L+1) x 1 real table, entry floor(J*L/2)+n at offset n/L
%   scale  N x 1 factors for the sample indices n = -floor(N/2) .. N-1-floor(N/2)
%   err    expected relative error of the transform: the root sum of
%          squares of the kernel's spectrum aliased onto the image edge
%          (the worst sample index), with a margin of 1.5 that covers the
%          worst frequencies measured against the exact sum
% Memory and time are linear in N + J*L: the kernel's Fourier transform is
% taken in closed form, not summed over the table.
  alpha = K / N;
  beta = pi * sqrt (max (0, (J / alpha * (alpha - 0.5))^2 - 0.8));
  u = ((0:J*L)' - floor (J*L/2)) / L;
  h = besseli (0, beta * sqrt (max (0, 1 - (2*u/J).^2))) / besseli (0, beta);
  h(abs (u) > J/2) = 0;
  n = (0:N-1)' - floor (N/2);
  scale = 1 ./ kb_spectrum (n / K, J, beta);
  % Aliasing: sample index n also picks up the kernel's spectrum at
  % n/K + p for every whole p ~= 0. The ratio of that sum to the spectrum
  % at n/K is largest at the image edge; the far terms fall off as 1/p.
  p = [-200:-1, 1:200];
  edge = [-floor(N/2); N - 1 - floor(N/2)] / K;
  far = 2 / (pi^2 * besseli (0, beta)^2 * 200);   % bound on the terms |p| > 200
  err = 0;
  for i = 1:2
    main = abs (kb_spectrum (edge(i), J, beta));
    alias = sqrt (sum (abs (kb_spectrum (edge(i) + p(:), J, beta)).^2) + far);
    err = max (err, 1.5 * alias / main);
  end
  if ~isfinite (err)
    err = Inf;
  end
end

function F = kb_spectrum (nu, J, beta)
% Fourier transform, at nu cycles per grid unit, of the kernel
% I0(beta sqrt(1 - (2u/J)^2)) / I0(beta) on |u| <= J/2:
% J sinh(z) / z / I0(beta) with z = sqrt(beta^2 - (pi J nu)^2) (sin for
% imaginary z).
  z = sqrt (complex (beta^2 - (pi * J * nu).^2));
  F = real (J * sinh (z) ./ z) / besseli (0, beta);
  F(z == 0) = J / besseli (0, beta);
end
