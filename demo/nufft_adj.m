function x = nufft_adj (Y, nu)
  % The exact adjoint of nufft_forw: N x N image from M samples.
  G = lut2d_adj (complex (Y), nu.h, nu.h, nu.J, nu.L, nu.tm, int32 ([nu.K nu.K]), int32 (1));
  G = ifft2 (reshape (G, nu.K, nu.K)) * nu.K^2;
  x = G(nu.idx, nu.idx) .* nu.s2;
end
