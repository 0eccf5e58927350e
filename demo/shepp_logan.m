function [x, ell] = shepp_logan (n)
  % The modified Shepp-Logan head phantom (the contrast-raised version of
  % the original; every value >= 0) on n x n pixels: x(ix, iy), ix to the
  % right and iy downward, the pixel value at the pixel centre.
  %
  % ell holds one ellipse per row: [value, half axis along x, half axis
  % along y, centre x, centre y, rotation in degrees], lengths as fractions
  % of half the image width, y counting upward. ellipse_sinogram gives
  % its line integrals in closed form.
  ell = [ 1.0  0.69    0.92   0     0       0
         -0.8  0.6624  0.874  0    -0.0184  0
         -0.2  0.11    0.31   0.22  0     -18
         -0.2  0.16    0.41  -0.22  0      18
          0.1  0.21    0.25   0     0.35    0
          0.1  0.046   0.046  0     0.1     0
          0.1  0.046   0.046  0    -0.1     0
          0.1  0.046   0.023 -0.08 -0.605   0
          0.1  0.023   0.023  0    -0.606   0
          0.1  0.023   0.046  0.06 -0.605   0];
  c = ((0:n-1) - (n - 1) / 2) / (n / 2);
  [px, py] = ndgrid (c, -c);
  x = zeros (n, n);
  for e = ell.'
    ca = cosd (e(6));  sa = sind (e(6));
    u = ( (px - e(4)) * ca + (py - e(5)) * sa) / e(2);
    v = (-(px - e(4)) * sa + (py - e(5)) * ca) / e(3);
    x(u .^ 2 + v .^ 2 <= 1) += e(1);
  end
end
