function result = mri_demo (N, niter, outdir, device)
  % MRI from spiral k-space samples:
  %   1. design a variable-density spiral with spiralvd and rotate it into
  %      nl interleaves;
  %   2. simulate the k-space data of an N x N phantom exactly with
  %      irexactexp (the exactexp plug-in);
  %   3. reconstruct with ircg (conjugate gradients on the normal equations
  %      A'A x = A'y), where A = irnufft2 is a non-uniform FFT (fft2 and the
  %      table interpolation lut2d_forw; A' with lut2d_adj).
  % Prints a table (iteration, error against the phantom, seconds) and, when
  % device is not empty, draws the trajectory and the images into outdir.
  % result.err(1) is the error of the starting image 0, result.err(i+1) that
  % after iteration i.
  if nargin < 3, outdir = ''; end
  if nargin < 4, device = ''; end

  % Spiral: 24 cm field of view at the centre of k-space, falling to 55% of
  % it at the edge, so the outer k-space is sampled about half as densely.
  fov = 24;                           % cm
  krmax = N / (2 * fov);              % cycles/cm: resolution of N pixels
  nl = 8;                             % interleaves
  Tg = 4e-6;                          % s, gradient and data sampling period
  g = spiralvd (15000, 4, Tg, Tg, nl, [fov, -0.45 * fov / krmax], krmax, 100000);
  k1 = cumsum (g) * 4258 * Tg;        % one interleaf, cycles/cm
  k = k1 * exp (2i * pi * (0:nl-1) / nl);
  kx = real (k(:));  ky = imag (k(:));
  M = numel (kx);

  % Exact signal model: y(m) = sum_n x(n) exp(-i 2 pi (kx(m) rx(n) + ky(m) ry(n)))
  % with pixel positions r(n) in cm: irexactexp's u = i 2 pi r, v = k.
  xtrue = ellipse_phantom (N);
  dx = fov / N;                       % cm per pixel
  [n1, n2] = ndgrid (-N/2:N/2-1);
  u = 2i * pi * dx * [n1(:), n2(:)].';
  tic;
  y = irexactexp (xtrue(:), u, [kx, ky].');
  t_sim = toc;
  printf ('\nMRI: %d x %d phantom, spiral of %d interleaves x %d samples = %d samples\n', ...
          N, N, nl, numel (k1), M);
  printf ('  k-space data simulated exactly with irexactexp in %.1f s\n', t_sim);

  % Non-uniform FFT at omega = 2 pi k dx (radians per pixel), which
  % approximates the same sum with fft2 and table interpolation.
  A = irnufft2 (2 * pi * dx * [kx, ky], N);

  % Conjugate gradients on the normal equations A'A x = A'y from 0, by
  % ircg: A'A through irnufft2's normal operator (one FFT pair on a grid
  % twice the image size). The callback keeps each iterate's error and the
  % first iterate for the pictures.
  kept = containers.Map ('KeyType', 'double', 'ValueType', 'any');
  [x, info] = ircg (A, y, 'niter', niter, 'callback', @(xi, rec) keep_iterate (kept, xi, rec, xtrue));
  err = [1; zeros(niter, 1)];                   % the start x = 0
  for it = 1:info.niter
    err(it + 1) = kept(it);
  end
  secs = [0; info.seconds];
  x1 = kept(-1);
  print_table ('MRI, CG on the normal equations', err, secs);

  result = struct ('err', err, 'secs', secs, 'x', x, 'xtrue', xtrue, 'kx', kx, 'ky', ky);
  if ! isempty (device)
    figure ('visible', 'off', 'position', [0 0 600 600]);
    plot (kx, ky, '.', 'markersize', 2);
    axis equal;  axis (krmax * [-1.05 1.05 -1.05 1.05]);
    xlabel ('k_x (cycles/cm)');  ylabel ('k_y (cycles/cm)');
    title (sprintf ('spiral: %d interleaves, %d samples', nl, M));
    save_picture (device, fullfile (outdir, 'mri_trajectory.png'));

    figure ('visible', 'off', 'position', [0 0 1050 400]);
    range = [0, max(xtrue(:))];
    show_image (1, 3, xtrue, 'phantom', range);
    show_image (2, 3, abs (x1), 'CG, 1 iteration', range);
    show_image (3, 3, abs (x), sprintf ('CG, %d iterations', niter), range);
    save_picture (device, fullfile (outdir, 'mri_recon.png'));
  end
end

function stop = keep_iterate (kept, x, info, xtrue)
  % ircg's callback: the error of iterate info.niter against the phantom,
  % and the first iterate itself (key -1).
  kept(info.niter) = norm (x(:) - xtrue(:)) / norm (xtrue(:));
  if info.niter == 1
    kept(-1) = x;
  end
  stop = false;
end
