%LUT2D_ADJ  Spread values onto periodic 2-D grids: the adjoint of lut2d_forw.
%
%  out = lut2d_adj(f, h1, h2, J, L, t, K)
%  out = lut2d_adj(f, h1, h2, J, L, t, K, order)
%  out = lut2d_adj(f, h1, h2, J, L, t, K, order, flips)
%  out = lut2d_adj(f, h1, h2, J, L, t, K, order, flips, nthread)
%
%  f       M x N complex double         sample values (N columns spread
%                                       alike); must be complex
%  h1, h2  (J1*L1+1) x 1, (J2*L2+1) x 1 double   kernel tables as for
%                                       lut2d_forw, both real or both complex
%                                       (complex tables are conjugated)
%  J       int32 [J1 J2]                grid points per dimension that each
%                                       sample reaches
%  L       int32 [L1 L2]                table entries per grid unit
%  t       M x 2 real double            locations in grid units (column d
%                                       along dimension d), below 1e9 in
%                                       magnitude (the grid is periodic)
%  K       int32 [K1 K2]                grid size, each at least 1
%  order   int32 scalar, default 0      0: nearest entry; 1: linear (real
%                                       tables and even Jd*Ld only)
%  flips   int32 [0 0], optional        only zeros are supported
%  nthread int32 or double scalar,      threads to use, a positive whole
%          default 1                    number; give [] for order and flips
%                                       to keep their defaults. Lowered (with
%                                       a warning) to the samples and to four
%                                       per core. The result has the same
%                                       bits for every thread count.
%
%  out     (K1*K2) x N complex double   each column one grid, first dimension
%                                       fastest: reshape(out(:,n), K1, K2)
%
%  For the same tables, J, L, order and locations, lut2d_adj is the exact
%  conjugate transpose of lut2d_forw. The output is zeroed before the values
%  are added.
%
%  The call never raises an error. A bad argument prints a line
%  "FAIL <file> <line>: <reason>" on standard error and shows
%  ans = fail: "lut2d_adj() failed"; a wrong argument count shows the
%  expected call instead.
%
%  Example:
%    K1 = 16; K2 = 12; J = 4; L = 128;
%    u = (-J*L/2:J*L/2)' / L;  h = exp(-u.^2 / 0.8);     % Gaussian kernel table
%    t = [1.5 2.25; 15.8 0.1; 7 -3];                     % locations in grid units
%    f = complex([1; -2; 0.5], [0; 1; 0]);
%    g = reshape(lut2d_adj(f, h, h, int32([J J]), int32([L L]), t, int32([K1 K2])), K1, K2);
%    % the adjoint of lut2d_forw: both inner products agree
%    c = complex(randn(K1, K2), randn(K1, K2));
%    [f' * lut2d_forw(c, h, h, int32([J J]), int32([L L]), t), g(:)' * c(:)]
%
%  See also lut2d_forw, lut1d_adj.
