function x = ellipse_phantom (n)
  % n x n test object made of ellipses: x(ix, iy), ix to the right and iy
  % downward, so imagesc (x.') shows it upright.
  %
  % Each row of the table is one ellipse: centre (cx, cy) and half axes
  % (rx, ry) as fractions of half the image width (cy counts upward), the
  % rotation in degrees, and the value it adds inside. All values stay
  % non-negative, as emission images must.
  ell = [ 0     0     0.90  0.70    0   1.0    % body
         -0.35  0.05  0.22  0.32   15  -0.7    % two cold regions
          0.35  0.05  0.22  0.32  -15  -0.7
          0     0.45  0.15  0.10    0   1.0    % warm spot
         -0.15 -0.40  0.06  0.06    0   2.0    % two small hot spots
          0.15 -0.40  0.04  0.04    0   2.0
          0    -0.10  0.08  0.18    0   0.5];
  c = ((0:n-1) - (n - 1) / 2) / (n / 2);
  [px, py] = ndgrid (c, -c);
  x = zeros (n, n);
  for e = ell.'
    ca = cosd (e(5)); sa = sind (e(5));
    u = ( (px - e(1)) * ca + (py - e(2)) * sa) / e(3);
    v = (-(px - e(1)) * sa + (py - e(2)) * ca) / e(4);
    x(u.^2 + v.^2 <= 1) += e(6);
  end
end
