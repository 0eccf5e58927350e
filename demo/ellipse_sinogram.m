function p = ellipse_sinogram (ell, theta, s)
  % Line integrals of a sum of ellipses (rows of ell as in shepp_logan)
  % along the rays x cos(theta) + y sin(theta) = s, in closed form: the
  % chord through each ellipse times its value. theta in radians and s in
  % the ellipses' length unit, arrays of one size (or broadcasting).
  p = zeros (size (theta + s));
  for e = ell.'
    t = theta - e(6) * pi / 180;
    a2 = (e(2) * cos (t)) .^ 2 + (e(3) * sin (t)) .^ 2;
    u = s - (e(4) * cos (theta) + e(5) * sin (theta));
    p += 2 * e(1) * e(2) * e(3) * sqrt (max (a2 - u .^ 2, 0)) ./ a2;
  end
end
