% sysmatop in Octave: every handle command against the same product computed
% with Octave's own sparse matrices, the conversions both ways, generation,
% certainty factors and the coordinate-descent sweep.

%!function a = geometry (lines)
%!  % A geometry text as the commands take it: one line per column, each
%!  % ended by NULs.
%!  m = max (cellfun (@numel, lines)) + 1;
%!  a = char (zeros (m, numel (lines)));
%!  for k = 1:numel (lines)
%!    a(1:numel (lines{k}), k) = lines{k};
%!  end

%!function t = parallel_beam (varargin)
%!  t = [varargin, {'system 2', 'nx 8', 'ny 6', 'nb 14', 'na 7', 'orbit 180', ...
%!                  'orbit_start 0', 'pixel_size 1', 'ray_spacing 1'}];

%!function assert_close (got, want)
%!  assert (class (got), 'single');
%!  assert (double (got(:)), want(:), 2e-6 * max (1, max (abs (want(:)))));

%!function assert_refused (varargin)
%!  try
%!    evalc ('sysmatop (varargin{:});');
%!    error ('accepted: %s', varargin{1});
%!  catch err
%!    assert (err.message, 'sysmatop: sysmatop');
%!  end

%!shared nx, ny, nb, na, G, d, colf, rowf, bcol, brow
%! [nx, ny, nb, na, G, d, colf, rowf, bcol, brow] = sysmatop_files (5);

%!test  # save, read and convert back: G from column grouping, G' from rows
%! [M, mx, my, mb, ma, tr] = sysmatop ('vlm:mat', bcol, int32 (0));
%! assert (M, G);
%! assert ([mx my mb ma tr], [nx ny nb na 0]);
%! [M, mx, my, mb, ma, tr] = sysmatop ('vlm:mat', brow, int32 (0));
%! assert (M', G);
%! assert (tr, 1);
%! [M, ~, ~, ~, ~, tr] = sysmatop ('vlm:load', colf);
%! assert (M, G); assert (tr, 0);
%! [M, ~, ~, ~, ~, tr] = sysmatop ('vlm:load', rowf);
%! assert (M', G); assert (tr, 1);
%! [b, rx, ry, rb, ra] = sysmatop ('vlm:read', rowf, int32 (0));
%! assert ([rx ry rb ra], [nx ny nb na]);
%! assert (class (b), 'uint8'); assert (columns (b), 1);

%!test  # masks: the support, and a masked load keeps the masked columns
%! mask = uint8 (reshape (full (any (G, 1)), nx, ny));
%! assert (sysmatop ('vlm:mask', bcol), mask);
%! assert (sysmatop ('vlm:mask', brow), mask);
%! m = zeros (nx, ny, 'uint8'); m([2 8 20]) = 1;
%! M = sysmatop ('vlm:load', colf, m);
%! assert (M, G(:, [2 8 20]));

%!test  # G*x, G'*y and (G.^2)'*y in every shape, both groupings
%! shapes = {[nx ny; nb na], [nx*ny 1; nb*na 1], [nx*ny 3; nb*na 3], [nx ny 3; nb na 3]};
%! for b = {bcol, brow}
%!   for s = shapes
%!     is = s{1}(1, :); ss = s{1}(2, :); nz = prod (is) / (nx*ny);
%!     x = single (randn (is)); y = single (randn (ss));
%!     X = reshape (double (x), nx*ny, nz); Y = reshape (double (y), nb*na, nz);
%!     p = sysmatop ('vlm:forw', b{1}, int32 (1), x, int32 (0));
%!     assert (size (p), ss); assert_close (p, G*X);
%!     q = sysmatop ('vlm:back', b{1}, int32 (1), y, int32 (0));
%!     assert (size (q), is); assert_close (q, G'*Y);
%!     q2 = sysmatop ('vlm:back2', b{1}, int32 (1), y, int32 (0));
%!     assert (size (q2), is); assert_close (q2, (G.^2)'*Y);
%!   end
%! end

%!test  # threads: the forward result is the same, the back one up to rounding
%! x = single (randn (nx*ny, 2)); y = single (randn (nb*na, 2));
%! p1 = sysmatop ('vlm:forw', brow, int32 (1), x, int32 (0));
%! p3 = sysmatop ('vlm:forw', brow, int32 (3), x, int32 (0));
%! assert (p3, p1);
%! q1 = sysmatop ('vlm:back', brow, int32 (1), y, int32 (0));
%! q3 = sysmatop ('vlm:back', brow, int32 (3), y, int32 (0));
%! assert_close (q3, double (q1));
%! assert_close (q3, G'*double (y));

%!test  # blocks: angles iblock, iblock+nblock, ... of the rows, others zero
%! x = single (randn (nx, ny)); y = single (randn (nb, na));
%! rows = false (nb, na); rows(:, [2 4]) = true;  % block 1 of 2
%! for nt = int32 ([1 2])
%!   p = sysmatop ('vlm:proj,block', brow, nt, x, int32 (1), int32 (2), int32 (0));
%!   assert_close (p, (G*double (x(:))) .* rows(:));
%!   q = sysmatop ('vlm:back,block', brow, nt, y, int32 (1), int32 (2), int32 (0));
%!   assert_close (q, G(rows(:), :)' * double (y(rows(:))));
%! end
%! assert_refused ('vlm:proj,block', bcol, int32 (1), x, int32 (1), int32 (2), int32 (0));

%!test  # Stayman and Nuyts factors per pixel and angle
%! wi = single (rand (nb, na));
%! q = sysmatop ('vlm:stayman2', bcol, wi);
%! u = sysmatop ('vlm:nuyts2', bcol, wi);
%! assert (size (q), [na nx ny]);
%! S = zeros (na, nx*ny); N = S;
%! for j = 1:nx*ny
%!   for a = 1:na
%!     g2 = full (G((a-1)*nb + (1:nb), j)).^2;
%!     N(a, j) = sum (g2 .* double (wi(:, a)));
%!     if any (g2), S(a, j) = N(a, j) / sum (g2); end
%!   end
%! end
%! assert_close (q, S);
%! assert_close (u, N);
%! assert_refused ('vlm:stayman2', brow, wi);

%!test  # one coordinate-descent sweep, pixel after pixel
%! x = single (rand (nx, ny)); dqi = single (randn (nb, na));
%! wi = single (rand (nb, na)); dj = single (0.5 + rand (nx, ny));
%! Q = double (dqi);  % new data: the call updates dqi in place
%! [xn, dq] = sysmatop ('vlm:pscd', bcol, x, dqi, wi, dj);
%! assert (dqi, dq);
%! X = zeros (nx, ny);
%! for j = find (full (any (G, 1)))
%!   xj = max (0, double (x(j)) - G(:, j)' * Q(:) / double (dj(j)));
%!   X(j) = xj;
%!   Q(:) += G(:, j) * (xj - double (x(j))) .* double (wi(:));
%! end
%! assert (size (xn), [nx ny]); assert (size (dq), [nb na]);
%! assert (double (xn), X, 1e-5);
%! assert (double (dq), Q, 1e-5);
%! assert (any (X(:) == 0));  % some pixel was clamped at zero
%! assert_refused ('vlm:pscd', brow, x, dqi, wi, dj);

%!test  # generation: both groupings hold the same matrix, and apply it
%! geo = geometry (parallel_beam ('support all'));
%! bc = sysmatop ('vlm:gensys', geo, 'col');
%! br = sysmatop ('vlm:gensys', geo, 'row', uint8 ([]), int32 (0));
%! assert (char (bc(1:19))', '# from sp_buff_fill');
%! [Mc, gx, gy, gb, ga, tc] = sysmatop ('vlm:mat', bc, int32 (0));
%! [Mr, ~, ~, ~, ~, tr] = sysmatop ('vlm:mat', br, int32 (0));
%! assert ([gx gy gb ga tc tr], [8 6 14 7 0 1]);
%! assert (Mr', Mc);
%! assert (nnz (Mc) > 100);
%! x = single (randn (8, 6));
%! assert_close (sysmatop ('vlm:forw', br, int32 (2), x, int32 (0)), Mc*double (x(:)));
%! % a mask given instead of a support line
%! m = zeros (8, 6, 'uint8'); m(3:5, 2:4) = 1;
%! bm = sysmatop ('vlm:gensys', geometry (parallel_beam ()), 'col', m, int32 (0));
%! assert (sysmatop ('vlm:mask', bm), m);
%! Mc(:, m(:) == 0) = 0;
%! assert (sysmatop ('vlm:mat', bm, int32 (0)), Mc);

%!test  # a saved row-grouped file loads as the transpose of what was saved
%! f = fullfile (d, 'gen_row.wtf');
%! Mc = sysmatop ('vlm:mat', sysmatop ('vlm:gensys', geometry (parallel_beam ('support all')), 'col'), int32 (0));
%! sysmatop ('vlm:save', f, Mc, int32 (8), int32 (6), int32 (14), int32 (7), int32 (0), int32 (1));
%! [M, ~, ~, ~, ~, tr] = sysmatop ('vlm:load', f);
%! assert (M', Mc); assert (tr, 1);
%! b = sysmatop ('vlm:read', f, int32 (0));
%! assert (sysmatop ('vlm:mat', b, int32 (0))', Mc);

%!test  # refusals end the call with the error "sysmatop"
%! x = single (ones (nx, ny));
%! assert_refused ('vlm:forw', bcol, int32 (1), double (x), int32 (0));
%! assert_refused ('vlm:forw', bcol, int32 (1), x);
%! assert_refused ('vlm:nothing', bcol);
%! s = evalc ('sysmatop ()');  % both usage texts, no error

%!test  # clean up the files of this run
%! confirm_recursive_rmdir (false, 'local');
%! rmdir (d, 's');

%!test  # any thread count gives the bits of one thread: every command, both
%! # groupings, stacks of 1, 3 and 11 slices (more than one chunk of slices)
%! randn ('seed', 3);
%! for nz = [1 3 11]
%!   x = single (randn (nx, ny, nz)); y = single (randn (nb, na, nz));
%!   nk = numel (2:3:na);  yb = single (randn (nb, nk, nz));
%!   for b = {bcol, brow}
%!     calls = {{'vlm:forw', x}, {'vlm:back', y}, {'vlm:back2', y}};
%!     if (isequal (b{1}, brow))
%!       calls = [calls, {{'vlm:proj,block', x, int32(1), int32(3)}, {'vlm:back,block', y, int32(1), int32(3)}, ...
%!                        {'vlm:proj,compact', x, int32(1), int32(3)}, {'vlm:back,compact', yb, int32(1), int32(3)}}];
%!     end
%!     for c = calls
%!       args = c{1};
%!       one = sysmatop (args{1}, b{1}, int32 (1), args{2:end}, int32 (0));
%!       for nt = [2 3 5 8]
%!         assert (isequal (sysmatop (args{1}, b{1}, int32 (nt), args{2:end}, int32 (0)), one), true, ...
%!                 sprintf ('%s, %d threads, %d slices', args{1}, nt, nz));
%!       end
%!       if (nz > 1)  # a stack equals its slices one at a time
%!         z1 = args;  z1{2} = args{2}(:, :, 1);
%!         s1 = sysmatop (z1{1}, b{1}, int32 (1), z1{2:end}, int32 (0));
%!         assert (isequal (one(:, :, 1), s1), true, args{1});
%!       end
%!     end
%!   end
%! end

%!test  # compact blocks: the block's angles only, through the toolbox too
%! x = single (randn (nx, ny, 2)); k = 2; n = 3;
%! yfull = sysmatop ('vlm:proj,block', brow, int32 (2), x, int32 (k - 1), int32 (n), int32 (0));
%! yb = sysmatop ('vlm:proj,compact', brow, int32 (2), x, int32 (k - 1), int32 (n), int32 (0));
%! assert (isequal (yb, yfull(:, k:n:end, :)), true);
%! yf = zeros (nb, na, 2, 'single');  yf(:, k:n:end, :) = yb;
%! assert (isequal (sysmatop ('vlm:back,compact', brow, int32 (2), yb, int32 (k - 1), int32 (n), int32 (0)), ...
%!                  sysmatop ('vlm:back,block', brow, int32 (2), yf, int32 (k - 1), int32 (n), int32 (0))), true);
%! f = [tempname() '.wtf'];
%! fid = fopen (f, 'w');  fwrite (fid, brow, 'uint8');  fclose (fid);
%! Gs = irsystem ([], 'file', f, 'threads', 2);  delete (f);
%! B = Gs.block (k, n, 'compact');
%! assert (size (B), [nb * numel(k:n:na), nx * ny]);
%! assert (isequal (B * x, yb), true);
%! assert (isequal (B * x(:, :, 2), yb(:, :, 2)), true);
%! assert (isequal (B' * yb(:, :, 2), Gs.block (k, n)' * yf(:, :, 2)), true);
%! assert (isequal (B * double (x(:, :, 1)), double (yb(:, :, 1))), true);
%! assert (isequal (B * sparse (double (x(:, :, 1))), double (yb(:, :, 1))), true);
%! assert (isequal (B' * double (yb(:, :, 2)), double (B' * yb(:, :, 2))), true);
%! assert (isequal (B' * yb, Gs.block (k, n)' * yf), true);
%! assert (full (sparse (B)), full (G(reshape ((1:nb)' + nb * (k - 1:n:na - 1), [], 1), :)), 1e-6);
%! assert (isequal (size (B * reshape (x, nx * ny, 2)), [nb * numel(k:n:na), 2]), true);
%! try
%!   Gs.block (k, n, 'small');  error ('accepted');
%! catch err
%!   assert (err.identifier, 'irplug:badOption');
%! end
%! % single images and sinograms of the wrong shape, or the block on the
%! % right, leave the direct path for the checked one and its messages
%! bad = {{@() B * single (zeros (3, 3)), 'irplug:badSize', sprintf('irsystem: x must be an nx-by-ny image (%dx%d), got 3x3', nx, ny)}, ...
%!        {@() B' * single (zeros (nx, ny)), 'irplug:badSize', ...
%!         sprintf('irsystem: y must be an nb-by-nk sinogram of the block''s angles (%dx%d), got %dx%d', nb, numel (k:n:na), nx, ny)}, ...
%!        {@() single (zeros (3, 3)) * B, 'irplug:badClass', 'irsystem: only the operator times an array is defined (operator on the left)'}};
%! for c = bad
%!   try
%!     c{1}{1} ();  error ('accepted');
%!   catch err
%!     assert ({err.identifier, err.message}, c{1}(2:3));
%!   end
%! end

