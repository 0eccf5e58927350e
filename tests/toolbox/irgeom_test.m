% irgeom and its key table: the table against what each model reads in the
% generator, the text irgeom writes, and every refusal's message.

%!function v = sample (key, model)
%!  % A value of each key that lets a small generation of any model succeed.
%!  ring = any (model == [3 6 7]);
%!  switch key
%!    case {'nx', 'ny'}, v = 8;
%!    case 'nb', v = 12 - 4 * ring;
%!    case 'na', v = 6 + 18 * ring;
%!    case 'support', v = 'ellipse 0 0 3 3';
%!    case 'scale', v = double (model < 13);
%!    case 'angles', v = (0:sample ('na', model) - 1) * 180 / sample ('na', model);
%!    case 'orbit', v = 180;
%!    case {'offset_even', 'offset_odd', 'center_x', 'center_y', 'bin_min', 'orbit_start', 'tiny', ...
%!          'source_offset', 'channel_offset', 'xperiodic', 'yperiodic'}, v = 0;
%!    case 'bin_max', v = 12 - 4 * ring;
%!    case {'obj2det_x', 'obj2det_y', 'ring_radius', 'ring_rad', 'rot_rad_x', 'rot_rad_y'}, v = 20;
%!    case 'src_det_dis', v = 400;
%!    case 'subdivide', v = 2;
%!    case 'hole_length', v = 2;
%!    case 'stretch', v = [1 1];
%!    case 'fwhm_slope', v = 0.01;
%!    case 'psf', v = [0 1 0; 1 4 1; 0 1 0];
%!    case 'file', v = response_file ();
%!    otherwise, v = 1;   % pixel_size, ray_spacing, strip_width, flips, fan_sign, ray_size, ...
%!  end
%!  if model == 1
%!    switch key
%!      case {'ny', 'na'}, v = 1;
%!      case 'support', v = 'all';
%!    end
%!  end

%!function f = response_file ()
%!  % Model 1's responses: two bins for pixel 0, shifted by one per pixel;
%!  % one file of this run's own (other runs may share the temporary folder).
%!  persistent name
%!  if isempty (name)
%!    name = [tempname() '_response.txt'];
%!    fid = fopen (name, 'w');  fprintf (fid, '0 2 0.5 0.5\n(7)\n');  fclose (fid);
%!  end
%!  f = name;

%!function lines = text_lines (g)
%!  lines = cellfun (@(c) deblank (c(c ~= 0).'), num2cell (g, 1), 'UniformOutput', false);

%!function g = geom_of (lines)
%!  g = geomtext (lines);

%!function [found, ok] = run_texts (texts)
%!  % Generates each text in one child interpreter at chat 0 and returns, per
%!  % text, the keys the generator reported as unread and whether it worked.
%!  d = tempname (); mkdir (d);
%!  fixtures = fullfile (d, 'texts.mat');
%!  save ('-binary', fixtures, 'texts');
%!  expr = ['for k = 1:numel (texts), fputs (stderr, sprintf (''@@text %d\n'', k)); fflush (stderr); ' ...
%!          'try, b = sysmatop (''vlm:gensys'', texts{k}, ''col'', uint8 ([]), int32 (0)); ' ...
%!          'fputs (stderr, ''@@ok\n''); catch, fputs (stderr, ''@@failed\n''); end; fflush (stderr); end'];
%!  [status, out] = sysmatop_child (d, fixtures, expr);
%!  confirm_recursive_rmdir (false, 'local');  rmdir (d, 's');
%!  assert (status, 0, out);
%!  parts = strsplit (out, '@@text ');
%!  parts = parts(2:end);
%!  assert (numel (parts), numel (texts), out);
%!  found = cell (size (texts));
%!  ok = false (size (texts));
%!  for k = 1:numel (texts)
%!    t = regexp (parts{k}, 'unknown: line\[\d+\] = (\w+)', 'tokens');
%!    found{k} = sort (cellfun (@(c) c{1}, t, 'UniformOutput', false));
%!    ok(k) = ! isempty (strfind (parts{k}, '@@ok'));
%!  end

%!test  # every table key is read by its model, and no key outside the table is
%! tab = irgeom_table ();
%! all_keys = unique ([arrayfun(@(t) {t.keys.key}, tab, 'UniformOutput', false){:}]);
%! texts = {};  expect = {};  what = {};
%! for t = tab
%!   keys = {t.keys.key};
%!   use = setdiff (keys, {'angles'}, 'stable');
%!   args = {};
%!   for k = 1:numel (use)
%!     args(end + (1:2)) = {use{k}, sample(use{k}, t.model)};
%!   end
%!   % all of its own keys: none unread
%!   texts{end + 1} = irgeom (t.model, args{:});  expect{end + 1} = {};  what{end + 1} = sprintf ('model %d, own keys', t.model);
%!   % its own keys plus every other key: exactly the others unread
%!   others = setdiff (all_keys, [keys, {'psf', 'angles'}]);
%!   lines = text_lines (texts{end});
%!   for k = 1:numel (others)
%!     lines{end + 1} = strtrim ([others{k} ' ' sprintf('%.17g ', sample (others{k}, t.model))]);
%!     if ischar (sample (others{k}, t.model)), lines{end} = [others{k} ' ' sample(others{k}, t.model)]; end
%!   end
%!   texts{end + 1} = geom_of (lines);  expect{end + 1} = sort (others);  what{end + 1} = sprintf ('model %d, other keys', t.model);
%!   % the angle list in place of orbit and orbit_start
%!   if any (strcmp (keys, 'angles'))
%!     args = {};
%!     for k = find (! ismember (keys, {'orbit', 'orbit_start'}))
%!       args(end + (1:2)) = {keys{k}, sample(keys{k}, t.model)};
%!     end
%!     texts{end + 1} = irgeom (t.model, args{:});  expect{end + 1} = {};  what{end + 1} = sprintf ('model %d, angles', t.model);
%!   end
%! end
%! [found, ok] = run_texts (texts);
%! report = '';
%! for k = 1:numel (texts)
%!   if ! ok(k), report = [report what{k} ': generation failed; ']; end
%!   unread = setdiff (found{k}, expect{k});
%!   read = setdiff (expect{k}, found{k});
%!   if ! isempty (unread), report = [report what{k} ': not read: ' strjoin(unread, ' ') '; ']; end
%!   if ! isempty (read), report = [report what{k} ': read but not in the table: ' strjoin(read, ' ') '; ']; end
%! end
%! assert (report, '');

%!test  # required keys are required, optional ones are not
%! tab = irgeom_table ();
%! texts = {};  should = [];  what = {};
%! for t = tab
%!   req = {t.keys([t.keys.required]).key};
%!   args = {};
%!   for k = 1:numel (req)
%!     args(end + (1:2)) = {req{k}, sample(req{k}, t.model)};
%!   end
%!   g = irgeom (t.model, args{:});
%!   texts{end + 1} = g;  should(end + 1) = true;  what{end + 1} = sprintf ('model %d with its required keys only', t.model);
%!   lines = text_lines (g);
%!   for k = 1:numel (req)
%!     keep = cellfun (@(l) isempty (regexp (l, ['^' req{k} ' '], 'once')), lines);
%!     if strcmp (req{k}, 'psf'), keep = keep & cellfun (@(l) isempty (regexp (l, '^[0-9]', 'once')), lines); end
%!     texts{end + 1} = geom_of (lines(keep));  should(end + 1) = false;
%!     what{end + 1} = sprintf ('model %d without %s', t.model, req{k});
%!   end
%! end
%! [~, ok] = run_texts (texts);
%! for k = 1:numel (texts)
%!   assert (ok(k), logical (should(k)), what{k});
%! end

%!test  # the text irgeom writes
%! g = irgeom (2, 'nx', 64, 'nb', 80, 'na', 60, 'pixel_size', 0.4);
%! assert (text_lines (g), {'system 2', 'nx 64', 'nb 80', 'na 60', 'pixel_size 0.40000000000000002', ...
%!                          'support ellipse 0 0 30 30'});
%! assert (all (g(end, :) == 0));
%! assert (text_lines (irgeom (2, struct ('nx', 64, 'ny', 32, 'nb', 8, 'na', 4, 'support', 'support all'))), ...
%!         {'system 2', 'nx 64', 'ny 32', 'nb 8', 'na 4', 'support all'});
%! g0 = irgeom (0, 'nx', 8, 'psf', [1 2 3; 4 5 6; 7 8 9]);
%! assert (text_lines (g0), {'system 0', 'nx 8', 'psf 3 3', '1 4 7', '2 5 8', '3 6 9', 'support ellipse 0 0 2 2'});
%! % model 1 reads its response file from pixel 0 on: its support is every pixel
%! f = response_file ();
%! assert (text_lines (irgeom (1, 'nx', 8, 'file', f)), {'system 1', 'nx 8', 'ny 1', ['file ' f], 'support all'});
%! % models 13 to 18 get scale 0, which strip integrals need
%! assert (text_lines (irgeom (13, 'nx', 8, 'nb', 8, 'na', 4, 'orbit', 360, 'src_det_dis', 40)), ...
%!         {'system 13', 'nx 8', 'nb 8', 'na 4', 'orbit 360', 'scale 0', 'src_det_dis 40', 'support ellipse 0 0 2 2'});

%!test  # refusals name the argument and the fix
%! cases = {
%!   {2, 'nx', 64, 'pixelsize', 1}, 'irplug:unknownKey', "irgeom: model 2 has no key 'pixelsize'; did you mean 'pixel_size'? (irgeom (2) lists the keys)"
%!   {2, 'nx', 64, 'nb', 8, 'na', 4, 'ring_radius', 3}, 'irplug:unknownKey', "irgeom: model 2 has no key 'ring_radius', a key of models 3, 7 (irgeom (2) lists the keys of model 2)"
%!   {2, 'nx', 64, 'na', 4}, 'irplug:missingKey', "irgeom: model 2 needs key 'nb' (radial bins per angle (first sinogram dimension)); add 'nb', <value>"
%!   {2, 'nx', NaN}, 'irplug:badValue', "irgeom: 'nx' must be finite, got NaN"
%!   {2, 'nx', 64.5}, 'irplug:badValue', "irgeom: 'nx' must be a whole number, got 64.5"
%!   {2, 'nx', 0, 'nb', 8, 'na', 4}, 'irplug:outOfRange', "irgeom: 'nx' must be at least 1, got 0"
%!   {2, 'nx', '64'}, 'irplug:badValue', "irgeom: 'nx' must be numeric, got '64'"
%!   {2, 'nx', [64 64]}, 'irplug:badValue', "irgeom: 'nx' must be a scalar, got a 1x2 double"
%!   {2, 'pixel_size', 1i}, 'irplug:badValue', "irgeom: 'pixel_size' must be real, got a complex value"
%!   {2, 'pixel_size', Inf}, 'irplug:badValue', "irgeom: 'pixel_size' must be finite, got Inf"
%!   {2, 'support', 3}, 'irplug:badValue', "irgeom: 'support' must be a char row, got a 1x1 double"
%!   {2, 'nx', 8, 'nx', 8}, 'irplug:badValue', "irgeom: key 'nx' is given twice"
%!   {2, 'nx'}, 'irplug:badValue', "irgeom: keys and values must come in pairs (got 1 arguments after the model)"
%!   {2, 3, 4}, 'irplug:badValue', "irgeom: argument 2 must be a key (a char row), got a 1x1 double"
%!   {2, 'system', 2}, 'irplug:unknownKey', "irgeom: 'system' is the model argument; leave it out of the keys"
%!   {2, 'nx', 8, 'nb', 8, 'na', 2, 'angles', [0 90], 'orbit', 180}, 'irplug:badValue', "irgeom: give either 'angles' or 'orbit'/'orbit_start', not both"
%!   {2, 'nx', 8, 'nb', 8, 'na', 3, 'angles', [0 90]}, 'irplug:badValue', "irgeom: 'angles' must hold na = 3 values, got 2"
%!   {9, 'nx', 8, 'nb', 8, 'na', 3, 'stretch', 1}, 'irplug:badValue', "irgeom: 'stretch' must hold 2 numbers, got 1"
%!   {0, 'nx', 8, 'psf', ones(2, 3)}, 'irplug:badValue', "irgeom: 'psf' must be a matrix with an odd number of rows and columns, got a 2x3 double"
%!   {19, 'nx', 8}, 'irplug:badModel', "irgeom: model must be a whole number from 0 to 18 (irgeom () lists them), got 19"
%!   {2.5, 'nx', 8}, 'irplug:badModel', "irgeom: model must be a whole number from 0 to 18 (irgeom () lists them), got 2.5"
%!   {'2', 'nx', 8}, 'irplug:badModel', "irgeom: model must be a whole number from 0 to 18 (irgeom () lists them), got '2'"
%! };
%! cases(:, 1) = cellfun (@(a) @() irgeom (a{:}), cases(:, 1), 'UniformOutput', false);
%! check_refusals (cases);

%!test  # values the key table and the geometry rule out are refused with key, value and valid range
%! fan = {'nx', 128, 'nb', 80, 'na', 60, 'orbit', 360};
%! par = {'nx', 64, 'nb', 80, 'na', 60};
%! big = 'the source must stay outside the support: src_det_dis - max(obj2det_x, obj2det_y) = 75 - 102 = -27 is its distance from the rotation centre and must exceed 62 (how far the support reaches from the rotation centre, in the unit of pixel_size); give a src_det_dis above 164';
%! cases = {
%!   {2, par{:}, 'pixel_size', -1}, 'irplug:outOfRange', "irgeom: 'pixel_size' must be greater than 0, got -1"
%!   {2, par{:}, 'ray_spacing', -0.5}, 'irplug:outOfRange', "irgeom: 'ray_spacing' must be greater than 0, got -0.5"
%!   {2, par{:}, 'ray_spacing', 0}, 'irplug:outOfRange', "irgeom: 'ray_spacing' must be greater than 0, got 0"
%!   {2, par{:}, 'strip_width', -1}, 'irplug:outOfRange', "irgeom: 'strip_width' must be 0 or more, got -1"
%!   {2, par{:}, 'flip_y', 0}, 'irplug:outOfRange', "irgeom: 'flip_y' must be 1 or -1, got 0"
%!   {2, par{:}, 'bin_max', 81}, 'irplug:outOfRange', "irgeom: 'bin_max' must be a whole number from bin_min = 0 to nb = 80, got 81"
%!   {2, par{:}, 'bin_min', 10, 'bin_max', 5}, 'irplug:outOfRange', "irgeom: 'bin_max' must be a whole number from bin_min = 10 to nb = 80, got 5"
%!   {9, par{:}, 'stretch', [1 0]}, 'irplug:outOfRange', "irgeom: 'stretch' must be non-zero, got 0"
%!   {3, 'nx', 64, 'ny', 64, 'nb', 81, 'na', 60, 'subdivide', 2, 'pixel_size', 1, 'ring_radius', 60}, 'irplug:outOfRange', "irgeom: 'nb' must be an even number of at least 2, got 81"
%!   {3, par{:}, 'ny', 64, 'subdivide', 9, 'pixel_size', 1, 'ring_radius', 60}, 'irplug:outOfRange', "irgeom: 'subdivide' must be a whole number from 1 to 8, got 9"
%!   {5, par{:}, 'ny', 64, 'orbit', 180, 'orbit_start', 0, 'pixel_size', 1, 'ray_spacing', 1, 'tri_width', 1, 'offset_even', 0.5}, 'irplug:outOfRange', "irgeom: 'offset_even' must be 0 (no other value is implemented), got 0.5"
%!   {12, par{:}, 'scale', -1}, 'irplug:outOfRange', "irgeom: 'scale' must be greater than 0, got -1"
%!   {2, par{:}, 'support', 'circle 30'}, 'irplug:badSupport', "irgeom: 'support' 'circle 30' is not a support description: give 'all', 'ellipse cx cy rx ry', 'rect cx cy wx wy' (in pixels, centre relative to the image centre) or 'file name'"
%!   {2, par{:}, 'support', 'ellipse 0 0 30'}, 'irplug:badSupport', "irgeom: 'support' 'ellipse 0 0 30' must give four numbers after 'ellipse': give 'all', 'ellipse cx cy rx ry', 'rect cx cy wx wy' (in pixels, centre relative to the image centre) or 'file name'"
%!   {2, par{:}, 'support', 'rect 0 0 32 10'}, 'irplug:outOfRange', "irgeom: 'support' 'rect 0 0 32 10' does not fit the image: column fix(nx/2 + cx) +- fix(wx) = 32 +- 32 must lie in 0 to 63 (nx - 1) and row fix(ny/2 - cy) +- fix(wy) = 32 +- 10 in 0 to 63 (ny - 1)"
%!   {2, par{:}, 'support', 'file /nonexistent/mask.pgm'}, 'irplug:fileNotFound', sprintf("irgeom: the support file '/nonexistent/mask.pgm' does not exist (relative names start in %s); give an existing mask file", pwd ())
%!   {1, 'nx', 8, 'file', '/nonexistent/r.txt'}, 'irplug:fileNotFound', sprintf("irgeom: the response file '/nonexistent/r.txt' does not exist (relative names start in %s); give an existing file", pwd ())
%!   {13, fan{:}, 'src_det_dis', 75, 'obj2det_x', 102}, 'irplug:badRelation', ['irgeom: model 13: ' big]
%!   {14, fan{:}, 'src_det_dis', 500, 'obj2det_y', 50}, 'irplug:badRelation', 'irgeom: model 14: the detector must stay outside the support: obj2det_x = 128 and obj2det_y = 50 must both exceed 62 (how far the support reaches from the rotation centre, in the unit of pixel_size); make them larger or the support smaller'
%!   {7, par{:}, 'ny', 64, 'pixel_size', 0.5, 'ring_radius', 12}, 'irplug:badRelation', 'irgeom: model 7: the ring must enclose the support: ''ring_radius'' must exceed 15 (how far the support reaches from the rotation centre, in the unit of pixel_size), got 12'
%!   {4, par{:}, 'ny', 64, 'orbit', 360, 'orbit_start', 0, 'pixel_size', 1, 'ray_size', 1, 'hole_length', 4, 'rot_rad_x', 60, 'rot_rad_y', 20}, 'irplug:badRelation', 'irgeom: model 4: the collimator must stay outside the support: rot_rad_x and rot_rad_y must exceed 30 (how far the support reaches from the rotation centre, in the unit of pixel_size), got 20'
%!   {2, par{:}, 'units', 'cm'}, 'irplug:badValue', "irgeom: 'units' must be 'length' (G*x the line integral in the unit of pixel_size), got 'cm'"
%!   {2, par{:}, 'units', 'length', 'scale', 2}, 'irplug:badValue', "irgeom: give either 'units' or 'scale', not both ('units', 'length' sets the scale)"
%! };
%! for m = 13:18   # scale 1 with strip integrals, which these models refuse
%!   cases(end + 1, :) = {{m, fan{:}, 'src_det_dis', 500, 'scale', 1}, 'irplug:outOfRange', ...
%!     sprintf("irgeom: model %d takes 'scale' 0 with strip integrals (strip_width 1), got 1: its weights are then line integrals in the unit of pixel_size; leave 'scale' out", m)};
%! end
%! for m = [0 1 3 4 6 7]   # models whose G*x is no line integral
%!   t = irgeom_table (m);
%!   cases(end + 1, :) = {{m, 'units', 'length'}, 'irplug:badUnits', sprintf('irgeom: model %d: %s', m, t.gx_unit)};
%! end
%! cases(:, 1) = cellfun (@(a) @() irgeom (a{:}), cases(:, 1), 'UniformOutput', false);
%! check_refusals (cases);
%! % the edges of each range are accepted, and scale with line integrals (only a warning in the plug-in)
%! irgeom (2, par{:}, 'bin_min', 80, 'bin_max', 80, 'flip_y', -1, 'strip_width', 0, 'tiny', 0);
%! irgeom (3, par{:}, 'ny', 64, 'subdivide', 8, 'pixel_size', 0.5, 'ring_radius', 23);
%! irgeom (13, fan{:}, 'src_det_dis', 500, 'strip_width', 0, 'scale', 1);
%! irgeom (2, par{:}, 'support', 'rect 0 0 31 31');

%!test  # the plug-in fails on the texts of the refusals above that it cannot generate (irgeom is not stricter there)
%! base = {'system 2', 'nx 16', 'nb 20', 'na 6', 'support all'};
%! fan = {'system 13', 'nx 128', 'nb 80', 'na 6', 'orbit 360', 'scale 0', 'support ellipse 0 0 62 62'};
%! texts = {geom_of([base {'pixel_size -1'}]), geom_of([base {'ray_spacing 0'}]), ...
%!          geom_of([base(1:end - 1) {'support circle 30'}]), geom_of([base(1:end - 1) {'support file /nonexistent/mask.pgm'}]), ...
%!          geom_of([fan {'src_det_dis 75', 'obj2det_x 102'}]), geom_of([fan(1:end - 2) {'src_det_dis 500', 'scale 1', fan{end}}])};
%! [~, ok] = run_texts (texts);
%! assert (ok, false (size (texts)));

%!test  # 'units', 'length': G*x is the line integral in the unit of pixel_size (a disc: its area per angle and its chord)
%! nx = 65; ps = 0.5; rs = 0.75; nb = 81;
%! [u, v] = ndgrid ((0:nx - 1) - (nx - 1) / 2);
%! x = double (hypot (u, v) <= 20);
%! chord = sum (x(:, 33)) * ps;  area = sum (x(:)) * ps^2;
%! report = '';
%! for m = [2 5 8 9 10 11 12 13:18]
%!   a = {'nx', nx, 'nb', nb, 'na', 12, 'pixel_size', ps, 'ray_spacing', rs, 'support', 'all', 'units', 'length'};
%!   mag = 1;
%!   switch m
%!     case 5, a = [a {'ny', nx, 'orbit', 180, 'orbit_start', 0, 'tri_width', rs}];
%!     case 10, a = [a {'obj2det_x', 40}];
%!     case 12, a = [a {'obj2det_x', 40, 'fwhm_detector', 1}];
%!     case 8, a = [a {'src_det_dis', 150, 'obj2det_x', 50}];  mag = 1.5;   % bins at the detector
%!     case num2cell (13:18), a = [a {'src_det_dis', 150, 'obj2det_x', 50, 'orbit', 360}];  mag = 1.5;
%!   end
%!   y = double (irsystem (irgeom (m, a{:}), 'threads', 1) * x);
%!   e = [mean(sum (y)) * rs / mag / area, mean(y(41, :)) / chord];
%!   % the blurring models (10, 12) keep the area, not the peak
%!   if abs (e(1) - 1) > 0.005 || (! any (m == [10 12]) && abs (e(2) - 1) > 0.03)
%!     report = [report sprintf('model %d: area ratio %.4f, centre ratio %.4f; ', m, e)];
%!   end
%! end
%! assert (report, '');

%!test  # a fan-beam orbit shorter than 180 degrees plus the fan angle is warned about, once
%! lastwarn ('');
%! irgeom (13, 'nx', 64, 'nb', 80, 'na', 60, 'orbit', 360, 'src_det_dis', 400);
%! irgeom (2, 'nx', 64, 'nb', 80, 'na', 60, 'orbit', 90);
%! assert (lastwarn (), '');
%! warning ('error', 'irplug:shortOrbit', 'local');   # the warning, caught as an error
%! check_refusals ({@() irgeom (14, 'nx', 64, 'nb', 80, 'na', 60, 'orbit', 190, 'src_det_dis', 400), 'irplug:shortOrbit', ...
%!   'irgeom: model 14: the orbit of 190 degrees is shorter than 180 degrees plus the fan angle (11.46 degrees), so some rays are seen from one side only; an orbit of 191.5 degrees or more (or 360) sees them all'});

%!test  # irgeom (model) prints the keys, required ones first; irgeom () the models
%! out = evalc ('irgeom (13)');
%! assert (strncmp (out, 'Model 13 (sys13): fan beam, flat detector', 40));
%! lines = strsplit (strtrim (out), "\n");
%! assert (lines{3}, '  G*x: L; s must be 0 for strip integrals and is not used for line integrals (L the line integral in the unit of pixel_size, s the scale); ''units'', ''length'' sets scale 0');
%! assert (! isempty (regexp (lines{5}, '^  nx +required +pixels +>=1 ', 'once')), lines{5});
%! assert (! isempty (regexp (out, '\n  bin_max +optional +bins +bin_min\.\.nb +nb ', 'once')));
%! assert (! isempty (regexp (out, '\n  src_det_dis +required', 'once')));
%! assert (! isempty (regexp (out, '\n  scale +optional +0 ', 'once')));
%! assert (numel (strsplit (strtrim (evalc ('irgeom ()')), "\n")), 20);

%!test  # every model through irgeom: stored matrix and on-the-fly projector agree
%! randn ('state', 11);
%! report = '';
%! for t = irgeom_table ()
%!   keys = setdiff ({t.keys.key}, {'angles'}, 'stable');
%!   args = {};
%!   for k = 1:numel (keys)
%!     args(end + (1:2)) = {keys{k}, sample(keys{k}, t.model)};
%!   end
%!   g = irgeom (t.model, args{:});
%!   G = irsystem (g, 'threads', 1);
%!   P = irprojector (g, 'threads', 2);
%!   x = randn (G.nx, G.ny);  y = randn (G.nb, G.na);
%!   e = [norm(G * x - P * x, 'fro') / norm(G * x, 'fro'), norm(G' * y - P' * y, 'fro') / norm(G' * y, 'fro')];
%!   if ! (all (e < 1e-5) && isequal (mask (G), mask (P)))
%!     report = [report sprintf('model %d: %g %g; ', t.model, e)];
%!   end
%! end
%! assert (report, '');

%!test  # remove this run's response file
%! unlink (response_file ());
