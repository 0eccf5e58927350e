function result = tomo_demo (n, nb, na, counts, niter_em, niter_cd, outdir, device)
  % Emission tomography with a stored system matrix:
  %   1. describe a parallel-beam strip-integral geometry (model 2) with
  %      irgeom and generate its system matrix G with irsystem, once grouped
  %      by rows (for the block projections of OS-EM) and once by columns
  %      (for coordinate descent);
  %   2. simulate Poisson counts y ~ Poisson(G x + r) of an n x n phantom,
  %      with a uniform background r of 10% and a total of about `counts`;
  %   3. reconstruct by ordered-subsets EM (8 subsets of angles, niter_em
  %      iterations) and by weighted least squares with coordinate descent
  %      (niter_cd sweeps of G.pscd).
  % Prints a table per method (iteration, error against the phantom,
  % seconds) and, when device is not empty, draws the phantom, the sinogram
  % and the reconstructions into outdir.
  % result.em.err(1) and result.wls.err(1) are the errors of the starting
  % image, err(i+1) those after iteration i.
  if nargin < 7, outdir = ''; end
  if nargin < 8, device = ''; end
  nblock = 8;                         % subsets of OS-EM; na must be a multiple

  % Geometry: 4 mm pixels and bins, strips as wide as the bins; "tiny" keeps
  % the generator from storing the zero weights at the ends of each strip.
  g = irgeom (2, 'nx', n, 'nb', nb, 'na', na, 'orbit', 180, 'pixel_size', 0.4, ...
              'ray_spacing', 0.4, 'strip_width', 0.4, 'tiny', 0.01, ...
              'support', sprintf ('ellipse 0 0 %d %d', n/2 - 2, n/2 - 2));
  tic;
  G = irsystem (g, 'threads', 2);                      % rows: ordered subsets
  Gc = irsystem (g, 'grouping', 'col', 'threads', 2);  % columns: coordinate descent
  t_gen = toc;
  mask = mask (Gc);

  % Data: the phantom scaled so that the true counts total `counts`, plus
  % a uniform background; Poisson noise.
  xtrue = ellipse_phantom (n);
  ytrue = G * xtrue;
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
  x0 *= (sum (y(:)) - sum (r(:))) / sum (sum (G * x0));
  relerr = @(x) norm (x(:) - xtrue(:)) / norm (xtrue(:));

  % Ordered-subsets EM: for each block b of angles,
  %   x = x / (G_b' 1) .* G_b' (y ./ (G_b x + r)).
  % The block projections fill only the rows of their own angles.
  sens = cell (1, nblock);
  for b = 1:nblock
    sens{b} = G.block (b, nblock)' * ones (nb, na);
  end
  x = x0;
  em.err = [relerr(x); zeros(niter_em, 1)];
  em.secs = zeros (niter_em + 1, 1);
  tic;
  for it = 1:niter_em
    for b = 1:nblock
      Gb = G.block (b, nblock);
      angles = b:nblock:na;           % the angles of block b, counted from 1
      ybar = Gb * x;
      ratio = zeros (nb, na);
      ratio(:, angles) = y(:, angles) ./ (ybar(:, angles) + r(:, angles));
      grad = Gb' * ratio;
      update = mask & sens{b} > 0;
      x(update) = x(update) .* grad(update) ./ sens{b}(update);
    end
    em.err(it + 1) = relerr (x);
    em.secs(it + 1) = toc;
  end
  em.x = x;
  print_table (sprintf ('tomography, OS-EM with %d subsets', nblock), em.err, em.secs);

  % Weighted least squares, min over x >= 0 of sum_i w_i (G x + r - y)_i^2 / 2,
  % by coordinate descent: each G.pscd sweep updates every support pixel
  % in turn from dqi = w .* (G x + r - y) and the curvatures dj = (G.^2)' w.
  % The weights are the inverse Poisson variances that the starting image
  % predicts (weights from the noisy counts themselves favour low counts).
  w = 1 ./ (G * x0 + r);
  dj = (Gc.^2)' * w;
  x = x0;
  wls.err = [relerr(x); zeros(niter_cd, 1)];
  wls.secs = zeros (niter_cd + 1, 1);
  tic;
  for it = 1:niter_cd
    x = double (Gc.pscd (x, w .* (G * x + r - y), w, dj));
    wls.err(it + 1) = relerr (x);
    wls.secs(it + 1) = toc;
  end
  wls.x = x;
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
