%LUT1D_ADJ  Adjoint of lut1d_forw: spread values at arbitrary locations onto a periodic grid.
%
%  ck = lut1d_adj(f, h, J, L, t, K, [order, flips])
%
%  f      M x N complex double   sample values
%  h      (J*L+1) x 1 double     kernel table, real or complex (complex tables
%                                always use the nearest entry, conjugated)
%  J, L   int32 scalars          neighbours per sample, table entries per unit
%  t      M x 1 real double      locations in grid units
%  K      int32 scalar           grid size
%  order  int32, default 0       0 nearest table entry, 1 linear
%  flips  int32, default 0       only 0 is supported
%  ck     K x N complex double
%
%  For the same h, J, L and locations, lut1d_adj is the exact conjugate
%  transpose of lut1d_forw.  Failures show fail: "<reason>" instead of an error.
%
%  See also lut1d_forw, lut2d_adj.
