function [x, err] = osem_small (niter)
  % A small emission reconstruction with the toolbox over sysmatop: a
  % 32 x 32 phantom of two discs, noiseless data of a parallel-beam matrix
  % (model 2) plus a background, and niter OS-EM iterations of 4 subsets.
  % err(k) is the relative error against the phantom before iteration k
  % (err(end): after the last).
  n = 32; nb = 40; na = 24; nblock = 4;
  g = irgeom (2, 'nx', n, 'ny', n, 'nb', nb, 'na', na, 'orbit', 180, 'orbit_start', 0, ...
              'pixel_size', 1, 'ray_spacing', 1, 'strip_width', 1, 'tiny', 0.01, ...
              'support', 'ellipse 0 0 15 15');
  G = irsystem (g, 'threads', 2);
  support = mask (G);
  [i, j] = ndgrid ((1:n) - (n+1)/2);
  xtrue = double (i.^2 + j.^2 < 12^2) + double ((i-3).^2 + (j+2).^2 < 4^2);
  r = 0.1;
  y = G * xtrue + r;
  x = double (support);
  err = zeros (niter + 1, 1);
  err(1) = norm (x(:) - xtrue(:)) / norm (xtrue(:));
  for it = 1:niter
    for b = 1:nblock
      B = G.block (b, nblock);
      angles = b:nblock:na;
      sens = B' * ones (nb, na);
      ratio = zeros (nb, na);
      ybar = B * x;
      ratio(:, angles) = y(:, angles) ./ (ybar(:, angles) + r);
      update = support & sens > 0;
      grad = B' * ratio;
      x(update) = x(update) .* grad(update) ./ sens(update);
    end
    err(it + 1) = norm (x(:) - xtrue(:)) / norm (xtrue(:));
  end
end
