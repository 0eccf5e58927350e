% irfbp: reconstructs line integrals written in closed form (not made by our
% projector) to the object's values and edges, for parallel and fan beams;
% windows, stacks, classes, threads, the stored-matrix operator, refusals.

%!shared obj, ps, nx
%! % a disc of 0.02 with an ellipse of 0.01 more inside it (lengths in the
%! % unit of pixel_size, which is 0.8 here)
%! ps = 0.8;  nx = 64;
%! obj = struct ('x0', {2.4, -4}, 'y0', {-3.2, 2.4}, 'a', {17.6, 7.2}, 'b', {17.6, 4}, ...
%!               'phi', {0, 30}, 'mu', {0.02, 0.01});

%!function p = line_integrals (obj, th, s)
%!  % Line integrals of a sum of ellipses along the rays x cos th + y sin th = s
%!  % (th in radians): the chord length through each ellipse times its value.
%!  p = zeros (size (s));
%!  for e = obj
%!    t = th - e.phi * pi / 180;
%!    a2 = (e.a * cos (t)) .^ 2 + (e.b * sin (t)) .^ 2;
%!    u = s - (e.x0 * cos (th) + e.y0 * sin (th));
%!    p = p + 2 * e.mu * e.a * e.b * sqrt (max (a2 - u .^ 2, 0)) ./ a2;
%!  end

%!function p = bin_integrals (obj, th, s, width)
%!  % What a detector bin of that width measures: the line integrals averaged
%!  % over 8 rays across the bin (point samples of the edges alias into
%!  % streaks of a few percent).
%!  p = 0;
%!  for k = 1:8
%!    p = p + line_integrals (obj, th, s + ((k - 0.5) / 8 - 0.5) * width) / 8;
%!  end

%!function [X, Y] = pixel_centres (nx, ps)
%!  c = ((0:nx - 1) - (nx - 1) / 2) * ps;
%!  [X, Y] = ndgrid (c, -c);

%!function r2 = ellipse_r2 (e, X, Y, grow)
%!  % (distance measure)^2 of the points to ellipse e grown by grow: < 1 inside.
%!  c = cos (e.phi * pi / 180);  s = sin (e.phi * pi / 180);
%!  u = (X - e.x0) * c + (Y - e.y0) * s;  v = -(X - e.x0) * s + (Y - e.y0) * c;
%!  r2 = (u / (e.a + grow)) .^ 2 + (v / (e.b + grow)) .^ 2;

%!function check_object (x, obj, nx, ps, what)
%!  % Within 2 % of the value inside each region (3 pixels from any edge),
%!  % near 0 outside, and the disc's right edge where it should be.
%!  [X, Y] = pixel_centres (nx, ps);
%!  m = 2.5 * ps;
%!  in_disc = ellipse_r2 (obj(1), X, Y, -m) < 1 & ellipse_r2 (obj(2), X, Y, m) > 1;
%!  in_ell = ellipse_r2 (obj(2), X, Y, -m) < 1;
%!  outside = ellipse_r2 (obj(1), X, Y, m) > 1 & X .^ 2 + Y .^ 2 < (nx / 2 - 4) ^ 2 * ps ^ 2;
%!  v1 = obj(1).mu;  v2 = v1 + obj(2).mu;
%!  assert (max (abs (x(in_disc) / v1 - 1)) < 0.02, '%s: disc off by %.3g', what, max (abs (x(in_disc) / v1 - 1)));
%!  assert (max (abs (x(in_ell) / v2 - 1)) < 0.02, '%s: ellipse off by %.3g', what, max (abs (x(in_ell) / v2 - 1)));
%!  assert (max (abs (x(outside))) < 0.1 * v1, '%s: outside up to %.3g', what, max (abs (x(outside))));
%!  % the row through the disc centre: the half-value crossing right of it
%!  [~, iy] = min (abs (Y(1, :) - obj(1).y0));
%!  prof = x(:, iy);  xs = X(:, 1);
%!  k = find (xs > obj(1).x0 + 2 & prof < v1 / 2, 1);
%!  edge = xs(k - 1) + (prof(k - 1) - v1 / 2) / (prof(k - 1) - prof(k)) * ps;
%!  assert (abs (edge - (obj(1).x0 + obj(1).a)) < 0.3 * ps, '%s: edge at %.3f, not %.3f', what, edge, obj(1).x0 + obj(1).a);

%!function y = fan_data (obj, model, nb, na, orbit, rs, sdd, r)
%!  % Fan rays: source angle beta, fan angle gamma of each bin (flat detector:
%!  % atan (u / sdd), arc: u / sdd), the parallel ray theta = beta + gamma,
%!  % s = (sdd - r) sin gamma; model 8 counts its bins the other way round
%!  % (theta = beta - gamma).
%!  beta = ((0:na - 1) * orbit / na) * pi / 180;
%!  u = ((0:nb - 1).' - (nb - 1) / 2) * rs;
%!  y = 0;
%!  for k = 1:8
%!    uk = u + ((k - 0.5) / 8 - 0.5) * rs;
%!    if any (model == [14 16 18]), gam = uk / sdd; else, gam = atan (uk / sdd); end
%!    th = beta + gam;
%!    if model == 8, th = beta - gam; end
%!    y = y + line_integrals (obj, th, (sdd - r) * sin (gam) * ones (1, na)) / 8;
%!  end

%!test  # parallel beams: every model, closed-form data, values and edge
%! nb = 110;  na = 120;  rs = 0.7;
%! th = (0:na - 1) * pi / na;
%! y = bin_integrals (obj, th, ((0:nb - 1).' - (nb - 1) / 2) * rs * ones (1, na), rs);
%! common = {'nx', nx, 'nb', nb, 'na', na, 'pixel_size', ps, 'ray_spacing', rs, 'support', 'all'};
%! cases = {2, {'strip_width', 0}; 2, {'strip_width', rs, 'scale', 0}; 2, {}; 9, {}; 9, {'scale', 0}; 11, {}; ...
%!          5, {'ny', nx, 'orbit', 180, 'orbit_start', 0, 'tri_width', rs}};
%! for i = 1:size (cases, 1)
%!   g = irgeom (cases{i, 1}, common{:}, cases{i, 2}{:});
%!   x = irfbp (g, y);
%!   check_object (x, obj, nx, ps, sprintf ('model %d case %d', cases{i, 1}, i));
%! end
%! % the geometry's own stored matrix as the back projector keeps the scale
%! % of its own weights (model 2 line integrals: the streaks stay, the mean holds)
%! g = irgeom (2, common{:}, 'strip_width', 0);
%! x = irfbp (g, y, 'operator', irsystem (g, 'threads', 1));
%! [X, Y] = pixel_centres (nx, ps);
%! in = ellipse_r2 (obj(1), X, Y, -3 * ps) < 1 & ellipse_r2 (obj(2), X, Y, 3 * ps) > 1;
%! assert (abs (mean (x(in)) / obj(1).mu - 1) < 0.01);

%!test  # fan beams, flat and arc detectors, full and short scans
%! nb = 110;  rs = 1.1;  sdd = 120;  r = 70;
%! for c = [13:18, 8, 13, 14, 8; 360 * ones(1, 7), 240, 240, 240]
%!     model = c(1);  orbit = c(2);
%!     na = orbit / 2;
%!     g = irgeom (model, 'nx', nx, 'nb', nb, 'na', na, 'pixel_size', ps, 'ray_spacing', rs, 'strip_width', 0, ...
%!                 'src_det_dis', sdd, 'obj2det_x', r, 'orbit', orbit, 'support', 'all');
%!     x = irfbp (g, fan_data (obj, model, nb, na, orbit, rs, sdd, r));
%!     check_object (x, obj, nx, ps, sprintf ('model %d orbit %d', model, orbit));
%! end

%!test  # round trip through each model's own projector in units of length: the values come back
%! [u, v] = ndgrid (-31.5:31.5);
%! x = 0.02 * (hypot (u - 3, v + 2) < 20);
%! in = hypot (u - 3, v + 2) < 16;
%! cases = {{2}, {2, 'strip_width', 0}, {9}, {11}, {5, 'ny', 64, 'orbit', 180, 'orbit_start', 0, 'pixel_size', 1, ...
%!          'ray_spacing', 1, 'tri_width', 1}, {13, 'src_det_dis', 300, 'orbit', 360}, {16, 'src_det_dis', 300, 'orbit', 360}, ...
%!          {8, 'src_det_dis', 300, 'orbit', 360, 'pixel_size', 1}};
%! for i = 1:numel (cases)
%!   c = cases{i};
%!   g = irgeom (c{1}, 'nx', 64, 'nb', 100, 'na', 120, c{2:end}, 'units', 'length', 'support', 'all');
%!   xf = irfbp (g, irprojector (g) * x);
%!   assert (abs (mean (xf(in)) / 0.02 - 1) < 0.02, 'model %d: %g', c{1}, mean (xf(in)) / 0.02);
%! end

%!test  # an angle list in any order, unevenly spaced or over a full turn: each angle weighs its arc
%! nb = 110;  rs = 0.7;
%! s = ((0:nb - 1).' - (nb - 1) / 2) * rs;
%! common = {'nx', nx, 'nb', nb, 'pixel_size', ps, 'ray_spacing', rs, 'strip_width', rs, 'scale', 0, 'support', 'all'};
%! rand ('state', 2);
%! lists = {0:1.5:178.5, (0:1.5:178.5)(randperm (120)), [0:1:89, 90:3:177], 0:3:357};
%! for i = 1:numel (lists)
%!   a = lists{i};
%!   g = irgeom (2, common{:}, 'na', numel (a), 'angles', a);
%!   x = irfbp (g, bin_integrals (obj, a * pi / 180, s * ones (1, numel (a)), rs));
%!   check_object (x, obj, nx, ps, sprintf ('angle list %d', i));
%!   if i == 1, x1 = x; end
%! end
%! g = irgeom (2, common{:}, 'na', 120, 'angles', lists{2});
%! [~, k] = sort (lists{2});
%! y = bin_integrals (obj, lists{1} * pi / 180, s * ones (1, 120), rs);
%! yp = zeros (size (y));  yp(:, k) = y;
%! assert (irfbp (g, yp), x1, 1e-5 * max (abs (x1(:))));

%!test  # the check itself fails a wrong scale, a shifted edge and a mirrored image
%! nb = 110;  na = 120;  rs = 0.7;
%! y = bin_integrals (obj, (0:na - 1) * pi / na, ((0:nb - 1).' - (nb - 1) / 2) * rs * ones (1, na), rs);
%! x = irfbp (irgeom (9, 'nx', nx, 'nb', nb, 'na', na, 'pixel_size', ps, 'ray_spacing', rs, 'support', 'all'), y);
%! fail ('check_object (1.03 * x, obj, nx, ps, ''s'')', 'disc off');
%! fail ('check_object (x([2:end, 1], :), obj, nx, ps, ''s'')', 'off by|edge at|outside');
%! fail ('check_object (x(:, end:-1:1), obj, nx, ps, ''s'')', 'off by');

%!test  # windows and cutoff keep the values and take away noise in the order of their strength
%! nb = 100;  na = 120;  rs = 0.7;
%! g = irgeom (9, 'nx', nx, 'nb', nb, 'na', na, 'pixel_size', ps, 'ray_spacing', rs, 'support', 'all');
%! y = line_integrals (obj(1), (0:na - 1) * pi / na, ((0:nb - 1).' - (nb - 1) / 2) * rs * ones (1, na));
%! randn ('state', 3);
%! noise = 0.01 * randn (nb, na);
%! [X, Y] = pixel_centres (nx, ps);
%! in = ellipse_r2 (obj(1), X, Y, -4 * ps) < 1;
%! sd = zeros (1, 0);
%! for w = {'ramp', 'shepp-logan', 'cosine', 'hamming', 'hann'}
%!   x = irfbp (g, y, 'window', w{1});
%!   assert (abs (mean (x(in)) / obj(1).mu - 1) < 0.01, w{1});
%!   xn = irfbp (g, noise, 'window', w{1});
%!   sd(end + 1) = std (xn(in));
%! end
%! assert (all (diff (sd([1 2 3 5])) < 0) && sd(4) < sd(2) && sd(5) < sd(4), mat2str (sd, 3));
%! xh = irfbp (g, noise, 'window', 'hann', 'cutoff', 0.5);
%! assert (std (xh(in)) < 0.7 * sd(5));
%! x = irfbp (g, y, 'window', 'hann', 'cutoff', 0.5);
%! assert (abs (mean (x(in)) / obj(1).mu - 1) < 0.01);

%!test  # stacks, column data, classes, threads and the stored-matrix operator give the same images
%! nb = 60;  na = 50;
%! g = irgeom (9, 'nx', 40, 'nb', nb, 'na', na);
%! randn ('state', 7);
%! y = randn (nb, na, 3);
%! x = irfbp (g, y, 'threads', 1);
%! assert (size (x), [40 40 3]);
%! for k = 1:3
%!   assert (x(:, :, k), irfbp (g, y(:, :, k), 'threads', 1), 1e-12);
%! end
%! assert (isequal (irfbp (g, y, 'threads', 2), x));
%! xc = irfbp (g, reshape (y, nb * na, 3), 'threads', 1);
%! assert (isequal (xc, reshape (x, 1600, 3)));
%! xs = irfbp (g, single (y(:, :, 1)));
%! assert (class (xs), 'single');
%! assert (double (xs), x(:, :, 1), 1e-6 * max (abs (xs(:))));
%! xg = irfbp (g, y(:, :, 1), 'operator', irsystem (g, 'threads', 1));
%! assert (xg, x(:, :, 1), 1e-5 * max (max (abs (x(:, :, 1)))));
%! % zero outside the support of the geometry
%! m = mask (irprojector (g));
%! assert (all (x(~repmat (m, [1 1 3])) == 0));
%! % a fan-beam stack: each slice as on its own, threads or not
%! gf = irgeom (14, 'nx', 32, 'nb', 50, 'na', 72, 'src_det_dis', 100, 'obj2det_x', 40, 'orbit', 360, 'strip_width', 0);
%! yf = randn (50, 72, 2);
%! xf = irfbp (gf, yf, 'threads', 2);
%! assert (size (xf), [32 32 2]);
%! assert (xf(:, :, 2), irfbp (gf, yf(:, :, 2), 'threads', 1), 1e-12);
%! [~, info] = irfbp (g, y(:, :, 1));
%! assert (info.method, 'irfbp');
%! assert (info.seconds >= 0);

%!test  # refusals, before any work, with the fix in the message
%! gp = irgeom (9, 'nx', 16, 'nb', 20, 'na', 10);
%! y = zeros (20, 10);
%! gf = @(varargin) irgeom (13, 'nx', 16, 'nb', 30, 'na', 36, 'src_det_dis', 60, 'obj2det_x', 30, ...
%!                         'strip_width', 0, varargin{:});
%! ring = irgeom (3, 'nx', 8, 'ny', 8, 'nb', 8, 'na', 8, 'subdivide', 1, 'pixel_size', 1, 'ring_radius', 20);
%! depth = irgeom (12, 'nx', 16, 'nb', 20, 'na', 10);
%! fan8 = irgeom (8, 'nx', 16, 'nb', 30, 'na', 36, 'pixel_size', 1, 'src_det_dis', 60, 'obj2det_x', 30, 'obj2det_y', 40, 'orbit', 360);
%! other = irsystem (irgeom (9, 'nx', 16, 'nb', 20, 'na', 12));
%! stretched = irgeom (9, 'nx', 16, 'nb', 20, 'na', 10, 'stretch', [1 2]);
%! yf = zeros (30, 36);
%! nan_y = y;  nan_y(1) = NaN;
%! cases = {
%!   ring, y, {}, 'irplug:badGeometry', 'FBP has no meaning for model 3 (detector ring (PET)'
%!   depth, y, {}, 'irplug:badGeometry', 'models 2, 5, 9, 11 and the fan-beam models 8 and 13 to 18'
%!   fan8, yf, {}, 'irplug:badGeometry', 'circular orbit'
%!   3, y, {}, 'irplug:badGeometry', 'irfbp: g must be a geometry text'
%!   gp, zeros(10, 20), {}, 'irplug:badSize', 'y must be an nb-by-na sinogram (20x10)'
%!   gp, zeros(20, 10, 2, 2), {}, 'irplug:badSize', 'nb-by-na'
%!   gp, nan_y, {}, 'irplug:badValue', 'irfbp: y must be finite; element 1 is NaN'
%!   gp, 'abc', {}, 'irplug:badClass', 'y must be a real numeric sinogram'
%!   gp, complex(y, 1), {}, 'irplug:badClass', 'real'
%!   gp, y, {'window', 'hannig'}, 'irplug:badOption', '''window'' must be one of ''ramp'', ''shepp-logan'''
%!   gp, y, {'cutoff', 0}, 'irplug:badOption', '''cutoff'' must be a number in (0, 1]'
%!   gp, y, {'cutoff', 1.5}, 'irplug:badOption', 'cutoff'
%!   gp, y, {'threads', 0}, 'irplug:badOption', 'threads'
%!   gp, y, {'niter', 3}, 'irplug:badOption', 'unknown option ''niter'''
%!   gp, y, {'operator', other}, 'irplug:badOption', 'operator'
%!   gp, y, {'operator', 3}, 'irplug:badOption', 'irsystem (g) or irprojector (g)'
%!   gf('obj2det_y', 40, 'orbit', 360), yf, {}, 'irplug:badGeometry', 'circular orbit'
%!   gf('source_offset', 1, 'orbit', 360), yf, {}, 'irplug:badGeometry', '''source_offset'' must be 0'
%!   gf('flip_x', -1, 'orbit', 360), yf, {}, 'irplug:badGeometry', '''flip_x'' must be 1'
%!   gf('orbit', 180), yf, {}, 'irplug:badGeometry', 'plus the fan angle'
%!   stretched, y, {}, 'irplug:badGeometry', 'stretch'
%! };
%! for i = 1:size (cases, 1)
%!   try
%!     irfbp (cases{i, 1}, cases{i, 2}, cases{i, 3}{:});
%!     error ('case %d: no error', i);
%!   catch e
%!     assert (e.identifier, cases{i, 4}, sprintf ('case %d: %s', i, e.message));
%!     assert (~isempty (strfind (e.message, cases{i, 5})), sprintf ('case %d: %s', i, e.message));
%!   end
%! end
