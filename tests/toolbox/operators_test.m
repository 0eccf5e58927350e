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
%! if nproc () == 1, cores = '1 core'; else, cores = sprintf ('%d cores', nproc ()); end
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
%!   @() irsystem (g, 'threads', 0), 'irplug:badOption', sprintf('irsystem: ''threads'' must be a whole number from 1 to 1024 (this machine has %s), got 0', cores)
%!   @() irprojector (g, 'threads', 1e5), 'irplug:badOption', sprintf('irprojector: ''threads'' must be a whole number from 1 to 1024 (this machine has %s), got 100000', cores)
%!   @() irsystem (g, 'threads', 2.5), 'irplug:badOption', sprintf('irsystem: ''threads'' must be a whole number from 1 to 1024 (this machine has %s), got 2.5', cores)
%!   @() irsystem (g, 'grouping', {'row'}), 'irplug:badOption', 'irsystem: ''grouping'' must be ''row'' or ''col'', got a 1x1 cell'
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
%!   @() certainty (G, y), 'irplug:badGrouping', 'irsystem: certainty needs a column-grouped matrix: irsystem (g, ''grouping'', ''col'')'
%!   @() G.pscd (x, y, y, x), 'irplug:badGrouping', 'irsystem: pscd needs a column-grouped matrix: irsystem (g, ''grouping'', ''col'')'
%!   @() certainty (Gc, y'), 'irplug:badSize', 'irsystem: wi must be an nb-by-na sinogram (24x12), got 12x24'
%!   @() certainty (Gc, y, 'other'), 'irplug:badOption', 'irsystem: kind must be ''stayman'' or ''nuyts'', got ''other'''
%!   @() Gc.pscd (x', y, y, x), 'irplug:badSize', 'irsystem: x must be an nx-by-ny image (20x16), got 16x20'
%!   @() save (G.block (1, 2), 'x.wtf'), 'irplug:badOption', 'irsystem: save writes the stored matrix G itself, not block 1 of 2 of G: save (G, file)'
%! };
%! check_refusals (cases);
%! try                                           % later options may follow in the list
%!   irsystem (g, 'thread', 2);
%!   error ('accepted');
%! catch err
%!   assert (err.identifier, 'irplug:badOption');
%!   assert (strncmp (err.message, 'irsystem: unknown option ''thread''; the options are ''grouping'', ''support'', ''threads'', ''file''', 91), err.message);
%! end

%!function c = file_bytes (f)
%!  fid = fopen (f, 'r');  c = fread (fid, Inf, 'uint8=>uint8');  fclose (fid);

%!function put_bytes (f, c)
%!  fid = fopen (f, 'w');  fwrite (fid, c, 'uint8');  fclose (fid);

%!test  # save writes the buffer itself: the same bytes back, a readable text part, the grouping kept
%! d = tempname ();  mkdir (d);
%! f = fullfile (d, 'g.wtf');
%! for A = {G, Gc}
%!   save (A{1}, f);
%!   c = file_bytes (f);
%!   at = find (c == 12, 1) + 1;                 % the two form feeds end the text part
%!   assert (c(at) == 12 && mod (at, 4) == 0);
%!   assert (strncmp (char (c(1:at).'), sprintf ('version\t2044\n'), 13));
%!   assert (isequal (c(at + 1:end), A{1}.buffer(at + 1:end)));   % header and arrays as they are
%!   R = irsystem ([], 'file', f);
%!   assert (isequal (R.buffer(at + 1:end), A{1}.buffer(at + 1:end)));
%!   assert (R.grouping, A{1}.grouping);
%!   % a matrix read from a file is saved to the same bytes, and read to the same buffer
%!   save (R, [f '2']);
%!   assert (isequal (file_bytes ([f '2']), c));
%!   assert (isequal (irsystem ([], 'file', [f '2']).buffer, R.buffer));
%!   assert (isequal (R' * y, A{1}' * y));
%! end
%! assert (sort ({dir(d).name}), {'.', '..', 'g.wtf', 'g.wtf2'});   % no temporary file left
%! % a bare name is a file of the current folder, even when the load path has
%! % a file of that name (here irgeom_table.m)
%! here = cd (d);
%! unwind_protect
%!   save (G, 'irgeom_table.m');
%! unwind_protect_cleanup
%!   cd (here);
%! end_unwind_protect
%! cp = file_bytes (fullfile (d, 'irgeom_table.m'));
%! assert (isequal (cp(at + 1:end), G.buffer(at + 1:end)));
%! % a text part longer than the first kilobyte that the header search looks at
%! long = [uint8(sprintf ('version 2044\n# %s\n', repmat ('x', 1, 3000))).'];
%! long(end + 1:4 * ceil ((numel (long) + 2) / 4) - 2) = 0;
%! put_bytes (f, [long; 12; 12; c(at + 1:end)]);
%! L = irsystem ([], 'file', f);
%! assert ({nnz(L), L.grouping, size(L)}, {nnz(Gc), 'col', size(Gc)});
%! assert (isequal (L' * y, Gc' * y));
%! confirm_recursive_rmdir (false, 'local');  rmdir (d, 's');

%!test  # save refuses a target it cannot write, naming it, and leaves no partial file
%! d = tempname ();  mkdir (d);
%! f = fullfile (d, 'g.wtf');
%! put_bytes (f, uint8 (1:10));
%! cases = {
%!   @() save (G, d), 'irplug:badFile', sprintf('irsystem: cannot save to ''%s'': it is a folder; give a file name in it', d)
%!   @() save (G, fullfile (d, 'no', 'x.wtf')), 'irplug:badFile', sprintf('irsystem: cannot save to ''%s'': the folder ''%s'' does not exist; create it first', fullfile (d, 'no', 'x.wtf'), fullfile (d, 'no'))
%!   @() save (G, fullfile (f, 'x.wtf')), 'irplug:badFile', sprintf('irsystem: cannot save to ''%s'': the folder ''%s'' does not exist; create it first', fullfile (f, 'x.wtf'), f)
%!   @() save (G, '/dev/null'), 'irplug:badFile', 'irsystem: cannot save to ''/dev/null'': it exists and is not a regular file'
%!   @() save (G, ''), 'irplug:badOption', 'irsystem: the file must be a file name (char row), got a 0x0 char'
%!   @() save (G', f), 'irplug:badOption', 'irsystem: save writes the stored matrix G itself, not G'': save (G, file)'
%!   @() save (Gc.^2, f), 'irplug:badOption', 'irsystem: save writes the stored matrix G itself, not G.^2: save (G, file)'
%! };
%! check_refusals (cases);
%! if getuid () ~= 0           % permissions do not stop the superuser
%!   fileattrib (f, '-w');
%!   check_refusals ({@() save (G, f), 'irplug:badFile', ...
%!                    sprintf('irsystem: cannot save to ''%s'': the file cannot be written (Permission denied)', f)});
%!   fileattrib (d, '-w');
%!   check_refusals ({@() save (G, fullfile (d, 'new.wtf')), 'irplug:badFile', ...
%!                    sprintf('irsystem: cannot save to ''%s'': cannot create a file in ''%s'' (Permission denied)', fullfile (d, 'new.wtf'), d)});
%!   fileattrib (d, '+w');
%! end
%! assert (isequal (file_bytes (f), uint8 (1:10)'));   % the existing file is untouched
%! assert (sort ({dir(d).name}), {'.', '..', 'g.wtf'});
%! confirm_recursive_rmdir (false, 'local');  rmdir (d, 's');

%!test  # operator state: nnz of a block, size beyond two dimensions, state named in refusals
%! n = 0;
%! for k = 1:3
%!   B = G.block (k, 3);
%!   assert (nnz (B), nnz (sparse (B)));
%!   assert (nnz (B'), nnz (B));
%!   n = n + nnz (B);
%! end
%! assert (n, nnz (G));
%! assert (nnz (G'), nnz (G));
%! assert (nnz (Gc.^2), nnz (Gc));
%! assert (size (G, 3), 1);
%! assert (size (G, [1 2]), size (G));
%! assert (size (G', [2 1 3]), [nb * na, nx * ny, 1]);
%! [r, c, p] = size (P');
%! assert ([r, c, p], [nx * ny, nb * na, 1]);
%! [r, c] = size (G, [1 2]);
%! assert ([r, c], [nb * na, nx * ny]);
%! cases = {
%!   @() G(1:10, :), 'irplug:badIndex', 'irsystem: operators cannot be indexed (A(...)): use sparse (A) for the matrix of a stored operator, or A * x to apply it'
%!   @() P{1}, 'irplug:badIndex', 'irprojector: operators cannot be indexed (A{...}): use sparse (A) for the matrix of a stored operator, or A * x to apply it'
%!   @() size (G, 0), 'irplug:badOption', 'irsystem: size (A, dim) takes dimensions that are whole numbers from 1 up, got a 1x1 double'
%!   @() certainty (Gc', y), 'irplug:badOption', 'irsystem: certainty takes the stored matrix G itself, not G'': certainty (G, ...)'
%!   @() certainty (Gc.^2, y, 'nuyts'), 'irplug:badOption', 'irsystem: certainty takes the stored matrix G itself, not G.^2: certainty (G, ...)'
%!   @() Gc'.pscd (x, y, y, x), 'irplug:badOption', 'irsystem: pscd takes the stored matrix G itself, not G'': pscd (G, ...)'
%!   @() pscd (Gc.^2, x, y, y, x), 'irplug:badOption', 'irsystem: pscd takes the stored matrix G itself, not G.^2: pscd (G, ...)'
%! };
%! check_refusals (cases);
%! % the display names the state and counts the block's weights
%! s = evalc ('disp (G.block (2, 3)'')');
%! assert (strtrim (s), sprintf ('irsystem (block 2 of 3 of G)'': 20x16 image <-> 24x12 sinogram (bins x angles), row grouped, %d weights, 2 threads', nnz (G.block (2, 3))));
%! assert (strtrim (evalc ('disp (irsystem (g, ''threads'', 1))')), ...
%!         sprintf ('irsystem G: 20x16 image <-> 24x12 sinogram (bins x angles), row grouped, %d weights, 1 thread', nnz (G)));

%!test  # sparse operands are taken as the arrays they stand for
%! assert (isequal (G * sparse (x), G * x));
%! assert (isequal (G' * sparse (y), G' * y));
%! assert (isequal (P * sparse (x > 0), P * double (x > 0)));
%! assert (class (G * sparse (x)), 'double');

%!test  # thread counts above the cores: lowered once, when the operator is made
%! lastwarn ('');
%! G9 = irsystem (g, 'threads', nproc () + 7);
%! [msg, id] = lastwarn ();
%! assert (G9.threads, nproc ());
%! assert (id, 'irplug:threadsCapped');
%! assert (msg, sprintf ('irsystem: ''threads'', %d lowered to %d, the number of cores of this machine', nproc () + 7, nproc ()));
%! lastwarn ('');
%! y9 = G9 * x;                                   % no message at each projection
%! assert (lastwarn (), '');
%! assert (isequal (y9, G * x));

%!test  # a plug-in failure becomes an irplug error that quotes the plug-in's cause
%! d = tempname ();  mkdir (d);
%! f = fullfile (d, 'g.wtf');
%! save (G, f);
%! c = file_bytes (f);
%! at = find (c == 12, 1) + 1;
%! put_bytes (f, c(1:end - 8));                   % cut inside the weights
%! bad = c;  bad(at + 128 + 4 * ceil (nx * ny / 4) + 8 * nb * na + (1:4)) = typecast (int32 (100000), 'uint8');
%! put_bytes ([f 'i'], bad);                      % a pixel number beyond the image
%! gz = [g, char(zeros (size (g, 1), 1))];
%! gz(1:13, end) = 'ray_spacing 0';
%! Pz = irprojector (gz, 'support', true (nx, ny));
%! calls = {@() irsystem ([], 'file', f), 'too short for value'
%!          @() irsystem ([], 'file', [f 'i']), 'index[0] = 100000 outside 0..319'
%!          @() Pz * x, 'ray_spacing=0 must be positive'
%!          @() Pz' * y, 'ray_spacing=0 must be positive'};
%! for k = 1:rows (calls)
%!   try
%!     calls{k, 1} ();
%!     error ('accepted: case %d', k);
%!   catch err
%!     assert (err.identifier, 'irplug:pluginFailed');
%!     assert (regexp (err.message, '^ir(system|projector): sysmatop failed: [a-z0-9,]+ \d+: '), 1, err.message);
%!     assert (~isempty (strfind (err.message, calls{k, 2})), err.message);
%!   end
%! end
%! % the query gives the last call's cause, and nothing after a call that worked
%! assert (~isempty (strfind (sysmatop ('diag:fail'), 'ray_spacing=0')));
%! G * x;
%! assert (sysmatop ('diag:fail'), '');
%! confirm_recursive_rmdir (false, 'local');  rmdir (d, 's');
