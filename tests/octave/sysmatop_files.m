function [nx, ny, nb, na, G, d, colf, rowf, bcol, brow] = sysmatop_files (seed)
  % A small random system matrix G (weights a single holds exactly, one
  % pixel outside the support), saved column and row grouped into a fresh
  % directory d and read back into the buffers bcol and brow.
  nx = 6; ny = 5; nb = 7; na = 4;
  rand ('seed', seed); randn ('seed', seed);
  G = sprand (nb*na, nx*ny, 0.3);
  G = spfun (@(v) double (single (v)), G);
  G(:, 8) = 0;
  d = tempname (); mkdir (d);
  colf = fullfile (d, 'G_col.wtf'); rowf = fullfile (d, 'G_row.wtf');
  sz = {int32(nx), int32(ny), int32(nb), int32(na)};
  sysmatop ('vlm:save', colf, G, sz{:});
  sysmatop ('vlm:save', rowf, G, sz{:}, int32 (0), int32 (1));
  bcol = sysmatop ('vlm:read', colf, int32 (0));
  brow = sysmatop ('vlm:read', rowf, int32 (0));
end
