function Y = nufft_forw (x, nu)
  % Y(m) ~ sum over pixels of x(n) exp(-i omega(m,:) n), at the frequencies
  % of the plan nu (see nufft_plan).
  g = zeros (nu.K, nu.K);
  g(nu.idx, nu.idx) = x .* nu.s2;
  Y = lut2d_forw (complex (fft2 (g)), nu.h, nu.h, nu.J, nu.L, nu.tm, int32 (1));
end
