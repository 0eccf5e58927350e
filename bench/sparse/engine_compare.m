function engine_compare (old_dir, repeats, stacks)
  % Two builds of the projection engine side by side in one run: the
  % sysmatop plug-in on the path and an earlier build of it, copied as
  % sysmatop_old.mex into old_dir (for example: git worktree add of the
  % earlier commit, configure, build only the target sysmatop_mex, copy
  % mex/sysmatop.mex). Calls alternate between the two so that both see
  % the same load; each line gives the minimum wall time of `repeats`
  % calls, the ratio new / old of the minima and of the medians, and the
  % largest difference of the results. Each build makes its own matrix.
  % 256 x 256 pixels, 256 bins x 180 angles, model 9; forward and back,
  % both groupings, 1 and 2 threads; stacks of 16 slices when stacks is
  % true.
  if (nargin < 2), repeats = 31; end
  if (nargin < 3), stacks = true; end
  addpath (old_dir);
  nx = 256; ny = 256; nb = 256; na = 180;
  common = {sprintf('nx %d', nx), sprintf('ny %d', ny), sprintf('nb %d', nb), sprintf('na %d', na), ...
            'orbit 180', 'orbit_start 0', 'pixel_size 1', 'ray_spacing 1', 'support all'};
  geo9 = geometry ([{'system 9'}, common]);
  b.new.row = sysmatop ('vlm:gensys', geo9, 'row');
  b.new.col = sysmatop ('vlm:gensys', geo9, 'col');
  b.old.row = sysmatop_old ('vlm:gensys', geo9, 'row');
  b.old.col = sysmatop_old ('vlm:gensys', geo9, 'col');
  randn ('seed', 1);
  x = single (randn (nx, ny)); y = single (randn (nb, na));
  ds = {{'vlm:forw', x, 1}, {'vlm:back', y, 1}};
  if (stacks)
    ds = [ds, {{'vlm:forw', single(randn (nx, ny, 16)), 16}, {'vlm:back', single(randn (nb, na, 16)), 16}}];
  end
  printf ('%-28s %9s %9s %8s %8s %9s\n', 'call', 'new ms', 'old ms', 'new/old', 'median', 'max diff');
  for g = {'row', 'col'}
    for d = ds
      for th = [1 2]
        r = repeats;
        if (d{1}{3} > 1), r = max (5, ceil (repeats / 4)); end
        t = zeros (r, 2);
        for k = 1:r
          t0 = tic; a1 = sysmatop (d{1}{1}, b.new.(g{1}), int32 (th), d{1}{2}, int32 (0)); t(k, 1) = toc (t0);
          t0 = tic; a2 = sysmatop_old (d{1}{1}, b.old.(g{1}), int32 (th), d{1}{2}, int32 (0)); t(k, 2) = toc (t0);
        end
        printf ('%-28s %9.2f %9.2f %8.2f %8.2f %9.2g\n', sprintf ('%s %s, %d sl, %d th', d{1}{1}, g{1}, d{1}{3}, th), ...
                1e3 * min (t(:, 1)), 1e3 * min (t(:, 2)), min (t(:, 1)) / min (t(:, 2)), ...
                median (t(:, 1)) / median (t(:, 2)), max (abs (double (a1(:)) - double (a2(:)))));
        fflush (stdout);
      end
    end
  end
end

% A geometry text: one "key value" line per column, each ending with a NUL.
function geo = geometry (lines)
  m = max (cellfun (@numel, lines)) + 1;
  geo = char (zeros (m, numel (lines)));
  for k = 1:numel (lines), geo(1:numel (lines{k}), k) = lines{k}; end
end
