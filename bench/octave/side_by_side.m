function side_by_side (repeats)
  % The handle commands of sysmatop beside the interpreter's own sparse
  % operations on the same matrix, in one run: 256 x 256 pixels, 256 bins x
  % 180 angles. Every call is repeated and its minimum wall time is shown
  % (the machine is shared: the minimum is the least disturbed run), with
  % the median beside it. One table: ours, the interpreter's anchor, and the
  % ratio anchor / ours (above 1: ours is faster).
  if (nargin < 1), repeats = 9; end
  nx = 256; ny = 256; nb = 256; na = 180;
  common = {sprintf('nx %d', nx), sprintf('ny %d', ny), sprintf('nb %d', nb), sprintf('na %d', na), ...
            'orbit 180', 'orbit_start 0', 'pixel_size 1', 'ray_spacing 1', 'support all'};
  geo9 = geometry ([{'system 9'}, common]);
  geo2 = geometry ([{'system 2', 'strip_width 1'}, common]);

  brow = sysmatop ('vlm:gensys', geo9, 'row');
  bcol = sysmatop ('vlm:gensys', geo9, 'col');
  [A, ~, ~, ~, ~, tr] = sysmatop ('vlm:mat', bcol, int32 (0));
  if (tr), G = A'; else, G = A; end
  clear A
  Gt = G';                                  % formed once, outside the timing
  [gi, gj, gv] = find (G);
  nwt9 = nnz (G);
  nwt2 = nnz_of (geo2);
  randn ('seed', 1);
  x = single (randn (nx, ny)); y = single (randn (nb, na));
  xd = double (x(:)); yd = double (y(:));

  t_forw1 = best (@() sysmatop ('vlm:forw', brow, int32 (1), x, int32 (0)), repeats);
  t_gx = best (@() G * xd, repeats);
  t_gty = best (@() Gt * yd, repeats);
  t_sparse = best (@() sparse (gi, gj, gv, nb * na, nx * ny), max (3, ceil (repeats / 3)));

  printf ('matrix: model 9, %d x %d pixels, %d bins x %d angles, %d weights (model 2: %d)\n', ...
          nx, ny, nb, na, nwt9, nwt2);
  printf ('%d repeats per call; times in ms, minimum (median)\n', repeats);
  printf ('%-30s %22s %-34s %22s %8s\n', 'call', 'ours', 'anchor', 'anchor', 'ratio');
  row ('vlm:mask (view only)', best (@() sysmatop ('vlm:mask', brow), repeats), ...
       'vlm:forw row, 1 thread', t_forw1, true);
  row ('vlm:forw row, 1 thread', t_forw1, 'G*x (double sparse)', t_gx);
  t_forw2 = best (@() sysmatop ('vlm:forw', brow, int32 (2), x, int32 (0)), repeats);
  row ('vlm:forw row, 2 threads', t_forw2, 'G*x (double sparse)', t_gx);
  row ('vlm:forw col, 1 thread', best (@() sysmatop ('vlm:forw', bcol, int32 (1), x, int32 (0)), repeats), ...
       'G*x (double sparse)', t_gx);
  row ('vlm:forw col, 2 threads', best (@() sysmatop ('vlm:forw', bcol, int32 (2), x, int32 (0)), repeats), ...
       'G*x (double sparse)', t_gx);
  row ('vlm:back row, 1 thread', best (@() sysmatop ('vlm:back', brow, int32 (1), y, int32 (0)), repeats), ...
       'Gt*y (Gt = G'' formed once)', t_gty);
  t_back2 = best (@() sysmatop ('vlm:back', brow, int32 (2), y, int32 (0)), repeats);
  row ('vlm:back row, 2 threads', t_back2, 'Gt*y (Gt = G'' formed once)', t_gty);
  row ('  the same, against forward', t_back2, 'vlm:forw row, 2 threads', t_forw2, true);
  row ('vlm:back col, 1 thread', best (@() sysmatop ('vlm:back', bcol, int32 (1), y, int32 (0)), repeats), ...
       'Gt*y (Gt = G'' formed once)', t_gty);
  row ('vlm:back col, 2 threads', best (@() sysmatop ('vlm:back', bcol, int32 (2), y, int32 (0)), repeats), ...
       'Gt*y (Gt = G'' formed once)', t_gty);
  stack_rows (brow, bcol, repeats, @best);
  block_rows (brow, x, repeats, @best, @row);
  clear brow bcol G Gt
  ng = max (3, ceil (repeats / 3));
  for g = {'row', 'col'}
    t = best (@() sysmatop ('vlm:gensys', geo9, g{1}), ng);
    row (sprintf ('vlm:gensys model 9, %s', g{1}), t, 'sparse(i,j,v), ready triplets', t_sparse);
    printf ('%-30s %13.1f M weights/s\n', '', nwt9 / t(1) / 1e6);
  end
  for g = {'row', 'col'}
    t = best (@() sysmatop ('vlm:gensys', geo2, g{1}), ng);
    row (sprintf ('vlm:gensys model 2, %s', g{1}), t, 'sparse(i,j,v), model 9 triplets', t_sparse);
    printf ('%-30s %13.1f M weights/s\n', '', nwt2 / t(1) / 1e6);
  end
  % the table interpolation alone, 1 and 2 threads (bench/nufft/lut_rows.m)
  addpath (fullfile (fileparts (mfilename ('fullpath')), '..', 'nufft'));
  lut_rows (repeats, @best, @row);
  % the non-uniform FFT (irnufft2) and MRI conjugate gradients (ircg)
  % beside the peer bart on the same data (bench/mri/mri_bart_bench.m)
  if (system ('command -v bart >/dev/null') == 0)
    addpath (fullfile (fileparts (mfilename ('fullpath')), '..', 'mri'));
    work = tempname ();  mkdir (work);
    mri_bart_bench (repeats, 2, work);
    confirm_recursive_rmdir (false, 'local');  rmdir (work, 's');
  end
end

% Stacks of 1, 4, 16 and 64 slices in one call, both groupings and
% directions, 2 threads: time per slice and its share of a one-slice call.
function stack_rows (brow, bcol, repeats, best)
  nxy = [256 256]; nba = [256 180];
  printf ('%-30s %22s %s\n', 'stack (2 threads)', 'per slice', 'share of one slice');
  for b = {{'row', brow}, {'col', bcol}}
    for dir = {{'vlm:forw', nxy}, {'vlm:back', nba}}
      one = 0;
      for nz = [1 4 16 64]
        v = single (randn ([dir{1}{2}, nz]));
        t = best (@() sysmatop (dir{1}{1}, b{1}{2}, int32 (2), v, int32 (0)), max (3, ceil (repeats / max (1, nz / 8))));
        if (nz == 1), one = t(1); end
        printf ('%-30s %9.2f (%9.2f) %7.1f%%\n', sprintf ('%s %s, %d slices', dir{1}{1}, b{1}{1}, nz), ...
                1e3 * t(1) / nz, 1e3 * t(2) / nz, 100 * t(1) / nz / one);
      end
    end
  end
end

% A pass over all 180 single-angle blocks through the toolbox (G.block,
% forward then back), compact and full forms, against one whole G*x plus
% G'*y of the same operator (2 threads).
function block_rows (brow, x, repeats, best, row)
  f = [tempname() '.wtf'];
  fid = fopen (f, 'w');  fwrite (fid, brow, 'uint8');  fclose (fid);
  G = irsystem ([], 'file', f, 'threads', 2);
  delete (f);
  na = G.na;
  y = G * x;
  t_whole = best (@() whole_pass (G, x, y), repeats);
  t_compact = best (@() block_pass (G, x, na, {'compact'}), max (3, ceil (repeats / 3)));
  t_full = best (@() block_pass (G, x, na, {}), max (3, ceil (repeats / 3)));
  t_plugin = best (@() plugin_pass (brow, x, na), max (3, ceil (repeats / 3)));
  row ('180 blocks, G.block compact', t_compact, 'G*x + G''*y, 2 threads', t_whole, true);
  row ('180 blocks, G.block full', t_full, 'G*x + G''*y, 2 threads', t_whole, true);
  % the same compact calls straight to the plug-in: what the toolbox adds
  row ('180 blocks, sysmatop compact', t_plugin, 'G*x + G''*y, 2 threads', t_whole, true);
end

function z = plugin_pass (brow, x, na)
  nt = int32 (2);  n = int32 (na);  chat = int32 (0);
  for k = 1:na
    b = int32 (k - 1);
    z = sysmatop ('vlm:back,compact', brow, nt, sysmatop ('vlm:proj,compact', brow, nt, x, b, n, chat), b, n, chat);
  end
end

function z = whole_pass (G, x, y)
  z = G' * y;
  z = G * x;
end

function z = block_pass (G, x, na, form)
  for k = 1:na
    B = G.block (k, na, form{:});
    z = B' * (B * x);
  end
end

function n = nnz_of (geo)
  n = nnz (sysmatop ('vlm:mat', sysmatop ('vlm:gensys', geo, 'col'), int32 (0)));
end

% A geometry text: one "key value" line per column, each ending with a NUL.
function geo = geometry (lines)
  m = max (cellfun (@numel, lines)) + 1;
  geo = char (zeros (m, numel (lines)));
  for k = 1:numel (lines), geo(1:numel (lines{k}), k) = lines{k}; end
end

% [minimum, median] wall time of `repeats` calls, in seconds.
function t = best (f, repeats)
  s = zeros (repeats, 1);
  for r = 1:repeats
    t0 = tic; z = f (); s(r) = toc (t0);
    clear z
  end
  t = [min(s), median(s)];
end

% One line of the table; ratio = anchor / ours, or ours / anchor in percent
% for a cost that is compared with another of ours (percent = true).
function row (name, t, anchor_name, a, percent)
  if (nargin < 5), percent = false; end
  if (percent)
    r = sprintf ('%7.1f%%', 100 * t(1) / a(1));
  else
    r = sprintf ('%7.2fx', a(1) / t(1));
  end
  printf ('%-30s %9.2f (%9.2f) %-34s %9.2f (%9.2f) %s\n', name, 1e3 * t(1), 1e3 * t(2), anchor_name, ...
          1e3 * a(1), 1e3 * a(2), r);
end
