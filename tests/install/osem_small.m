function [x, err] = osem_small (niter)
  % A small emission reconstruction with sysmatop: a 32 x 32 disc phantom,
  % noiseless data of a parallel-beam matrix (model 2) plus a background,
  % and niter OS-EM iterations of 4 subsets with the block projectors.
  % err(k) is the relative error against the phantom before iteration k
  % (err(end): after the last).
  n = 32; nb = 40; na = 24; nblock = 4;
  geom = geomtext ({'system 2', sprintf('nx %d', n), sprintf('ny %d', n), sprintf('nb %d', nb), ...
                    sprintf('na %d', na), 'orbit 180', 'orbit_start 0', 'pixel_size 1', ...
                    'ray_spacing 1', 'strip_width 1', 'support ellipse 0 0 15 15'});
  G = sysmatop ('vlm:gensys', geom, 'row', uint8 ([]), int32 (0));
  mask = sysmatop ('vlm:mask', G) ~= 0;
  [i, j] = ndgrid ((1:n) - (n+1)/2);
  xtrue = double (i.^2 + j.^2 < 12^2) + double ((i-3).^2 + (j+2).^2 < 4^2);
  r = 0.1;
  y = double (sysmatop ('vlm:forw', G, int32 (2), single (xtrue), int32 (0))) + r;
  x = double (mask);
  err = zeros (niter + 1, 1);
  err(1) = norm (x(:) - xtrue(:)) / norm (xtrue(:));
  for it = 1:niter
    for b = 1:nblock
      angles = b:nblock:na;
      sens = sysmatop ('vlm:back,block', G, int32 (2), single (ones (nb, na)), ...
                       int32 (b - 1), int32 (nblock), int32 (0));
      ybar = sysmatop ('vlm:proj,block', G, int32 (2), single (x), int32 (b - 1), int32 (nblock), int32 (0));
      ratio = zeros (nb, na, 'single');
      ratio(:, angles) = y(:, angles) ./ (double (ybar(:, angles)) + r);
      grad = sysmatop ('vlm:back,block', G, int32 (2), ratio, int32 (b - 1), int32 (nblock), int32 (0));
      update = mask & sens > 0;
      x(update) = x(update) .* double (grad(update)) ./ double (sens(update));
    end
    err(it + 1) = norm (x(:) - xtrue(:)) / norm (xtrue(:));
  end
end
