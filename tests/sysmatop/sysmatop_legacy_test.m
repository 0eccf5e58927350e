% The legacy sysmatop commands in Octave: each command on the static matrix
% against the handle command on a buffer of the same matrix and against
% Octave's own sparse products, the life of the static matrix, and bad
% inputs. Whatever could end the interpreter (bad inputs, clearing the
% plug-in, leaving Octave with a matrix held) runs in a child octave-cli of
% its own, so that a crash shows as the child's exit status.

%!function a = geometry (lines)
%!  % A geometry text as the commands take it: one line per column, each
%!  % ended by NULs.
%!  m = max (cellfun (@numel, lines)) + 1;
%!  a = char (zeros (m, numel (lines)));
%!  for k = 1:numel (lines)
%!    a(1:numel (lines{k}), k) = lines{k};
%!  end

%!function t = parallel_beam (varargin)
%!  t = [{'system 2', 'nx 8', 'ny 6', 'nb 14', 'na 7', 'orbit 180', 'orbit_start 0', ...
%!        'pixel_size 1', 'ray_spacing 1'}, varargin];

%!function assert_refused (varargin)
%!  try
%!    evalc ('sysmatop (varargin{:});');
%!    error ('accepted: %s', varargin{1});
%!  catch err
%!    assert (err.message, 'sysmatop: sysmatop');
%!  end

%!function assert_same (a, b)
%!  assert (class (a), class (b));
%!  assert (size (a), size (b));
%!  assert (isequal (a, b));

%!shared nx, ny, nb, na, G, d, colf, rowf, bcol, brow
%! [nx, ny, nb, na, G, d, colf, rowf, bcol, brow] = sysmatop_files (7);

%!test  # every command gives the handle command's numbers, in every shape
%! one = int32 (1); zero = int32 (0);
%! shapes = {[nx ny; nb na], [nx*ny 2; nb*na 2], [nx ny 2; nb na 2], [nx*ny 0; nb*na 0]};
%! files = {colf, rowf}; buffs = {bcol, brow};
%! for g = 1:2
%!   b = buffs{g};
%!   [rx, ry, rb, ra] = sysmatop ('chat', 0, 'read', files{g});
%!   assert ([rx ry rb ra], [nx ny nb na]);
%!   for s = shapes
%!     x = single (randn (s{1}(1, :))); y = single (randn (s{1}(2, :)));
%!     p = sysmatop ('vlm:forw', b, one, x, zero);
%!     assert_same (sysmatop ('chat', 0, 'mult', x), p);
%!     assert_same (sysmatop ('chat', 0, 'forw', x), p);
%!     assert_same (sysmatop ('chat', 0, 'proj', x), p);
%!     assert_same (sysmatop ('chat', 0, 'back', y), sysmatop ('vlm:back', b, one, y, zero));
%!     assert_same (sysmatop ('chat', 0, 'back2', y), sysmatop ('vlm:back2', b, one, y, zero));
%!   end
%!   assert_same (sysmatop ('chat', 0, 'mask'), sysmatop ('vlm:mask', b));
%!   [M, mx, my, mb, ma, tr] = sysmatop ('chat', 0, 'load', files{g});
%!   [H, hx, hy, hb, ha, ht] = sysmatop ('vlm:load', files{g});
%!   assert_same (M, H); assert ([mx my mb ma tr], [hx hy hb ha ht]);
%! end
%! % blocks of the row-grouped matrix
%! x = single (randn (nx*ny, 2)); y = single (randn (nb*na, 2));
%! for blk = [1 2; 0 1; 2 3]'
%!   ib = int32 (blk(1)); nbl = int32 (blk(2));
%!   assert_same (sysmatop ('chat', 0, 'proj,block', x, ib, nbl), ...
%!                sysmatop ('vlm:proj,block', brow, one, x, ib, nbl, zero));
%!   assert_same (sysmatop ('chat', 0, 'back,block', y, ib, nbl), ...
%!                sysmatop ('vlm:back,block', brow, one, y, ib, nbl, zero));
%! end
%! % factors and the sweep of the column-grouped matrix
%! sysmatop ('chat', 0, 'read', colf);
%! wi = single (rand (nb, na));
%! assert_same (sysmatop ('chat', 0, 'stayman2', wi), sysmatop ('vlm:stayman2', bcol, wi));
%! assert_same (sysmatop ('chat', 0, 'nuyts2', wi), sysmatop ('vlm:nuyts2', bcol, wi));
%! x = single (rand (nx, ny)); dqi = single (randn (nb, na)); dj = single (0.5 + rand (nx, ny));
%! % dqi is also updated in the caller's array: each call gets its own copy
%! q1 = dqi + 0; q2 = dqi + 0;
%! [xl, ql] = sysmatop ('chat', 0, 'pscd', x, q1, wi, dj, []);
%! [xh, qh] = sysmatop ('vlm:pscd', bcol, x, q2, wi, dj);
%! assert_same (xl, xh); assert_same (ql, qh); assert_same (q1, q2);
%! assert (! isequal (ql, dqi));
%! sysmatop ('chat', 0, 'free');

%!test  # and the numbers of Octave's own sparse products
%! sysmatop ('chat', 0, 'read', rowf);
%! x = single (randn (nx, ny, 3)); y = single (randn (nb*na, 3));
%! X = reshape (double (x), nx*ny, 3);
%! p = sysmatop ('chat', 0, 'mult', x);
%! assert (size (p), [nb na 3]);
%! assert (double (reshape (p, nb*na, 3)), G*X, 2e-6 * max (abs (G*X)(:)));
%! q = sysmatop ('chat', 0, 'back2', y);
%! assert (size (q), [nx*ny 3]);
%! assert (double (q), (G.^2)'*double (y), 2e-6 * max (abs ((G.^2)'*double (y))(:)));
%! sysmatop ('chat', 0, 'free');

%!test  # a generated matrix is the one vlm:gensys makes
%! geo = geometry (parallel_beam ('support all'));
%! x = single (randn (8, 6));
%! for g = {'col', 'row'}
%!   sysmatop ('chat', 0, 'gensys', geo, g{1});
%!   b = sysmatop ('vlm:gensys', geo, g{1});
%!   assert_same (sysmatop ('chat', 0, 'mult', x), sysmatop ('vlm:forw', b, int32 (1), x, int32 (0)));
%! end
%! m = zeros (8, 6, 'uint8'); m([3 17 40]) = 1;
%! sysmatop ('chat', 0, 'gensys', geometry (parallel_beam ()), 'col', m);
%! assert (sysmatop ('chat', 0, 'mask'), m);
%! sysmatop ('chat', 0, 'free');

%!test  # the static matrix: replaced by a new read, gone after free or a failed read
%! x = single (randn (nx, ny));
%! sysmatop ('chat', 0, 'free');
%! assert_refused ('chat', 0, 'print');
%! assert_refused ('chat', 0, 'mult', x);
%! sysmatop ('chat', 0, 'read', colf);
%! assert_refused ('chat', 0, 'proj,block', x, int32 (1), int32 (2));  % columns
%! sysmatop ('chat', 0, 'read', rowf);
%! assert_same (sysmatop ('chat', 0, 'proj,block', x, int32 (1), int32 (2)), ...
%!              sysmatop ('vlm:proj,block', brow, int32 (1), x, int32 (1), int32 (2), int32 (0)));
%! assert_refused ('chat', 0, 'read', fullfile (d, 'missing.wtf'));
%! assert_refused ('chat', 0, 'mult', x);
%! sysmatop ('chat', 0, 'read', colf);
%! sysmatop ('chat', 0, 'free');
%! sysmatop ('chat', 0, 'free');
%! assert_refused ('chat', 0, 'mask');

%!test  # bad inputs and the exit routine, each in a child octave-cli
%! x = single (ones (nx, ny)); y = single (ones (nb, na)); wi = y; dj = x;
%! geo = geometry (parallel_beam ('support all'));
%! plain = geometry (parallel_beam ());
%! dir = d; missing = fullfile (d, 'missing.wtf');
%! fixtures = fullfile (d, 'legacy_fixtures.mat');
%! save ('-binary', fixtures, 'colf', 'rowf', 'x', 'y', 'wi', 'dj', 'geo', 'plain', 'dir', 'missing', 'nx', 'ny');
%! rd = "sysmatop ('chat', 0, 'read', colf); ";
%! rr = "sysmatop ('chat', 0, 'read', rowf); ";
%! % expression, expected output line (a FAIL text, or any text for the
%! % accepted cases), and whether the call must be refused
%! cases = {
%!   % nothing read
%!   "sysmatop ('print')", 'no sparse matrix currently read', true
%!   "y = sysmatop ('mult', x)", 'no sparse matrix currently read', true
%!   "q = sysmatop ('stayman2', wi)", 'no sparse matrix currently read', true
%!   % routing, counts and chat values
%!   "y = sysmatop ()", 'Usage:', true
%!   "sysmatop ('chat', 0)", 'Usage:', true
%!   "sysmatop ('nothing')", 'action nothing not available', true
%!   "sysmatop (x, 'print')", 'first argument must be a string', true
%!   [rd "[y, z] = sysmatop ('mult', x)"], 'Usage:', true
%!   [rd "y = sysmatop ('mask', x)"], 'Usage:', true
%!   [rd "y = sysmatop ('chat', NaN, 'mult', x)"], 'chat value nan not finite', true
%!   [rd "y = sysmatop ('chat', {0}, 'mult', x)"], 'chat value must be a number', true
%!   [rd "y = sysmatop ('chat', [], 'mult', x)"], 'chat value must be a number', true
%!   [rd "y = sysmatop ('chat', sparse (0), 'mult', x)"], 'chat value must be a number', true
%!   [rd "y = sysmatop ('chat', int8 (0), 'chat', false, 'mult', x)"], 'ACCEPTED', false
%!   % data of other classes and shapes
%!   [rd "y = sysmatop ('mult', double (x))"], 'mxIsSingle', true
%!   [rd "y = sysmatop ('mult', x > 0)"], 'mxIsSingle', true
%!   [rd "y = sysmatop ('mult', int8 (x))"], 'mxIsSingle', true
%!   [rd "y = sysmatop ('mult', {x})"], 'mxIsSingle', true
%!   [rd "y = sysmatop ('forw', complex (x, x))"], 'data must be real', true
%!   [rd "y = sysmatop ('proj', single ([]))"], 'size mismatch idim[2] = 0,0,0', true
%!   [rd "y = sysmatop ('mult', single (ones (nx, ny+1)))"], 'size mismatch idim[2] = 6,6,0', true
%!   [rd "y = sysmatop ('mult', single (ones (nx, ny, 1, 2)))"], 'need ndim = 2 or 3', true
%!   [rd "y = sysmatop ('back', x)"], 'sp_op_odim', true
%!   % blocks
%!   [rd "y = sysmatop ('proj,block', x, int32 (0), int32 (1))"], "row grouped .wtf required for subsets. use 'wt col2row'", true
%!   [rr "y = sysmatop ('proj,block', x, 0, int32 (1))"], 'mxIsScalarInt32', true
%!   [rr "y = sysmatop ('back,block', y, int32 (0), int32 ([1 2]))"], 'mxIsScalarInt32', true
%!   [rr "y = sysmatop ('back,block', y, int32 (0), int32 (0))"], 'bad block start=0 inc=0 end=4 (na=4)', true
%!   [rr "y = sysmatop ('proj,block', x, int32 (9), int32 (2))"], 'ACCEPTED', false
%!   % factors and the sweep
%!   [rd "q = sysmatop ('stayman2', double (wi))"], 'wi must be single', true
%!   [rd "q = sysmatop ('nuyts2', wi')"], 'wi dim', true
%!   [rr "q = sysmatop ('nuyts2', wi)"], 'need col groupig', true
%!   [rd "q = sysmatop ('pscd', x, y, wi, double (dj), [])"], 'inputs must be single', true
%!   [rd "q = sysmatop ('pscd', x, y(1:end-1, :), wi, dj, [])"], 'mdqi dim', true
%!   [rr "q = sysmatop ('pscd', x, y, wi, dj, [])"], 'pscd needs a col grouped matrix, not row', true
%!   % loading
%!   "sysmatop ('read', 7)", 'file_wtf = mxu_string', true
%!   "sysmatop ('read', missing)", 'sp = sp_op_read', true
%!   "sysmatop ('read', dir)", 'sp = sp_op_read', true
%!   "sysmatop ('gensys', 42, 'col')", 'arg must be string (velmar_pair)', true
%!   "sysmatop ('gensys', geo, 7)", 'grouping must be string', true
%!   "sysmatop ('gensys', plain, 'col', ones (8, 6))", 'support must be uint8', true
%!   "sysmatop ('gensys', plain, 'col')", 'support array requires support_in', true
%!   "sysmatop ('gensys', plain, 'col', ones (8, 5, 'uint8'))", 'sp = gen_sp_arg', true
%!   "b = sysmatop ('gensys', geo, 'col')", 'Usage:', true
%!   "m = sysmatop ('load', 7)", 'string filename needed', true
%!   % the exit routine: on clearing the plug-in, and on leaving Octave
%!   [rd "clear sysmatop; sysmatop ('chat', 0, 'print')"], 'static matrix freed at exit', true
%!   [rd "clear sysmatop; sysmatop ('chat', 0, 'print')"], 'no sparse matrix currently read', true
%!   "sysmatop ('chat', 0, 'gensys', geo, 'row'); clear all; sysmatop ('chat', 0, 'mask')", 'static matrix freed at exit', true
%!   rd, 'static matrix freed at exit', false
%!   "sysmatop ('chat', 0, 'gensys', geo, 'row')", 'static matrix freed at exit', false
%! };
%! % refused cases (third column true) end in the error after their FAIL
%! % line; the others are accepted and print the text
%! failed = child_cases (dir, fixtures, cases, @(status, out, c) status == 0 && ...
%!   ((c{3} && ! isempty (strfind (out, 'ERROR<sysmatop: sysmatop>')) && ! isempty (strfind (out, [': ' c{2}]))) ...
%!    || (! c{3} && ! isempty (strfind (out, 'ACCEPTED')) && ! isempty (strfind (out, c{2})))));
%! if (! isempty (failed))
%!   error ('%d of %d cases:\n%s', numel (failed), rows (cases), strjoin (failed, "\n"));
%! end

%!test  # remove the files of this run
%! confirm_recursive_rmdir (false, 'local');
%! rmdir (d, 's');
