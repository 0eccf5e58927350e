function result = tomo_demo (n, nb, na, counts, niter_em, niter_cd, outdir, device)
  % Emission tomography with the toolbox's reconstruction functions:
  %   1. describe a parallel-beam strip-integral geometry (model 2 with
  %      'units', 'length', so that G * x is the line integral of x) with
  %      irgeom and generate its system matrix G with irsystem, once grouped
  %      by rows (for ordered subsets) and once by columns (for coordinate
  %      descent);
  %   2. simulate Poisson counts y ~ Poisson(G x + r) of an n x n phantom,
  %      with a uniform background r of 10% and a total of about `counts`;
  %   3. reconstruct by filtered back projection (irfbp, one pass), by
  %      ordered-subsets EM (irem, 8 subsets of angles, niter_em iterations)
  %      and by penalized weighted least squares with coordinate descent
  %      (irpwls, niter_cd sweeps).
  % Prints a table per method (iteration, error against the phantom,
  % seconds) and, when device is not empty, draws the phantom, the sinogram
  % and the reconstructions side by side into outdir.
  % result.em.err(1) and result.wls.err(1) are the errors of the starting
  % image, err(i+1) those after iteration i; result.fbp.err is FBP's error.
  if nargin < 7, outdir = ''; end
  if nargin < 8, device = ''; end
  nblock = 8;                         % subsets of OS-EM; na must be a multiple

  % Geometry: 4 mm pixels and bins, strips as wide as the bins; "tiny" keeps
  % the generator from storing the zero weights at the ends of each strip.
  g = irgeom (2, 'nx', n, 'nb', nb, 'na', na, 'orbit', 180, 'pixel_size', 0.4, ...
              'ray_spacing', 0.4, 'strip_width', 0.4, 'units', 'length', 'tiny', 0.01, ...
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
  relerr = @(x) norm (x(:) - xtrue(:)) / norm (xtrue(:));

  % Filtered back projection of the data less the background: the
  % geometry's weights are lengths, so it returns the image's own units.
  tic;
  fbp.x = irfbp (g, y - r, 'window', 'hann', 'operator', Gc);  % back projected with the stored matrix
  fbp.err = relerr (fbp.x);
  fbp.secs = toc;
  printf ('\n  tomography, filtered back projection (Hann window): error %.4f, %.2f s\n', fbp.err, fbp.secs);

  % The iterative methods start from a uniform image on the support whose
  % projection has the measured total, and record the error per iteration.
  x0 = double (mask);
  x0 *= (sum (y(:)) - sum (r(:))) / sum (sum (G * x0));
  track = @(x, info) error_log ('add', relerr (x));

  % Ordered-subsets EM: for each block b of angles,
  %   x = x / (G_b' 1) .* G_b' (y ./ (G_b x + r)).
  error_log ('reset');
  [em.x, info] = irem (G, y, 'subsets', nblock, 'niter', niter_em, 'background', r, 'x0', x0, ...
                       'cost', false, 'callback', track);
  em.err = [relerr(x0); error_log('get')];
  em.secs = [0; info.seconds];
  print_table (sprintf ('tomography, OS-EM with %d subsets', nblock), em.err, em.secs);

  % Penalized weighted least squares, min over x >= 0 of
  %   sum_i w_i (G x + r - y)_i^2 / 2 + beta R(x),
  % by coordinate descent (G.pscd sweeps). The weights are the inverse
  % Poisson variances that the starting image predicts (weights from the
  % noisy counts themselves favour low counts); a light hyperbola penalty.
  w = 1 ./ (G * x0 + r);
  error_log ('reset');
  [wls.x, info] = irpwls (Gc, y, 'niter', niter_cd, 'weights', w, 'background', r, 'x0', x0, ...
                          'beta', 2^-6, 'potential', 'hyper', 'delta', 0.1 * max (xtrue(:)), ...
                          'callback', track);
  wls.err = [relerr(x0); error_log('get')];
  wls.secs = [0; info.seconds];
  print_table ('tomography, penalized weighted least squares by coordinate descent', wls.err, wls.secs);

  result = struct ('fbp', fbp, 'em', em, 'wls', wls, 'xtrue', xtrue, 'y', y);
  if ! isempty (device)
    figure ('visible', 'off', 'position', [0 0 700 420]);
    subplot (1, 1, 1);
    imagesc ([0 180], [1 nb], y);
    colormap (gray (256));  colorbar ();
    xlabel ('angle (degrees)');  ylabel ('bin');
    title (sprintf ('sinogram: %.3g Poisson counts', sum (y(:))));
    save_picture (device, fullfile (outdir, 'tomo_sinogram.png'));

    figure ('visible', 'off', 'position', [0 0 1300 380]);
    range = [0, max(xtrue(:))];
    show_image (1, 4, xtrue, 'phantom', range);
    show_image (2, 4, fbp.x, 'FBP (irfbp), Hann window', range);
    show_image (3, 4, em.x, sprintf ('OS-EM (irem), %d it. x %d subsets', niter_em, nblock), range);
    show_image (4, 4, wls.x, sprintf ('PWLS (irpwls), %d sweeps', niter_cd), range);
    save_picture (device, fullfile (outdir, 'tomo_recon.png'));
  end
end

function v = error_log (what, e)
  % The errors that a method's callback records, one per iteration:
  % 'reset' empties the list, 'add' appends e and answers false (go on),
  % 'get' returns the column.
  persistent list
  switch what
    case 'reset', list = zeros (0, 1);
    case 'add', list(end + 1, 1) = e;
  end
  v = list;
  if strcmp (what, 'add')
    v = false;
  end
end
