%LUT1D_FORW  Interpolate a periodic 1-D grid to arbitrary locations by table lookup.
%
%  fm = lut1d_forw(ck, h, J, L, tm, [order, flips])
%
%  ck     K x N complex double   grid values (N columns interpolated alike)
%  h      (J*L+1) x 1 double     kernel table, real or complex; entry
%                                floor(J*L/2)+n holds the kernel at n/L
%  J, L   int32 scalars          neighbours per sample, table entries per unit
%  tm     M x 1 real double      locations in grid units (periodic, any value)
%  order  int32, default 0       0 nearest table entry, 1 linear (real h only)
%  flips  int32, default 0       only 0 is supported
%  fm     M x N complex double
%
%  The call never raises an error: a failure is shown as the text
%  fail: "<reason>" and fm is left unassigned or zero.
%
%  Example:
%    K = 64; J = 6; L = 512; h = interp_kernel_table;   % any (J*L+1) x 1 table
%    fm = lut1d_forw(complex(fft(x, K)), h, int32(J), int32(L), tm);
%
%  See also lut1d_adj, lut2d_forw.
