%LUT1D_FORW  Interpolate a periodic 1-D grid to arbitrary locations by table lookup.
%
%  fm = lut1d_forw(ck, h, J, L, tm)
%  fm = lut1d_forw(ck, h, J, L, tm, order)
%  fm = lut1d_forw(ck, h, J, L, tm, order, flips)
%  fm = lut1d_forw(ck, h, J, L, tm, order, flips, nthread)
%
%  The interpolation step of a 1-D non-uniform FFT: each sample location
%  takes the J grid points nearest to it, weighted by an interpolation kernel
%  that is looked up in a finely sampled table, never evaluated.
%
%  ck     K x N complex double   grid values on a periodic grid of K points
%                                (grid point k, 0-based, in row k+1); the N
%                                columns are interpolated alike. Must be
%                                complex: use complex(ck) for real data.
%  h      (J*L+1) x 1 double     kernel table, real (preferred) or complex:
%                                entry floor(J*L/2) + n + 1 holds the kernel
%                                at offset n/L grid units, n = -floor(J*L/2)
%                                .. J*L - floor(J*L/2)
%  J      int32 scalar           grid points that contribute to one sample
%  L      int32 scalar           table entries per grid unit
%  tm     M x 1 real double      sample locations in grid units: location t
%                                lies between grid points floor(t) and
%                                floor(t)+1; any value below 1e9 in
%                                magnitude (the grid is periodic, so -1
%                                stands for K-1)
%  order  int32 scalar, default 0   0: nearest table entry (the upper one
%                                when halfway); 1: linear between the two
%                                nearest entries (real h and even J*L only)
%  flips  int32 scalar, default 0   only 0 is supported
%  nthread  int32 or double scalar, default 1   threads to use: a positive
%                                whole number; [] for order and flips keeps
%                                their defaults. Lowered (with a warning) to
%                                the samples and to four per core. The result
%                                has the same bits for every thread count.
%
%  fm     M x N complex double   fm(m,n) = sum over the J grid points k
%                                nearest to tm(m) of kernel(tm(m)-k) *
%                                ck(mod(k,K)+1, n); with a complex table the
%                                kernel is the complex table entry
%
%  The contributing grid points for location t are k = koff+1 .. koff+J with
%  koff = floor(t - J/2).
%
%  The call never raises an error. A bad argument prints a line
%  "FAIL <file> <line>: <reason>" on standard error and shows
%  ans = fail: "lut1d_forw() failed"; a wrong argument count shows the
%  expected call instead. fm is then unassigned, or all zero when the
%  failure came after it was made.
%
%  Example:
%    K = 16; J = 4; L = 64;                 % grid size, neighbours, entries per unit
%    u = (-J*L/2:J*L/2)' / L;                % table offsets in grid units
%    h = exp(-u.^2 / 0.5);                   % a Gaussian kernel table
%    ck = complex(cos(2*pi*(0:K-1)' / K));   % grid values
%    tm = [0; 2.5; 7.25; -1.5];              % sample locations in grid units
%    fm = lut1d_forw(ck, h, int32(J), int32(L), tm)
%    % the same sum for the third location, written out
%    k = floor(tm(3) - J/2) + (1:J)';
%    direct = sum(h(floor((tm(3) - k) * L + 0.5) + J*L/2 + 1) .* ck(mod(k, K) + 1))
%
%  See also lut1d_adj, lut2d_forw.
