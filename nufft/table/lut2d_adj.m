%LUT2D_ADJ  Adjoint of lut2d_forw: spread values onto periodic 2-D grids.
%
%  out = lut2d_adj(f, h1, h2, J, L, t, K, [order, flips])
%
%  f       M x N complex double       sample values
%  h1, h2  (Jd*Ld+1) x 1 double        kernel tables, both real or both complex
%  J, L    int32 [J1 J2], [L1 L2]
%  t       M x 2 real double           locations in grid units
%  K       int32 [K1 K2]               grid size
%  order   int32, default 0
%  flips   int32 [0 0], optional
%  out     (K1*K2) x N complex double  each column one grid, first dimension fastest
%
%  Example:
%    g = reshape(lut2d_adj(fm, h1, h2, J, L, tm, int32([K1 K2])), K1, K2);
%
%  Failures show fail: "<reason>" instead of raising an error.
%
%  See also lut2d_forw, lut1d_adj.
