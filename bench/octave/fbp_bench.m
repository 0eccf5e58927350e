function fbp_bench (repeats)
  % irfbp beside scikit-image's iradon (ramp filter, linear interpolation)
  % on the modified Shepp-Logan phantom, 256 x 256 pixels, 180 angles over
  % 180 degrees, 256 bins of one pixel. Each program gets the phantom's
  % line integrals in closed form on its own bin grid (ours: bin centres
  % at (ib - 127.5) pixels; iradon's: at (i - 128) pixels), so neither is
  % favoured by its own projector. Both reconstruct inside the inscribed
  % circle. Error: ||x - phantom|| / ||phantom|| over the whole image.
  % Times: minimum and median of `repeats` calls in one run, each program
  % after one warm-up call (iradon in one Python process, irfbp in this
  % one; the geometry setup that irfbp keeps between calls is timed
  % separately as the first call).
  if nargin < 1, repeats = 9; end
  n = 256;  na = 180;  nb = 256;
  [xtrue, ell] = shepp_logan (n);
  deg = (0:na - 1) * 180 / na;
  th = deg * pi / 180;
  scale = n / 2;                            % phantom units -> pixels
  relerr = @(x) norm (x(:) - xtrue(:)) / norm (xtrue(:));

  % ours: the default (the back projector kept per geometry: here a stored
  % column-grouped matrix), the on-the-fly projector, and given operators
  g = irgeom (9, 'nx', n, 'nb', nb, 'na', na, 'support', sprintf ('ellipse 0 0 %d %d', n / 2 - 2, n / 2 - 2));
  s = ((0:nb - 1).' - (nb - 1) / 2);
  y = scale * ellipse_sinogram (ell, th, s / scale);
  t = tic ();  x = irfbp (g, y);  t_first = toc (t);
  [t_def, m_def] = best (@() irfbp (g, y), repeats);
  e_def = relerr (x);
  [t_fly, m_fly] = best (@() irfbp (g, y, 'backprojector', 'onthefly'), repeats);
  e_fly = relerr (irfbp (g, y, 'backprojector', 'onthefly'));
  t = tic ();  G = irsystem (g, 'grouping', 'col');  t_gen = toc (t);   % pixel by pixel: the faster back projection
  irfbp (g, y, 'operator', G);
  [t_mat, m_mat] = best (@() irfbp (g, y, 'operator', G), repeats);
  e_mat = relerr (irfbp (g, y, 'operator', G));
  [t_back, m_back] = best (@() G' * single (y), repeats);
  Gr = irsystem (g);
  [t_row, m_row] = best (@() irfbp (g, y, 'operator', Gr), repeats);

  % scikit-image: its angle theta projects onto x cos(theta) + y sin(theta)
  % with bins at (i - n/2) and its pixel (row r, column c) at x = c - n/2,
  % y = n/2 - r, half a pixel from our pixel centres: its data are those of
  % the phantom moved by that half pixel, so that its image samples the
  % phantom where ours does
  ss = ((0:n - 1).' - n / 2) + 0.5 * cos (th) - 0.5 * sin (th);
  ys = scale * ellipse_sinogram (ell, th, ss / scale);
  dir = tempname ();  mkdir (dir);
  f = @(name) fullfile (dir, name);
  fid = fopen (f ('sino'), 'w');  fwrite (fid, ys, 'double');  fclose (fid);
  fid = fopen (f ('theta'), 'w');  fwrite (fid, deg, 'double');  fclose (fid);
  py = fullfile (fileparts (mfilename ('fullpath')), 'fbp_skimage.py');
  [status, out] = system (sprintf ('/usr/bin/python3 %s %s %s %s %d', py, f ('sino'), f ('theta'), f ('image'), repeats + 1));
  if status ~= 0
    error ('fbp_bench: scikit-image failed: %s', out);
  end
  r = sscanf (out, '%f');
  fid = fopen (f ('image'), 'r');  xs = fread (fid, [n n], 'double');  fclose (fid);
  confirm_recursive_rmdir (false, 'local');
  rmdir (dir, 's');
  e_sk = relerr (xs);                       % row-major rows of iradon = our columns

  printf ('FBP, modified Shepp-Logan %d x %d, %d angles, %d bins; %d repeats, ms min (median)\n', n, n, na, nb, repeats);
  printf ('%-48s %18s %8s %10s\n', 'program', 'time', 'error', 'iradon/us');
  line = @(what, tmin, tmed, err) printf ('%-48s %8.1f (%6.1f) %8.4f %10.2f\n', what, 1e3 * tmin, 1e3 * tmed, err, r(2) / tmin);
  line ('scikit-image iradon, ramp', r(2), r(3), e_sk);
  line ('irfbp, default (back projector kept)', t_def, m_def, e_def);
  line ('irfbp, on-the-fly model 9', t_fly, m_fly, e_fly);
  line ('irfbp, stored model-9 matrix, column-grouped', t_mat, m_mat, e_mat);
  line ('  (its back projection G''*y alone)', t_back, m_back, NaN);
  line ('irfbp, stored model-9 matrix, row-grouped', t_row, m_row, e_mat);
  printf ('first irfbp call with its geometry setup (the kept matrix made): %.1f ms; matrix generation: %.1f ms\n', 1e3 * t_first, 1e3 * t_gen);
end

function [tmin, tmed] = best (f, repeats)
  t = zeros (repeats, 1);
  for k = 1:repeats
    t0 = tic ();  f ();  t(k) = toc (t0);
  end
  tmin = min (t);  tmed = median (t);
end
