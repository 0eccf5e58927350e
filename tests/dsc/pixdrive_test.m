% The projector commands from the interpreter: "dsc,proj" and "dsc,back"
% against the matrix "vlm:gensys" builds from the same text (its sparse
% matrix and "vlm:forw" / "vlm:back"), thread counts, ordered subsets,
% shapes, "dsc,mask", and refusals that end in the error "pixdrive()" (shown
% with the plug-in's name in front).

%!function [lines, sz] = scanner (sys, resp)
%!  % A small description per model: [nx ny nb na] and the model's keys.
%!  par = {'orbit 180', 'orbit_start 0', 'pixel_size 1', 'ray_spacing 1'};
%!  fan = {'src_det_dis 50', 'obj2det_x 20', 'scale 0'};
%!  ring = [8 6 8 32];
%!  switch sys
%!    case 0, sz = [8 6 8 6]; keys = {'psf 3 3', '0.1 0.2 0.05', '0.3 1 0.25', '0.02 0.4 0.15'};
%!    case 1, sz = [8 1 12 1]; keys = {['file ' resp]};
%!    case 2, sz = [8 6 14 7]; keys = [par, {'strip_width 0.8', 'center_x 0.2', 'offset_odd 0.3'}];
%!    case 3, sz = ring; keys = {'subdivide 2', 'pixel_size 1', 'ring_radius 20'};
%!    case 4, sz = [8 6 32 7]; keys = {'orbit 360', 'orbit_start 0', 'pixel_size 1', 'ray_size 1', ...
%!                                     'hole_length 4', 'rot_rad_x 20', 'rot_rad_y 16'};
%!    case 5, sz = [8 6 14 7]; keys = [par, {'tri_width 1.5', 'center_y -0.3'}];
%!    case 6, sz = ring; keys = {'ring_rad 20'};
%!    case 7, sz = ring; keys = {'pixel_size 1', 'ring_radius 20'};
%!    case 8, sz = [8 6 24 7]; keys = {'orbit 360', 'pixel_size 1', 'ray_spacing 1', 'strip_width 1', ...
%!                                     'src_det_dis 50', 'obj2det_x 20'};
%!    case 9, sz = [8 6 14 7]; keys = [par, {'offset_even -0.25', 'stretch 1.1 0.9'}];
%!    case 10, sz = [8 6 24 7]; keys = {'orbit 360', 'obj2det_x 20'};
%!    case 11, sz = [8 6 14 7]; keys = [par, {'center_x 0.4', 'scale 2'}];
%!    case 12, sz = [8 6 24 7]; keys = {'orbit 360', 'obj2det_x 20', 'fwhm_detector 1', ...
%!                                      'fwhm_collimator0 1', 'fwhm_slope 0.05'};
%!    otherwise, sz = [8 6 24 7]; keys = fan;
%!  end
%!  lines = [{sprintf('system %d', sys), sprintf('nx %d', sz(1)), sprintf('ny %d', sz(2)), ...
%!            sprintf('nb %d', sz(3)), sprintf('na %d', sz(4))}, keys, {'support all'}];

%!function y = proj (geom, x, mask, start, inc, nthread)
%!  y = sysmatop ('dsc,proj', geom, x, mask, int32 (start), int32 (inc), int32 (nthread), int32 (0));

%!function x = back (geom, y, mask, start, inc, nthread)
%!  x = sysmatop ('dsc,back', geom, y, mask, int32 (start), int32 (inc), int32 (nthread), int32 (0));

%!test
%! % Every model whose matrix can be generated: the on-the-fly projections
%! % equal the stored matrix's, through the interpreter's sparse products and
%! % through "vlm:forw" / "vlm:back"; a model that cannot be generated is
%! % refused by the projector too.
%! resp = [tempname() '.txt'];
%! fid = fopen (resp, 'w'); fprintf (fid, '0 3 0.2 0.5 0.3\n(7)\n'); fclose (fid);
%! randn ('seed', 11);
%! built = [];
%! for sys = 0:18
%!   [lines, sz] = scanner (sys, resp);
%!   [nx, ny, nb, na] = deal (sz(1), sz(2), sz(3), sz(4));
%!   lines{end} = 'support array';  % the generator takes the mask argument
%!   geom = geomtext (lines);
%!   mask = uint8 (ones (nx, ny)); mask(4:5:end) = 0;
%!   x = single (randn (nx, ny)); y = single (randn (nb, na));
%!   try
%!     buff = sysmatop ('vlm:gensys', geom, 'row', mask, int32 (0));
%!   catch
%!     try
%!       proj (geom, x, mask, 0, 1, 1);
%!       error ('model %d: projected but not generated', sys);
%!     catch err
%!       assert (err.message, 'sysmatop: pixdrive()');
%!     end
%!     continue;
%!   end
%!   built(end+1) = sys;
%!   [G, gnx, gny, gnb, gna, tr] = sysmatop ('vlm:mat', buff, int32 (0));
%!   if tr, G = G'; end
%!   assert ([gnx gny gnb gna], sz);
%!   fx = proj (geom, x, mask, 0, 1, 1);
%!   by = back (geom, y, mask, 0, 1, 1);
%!   assert (size (fx), [nb na]);
%!   assert (size (by), [nx ny]);
%!   tol_f = 1e-5 * abs (G) * abs (double (x(:)));
%!   tol_b = 1e-5 * abs (G') * abs (double (y(:)));
%!   assert (all (abs (double (fx(:)) - G * double (x(:))) <= tol_f), sprintf ('model %d forward', sys));
%!   assert (all (abs (double (by(:)) - G' * double (y(:))) <= tol_b), sprintf ('model %d back', sys));
%!   assert (by(mask == 0), zeros (nnz (mask == 0), 1, 'single'));
%!   vf = sysmatop ('vlm:forw', buff, int32 (2), x, int32 (0));
%!   vb = sysmatop ('vlm:back', buff, int32 (2), y, int32 (0));
%!   assert (all (abs (double (fx(:) - vf(:))) <= 2 * tol_f + 1e-30), sprintf ('model %d vlm:forw', sys));
%!   assert (all (abs (double (by(:) - vb(:))) <= 2 * tol_b + 1e-30), sprintf ('model %d vlm:back', sys));
%!   % Threads change nothing, not even the last bit.
%!   assert (isequal (proj (geom, x, mask, 0, 1, 4), fx), sprintf ('model %d threads', sys));
%!   assert (isequal (back (geom, y, mask, 0, 1, 3), by), sprintf ('model %d threads', sys));
%! end
%! unlink (resp);
%! assert (all (ismember ([2 5 9 11], built)));

%!test
%! % Ordered subsets: the rows of the other angles stay zero, the chosen
%! % rows equal those of the full projection; the subsets' back projections
%! % add up to the full one.
%! [lines, sz] = scanner (9, '');
%! geom = geomtext (lines);
%! randn ('seed', 5);
%! x = single (randn (8, 6)); y = single (randn (14, 7)); every = uint8 (ones (8, 6));
%! full = proj (geom, x, every, 0, 1, 1);
%! sum_back = zeros (8, 6);
%! for start = 0:2
%!   for nthread = [1 2]
%!     p = proj (geom, x, every, start, 3, nthread);
%!     rows = (start:3:6) + 1;
%!     assert (p(:, rows), full(:, rows));
%!     other = setdiff (1:7, rows);
%!     assert (p(:, other), zeros (14, numel (other), 'single'));
%!   end
%!   sum_back += double (back (geom, y, every, start, 3, 2));
%! end
%! fb = double (back (geom, y, every, 0, 1, 1));
%! assert (sum_back, fb, 1e-5 * norm (fb(:)));

%!test
%! % Shapes: a column per image, a stack of slices, no slices at all.
%! [lines, sz] = scanner (2, '');
%! geom = geomtext (lines);
%! randn ('seed', 7);
%! x3 = single (randn (8, 6, 3)); none = uint8 ([]);
%! p3 = proj (geom, x3, none, 0, 1, 2);
%! assert (size (p3), [14 7 3]);
%! for k = 1:3
%!   assert (isequal (p3(:, :, k), proj (geom, x3(:, :, k), none, 0, 1, 1)));
%! end
%! pc = proj (geom, reshape (x3, 48, 3), none, 0, 1, 1);
%! assert (size (pc), [98 3]);
%! assert (isequal (pc, reshape (p3, 98, 3)));
%! assert (size (back (geom, single (randn (98, 1)), none, 0, 1, 1)), [48 1]);
%! assert (size (proj (geom, zeros (8, 6, 0, 'single'), none, 0, 1, 1)), [14 7 0]);
%! assert (size (back (geom, zeros (98, 0, 'single'), none, 0, 1, 1)), [48 0]);
%! % A NaN pixel spreads; nothing else is disturbed.
%! xn = x3(:, :, 1); xn(3, 2) = NaN;
%! pn = proj (geom, xn, uint8 (ones (8, 6)), 0, 1, 1);
%! assert (any (isnan (pn(:))));
%! assert (! all (isnan (pn(:))));

%!test
%! % "dsc,mask": the text's support line, or the default ellipse; the same
%! % mask as a generated matrix keeps.
%! [lines, sz] = scanner (11, '');
%! for support = {'support ellipse 0 0 3 2', 'support rect 1 0 2 2'}
%!   l = lines; l{end} = support{1};
%!   geom = geomtext (l);
%!   m = sysmatop ('dsc,mask', geom, 0);
%!   assert (class (m), 'uint8');
%!   assert (size (m), [8 6]);
%!   assert (m, sysmatop ('vlm:mask', sysmatop ('vlm:gensys', geom, 'col')));
%!   assert (nnz (m) > 0 && nnz (m) < 48);
%!   % The projector uses that mask when the support argument is empty.
%!   y = single (randn (14, 7));
%!   b = back (geom, y, uint8 ([]), 0, 1, 1);
%!   assert (isequal (b, back (geom, y, m, 0, 1, 1)));
%! end

%!test
%! % Refusals end in the error "pixdrive()".
%! [lines, sz] = scanner (9, '');
%! geom = geomtext (lines);
%! x = single (ones (8, 6)); m = uint8 ([]); i0 = int32 (0); i1 = int32 (1);
%! bad = {
%!   @() sysmatop ('dsc,proj', geom, double (x), m, i0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, x, double (m), i0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, x, m, 0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, x, m, i0, i0, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, x, m, i0, i1, i0, i0)
%!   @() sysmatop ('dsc,proj', geom, x, m, int32 (-1), i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, x, m, i0, i1, i1)
%!   @() sysmatop ('dsc,proj', geom, single (ones (48, 2, 2)), m, i0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, single (ones (6, 8)), m, i0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geom, x, uint8 (ones (6, 8)), i0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geomtext ({'system 9', 'nx 8', 'na 7'}), x, m, i0, i1, i1, i0)
%!   @() sysmatop ('dsc,proj', geomtext ({'system 9', 'nx 65536', 'nb 14', 'na 7'}), x, m, i0, i1, i1, i0)
%!   @() sysmatop ('dsc,back', geomtext ({'system 42', 'nx 8', 'ny 6', 'nb 14', 'na 7'}), ...
%!                 single (ones (14, 7)), m, i0, i1, i1, i0)
%!   @() sysmatop ('dsc,mask', geom, int32 (0))
%!   @() sysmatop ('dsc,mask', geom, [0 0])
%!   @() sysmatop ('dsc,proj', geom, 0)
%!   @() sysmatop ('dsc,back', ['nx 8'; 'ny 6'], x, m, i0, i1, i1, i0)
%! };
%! for k = 1:numel (bad)
%!   try
%!     bad{k} ();
%!     error ('case %d accepted', k);
%!   catch err
%!     assert (err.message, 'sysmatop: pixdrive()', sprintf ('case %d', k));
%!   end
%! end
