% Bad inputs to sysmatop, each tried in a child octave-cli of its own, so that
% a crash shows as the child's exit status instead of ending this run. Every
% case must end in the error "sysmatop" after its FAIL line.

%!function b = set_word (b, at, v)
%!  % The int32 at byte offset `at` (from 0) of a buffer set to v.
%!  b(at + (1:4)) = typecast (int32 (v), 'uint8');

%!function v = get_word (b, at)
%!  v = double (typecast (b(at + (1:4)), 'int32'));

%!function a = geometry (lines)
%!  m = max (cellfun (@numel, lines)) + 1;
%!  a = char (zeros (m, numel (lines)));
%!  for k = 1:numel (lines)
%!    a(1:numel (lines{k}), k) = lines{k};
%!  end

%!test
%! nx = 6; ny = 5; nb = 7; na = 4; nxy = nx*ny; nba = nb*na;
%! rand ('seed', 9);
%! G = sprand (nba, nxy, 0.3);
%! G(:, 8) = 0;
%! dir = tempname (); mkdir (dir);
%! colf = fullfile (dir, 'G_col.wtf'); rowf = fullfile (dir, 'G_row.wtf');
%! sz = {int32(nx), int32(ny), int32(nb), int32(na)};
%! sysmatop ('vlm:save', colf, G, sz{:});
%! sysmatop ('vlm:save', rowf, G, sz{:}, int32 (0), int32 (1));
%! bcol = sysmatop ('vlm:read', colf, int32 (0));
%! brow = sysmatop ('vlm:read', rowf, int32 (0));
%! % offsets (from 0) in the row-grouped buffer
%! h = find (brow(1:end-1) == 12 & brow(2:end) == 12, 1) + 1;
%! len = h + 128 + 4*ceil (nxy/4); off = len + 4*nba; idx = off + 4*nba;
%! nwt = get_word (brow, h + 20);
%! % damaged buffers
%! trunc = brow(1:idx + 4);
%! noise = uint8 (floor (rand (600, 1) * 256));
%! more = set_word (brow, h + 20, nwt + 1000);
%! outside = set_word (brow, idx, nxy);
%! neglen = set_word (brow, len, -1);
%! oneff = brow; oneff(h) = 'x';
%! shifted = [uint8(32); brow];
%! group7 = set_word (brow, h, 7);
%! bump = set_word (bcol, h, 2);
%! huge = set_word (set_word (brow, h + 44, 65536), h + 48, 65536);
%! % the last index entry of the column-grouped buffer points past the sinogram
%! hc = find (bcol(1:end-1) == 12 & bcol(2:end) == 12, 1) + 1;
%! nwtc = get_word (bcol, hc + 20);
%! colout = set_word (bcol, hc + 128 + 4*ceil (nxy/4) + 8*nxy + 4*(nwtc - 1), nba);
%! colmsg = sprintf ('index[%d] = %d outside 0..%d', nwtc - 1, nba, nba - 1);
%! x = single (ones (nx, ny)); y = single (ones (nb, na)); one = int32 (1); zero = int32 (0);
%! wi = y; dj = x;
%! geo = geometry ({'system 2', 'nx 8', 'ny 6', 'nb 14', 'na 7', 'orbit 180', 'orbit_start 0', ...
%!                  'pixel_size 1', 'ray_spacing 1'});
%! textf = fullfile (dir, 'text.wtf');
%! fid = fopen (textf, 'w'); fprintf (fid, 'version 2044\nno form feeds here\n'); fclose (fid);
%! cutf = fullfile (dir, 'cut.wtf');
%! fid = fopen (cutf, 'w'); fwrite (fid, trunc); fclose (fid);
%! % a header of the other byte order: row grouping, nx = ny = 1,
%! % nb = na = 2^31-1, no weights (2^62 groups)
%! swapf = fullfile (dir, 'other_order.wtf');
%! words = int32 ([0 1 0 0 0 0 0 0 0 0 0 1 1 2^31-1 2^31-1 zeros(1, 17)]);
%! fid = fopen (swapf, 'w');
%! fwrite (fid, [uint8('version 2044') 10 0 12 12 typecast(swapbytes (words), 'uint8') 1 zeros(1, 11)]);
%! fclose (fid);
%! missing = fullfile (dir, 'missing.wtf');
%! newf = fullfile (dir, 'new.wtf');
%! fixtures = fullfile (dir, 'fixtures.mat');
%! save ('-binary', fixtures, 'bcol', 'brow', 'trunc', 'noise', 'more', 'outside', 'neglen', 'oneff', ...
%!       'shifted', 'group7', 'bump', 'huge', 'x', 'y', 'one', 'zero', 'wi', 'dj', 'geo', 'G', 'sz', ...
%!       'textf', 'cutf', 'colout', 'colmsg', 'swapf', 'missing', 'newf', 'dir', 'colf', 'rowf', 'nx', 'ny');
%!
%! cases = {
%!   % damaged buffers
%!   "y = sysmatop ('vlm:forw', trunc, one, x, zero)", 'too short for index'
%!   "y = sysmatop ('vlm:forw', noise, one, x, zero)", 'vlm_sp_buff'
%!   "y = sysmatop ('vlm:forw', more, one, x, zero)", 'too short for index'
%!   "y = sysmatop ('vlm:forw', outside, one, x, zero)", 'index[0] = 30 outside 0..29'
%!   "y = sysmatop ('vlm:forw', outside, int32 (2), x, zero)", 'index[0] = 30 outside 0..29'
%!   "y = sysmatop ('vlm:back', outside, int32 (3), y, zero)", 'index[0] = 30 outside 0..29'
%!   "y = sysmatop ('vlm:back2', outside, one, y, zero)", 'index[0] = 30 outside 0..29'
%!   "y = sysmatop ('vlm:back,block', outside, int32 (2), y, zero, one, zero)", 'index[0] = 30 outside 0..29'
%!   "y = sysmatop ('vlm:forw', colout, int32 (2), x, zero)", colmsg
%!   "y = sysmatop ('vlm:back', colout, int32 (2), y, zero)", colmsg
%!   "y = sysmatop ('vlm:back', colout, one, y, zero)", colmsg
%!   "m = sysmatop ('vlm:mat', colout, zero)", colmsg
%!   "y = sysmatop ('vlm:back', neglen, one, y, zero)", 'length[0] = -1 negative'
%!   "y = sysmatop ('vlm:forw', oneff, one, x, zero)", 'need two form-feeds'
%!   "y = sysmatop ('vlm:forw', shifted, one, x, zero)", 'bug: not 4-byte aligned'
%!   "y = sysmatop ('vlm:forw', group7, one, x, zero)", 'too short for value'
%!   "y = sysmatop ('vlm:forw', bump, one, x, zero)", 'vlm_sp_buff'
%!   "y = sysmatop ('vlm:forw', huge, one, x, zero)", 'too short for support'
%!   "m = sysmatop ('vlm:mask', trunc)", 'too short for index'
%!   "sysmatop ('vlm:print', noise)", 'vlm_sp_buff'
%!   "q = sysmatop ('vlm:stayman2', more, wi)", 'too short for index'
%!   "q = sysmatop ('vlm:pscd', outside, x, y, wi, dj)", 'index[0] = 30 outside 0..29'
%!   "m = sysmatop ('vlm:mat', neglen, zero)", 'length[0] = -1 negative'
%!   "y = sysmatop ('vlm:forw', uint8 ([]), one, x, zero)", 'empty buffer'
%!   "y = sysmatop ('vlm:forw', zeros (100, 0, 'uint8'), one, x, zero)", 'empty buffer'
%!   "y = sysmatop ('vlm:forw', brow', one, x, zero)", 'vlm_sp_buff'
%!   % buffers of other classes
%!   "y = sysmatop ('vlm:forw', double (brow), one, x, zero)", 'mxIsUint8'
%!   "y = sysmatop ('vlm:forw', int8 (brow), one, x, zero)", 'mxIsUint8'
%!   "y = sysmatop ('vlm:forw', char (brow), one, x, zero)", 'mxIsUint8'
%!   "y = sysmatop ('vlm:forw', {brow}, one, x, zero)", 'mxIsUint8'
%!   "y = sysmatop ('vlm:forw', struct ('b', brow), one, x, zero)", 'mxIsUint8'
%!   % data, counts and scalars
%!   "y = sysmatop ('vlm:forw', brow, one, double (x), zero)", 'mxIsSingle'
%!   "y = sysmatop ('vlm:forw', brow, one, complex (x, x), zero)", 'data must be real'
%!   "y = sysmatop ('vlm:forw', brow, one, x > 0, zero)", 'mxIsSingle'
%!   "y = sysmatop ('vlm:forw', brow, one, single ([]), zero)", 'size mismatch idim[2] = 0,0,0'
%!   "y = sysmatop ('vlm:forw', brow, one, single (ones (nx, ny, 1, 2)), zero)", 'need ndim = 2 or 3'
%!   "y = sysmatop ('vlm:forw', brow, one, single (ones (nx, ny+1)), zero)", 'size mismatch idim[2] = 6,6,0'
%!   "y = sysmatop ('vlm:back', brow, one, x, zero)", 'sp_op_odim'
%!   "y = sysmatop ('vlm:forw', brow, 1, x, zero)", 'mxIsScalarInt32'
%!   "y = sysmatop ('vlm:forw', brow, int32 ([1 2]), x, zero)", 'mxIsScalarInt32'
%!   "y = sysmatop ('vlm:forw', brow, zero, x, zero)", 'nthread=0, need at least 1'
%!   "y = sysmatop ('vlm:back', brow, int32 (-2), y, zero)", 'nthread=-2, need at least 1'
%!   "y = sysmatop ('vlm:forw', brow, one, x, {0})", 'mxIsScalarInt32'
%!   "y = sysmatop ('vlm:proj,block', bcol, int32 (2), x, one, int32 (2), zero)", "row grouped .wtf required for subsets. use 'wt col2row'"
%!   "y = sysmatop ('vlm:proj,block', brow, one, x, zero, zero, zero)", 'bad block iblock=0 nblock=0'
%!   "y = sysmatop ('vlm:back,block', brow, one, y, 0, one, zero)", 'mxIsScalarInt32'
%!   "y = sysmatop ('vlm:forw', brow, one, x)", 'Usage:'
%!   "[y, z] = sysmatop ('vlm:forw', brow, one, x, zero)", 'Usage:'
%!   "sysmatop ('vlm:mask', brow)", 'Usage:'
%!   "y = sysmatop ('vlm:nothing', brow)", 'Usage:'
%!   % factors and coordinate descent
%!   "q = sysmatop ('vlm:stayman2', bcol, wi')", 'wi dim'
%!   "q = sysmatop ('vlm:nuyts2', bcol, double (wi))", 'mxIsSingle'
%!   "q = sysmatop ('vlm:nuyts2', brow, wi)", 'need col groupig'
%!   "q = sysmatop ('vlm:pscd', brow, x, y, wi, dj)", 'pscd needs a col grouped buffer, not row'
%!   "q = sysmatop ('vlm:pscd', bcol, x, y(1:end-1, :), wi, dj)", 'dqi dim'
%!   "q = sysmatop ('vlm:pscd', bcol, x, complex (y, y), wi, dj)", 'dqi must be real'
%!   % generation
%!   "b = sysmatop ('vlm:gensys', geo, 'col', double (ones (8, 6)))", 'mxIsUint8'
%!   "b = sysmatop ('vlm:gensys', geo, 'col')", 'support array requires support_in'
%!   "b = sysmatop ('vlm:gensys', geo, 'col', ones (8, 5, 'uint8'))", 'sp = gen_sp_arg'
%!   "b = sysmatop ('vlm:gensys', geo, 'diagonal', ones (8, 6, 'uint8'))", 'sp = gen_sp_arg'
%!   "b = sysmatop ('vlm:gensys', geo, 'bump', ones (8, 6, 'uint8'))", 'bump not done'
%!   "b = sysmatop ('vlm:gensys', 42, 'col')", 'arg = dsc_arg_from_mat'
%!   "b = sysmatop ('vlm:gensys', ['system 2'; 'nx 8    '], 'col')", 'arg = dsc_arg_from_mat'
%!   "b = sysmatop ('vlm:gensys', geo, 'col', uint8 ([]), 0)", 'mxIsScalarInt32'
%!   % files and conversions
%!   "b = sysmatop ('vlm:read', missing, zero)", 'bsize = sp_file_size'
%!   "b = sysmatop ('vlm:read', textf, zero)", 'reached buffer end without finding a form-feed'
%!   "b = sysmatop ('vlm:read', cutf, zero)", 'too short for index'
%!   "b = sysmatop ('vlm:read', dir, zero)", 'vlm_op_read'
%!   "b = sysmatop ('vlm:read', 7, zero)", 'file_wtf = mxu_string'
%!   "m = sysmatop ('vlm:mat', bcol, 0)", 'mxIsScalarInt32'
%!   "m = sysmatop ('vlm:load', missing)", 'load_wtf_mex'
%!   "m = sysmatop ('vlm:load', cutf)", 'load_wtf_mex'
%!   "m = sysmatop ('vlm:load', 7)", 'string filename needed'
%!   "m = sysmatop ('vlm:load', ['swap' swapf])", 'too short for length'
%!   "m = sysmatop ('vlm:load', swapf)", 'too short for support'
%!   "sysmatop ('read', ['swap' swapf])", 'too short for length'
%!   "m = sysmatop ('vlm:load', rowf, ones (nx, ny, 'uint8'))", 'row and mask not done'
%!   "m = sysmatop ('vlm:load', colf, ones (nx, ny))", 'mxIsUint8'
%!   "m = sysmatop ('vlm:load', colf, ones (ny, nx, 'uint8'))", 'wrong nx,ny in mask'
%!   "sysmatop ('vlm:load', colf)", 'Usage: '
%!   "sysmatop ('vlm:save', newf, full (G), sz{:})", 'sparse matrix needed for 2nd argument'
%!   "sysmatop ('vlm:save', newf, G > 0, sz{:})", 'real double sparse matrix needed for 2nd argument'
%!   "sysmatop ('vlm:save', newf, G * 1i, sz{:})", 'real double sparse matrix needed for 2nd argument'
%!   "sysmatop ('vlm:save', newf, G(:, 1:end-1), sz{:})", 'nxy=29 ncol=30 differ'
%!   "sysmatop ('vlm:save', newf, G(1:end-1, :), sz{:})", 'nba=27 nrow=28 differ'
%!   "sysmatop ('vlm:save', newf, G, 6, sz{2:4})", 'mxIsScalarInt32'
%!   "sysmatop ('vlm:save', newf, G, -sz{1}, -sz{2}, sz{3:4})", 'bad size nx=-6 ny=-5 nb=7 na=4'
%!   "sysmatop ('vlm:save', newf, G, sz{:}, zero, 1)", 'mxIsScalarInt32'
%!   "sysmatop ('vlm:save', newf, G, sz{1:3})", 'Usage:'
%!   "sysmatop ('vlm:save', 7, G, sz{:})", 'string filename needed'
%! };
%! failed = child_cases (dir, fixtures, cases, @(status, out, c) status == 0 ...
%!                       && ! isempty (strfind (out, 'ERROR<sysmatop: sysmatop>')) ...
%!                       && ! isempty (strfind (out, [': ' c{2}])));
%! assert (! exist (newf, 'file'));
%! confirm_recursive_rmdir (false, 'local');
%! rmdir (dir, 's');
%! if (! isempty (failed))
%!   error ('%d of %d cases:\n%s', numel (failed), rows (cases), strjoin (failed, "\n"));
%! end
