%LUT2D_FORW  Interpolate periodic 2-D grids to arbitrary locations by separable table lookup.
%
%  fm = lut2d_forw(ck, h1, h2, J, L, tm, [order, flips])
%
%  ck      K1 x K2 x N complex double   N grids
%  h1, h2  (Jd*Ld+1) x 1 double          kernel tables, both real or both complex
%  J, L    int32 [J1 J2], [L1 L2]        neighbours and table entries per unit
%  tm      M x 2 real double             locations (t1, t2) in grid units
%  order   int32, default 0              0 nearest entry, 1 linear (real tables)
%  flips   int32 [0 0], optional         only zeros are supported
%  fm      M x N complex double
%
%  Example (2-D non-uniform FFT of an image x, 2x oversampled):
%    Xk = fft2(x, 2*size(x,1), 2*size(x,2));
%    fm = lut2d_forw(complex(Xk), h1, h2, int32([J J]), int32([L L]), tm);
%
%  Failures show fail: "<reason>" instead of raising an error.
%
%  See also lut2d_adj, lut1d_forw.
