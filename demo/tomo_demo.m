function result = tomo_demo (n, nb, na, counts, niter_em, niter_cd, outdir, device)
  % Emission tomography with a stored system matrix:
  %   1. generate G for a parallel-beam strip-integral geometry (model 2)
  %      with sysmatop 'vlm:gensys', once grouped by rows (for the block
  %      projections of OS-EM) and once by columns (for coordinate descent);
  %   2. simulate Poisson counts y ~ Poisson(G x + r) of an n x n phantom,
  %      with a uniform background r of 10% and a total of about `counts`;
  %   3. reconstruct by ordered-subsets EM (8 subsets of angles, niter_em
  %      iterations) and by weighted least squares with coordinate descent
  %      (niter_cd sweeps of 'vlm:pscd').
  % Prints a table per method (iteration, error against the phantom,
  % seconds) and, when device is not empty, draws the phantom, the sinogram
  % and the reconstructions into outdir.
  % result.em.err(1) and result.wls.err(1) are the errors of the starting
  % image, err(i+1) those after iteration i.
  if nargin < 7, outdir = ''; end
  if nargin < 8, device = ''; end
  nthread = int32 (2);
  chat = int32 (0);
  nblock = 8;                         % subsets of OS-EM; na must be a multiple

  % Geometry: 4 mm pixels and bins, strips as wide as the bins; "tiny" keeps
  % the generator from storing the zero weights at the ends of each strip.
  args = geometry_text ('system', 2, 'nx', n, 'ny', n, 'nb', nb, 'na', na, ...
                        'orbit', 180, 'orbit_start', 0, 'pixel_size', 0.4, ...
                        'ray_spacing', 0.4, 'strip_width', 0.4, 'tiny', 0.01, ...
                        'support', sprintf ('ellipse 0 0 %d %d', n/2 - 2, n/2 - 2));
  tic;
  G_row = sysmatop ('vlm:gensys', args, 'row', uint8 ([]), chat);
  G_col = sysmatop ('vlm:gensys', args, 'col', uint8 ([]), chat);
  t_gen = toc;
  mask = sysmatop ('vlm:mask', G_col) != 0;
  forw = @(x) sysmatop ('vlm:forw', G_row, nthread, single (x), chat);
  back = @(y) sysmatop ('vlm:back', G_row, nthread, single (y), chat);

  % Data: the phantom scaled so that the true counts total `counts`, plus
  % a uniform background; Poisson noise.
  xtrue = ellipse_phantom (n);
  ytrue = double (forw (xtrue));
  xtrue *= counts / sum (ytrue(:));
  ytrue *= counts / sum (ytrue(:));
  r = 0.1 * mean (ytrue(:)) * ones (nb, na);
  y = randp (ytrue + r);
  printf ('\nTomography: %d x %d phantom, %d bins x %d angles, %.3g counts\n', ...
          n, n, nb, na, sum (y(:)));
  printf ('  system matrix generated twice (rows, columns) in %.1f s\n', t_gen);

  % Start both methods from a uniform image on the support whose projection
  % has the measured total.
  x0 = double (mask);
  x0 *= (sum (y(:)) - sum (r(:))) / sum (sum (forw (x0)));
  relerr = @(x) norm (x(:) - xtrue(:)) / norm (xtrue(:));

  % Ordered-subsets EM: for each block b of angles,
  %   x = x / (G_b' 1) .* G_b' (y ./ (G_b x + r)).
  % The block projections fill only the rows of their own angles.
  sens = cell (1, nblock);
  for b = 1:nblock
    sens{b} = sysmatop ('vlm:back,block', G_row, nthread, single (ones (nb, na)), ...
                        int32 (b - 1), int32 (nblock), chat);
  end
  x = x0;
  em.err = [relerr(x); zeros(niter_em, 1)];
  em.secs = zeros (niter_em + 1, 1);
  tic;
  for it = 1:niter_em
    for b = 1:nblock
      angles = b:nblock:na;           % the angles of block b - 1, counted from 1
      ybar = sysmatop ('vlm:proj,block', G_row, nthread, single (x), ...
                       int32 (b - 1), int32 (nblock), chat);
      ratio = zeros (nb, na, 'single');
      ratio(:, angles) = y(:, angles) ./ (double (ybar(:, angles)) + r(:, angles));
      grad = sysmatop ('vlm:back,block', G_row, nthread, ratio, ...
                       int32 (b - 1), int32 (nblock), chat);
      update = mask & sens{b} > 0;
      x(update) = x(update) .* double (grad(update)) ./ double (sens{b}(update));
    end
    em.err(it + 1) = relerr (x);
    em.secs(it + 1) = toc;
  end
  em.x = x;
  print_table (sprintf ('tomography, OS-EM with %d subsets', nblock), em.err, em.secs);

  % Weighted least squares, min over x >= 0 of sum_i w_i (G x + r - y)_i^2 / 2,
  % by coordinate descent: each 'vlm:pscd' sweep updates every support pixel
  % in turn from dqi = w .* (G x + r - y) and the curvatures dj = (G.^2)' w.
  % The weights are the inverse Poisson variances that the starting image
  % predicts (weights from the noisy counts themselves favour low counts).
  w = single (1 ./ (double (forw (x0)) + r));
  dj = sysmatop ('vlm:back2', G_col, int32 (1), w, chat);
  x = single (x0);
  wls.err = [relerr(x); zeros(niter_cd, 1)];
  wls.secs = zeros (niter_cd + 1, 1);
  tic;
  for it = 1:niter_cd
    % A fresh dqi for every sweep: the sweep updates its dqi argument in
    % place, which must not reach any other variable.
    dqi = w .* single (double (forw (x)) + r - y);
    x = sysmatop ('vlm:pscd', G_col, x, dqi, w, dj);
    wls.err(it + 1) = relerr (double (x));
    wls.secs(it + 1) = toc;
  end
  wls.x = double (x);
  print_table ('tomography, weighted least squares by coordinate descent', wls.err, wls.secs);

  result = struct ('em', em, 'wls', wls, 'xtrue', xtrue, 'y', y);
  if ! isempty (device)
    figure ('visible', 'off', 'position', [0 0 700 420]);
    subplot (1, 1, 1);
    imagesc ([0 180], [1 nb], y);
    colormap (gray (256));  colorbar ();
    xlabel ('angle (degrees)');  ylabel ('bin');
    title (sprintf ('sinogram: %.3g Poisson counts', sum (y(:))));
    save_picture (device, fullfile (outdir, 'tomo_sinogram.png'));

    figure ('visible', 'off', 'position', [0 0 1050 400]);
    range = [0, max(xtrue(:))];
    show_image (1, 3, xtrue, 'phantom', range);
    show_image (2, 3, em.x, sprintf ('OS-EM, %d iterations x %d subsets', niter_em, nblock), range);
    show_image (3, 3, wls.x, sprintf ('WLS coordinate descent, %d sweeps', niter_cd), range);
    save_picture (device, fullfile (outdir, 'tomo_recon.png'));
  end
end
