% Fan-beam matrices from the interpreter: "vlm:gensys" buffers of models 8
% and 13 to 18 hold the same matrix in row and column grouping and project
% like it; with a far source, line and strip weights match the exact chords
% of the rays through each pixel, computed here; refused descriptions.

%!function lines = scanner (sys, extra)
%!  % The keys in extra replace those of the base description.
%!  base = {'nx 6', 'ny 5', 'nb 20', 'na 4', 'orbit 360', 'orbit_start 17', 'pixel_size 2', ...
%!          'ray_spacing 1.5', 'src_det_dis 120', 'obj2det_x 30', 'obj2det_y 26', 'support all', ...
%!          sprintf('system %d', sys), scale_line(sys)};
%!  key = @(c) cellfun (@strtok, c, 'UniformOutput', false);
%!  lines = [extra, base(~ismember(key (base), key (extra)))];

%!function s = scale_line (sys)
%!  if sys == 8, s = 'scale 1'; else, s = 'scale 0'; end

%!function G = matrix_of (buff)
%!  [G, nx, ny, nb, na, tr] = sysmatop ('vlm:mat', buff, int32 (0));
%!  if tr, G = G'; end
%!  assert ([nx ny nb na], [6 5 20 4]);

%!function len = chord (p, q, c)
%!  % Length of the line through p and q inside the unit square centred at c.
%!  d = q - p; lo = -Inf; hi = Inf;
%!  for k = 1:2
%!    if d(k) == 0
%!      if abs (p(k) - c(k)) >= 0.5, len = 0; return; end
%!    else
%!      a = (c(k) - 0.5 - p(k)) / d(k); b = (c(k) + 0.5 - p(k)) / d(k);
%!      lo = max (lo, min (a, b)); hi = min (hi, max (a, b));
%!    end
%!  end
%!  len = max (0, hi - lo) * norm (d);

%!function G = exact (arc, side, nx, ny, nb, na, ps, rs, sw, sdd, R)
%!  % Flat (arc = false) or arc detector, circular orbit of radius R, source
%!  % on the far side at sdd - R; lengths in the text's units. At angle 0 the
%!  % detector lies below the image (side 1, models 13 to 18) or above it
%!  % (side -1, model 8). Strip weights
%!  % are the mean chord over 16 rays of the strip (sw = 0: the centre ray).
%!  ds = rs / ps; sdd = sdd / ps; R = R / ps; D = sdd - R; wb = (nb-1)/2;
%!  G = zeros (nb*na, nx*ny);
%!  if sw == 0, offs = 0; else, offs = ((0:15) + 0.5) / 16 * (sw/rs) - sw/rs/2; end
%!  for ia = 0:na-1
%!    th = (ia*360/na + 17) * pi / 180;
%!    et = [cos(th), sin(th)]; ed = side * [sin(th), -cos(th)];
%!    S = -D * ed;
%!    for ib = 0:nb-1
%!      for iy = 0:ny-1
%!        for ix = 0:nx-1
%!          c = [ix - (nx-1)/2, (ny-1)/2 - iy];
%!          acc = 0;
%!          for u = (ib - wb) + offs
%!            if arc
%!              g = u * ds / sdd; Q = S + sdd * (sin (g) * et + cos (g) * ed);
%!            else
%!              Q = S + u * ds * et + sdd * ed;
%!            end
%!            acc = acc + chord (S, Q, c);
%!          end
%!          G(ib + ia*nb + 1, ix + iy*nx + 1) = acc / numel (offs) * ps;
%!        end
%!      end
%!    end
%!  end

%!test
%! % Every model, strip and line integrals: the two groupings hold the same
%! % matrix, and projections through the buffer agree with it.
%! randn ('seed', 5);
%! x = single (randn (6, 5)); y = single (randn (20, 4));
%! for sys = [8 13 14 15 16 17 18]
%!   for sw = {'strip_width 1.2', 'strip_width 0'}
%!     geom = geomtext (scanner (sys, sw));
%!     Gc = matrix_of (sysmatop ('vlm:gensys', geom, 'col'));
%!     buff = sysmatop ('vlm:gensys', geom, 'row');
%!     G = matrix_of (buff);
%!     assert (size (G), [20*4, 6*5]);
%!     assert (full (G), full (Gc));
%!     assert (all (any (G, 1)));  % every pixel reaches the detector
%!     for nthread = int32 ([1 2])
%!       fx = sysmatop ('vlm:forw', buff, nthread, x, int32 (0));
%!       assert (double (fx(:)), G * double (x(:)), 1e-5 * norm (G * double (x(:))));
%!       bx = sysmatop ('vlm:back', buff, nthread, y, int32 (0));
%!       assert (double (bx(:)), G' * double (y(:)), 1e-5 * norm (G' * double (y(:))));
%!     end
%!   end
%! end

%!test
%! % A source 150 pixels away on a circular orbit: model 13's line weights
%! % and model 14's strip weights are the chords of the rays, to a percent of
%! % the pixel size; model 8 approaches them too.
%! far = {'src_det_dis 400', 'obj2det_x 100', 'obj2det_y 100'};
%! G13 = matrix_of (sysmatop ('vlm:gensys', geomtext (scanner (13, [far, {'strip_width 0'}])), 'col'));
%! assert (full (G13), exact (false, 1, 6, 5, 20, 4, 2, 1.5, 0, 400, 100), 0.02);
%! G14 = matrix_of (sysmatop ('vlm:gensys', geomtext (scanner (14, [far, {'strip_width 1.2'}])), 'row'));
%! assert (full (G14), exact (true, 1, 6, 5, 20, 4, 2, 1.5, 1.2, 400, 100), 0.02);
%! G8 = matrix_of (sysmatop ('vlm:gensys', geomtext (scanner (8, [far, {'strip_width 1.2'}])), 'col'));
%! assert (full (G8), exact (false, -1, 6, 5, 20, 4, 2, 1.5, 1.2, 400, 100), 0.02);

%!test
%! % Strip integrals need "scale 0"; a source inside the orbit; bins past the
%! % detector; a missing source distance.
%! fail ("sysmatop ('vlm:gensys', geomtext (scanner (13, {'scale 1'})), 'col')", 'sysmatop');
%! fail ("sysmatop ('vlm:gensys', geomtext (scanner (16, {'src_det_dis 20'})), 'row')", 'sysmatop');
%! fail ("sysmatop ('vlm:gensys', geomtext (scanner (18, {'bin_max 21'})), 'col')", 'sysmatop');
%! lines = scanner (15, {});
%! fail ("sysmatop ('vlm:gensys', geomtext (lines(~strncmp (lines, 'src_det_dis', 11))), 'col')", 'sysmatop');
