function vlm_bench (repeats)
  % Times the handle commands on a generated parallel-beam matrix (128 x 128
  % pixels, 185 bins x 96 angles) against Octave's own double sparse
  % products of the same matrix. Prints the minimum and the median of
  % `repeats` runs of each call in milliseconds, and the weight count.
  if (nargin < 1), repeats = 15; end
  lines = {'system 2', 'nx 128', 'ny 128', 'nb 185', 'na 96', 'orbit 180', 'orbit_start 0', ...
           'pixel_size 1', 'ray_spacing 1', 'support all'};
  m = max (cellfun (@numel, lines)) + 1;
  geo = char (zeros (m, numel (lines)));
  for k = 1:numel (lines), geo(1:numel (lines{k}), k) = lines{k}; end
  brow = sysmatop ('vlm:gensys', geo, 'row');
  bcol = sysmatop ('vlm:gensys', geo, 'col');
  G = sysmatop ('vlm:mat', bcol, int32 (0));
  printf ('nwt %d, buffer %.1f MB\n', nnz (G), numel (brow) / 2^20);
  x = single (randn (128, 128)); y = single (randn (185, 96));
  xd = double (x(:)); yd = double (y(:));
  calls = {
    'forw row 1 thread',  @() sysmatop ('vlm:forw', brow, int32 (1), x, int32 (0))
    'forw row 2 threads', @() sysmatop ('vlm:forw', brow, int32 (2), x, int32 (0))
    'forw col 1 thread',  @() sysmatop ('vlm:forw', bcol, int32 (1), x, int32 (0))
    'back row 1 thread',  @() sysmatop ('vlm:back', brow, int32 (1), y, int32 (0))
    'back row 2 threads', @() sysmatop ('vlm:back', brow, int32 (2), y, int32 (0))
    'back col 1 thread',  @() sysmatop ('vlm:back', bcol, int32 (1), y, int32 (0))
    'mask (view only)',   @() sysmatop ('vlm:mask', brow)
    'octave G*x',         @() G * xd
    'octave G''*y',       @() G' * yd
  };
  for c = 1:rows (calls)
    t = zeros (repeats, 1);
    for r = 1:repeats
      t0 = tic; z = calls{c, 2} (); t(r) = toc (t0);
    end
    printf ('%-20s min %8.3f  median %8.3f ms\n', calls{c, 1}, 1e3 * min (t), 1e3 * median (t));
  end
end
