% Ring-model matrices from the interpreter: "vlm:gensys" buffers of models
% 3, 6 and 7 in row and column grouping project like their own sparse
% matrices; model 6 matches the angle of view of each bin's detector arcs
% computed here; model 7 spreads each pixel over the bins; refusals.

%!function lines = ring (sys, extra)
%!  % An 8 x 6 image inside a ring of 11.3 pixels; 10 bins of 15 degrees.
%!  radius = 'ring_radius 5.65';
%!  if sys == 6, radius = 'ring_rad 5.65'; end
%!  lines = [extra, {'nx 8', 'ny 6', 'nb 10', 'na 24', 'pixel_size 0.5', radius, 'support all', ...
%!           sprintf('system %d', sys)}];
%!  if sys == 3, lines{end+1} = 'subdivide 3'; end

%!function G = matrix_of (buff)
%!  [G, nx, ny, nb, na, tr] = sysmatop ('vlm:mat', buff, int32 (0));
%!  if tr, G = G'; end
%!  assert ([nx ny nb na], [8 6 10 24]);

%!function w = view (R, thm, thp, t, e)
%!  % Directions of the lines through (t, e) that meet the ring on the arc
%!  % thm..thp (side e > 0) and on its mirror image (side e < 0): the
%!  % overlap of the two intervals of directions the arcs fill.
%!  up = atan2 (R*sin ([thm thp]) - t, R*cos ([thm thp]) - e);
%!  down = atan2 (t - R*sin ([thm thp]), e + R*cos ([thm thp]));
%!  w = max (0, min (max (up), max (down)) - max (min (up), min (down)));

%!test
%! % Each model, each grouping: the two groupings hold the same matrix, and
%! % projections through the buffer agree with it.
%! randn ('seed', 5);
%! x = single (randn (8, 6)); y = single (randn (10, 24));
%! for sys = [3 6 7]
%!   geom = geomtext (ring (sys, {}));
%!   Gc = matrix_of (sysmatop ('vlm:gensys', geom, 'col'));
%!   buff = sysmatop ('vlm:gensys', geom, 'row');
%!   G = matrix_of (buff);
%!   assert (size (G), [10*24, 8*6]);
%!   assert (full (G), full (Gc));
%!   assert (nnz (G) >= 40*24);
%!   for nthread = int32 ([1 2])
%!     fx = sysmatop ('vlm:forw', buff, nthread, x, int32 (0));
%!     assert (double (fx(:)), G * double (x(:)), 1e-5 * norm (G * double (x(:))));
%!     bx = sysmatop ('vlm:back', buff, nthread, y, int32 (0));
%!     assert (double (bx(:)), G' * double (y(:)), 1e-5 * norm (G' * double (y(:))));
%!   end
%! end

%!test
%! % Model 6: one bin per pixel and angle, weight = angle of view / pi.
%! G = full (matrix_of (sysmatop ('vlm:gensys', geomtext (ring (6, {})), 'col')));
%! R = 11.3; nb = 10; na = 24; step = 2*pi/na;
%! D = zeros (nb*na, 48);
%! for ia = 0:na-1
%!   a = ia*pi/na; q = mod (ia, 2);
%!   for iy = 0:5
%!     for ix = 0:7
%!       x = ix - 3.5; y = 2.5 - iy;
%!       t = x*cos (a) + y*sin (a); e = y*cos (a) - x*sin (a);
%!       b = floor (asin (t/R)/step + nb/2 - q/2);
%!       thm = (b - nb/2 + q/2)*step;
%!       D(ia*nb + b + 1, ix + iy*8 + 1) = view (R, thm, thm + step, t, e)/pi;
%!     end
%!   end
%! end
%! assert (G, D, 1e-6 * max (D(:)));

%!test
%! % Model 7: at every angle a pixel's weights add up to its area, less
%! % at most the slivers of 0.02 pixel cut at its footprint's ends, over the
%! % chord between neighbouring detectors.
%! G = full (matrix_of (sysmatop ('vlm:gensys', geomtext (ring (7, {})), 'row')));
%! chord = 2*5.65*sin (pi/24)/0.5;
%! per_angle = reshape (sum (reshape (G, 10, 24*48), 1), 24, 48) * chord;
%! len = 1 ./ max (abs (cos ((0:23)'*pi/24)), abs (sin ((0:23)'*pi/24)));
%! assert (all (per_angle(:) <= 1 + 1e-6));
%! assert (all (all (per_angle >= 1 - 0.04*len - 1e-6)));

%!test
%! fail ("sysmatop ('vlm:gensys', geomtext (ring (3, {'nb 63'})), 'col')", 'sysmatop');
%! fail ("sysmatop ('vlm:gensys', geomtext (ring (7, {'nb 63'})), 'row')", 'sysmatop');
%! fail ("sysmatop ('vlm:gensys', geomtext (ring (3, {'subdivide 9'})), 'col')", 'sysmatop');
%! % Support pixels outside the ring stop model 3's generation.
%! fail ("sysmatop ('vlm:gensys', geomtext (ring (3, {'ring_radius 1.5'})), 'col')", 'sysmatop');

%!test
%! % Model 3 on a ring of 777777777 pixels: the bin lookup covers the image
%! % only, so the 8 x 6 matrix comes at once; each pixel's points fall in the
%! % two bins beside the centre line.
%! lines = ring (3, {});
%! lines{strncmp (lines, 'ring_radius', 11)} = 'ring_radius 777777777';
%! lines{strncmp (lines, 'pixel_size', 10)} = 'pixel_size 1';
%! t0 = tic;
%! G = matrix_of (sysmatop ('vlm:gensys', geomtext (lines), 'col'));
%! assert (toc (t0) < 10);
%! [i, j] = find (G);
%! assert (unique (j)', 1:48);
%! assert (all (ismember (mod (i - 1, 10), [4 5])));
