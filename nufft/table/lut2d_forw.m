%LUT2D_FORW  Interpolate periodic 2-D grids to arbitrary locations by separable table lookup.
%
%  fm = lut2d_forw(ck, h1, h2, J, L, tm)
%  fm = lut2d_forw(ck, h1, h2, J, L, tm, order)
%  fm = lut2d_forw(ck, h1, h2, J, L, tm, order, flips)
%  fm = lut2d_forw(ck, h1, h2, J, L, tm, order, flips, nthread)
%
%  The interpolation step of a 2-D non-uniform FFT: each location takes the
%  J1 x J2 grid points nearest to it, weighted by the product of two kernels
%  looked up in tables h1 (first dimension) and h2 (second dimension). In
%  each dimension the table layout, the choice of neighbours and the
%  periodic wrap are those of lut1d_forw.
%
%  ck      K1 x K2 x N complex double  N periodic grids (a K1 x K2 array is
%                                      one grid); must be complex: use
%                                      complex(ck) for real data
%  h1      (J1*L1+1) x 1 double        kernel table of dimension 1: entry
%                                      floor(J1*L1/2) + n + 1 holds the kernel
%                                      at offset n/L1 grid units
%  h2      (J2*L2+1) x 1 double        kernel table of dimension 2; h1 and h2
%                                      both real (preferred) or both complex
%  J       int32 [J1 J2]               grid points per dimension that
%                                      contribute to one sample
%  L       int32 [L1 L2]               table entries per grid unit
%  tm      M x 2 real double           locations: column 1 along dimension 1,
%                                      column 2 along dimension 2, in grid
%                                      units, below 1e9 in magnitude
%                                      (the grid is periodic)
%  order   int32 scalar, default 0     0: nearest table entry; 1: linear
%                                      (real tables and even Jd*Ld only)
%  flips   int32 [0 0], optional       only zeros are supported
%  nthread int32 or double scalar,     threads to use, a positive whole
%          default 1                   number; give [] for order and flips
%                                      to keep their defaults. Lowered (with
%                                      a warning) to the samples and to four
%                                      per core. The result has the same
%                                      bits for every thread count.
%
%  fm      M x N complex double        fm(m,n) = sum over k2, k1 of
%                                      h2-kernel(t2-k2) * h1-kernel(t1-k1) *
%                                      ck(mod(k1,K1)+1, mod(k2,K2)+1, n)
%
%  The call never raises an error. A bad argument prints a line
%  "FAIL <file> <line>: <reason>" on standard error and shows
%  ans = fail: "lut2d_forw failed"; a wrong argument count shows the
%  expected call instead.
%
%  Example:
%    % interpolate the 2x oversampled spectrum of an 8 x 8 image to 3 frequencies
%    N = 8; K = 2*N; J = 6; L = 256;
%    u = (-J*L/2:J*L/2)' / L;  h = exp(-u.^2 / 1.5);     % Gaussian kernel table
%    x = zeros(N); x(3, 5) = 1;                          % the image
%    Xk = fft2(x, K, K);                                 % values on the K x K grid
%    om = [0.3 -1.2; 2.0 0.7; -2.9 3.1];                 % frequencies (radians)
%    tm = om * K / (2*pi);                               % locations in grid units
%    fm = lut2d_forw(complex(Xk), h, h, int32([J J]), int32([L L]), tm)
%
%  See also lut2d_adj, lut1d_forw.
