% docs/conventions.md against the plug-ins: where a pixel's projection
% lands at the stated angles (parallel and fan beam), what one unit of G*x
% is for each model (the page's table is the key table's, and its formulas
% hold for a disc), and its picture is the one the plug-ins make now.

%!function text = page ()
%!  addpath (getenv ('DOCS_DIR'));
%!  text = fileread (fullfile (getenv ('DOCS_DIR'), 'conventions.md'));

%!function b = bin_of (P, ix, iy)
%!  % Centre of mass of pixel (ix, iy)'s projection at each angle, in bins
%!  % from the centre bin.
%!  x = zeros (P.nx, P.ny);  x(ix + 1, iy + 1) = 1;
%!  y = double (P * x);
%!  b = ((1:P.nb) * y) ./ sum (y) - (P.nb + 1) / 2;

%!test  # the table of bins: pixel offsets and angles as the page states them
%! text = page ();
%! head = regexp (text, '\n\| pixel \|([^\n]*)\n', 'tokens', 'once'){1};
%! angles = str2double (regexp (head, '-?\d+(?=°)', 'match'));   % one per column
%! rows = regexp (text, '\n\| (ix \+ 10|iy \+ 10|ix \+ 10, iy - 10) \|([-\d |]+)\|', 'tokens');
%! assert (angles, [0 45 90 135]);
%! assert (numel (rows), 3);
%! n = 41;  c = 20;
%! names = {'ix + 10', 'iy + 10', 'ix + 10, iy - 10'};
%! offsets = {[10 0], [0 10], [10 -10]};
%! for m = [2 9 11]
%!   P = irprojector (irgeom (m, 'nx', n, 'nb', 61, 'na', 4, 'support', 'all'), 'threads', 1);   % 0, 45, 90, 135
%!   for r = rows
%!     d = offsets{strcmp (names, r{1}{1})};
%!     want = str2double (strsplit (strtrim (r{1}{2}), '|'));
%!     have = round (bin_of (P, c + d(1), c + d(2)));
%!     assert (isequal (have, want), 'model %d, pixel %s: bins %s', m, r{1}{1}, mat2str (have));
%!   end
%! end

%!test  # the fan beam: source above the image at angle 0, bins at the detector
%! text = page ();
%! t = regexp (text, 'src_det_dis = (\d+) and obj2det = (\d+)', 'tokens', 'once');
%! v = str2double (regexp (text, 'lands at bin (\d+\.\d+) and \(ix \+ 10, iy \+ 10\) at (\d+\.\d+)', 'tokens', 'once'));
%! sdd = str2double (t{1});  r = str2double (t{2});
%! P = irprojector (irgeom (14, 'nx', 41, 'nb', 81, 'na', 4, 'orbit', 360, 'src_det_dis', sdd, 'obj2det_x', r, ...
%!                          'support', 'all'), 'threads', 1);
%! near = bin_of (P, 30, 10);  far = bin_of (P, 30, 30);   % (ix + 10, iy -+ 10): nearer the source, farther
%! assert ([near(1) far(1)], v(:).', 0.05);
%! % 10 pixels up at angle 90: on the central ray's side, magnified sdd/(sdd - r) (arc: within 0.05 bin)
%! b = bin_of (P, 20, 10);
%! assert (b(2), 10 * sdd / (sdd - r), 0.05);
%! % model 8: source below the image at angle 0, so the pixel above is the farther one
%! t = regexp (text, 'lands at bin (\d+\.\d+), and \(ix \+ 10, iy \+ 10\) at bin (\d+\.\d+)', 'tokens', 'once');
%! G8 = irsystem (irgeom (8, 'nx', 41, 'nb', 81, 'na', 4, 'orbit', 360, 'pixel_size', 1, 'src_det_dis', sdd, ...
%!                      'obj2det_x', r, 'support', 'all'), 'threads', 1);
%! assert ([bin_of(G8, 30, 10)(1); bin_of(G8, 30, 30)(1)], str2double (t), 0.05);

%!function v = centre_bin (G, x)
%!  % G*x at the centre bin, averaged over the angles.
%!  y = double (G * x);
%!  v = mean (y((G.nb + 1) / 2, :));

%!test  # the table of G*x is the key table's; its formulas hold for a disc of value 1
%! text = page ();
%! for t = irgeom_table ()
%!   label = sprintf ('%d', t.model);
%!   if t.model >= 13, label = '13 to 18'; end
%!   row = strtrim (regexp (text, ['\n\| ' label ' \|([^|]*)\|([^|\n]*)\|'], 'tokens', 'once'));
%!   assert (numel (row), 2, sprintf ('no row for model %d', t.model));
%!   assert (row{1}, regexprep (t.gx_unit, '^units ''length'' has no meaning: ', ''));
%!   assert (row{2}, strrep (['`' t.length_scale '`'], '``', ''));
%! end
%! % a disc of chord L at the centre (pixel_size 1): the worked example's formulas
%! nx = 51;  na = 36;
%! [u, v] = ndgrid ((0:nx - 1) - 25);
%! x = double (hypot (u, v) < 20);
%! L = sum (x(:, 26));
%! peak = @(g) centre_bin (irsystem (g, 'threads', 1), x);
%! assert (peak (irgeom (2, 'nx', nx, 'nb', 61, 'na', na, 'support', 'all')), L / na, 0.03 * L / na);
%! assert (peak (irgeom (9, 'nx', nx, 'nb', 15, 'na', na, 'ray_spacing', 4, 'support', 'all')), pi * L / 4, 0.03 * pi * L / 4);
%! assert (peak (irgeom (14, 'nx', nx, 'nb', 101, 'na', na, 'src_det_dis', 300, 'obj2det_x', 150, 'support', 'all')), L, 0.03 * L);

%!test  # the page's picture is what the plug-ins make now
%! page ();
%! have = imread (fullfile (getenv ('DOCS_DIR'), 'conventions.png'));
%! assert (isequal (have, conventions_picture ()), 'docs/conventions.png is out of date (run make docs)');
