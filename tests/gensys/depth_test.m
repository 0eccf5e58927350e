% Matrix generation from the interpreter for models 0, 1, 4, 10 and 12:
% the blur of model 0 is the interpreter's own convolution (periodic in x
% when asked); model 12 matches a direct construction of its normalised
% Gaussian; model 1 reads its responses from a file; every model's buffer
% projects like its own sparse matrix in row and column grouping.

%!function lines = psf (K)
%!  % The kernel block: K(px+1, py+1) is element (px, py).
%!  lines = {sprintf('psf %d %d', rows (K), columns (K))};
%!  for py = 1:columns (K)
%!    lines{end+1} = sprintf ('%.17g ', K(:, py));
%!  end

%!function [G, dims] = matrix_of (buff)
%!  [G, nx, ny, nb, na, tr] = sysmatop ('vlm:mat', buff, int32 (0));
%!  if tr, G = G'; end
%!  dims = [nx ny nb na];

%!function G = gauss12 (nx, ny, nb, na, fd, fs, k)
%!  % Normalised Gaussian bin masses, FWHM sqrt((depth*fs)^2 + fd^2), orbit
%!  % radius max(nx, ny), orbit 180, weights scaled by 1/na.
%!  wx = (nx-1)/2; wy = (ny-1)/2; wb = (nb-1)/2; R = max (nx, ny);
%!  G = zeros (nb*na, nx*ny);
%!  for ia = 0:na-1
%!    th = ia*pi/na;
%!    for iy = 0:ny-1
%!      for ix = 0:nx-1
%!        x = ix - wx; y = wy - iy;
%!        p = x*cos (th) + y*sin (th) + wb;
%!        d = max (0, R + x*sin (th) - y*cos (th));
%!        f = sqrt ((d*fs)^2 + fd^2);
%!        s = f / (2*sqrt (2*log (2)));
%!        ib = floor (p - k*f):floor (p + k*f);
%!        m = 0.5*erfc (-(ib + 0.5 - p)/(s*sqrt (2))) - 0.5*erfc (-(ib - 0.5 - p)/(s*sqrt (2)));
%!        G(ib + ia*nb + 1, ix + iy*nx + 1) = m / sum (m) / na;
%!      end
%!    end
%!  end

%!test
%! % Model 0: the matrix blurs like conv2 (zero outside the image), and
%! % with xperiodic 1 like a convolution that wraps around in x.
%! randn ('seed', 5);
%! K = abs (randn (5, 3)); K(2, 1) = 0;
%! x = randn (9, 7);
%! for group = {'col', 'row'}
%!   [G, dims] = matrix_of (sysmatop ('vlm:gensys', geomtext ([{'nx 9', 'ny 7', 'system 0', 'support all'}, psf(K)]), group{1}));
%!   assert (dims, [9 7 9 7]);
%!   assert (reshape (G * x(:), 9, 7), conv2 (x, K, 'same'), 1e-6);
%!   G = matrix_of (sysmatop ('vlm:gensys', geomtext ([{'nx 9', 'ny 7', 'xperiodic 1', 'system 0', 'support all'}, psf(K)]), group{1}));
%!   wrapped = conv2 ([x(end-1:end, :); x; x(1:2, :)], K, 'same');
%!   assert (reshape (G * x(:), 9, 7), wrapped(3:end-2, :), 1e-6);
%! end

%!test
%! % Model 12 against its direct construction.
%! lines = {'nx 7', 'ny 6', 'nb 24', 'na 5', 'fwhm_detector 1.5', 'fwhm_slope 0.1', 'fwhm_factor 1.2', ...
%!          'system 12', 'support all'};
%! for group = {'col', 'row'}
%!   G = matrix_of (sysmatop ('vlm:gensys', geomtext (lines), group{1}));
%!   assert (full (G), gauss12 (7, 6, 24, 5, 1.5, 0.1, 1.2), 1e-6);
%! end

%!test
%! % Model 1: every pixel gets its own entry of the file, also with a
%! % support that leaves out the first pixels.
%! file = [tempname() '.txt'];
%! unwind_protect
%!   fid = fopen (file, 'w');
%!   fprintf (fid, '# responses\n0 2 0.5 0.25\n(2)\n4 3 1 2 3\n');
%!   fclose (fid);
%!   lines = {'nx 4', 'ny 1', 'nb 8', 'system 1', ['file ' file], 'support array'};
%!   G = full (matrix_of (sysmatop ('vlm:gensys', geomtext (lines), 'col', uint8 ([0 0 1 1]))));
%!   want = zeros (8, 4);
%!   want(3:4, 3) = [0.5; 0.25];
%!   want(5:7, 4) = [1; 2; 3];
%!   assert (G, want);
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect

%!test
%! % Every model: both groupings hold the same matrix, and the buffer
%! % projects like it.
%! randn ('seed', 7);
%! geoms = {{'nx 8', 'ny 6', 'system 0', 'psf 3 3', '1 2 1', '2 4 2', '1 2 1'}, ...
%!          {'nx 8', 'ny 6', 'nb 20', 'na 7', 'orbit 360', 'orbit_start 5', 'pixel_size 1', 'ray_size 1', ...
%!           'hole_length 6', 'rot_rad_x 12', 'rot_rad_y 10', 'system 4'}, ...
%!          {'nx 8', 'ny 6', 'nb 24', 'na 7', 'center_x 0.3', 'obj2det_x 20', 'system 10'}, ...
%!          {'nx 8', 'ny 6', 'nb 24', 'na 7', 'fwhm_detector 2', 'bin_min 3', 'system 12'}};
%! for k = 1:numel (geoms)
%!   geom = geomtext ([geoms{k}, {'support all'}]);
%!   Gc = matrix_of (sysmatop ('vlm:gensys', geom, 'col'));
%!   buff = sysmatop ('vlm:gensys', geom, 'row');
%!   [G, dims] = matrix_of (buff);
%!   assert (full (G), full (Gc));
%!   assert (nnz (G) > 48);
%!   x = single (randn (dims(1), dims(2)));
%!   y = single (randn (dims(3), dims(4)));
%!   fx = sysmatop ('vlm:forw', buff, int32 (2), x, int32 (0));
%!   assert (double (fx(:)), G * double (x(:)), 1e-5 * norm (G * double (x(:))));
%!   bx = sysmatop ('vlm:back', buff, int32 (2), y, int32 (0));
%!   assert (double (bx(:)), G' * double (y(:)), 1e-5 * norm (G' * double (y(:))));
%! end

%!test
%! % Refusals end in the plug-in's error (the reasons are on standard error).
%! fail ("b = sysmatop ('vlm:gensys', geomtext ({'nx 4', 'system 0', 'psf 4 1', '1 2 3 4', 'support all'}), 'col')", 'sysmatop');
%! fail ("b = sysmatop ('vlm:gensys', geomtext ({'nx 4', 'nb 6', 'na 3', 'scale 0', 'system 12', 'support all'}), 'col')", 'sysmatop');
%! fail ("b = sysmatop ('vlm:gensys', geomtext ({'nx 4', 'ny 1', 'file /nonexistent/r.txt', 'system 1', 'support all'}), 'col')", 'sysmatop');
