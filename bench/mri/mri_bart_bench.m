function t = mri_bart_bench (repeats, threads, work)
  % Our non-uniform FFT and conjugate-gradient reconstruction beside the
  % command-line peer `bart` (Debian package bart), on the same data, in
  % one run; `work` is an empty scratch folder for the peer's files.
  %
  % 1. One transform, 256 x 256 image, a radial trajectory of 403 spokes x
  %    256 samples (103,168 points), grid 512 x 512, J = 6: irnufft2 A * x
  %    and A' * y against `bart nufft` and `bart nufft -a`. The peer's time
  %    per transform is (t8 - t1) / 7 from stacks of 8 images and 1 image,
  %    which removes its process start-up and planning.
  % 2. Conjugate gradients, 256 x 256 image, 201 spokes x 256 samples,
  %    Tikhonov regularisation: ircg against `bart pics -l2`, 20 iterations
  %    each on the same data; the peer's time per iteration is
  %    (t21 - t1) / 20 from runs of 21 and 1 iterations. Both images are
  %    compared with the phantom after the best complex scale (the two
  %    transforms are scaled differently).
  % Times are the minimum of `repeats` runs (the median beside it), with
  % `threads` threads for both sides (OMP_NUM_THREADS for the peer).
  % Returns the table as a struct.
  if nargin < 1, repeats = 5; end
  if nargin < 2, threads = 1; end
  N = 256;  K = 2 * N;  J = 6;
  fftw ('threads', threads);
  env = sprintf ('OMP_NUM_THREADS=%d', threads);

  % --- 1. one transform ---
  om = radial (256, 403);
  M = rows (om);
  A = irnufft2 (om, N, K, J, 'threads', threads);
  randn ('state', 1);
  x = randn (N) + 1i * randn (N);
  y = A * x;
  t.forw = best (@() A * x, repeats);
  t.adj = best (@() A' * y, repeats);
  write_cfl (fullfile (work, 'traj'), trajectory (om, N));
  write_cfl (fullfile (work, 'img1'), x);
  write_cfl (fullfile (work, 'img8'), repmat (x, [1 1 1 8]));
  write_cfl (fullfile (work, 'ksp1'), reshape (y, [1 M]));
  write_cfl (fullfile (work, 'ksp8'), repmat (reshape (y, [1 M]), [1 1 1 8]));
  in = @(f) fullfile (work, f);
  f1 = peer (sprintf ('%s bart nufft %s %s %s', env, in ('traj'), in ('img1'), in ('out')), repeats);
  f8 = peer (sprintf ('%s bart nufft %s %s %s', env, in ('traj'), in ('img8'), in ('out')), repeats);
  % the peer's scale: 1/sqrt(N1*N2) times ours
  yb = read_cfl (in ('out'));
  yb = reshape (yb(:, :, :, 1), [], 1);
  t.forw_agree = norm (yb * N - y) / norm (y);
  a1 = peer (sprintf ('%s bart nufft -a -d %d:%d:1 %s %s %s', env, N, N, in ('traj'), in ('ksp1'), in ('out')), repeats);
  a8 = peer (sprintf ('%s bart nufft -a -d %d:%d:1 %s %s %s', env, N, N, in ('traj'), in ('ksp8'), in ('out')), repeats);
  t.bart_forw = (f8 - f1) / 7;
  t.bart_adj = (a8 - a1) / 7;

  % --- 2. conjugate gradients ---
  omc = radial (256, 201);
  truth = shepp_logan (N);
  data = irnufft2 (omc, N, K, 8, 'threads', threads) * truth;    % accurate data
  randn ('state', 2);
  data = data + 0.01 * norm (data) / sqrt (numel (data)) * (randn (size (data)) + 1i * randn (size (data))) / sqrt (2);
  beta = 1e3;
  niter = 20;
  Ac = irnufft2 (omc, N, K, J, 'threads', threads);
  s = zeros (repeats, 1);
  for r = 1:repeats
    t0 = tic;
    [xc, info] = ircg (Ac, data, 'beta', beta, 'niter', niter);
    s(r) = toc (t0);
  end
  t.cg_total = [min(s), median(s)];
  t.cg_iter = [min(diff([0; info.seconds])), median(diff([0; info.seconds]))];
  t.cg_setup = t.cg_total - niter * t.cg_iter(1);
  t.cg_err = scaled_error (xc, truth);
  write_cfl (in ('ctraj'), trajectory (omc, N));
  write_cfl (in ('cksp'), reshape (data, [1 rows(omc)]) / N);   % the peer's scale
  write_cfl (in ('sens'), ones (N));
  % the same objective: ||A_b x - y_b||^2 + lambda ||x||^2 with A_b = A / N
  lambda = beta / N^2;
  pics = @(k) sprintf ('%s bart pics -S -l2 -r %g -i %d -t %s %s %s %s', env, lambda, k, ...
                       in ('ctraj'), in ('cksp'), in ('sens'), in ('cout'));
  p1 = peer (pics (1), repeats);
  p21 = peer (pics (21), repeats);
  t.bart_iter = (p21 - p1) / 20;
  peer (pics (niter), 1);
  t.bart_err = scaled_error (read_cfl (in ('cout')), truth);

  printf ('NUFFT %d x %d, %d radial points, grid %d, J = %d, %d thread(s); ms, min (median) of %d\n', ...
          N, N, M, K, J, threads, repeats);
  printf ('%-34s %18s %18s %8s %s\n', 'call', 'ours', 'bart', 'ratio', 'target');
  line ('forward (A * x / bart nufft)', t.forw, t.bart_forw, '>= 2');
  line ('adjoint (A'' * y / bart nufft -a)', t.adj, t.bart_adj, '>= 3');
  printf ('  (the two forward transforms agree to %.1e after the scale 1/N)\n', t.forw_agree);
  printf ('CG, %d spokes, Tikhonov, %d iterations: image error ours %.4f, bart %.4f; our setup %.1f ms\n', ...
          201, niter, t.cg_err, t.bart_err, 1e3 * t.cg_setup(1));
  line ('one CG iteration (ircg / bart pics)', t.cg_iter, t.bart_iter, '>= 1');
end

function om = radial (ns, nspoke)
% ns samples on each of nspoke spokes through the centre, radians per pixel.
  r = ((0:ns - 1)' - ns / 2) / ns;
  a = pi * (0:nspoke - 1) / nspoke;
  om = 2*pi * [reshape(r * cos (a), [], 1), reshape(r * sin (a), [], 1)];
end

function tr = trajectory (om, N)
% The peer's trajectory: 3 x M, in samples of the N-point grid.
  tr = zeros (3, rows (om));
  tr(1:2, :) = (om * N / (2*pi)).';
end

function e = scaled_error (x, truth)
% ||c x - truth|| / ||truth|| with the best complex scale c.
  x = x(:);  u = truth(:);
  c = (x' * u) / (x' * x);
  e = norm (c * x - u) / norm (u);
end

function x = shepp_logan (N)
% The modified Shepp-Logan phantom (ten ellipses) on an N x N grid.
  E = [ 1    .69   .92    0     0      0
       -.8   .6624 .874   0    -.0184  0
       -.2   .11   .31    .22   0    -18
       -.2   .16   .41   -.22   0     18
        .1   .21   .25    0     .35   0
        .1   .046  .046   0     .1    0
        .1   .046  .046   0    -.1    0
        .1   .046  .023  -.08  -.605  0
        .1   .023  .023   0    -.606  0
        .1   .023  .046   .06  -.605  0];
  [c, r] = meshgrid ((2 * (0:N - 1) - N + 1) / N);
  r = -r;
  x = zeros (N);
  for k = 1:rows (E)
    a = E(k, 6) * pi / 180;
    u = (c - E(k, 4)) * cos (a) + (r - E(k, 5)) * sin (a);
    v = -(c - E(k, 4)) * sin (a) + (r - E(k, 5)) * cos (a);
    x((u / E(k, 2)).^2 + (v / E(k, 3)).^2 <= 1) += E(k, 1);
  end
end

function t = best (f, repeats)
  s = zeros (repeats, 1);
  for r = 1:repeats
    t0 = tic;  z = f ();  s(r) = toc (t0);
  end
  t = [min(s), median(s)];
end

function t = peer (cmd, repeats)
% minimum wall time of the shell command, seconds
  s = zeros (repeats, 1);
  for r = 1:repeats
    t0 = tic;
    [status, out] = system ([cmd ' 2>&1']);
    s(r) = toc (t0);
    if status ~= 0
      error ('bart failed: %s\n%s', cmd, out);
    end
  end
  t = min (s);
end

function line (name, ours, theirs, target)
  printf ('%-34s %8.2f (%7.2f) %18.2f %7.2fx %s\n', name, 1e3 * ours(1), 1e3 * ours(2), 1e3 * theirs, ...
          theirs / ours(1), target);
end

function write_cfl (base, x)
% The peer's file pair: a text header of 16 dimensions and the values as
% interleaved single-precision real and imaginary parts.
  d = size (x);
  fid = fopen ([base '.hdr'], 'w');
  fprintf (fid, '# Dimensions\n%s\n', sprintf ('%d ', [d, ones(1, 16 - numel (d))]));
  fclose (fid);
  v = zeros (2, numel (x), 'single');
  v(1, :) = real (x(:));  v(2, :) = imag (x(:));
  fid = fopen ([base '.cfl'], 'w');
  fwrite (fid, v, 'float32');
  fclose (fid);
end

function x = read_cfl (base)
  fid = fopen ([base '.hdr']);
  fgetl (fid);
  d = str2num (fgetl (fid));
  fclose (fid);
  fid = fopen ([base '.cfl']);
  v = fread (fid, Inf, 'float32');
  fclose (fid);
  x = reshape (complex (v(1:2:end), v(2:2:end)), [d, 1, 1]);
end
