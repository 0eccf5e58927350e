% irsystem and irprojector: the same numbers as the raw plug-in calls, adjoint
% identities, class and shape rules, subsets, files, and every refusal.

%!shared g, G, Gc, P, nx, ny, nb, na, x, y
%! nx = 20; ny = 16; nb = 24; na = 12;
%! g = irgeom (2, 'nx', nx, 'ny', ny, 'nb', nb, 'na', na, 'pixel_size', 1, 'tiny', 0.01, ...
%!             'support', 'ellipse 0 0 8 7');
%! G = irsystem (g, 'threads', 2);
%! Gc = irsystem (g, 'grouping', 'col', 'threads', 1);
%! P = irprojector (g, 'threads', 2);
%! randn ('state', 5);
%! x = randn (nx, ny);
%! y = randn (nb, na);

%!function r = adjoint_mismatch (A, x, y)
%!  % |<A x, y> - <x, A' y>| relative to the typical size of the inner product.
%!  Ax = double (A * x);  Aty = double (A' * y);
%!  r = abs (Ax(:)' * y(:) - x(:)' * Aty(:)) / (norm (Ax(:)) * norm (y(:)) / sqrt (numel (y)));

%!test  # bit for bit the raw plug-in calls
%! t = int32 (2);  c = int32 (0);  xs = single (x);  ys = single (y);
%! raw = sysmatop ('vlm:gensys', g, 'row', uint8 ([]), c);
%! assert (isequal (G.buffer, raw));
%! assert (isequal (G * xs, sysmatop ('vlm:forw', raw, t, xs, c)));
%! assert (isequal (G' * ys, sysmatop ('vlm:back', raw, t, ys, c)));
%! assert (isequal ((Gc.^2)' * ys, sysmatop ('vlm:back2', Gc.buffer, int32 (1), ys, c)));
%! assert (isequal (G.block (3, 4) * xs, sysmatop ('vlm:proj,block', raw, t, xs, int32 (2), int32 (4), c)));
%! assert (isequal (G.block (3, 4)' * ys, sysmatop ('vlm:back,block', raw, t, ys, int32 (2), int32 (4), c)));
%! m = sysmatop ('dsc,mask', g, 0);
%! assert (isequal (P.support, m));
%! assert (isequal (P * xs, sysmatop ('dsc,proj', g, xs, m, int32 (0), int32 (1), t, c)));
%! assert (isequal (P' * ys, sysmatop ('dsc,back', g, ys, m, int32 (0), int32 (1), t, c)));
%! assert (isequal (P.block (2, 3) * xs, sysmatop ('dsc,proj', g, xs, m, int32 (1), int32 (3), t, c)));
%! assert (isequal (P.block (2, 3)' * ys, sysmatop ('dsc,back', g, ys, m, int32 (1), int32 (3), t, c)));
%! % the doubles go through single: the same numbers, as double
%! assert (isequal (G * x, double (G * xs)));

%!test  # adjoint identities of every operator and its subsets
%! for A = {G, Gc, P, G.block(2, 3), P.block(3, 4)}
%!   assert (adjoint_mismatch (A{1}, x, y) < 1e-5);
%! end
%! % the check itself catches a wrong adjoint: G' against P' of another angle range
%! assert (adjoint_mismatch (G.block (1, 2), x, y) < 1e-5);
%! Ax = G.block (1, 2) * x;  Aty = G.block (2, 2)' * y;
%! assert (abs (Ax(:)' * y(:) - x(:)' * Aty(:)) / (norm (Ax(:)) * norm (y(:)) / sqrt (numel (y))) > 1e-2);

%!test  # stored and on-the-fly operators of one geometry agree; blocks add up to the whole
%! assert (norm (G * x - P * x, 'fro') / norm (G * x, 'fro') < 1e-5);
%! assert (norm (G' * y - P' * y, 'fro') / norm (G' * y, 'fro') < 1e-5);
%! s = zeros (nb, na);
%! for k = 1:3
%!   yk = G.block (k, 3) * x;
%!   assert (all (all (yk(:, setdiff (1:na, k:3:na)) == 0)));
%!   s = s + yk;
%! end
%! assert (s, G * x, 1e-5 * norm (G * x, 'fro'));

%!test  # shapes: image, stack of columns, stack of pages; classes
%! X = randn (nx * ny, 3);
%! Y = G * X;
%! assert (size (Y), [nb * na, 3]);
%! assert (Y(:, 2), reshape (G * reshape (X(:, 2), nx, ny), [], 1));
%! Y3 = G * reshape (X, nx, ny, 3);
%! assert (size (Y3), [nb, na, 3]);
%! assert (Y3(:, :, 3), G * reshape (X(:, 3), nx, ny));
%! assert (size (G' * randn (nb * na, 2)), [nx * ny, 2]);
%! assert (size (P * zeros (nx * ny, 0)), [nb * na, 0]);
%! assert (class (G * single (x)), 'single');
%! assert (class (G * x), 'double');
%! assert (class (P' * single (y)), 'single');
%! assert (G * int16 (x > 0), G * double (x > 0));
%! assert (G * (x > 0), G * double (x > 0));
%! assert (size (G), [nb * na, nx * ny]);
%! assert (size (G'), [nx * ny, nb * na]);
%! [r, c] = size (P);
%! assert ([r, c], [nb * na, nx * ny]);
%! assert (size (P', 1), nx * ny);

%!test  # one thread or several: the same numbers
%! G1 = irsystem (g, 'threads', 1);
%! assert (isequal (G1 * x, G * x));
%! assert (isequal (G1.block (2, 4) * x, G.block (2, 4) * x));
%! P1 = irprojector (g, 'threads', 1);
%! assert (isequal (P1 * x, P * x));
%! assert (G1' * y, G' * y, 1e-6 * norm (G' * y, 'fro'));
%! assert (P1' * y, P' * y, 1e-6 * norm (P' * y, 'fro'));

%!test  # the stored matrix: nnz, sparse, mask, save and read back
%! A = sparse (G);
%! assert (size (A), [nb * na, nx * ny]);
%! assert (nnz (G), nnz (A));
%! assert (A * x(:), double (reshape (G * x, [], 1)), 1e-5 * norm (A * x(:)));
%! assert (sparse (G') - A', sparse (nx * ny, nb * na));
%! assert (isequal (sparse (Gc), A));
%! assert (mask (G), sysmatop ('vlm:mask', G.buffer) ~= 0);
%! assert (mask (P), mask (G));
%! d = tempname ();  mkdir (d);
%! f = fullfile (d, 'g.wtf');
%! save (G, f);
%! save (G, f);                          % an existing file is replaced, without a question
%! R = irsystem ([], 'file', f);
%! assert ({R.nx, R.ny, R.nb, R.na, R.grouping}, {nx, ny, nb, na, 'row'});
%! assert (isequal (R * x, G * x));
%! assert (nnz (R), nnz (G));
%! save (Gc, f);
%! Rc = irsystem (g, 'file', f, 'threads', 1);
%! assert (Rc.grouping, 'col');
%! assert (isequal (Rc' * y, Gc' * y));
%! confirm_recursive_rmdir (false, 'local');  rmdir (d, 's');

%!test  # a support mask given as an option
%! m = false (nx, ny);  m(5:12, 4:9) = true;
%! Gm = irsystem (g, 'support', m, 'threads', 1);
%! Pm = irprojector (g, 'support', double (m));
%! assert (mask (Gm), m);
%! assert (mask (Pm), m);
%! assert (Gm * x, Gm * (x .* m));
%! assert (Gm * x, Pm * x, 1e-5 * norm (Gm * x, 'fro'));
%! % 'all' in the text: every pixel
%! ga = irgeom (2, 'nx', 6, 'nb', 8, 'na', 4, 'support', 'all');
%! assert (all (all (mask (irsystem (ga)))));
%! assert (all (all (mask (irprojector (ga)))));

%!test  # certainty factors and coordinate descent
%! wi = rand (nb, na) + 0.5;
%! q = certainty (Gc, wi);
%! assert (isequal (q, sysmatop ('vlm:stayman2', Gc.buffer, single (wi))));
%! assert (isequal (certainty (Gc, wi, 'nuyts'), sysmatop ('vlm:nuyts2', Gc.buffer, single (wi))));
%! dj = (Gc.^2)' * wi;
%! x0 = double (mask (Gc));
%! data = G * x;
%! dqi = single (wi .* (G * x0 - data));
%! keep = dqi;
%! [x1, dqi1] = Gc.pscd (x0, dqi, wi, dj);
%! assert (isequal (dqi, keep));          % the caller's dqi is not touched
%! assert (class (x1), 'single');
%! assert (double (dqi1), wi .* (G * double (x1) - data), 1e-4 * norm (dqi1, 'fro'));
%! assert (norm (sqrt (wi) .* (G * double (x1) - data), 'fro') < norm (sqrt (wi) .* (G * x0 - data), 'fro'));
%! assert (all (x1(:) >= 0));

%!test  # a reconstruction in a few lines: ML-EM brings the error down
%! xt = zeros (nx, ny);  xt(8:13, 6:11) = 10;
%! yt = G * xt;
%! z = ones (nx, ny) .* mask (G);
%! s = G' * ones (nb, na);
%! e0 = norm (z - xt, 'fro');
%! for it = 1:30
%!   z = z .* (G' * (yt ./ max (G * z, eps))) ./ max (s, eps);
%! end
%! assert (norm (z - xt, 'fro') < 0.3 * e0);

%!test  # refusals name the argument and the fix
%! cases = {
%!   @() G * ones (nx, ny - 1), 'irplug:badSize', 'irsystem: x must be an nx-by-ny image (20x16), got 20x15'
%!   @() G' * ones (nb, na + 1), 'irplug:badSize', 'irsystem: y must be an nb-by-na sinogram (24x12), got 24x13'
%!   @() G * ones (nx, ny, 2, 2), 'irplug:badSize', 'irsystem: x must be an nx-by-ny image (20x16), got 20x16x2x2'
%!   @() P * ones (nx * ny + 1, 1), 'irplug:badSize', 'irprojector: x must be an nx-by-ny image (20x16), got 321x1'
%!   @() G * complex (x), 'irplug:badClass', 'irsystem: x must be real (any numeric class), got a 20x16 complex double'
%!   @() P' * 'abc', 'irplug:badClass', 'irprojector: the operand must be a numeric array, got ''abc'''
%!   @() G * G, 'irplug:badClass', 'irsystem: the operand must be a numeric array, got a 288x320 irsystem'
%!   @() 2 * G, 'irplug:badClass', 'irsystem: only the operator times an array is defined (operator on the left)'
%!   @() irsystem (g, 'grouping', 'rows'), 'irplug:badOption', 'irsystem: ''grouping'' must be ''row'' or ''col'', got ''rows'''
%!   @() irsystem (g, 'thread', 2), 'irplug:badOption', 'irsystem: unknown option ''thread''; the options are ''grouping'', ''support'', ''threads'', ''file'''
%!   @() irsystem (g, 'threads', 0), 'irplug:badOption', 'irsystem: ''threads'' must be a whole number from 1 up, got 0'
%!   @() irsystem (g, 'support', ones (nx, ny + 1)), 'irplug:badSize', 'irsystem: ''support'' must be an nx-by-ny mask (20x16), got 20x17'
%!   @() irprojector (g, 'support', 'all'), 'irplug:badClass', 'irprojector: ''support'' must be a logical or numeric mask, got ''all'''
%!   @() irsystem ('nx 64'), 'irplug:badGeometry', 'irsystem: g must have one line per column, each ended by char(0) (column 1 has none); build it with irgeom'
%!   @() irsystem (64), 'irplug:badGeometry', 'irsystem: g must be a geometry text from irgeom (a char matrix), got a 1x1 double'
%!   @() irsystem ([], 'file', 'no_such_file.wtf'), 'irplug:badOption', 'irsystem: file ''no_such_file.wtf'' not found'
%!   @() Gc.block (1, 2), 'irplug:badGrouping', 'irsystem: ordered subsets need a row-grouped matrix: irsystem (g, ''grouping'', ''row'')'
%!   @() G.block (3, 2), 'irplug:badOption', 'irsystem: block k must be a whole number from 1 to n = 2'
%!   @() G.block (1, na + 1), 'irplug:badOption', 'irsystem: block count n must be a whole number from 1 to na = 12'
%!   @() G.block (1, 2).block (1, 2), 'irplug:badOption', 'irsystem: blocks are taken of the whole operator, not of a block or of G.^2'
%!   @() G.^2 * x, 'irplug:badOption', 'irsystem: G.^2 applies only transposed: (G.^2)'' * y'
%!   @() certainty (G, y), 'irplug:badGrouping', 'irsystem: certainty factors need a column-grouped matrix: irsystem (g, ''grouping'', ''col'')'
%!   @() certainty (Gc, y'), 'irplug:badSize', 'irsystem: wi must be an nb-by-na sinogram (24x12), got 12x24'
%!   @() certainty (Gc, y, 'other'), 'irplug:badOption', 'irsystem: kind must be ''stayman'' or ''nuyts'', got ''other'''
%!   @() Gc.pscd (x', y, y, x), 'irplug:badSize', 'irsystem: x must be an nx-by-ny image (20x16), got 16x20'
%!   @() save (G.block (1, 2), 'x.wtf'), 'irplug:badOption', 'irsystem: save the whole matrix G, not a block or G.^2'
%! };
%! check_refusals (cases);
