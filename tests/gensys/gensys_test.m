% Matrix generation from the interpreter: "vlm:gensys" buffers of the four
% parallel-beam models project like their own sparse matrices, in row and
% column grouping; models 9 and 11 match a direct construction here; the
% support argument and the refusals.

%!function lines = scanner (sys, extra)
%!  lines = [extra, {'nx 8', 'ny 6', 'nb 14', 'na 7', 'orbit 180', 'orbit_start 0', ...
%!           'pixel_size 1', 'ray_spacing 1', 'support all', sprintf('system %d', sys)}];
%!  if sys == 5, lines{end+1} = 'tri_width 1.5'; end

%!function G = matrix_of (buff)
%!  [G, nx, ny, nb, na, tr] = sysmatop ('vlm:mat', buff, int32 (0));
%!  if tr, G = G'; end
%!  assert ([nx ny nb na], [8 6 14 7]);

%!function G = direct (sys, nx, ny, nb, na, cx, off)
%!  % Model 9 (linear interpolation, weights times pi) or 11 (nearest bin,
%!  % weight 1) straight from the projected pixel centres.
%!  wx = (nx-1)/2; wy = (ny-1)/2; wb = (nb-1)/2;
%!  G = zeros (nb*na, nx*ny);
%!  for ia = 0:na-1
%!    a = ia*pi/na;
%!    for iy = 0:ny-1
%!      for ix = 0:nx-1
%!        bb = off + wb + (ix - wx - cx)*cos (a) + (wy - iy)*sin (a);
%!        j = ix + iy*nx + 1;
%!        if sys == 11
%!          G(round (bb) + ia*nb + 1, j) = 1;
%!        else
%!          for ib = 0:nb-1
%!            G(ib + ia*nb + 1, j) = pi * max (0, 1 - abs (ib - bb));
%!          end
%!        end
%!      end
%!    end
%!  end

%!test
%! % Each model, each grouping: forward and back projection through the
%! % buffer agree with the buffer's own sparse matrix, and the two
%! % groupings hold the same matrix.
%! randn ('seed', 3);
%! x = single (randn (8, 6)); y = single (randn (14, 7));
%! for sys = [2 5 9 11]
%!   geom = geomtext (scanner (sys, {'center_x 0.3'}));
%!   Gc = matrix_of (sysmatop ('vlm:gensys', geom, 'col'));
%!   buff = sysmatop ('vlm:gensys', geom, 'row');
%!   G = matrix_of (buff);
%!   assert (size (G), [14*7, 8*6]);
%!   assert (full (G), full (Gc));
%!   assert (nnz (G) >= 48*7);
%!   for nthread = int32 ([1 2])
%!     fx = sysmatop ('vlm:forw', buff, nthread, x, int32 (0));
%!     assert (size (fx), [14 7]);
%!     assert (double (fx(:)), G * double (x(:)), 1e-5 * norm (G * double (x(:))));
%!     bx = sysmatop ('vlm:back', buff, nthread, y, int32 (0));
%!     assert (size (bx), [8 6]);
%!     assert (double (bx(:)), G' * double (y(:)), 1e-5 * norm (G' * double (y(:))));
%!   end
%! end

%!test
%! % Models 9 and 11 against the direct construction; model 2's strip
%! % weights of every pixel at every angle sum to 1/na.
%! for c = {{9, 1e-6}, {11, 0}}
%!   [sys, tol] = deal (c{1}{:});
%!   G = matrix_of (sysmatop ('vlm:gensys', geomtext (scanner (sys, {'center_x 0.3', 'offset_even 0.2'})), 'col'));
%!   assert (full (G), direct (sys, 8, 6, 14, 7, 0.3, 0.2), tol);
%! end
%! G = matrix_of (sysmatop ('vlm:gensys', geomtext (scanner (2, {'orbit_start 11'})), 'row'));
%! per_angle = reshape (full (sum (reshape (full (G), 14, 7*48), 1)), 7, 48);
%! assert (per_angle, ones (7, 48) / 7, 1e-6);

%!test
%! % A uint8 support argument replaces the text's line only when the text
%! % says "support array" or has none; masked pixels get no column.
%! mask = uint8 (ones (8, 6)); mask(2, 3) = 0; mask(8, 1) = 0;
%! lines = scanner (11, {'support array'});
%! G = matrix_of (sysmatop ('vlm:gensys', geomtext (lines), 'col', mask));
%! used = full (any (G, 1));
%! assert (used, logical (mask(:)'));
%! G = matrix_of (sysmatop ('vlm:gensys', geomtext (lines), 'row', mask, int32 (0)));
%! assert (full (any (G, 1)), logical (mask(:)'));
%! % The empty mask: the text's own line, here "support array", needs a mask.
%! fail ("b = sysmatop ('vlm:gensys', geomtext (lines), 'col', uint8 ([]))", 'sysmatop');

%!test
%! geom = geomtext (scanner (9, {}));
%! fail ("b = sysmatop ('vlm:gensys', geom, 'Col')", 'sysmatop');
%! fail ("b = sysmatop ('vlm:gensys', geom, 'col', ones (8, 6))", 'sysmatop');
%! % A mask of the wrong size, for a text that asks for the caller's mask.
%! fail ("b = sysmatop ('vlm:gensys', geomtext (scanner (9, {'support array'})), 'col', uint8 (ones (8, 5)))", 'sysmatop');
%! fail ("b = sysmatop ('vlm:gensys', geomtext (scanner (19, {})), 'col')", 'sysmatop');
%! fail ("b = sysmatop ('vlm:gensys', geomtext (scanner (5, {'offset_odd 1'})), 'row')", 'sysmatop');
%! fail ("b = sysmatop ('vlm:gensys', geomtext (scanner (2, {'nb 0'})), 'row')", 'sysmatop');

%!test
%! % Line integrals of ones(8) at 0 and 90 degrees with every bin centre on a
%! % pixel edge: 8 inside the square, 4 on its border (half of each side), from
%! % the stored matrix and from the projector alike. An infinite scale is
%! % refused by both.
%! geom = geomtext ({'system 2', 'nx 8', 'ny 8', 'nb 9', 'na 2', 'strip_width 0', 'support all'});
%! want = single (repmat ([4; 8; 8; 8; 8; 8; 8; 8; 4], 1, 2));
%! buff = sysmatop ('vlm:gensys', geom, 'col');
%! assert (sysmatop ('vlm:forw', buff, int32 (1), ones (8, 'single'), int32 (0)), want);
%! y = sysmatop ('dsc,proj', geom, ones (8, 'single'), uint8 ([]), int32 (0), int32 (1), int32 (2), int32 (0));
%! assert (y, want);
%! big = geomtext ({'system 9', 'nx 8', 'nb 9', 'na 2', 'pixel_size 1e300', 'ray_spacing 1', 'support all'});
%! fail ("sysmatop ('vlm:gensys', big, 'col')", 'sysmatop');
%! fail ("sysmatop ('dsc,proj', big, ones (8, 'single'), uint8 ([]), int32 (0), int32 (1), int32 (1), int32 (0))", ...
%!       'pixdrive()');
