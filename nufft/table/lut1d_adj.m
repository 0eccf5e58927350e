%LUT1D_ADJ  Spread values at arbitrary locations onto a periodic 1-D grid: the adjoint of lut1d_forw.
%
%  ck = lut1d_adj(f, h, J, L, t, K)
%  ck = lut1d_adj(f, h, J, L, t, K, order)
%  ck = lut1d_adj(f, h, J, L, t, K, order, flips)
%  ck = lut1d_adj(f, h, J, L, t, K, order, flips, nthread)
%
%  f      M x N complex double   sample values (N columns spread alike); must
%                                be complex: use complex(f) for real data
%  h      (J*L+1) x 1 double     kernel table as for lut1d_forw, real or
%                                complex (a complex table is conjugated and
%                                always read at the nearest entry)
%  J      int32 scalar           grid points that each sample reaches
%  L      int32 scalar           table entries per grid unit
%  t      M x 1 real double      sample locations in grid units, any value
%                                below 1e9 in magnitude (the grid is periodic)
%  K      int32 scalar           grid size, at least 1
%  order  int32 scalar, default 0   0: nearest table entry; 1: linear
%                                (real h and even J*L only)
%  flips  int32 scalar, default 0   only 0 is supported
%  nthread  int32 or double scalar, default 1   threads to use: a positive
%                                whole number; [] for order and flips keeps
%                                their defaults. Lowered (with a warning) to
%                                the samples and to four per core. The result
%                                has the same bits for every thread count.
%
%  ck     K x N complex double   ck(k+1,n) = sum over the samples m that reach
%                                grid point k of conj(kernel(t(m)-k)) * f(m,n)
%
%  For the same h, J, L, order and locations, lut1d_adj is the exact
%  conjugate transpose of lut1d_forw: f' * lut1d_forw(c, ...) equals
%  lut1d_adj(f, ...)' * c up to rounding. The output is zeroed before
%  the values are added, so repeated calls give the same result.
%
%  The call never raises an error. A bad argument prints a line
%  "FAIL <file> <line>: <reason>" on standard error and shows
%  ans = fail: "lut1d_adj() failed"; a wrong argument count shows the
%  expected call instead.
%
%  Example:
%    K = 16; J = 4; L = 64;
%    u = (-J*L/2:J*L/2)' / L;  h = exp(-u.^2 / 0.5);   % Gaussian kernel table
%    t = [0.5; 3.2; 15.9];                              % locations in grid units
%    f = complex([1; 2; 3]);
%    ck = lut1d_adj(f, h, int32(J), int32(L), t, int32(K));
%    % it is the adjoint of lut1d_forw: both inner products agree
%    c = complex(randn(K, 1), randn(K, 1));
%    [f' * lut1d_forw(c, h, int32(J), int32(L), t), ck' * c]
%
%  See also lut1d_forw, lut2d_adj.
