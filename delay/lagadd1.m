%LAGADD1  Delay-and-sum of a waveform, and its transpose (single precision).
%
%  y = lagadd1('delaysum1,forw', h, d, nthread, x, Ny)
%  x = lagadd1('delaysum1,back', h, d, nthread, y)
%
%  Forward: y[n;m] = sum_{k=0}^{Nx-1} x[k] h[n - d[k;m]], n = 0..Ny-1,
%  m = 0..Nm-1, taking only terms with 0 <= n - d[k;m] <= Nh-1.
%  Back: x[k] = sum_m sum_n h[n - d[k;m]] y[n;m], the exact transpose.
%  (Indices from 0; times and delays are counted in samples.)
%
%  h        real single, any shape (Nh elements)   waveform to be delayed
%  d        Nx x Nm real single    delays in samples, positive or negative;
%                                  truncated towards zero
%  nthread  int32 scalar           requested threads (the work runs in one;
%                                  a value other than 1 prints the warning
%                                  "only 1 thread done")
%  x        real single, Nx elements   coefficients (forward input)
%  Ny       int32 scalar >= 0      samples per output signal
%  y        forward output: (Ny*Nm) x 1 real single, signal m in elements
%           m*Ny+1 .. (m+1)*Ny; back input: real single with Ny*Nm elements,
%           any shape ([Ny Nm] or a column)
%  x        back output: Nx x 1 real single
%
%  Called with no arguments, prints the usage. A failure prints
%  "FAIL lagadd1 <line>: <reason>" on standard error and raises the error
%  "lagadd1".
%
%  Example:
%    h = single(exp(-((0:31)' - 16).^2 / 20));   % waveform of 32 samples
%    d = single([0 5; 12 -3]);                   % 2 coefficients x 2 signals
%    x = single([1; 2]);
%    y = lagadd1('delaysum1,forw', h, d, int32(1), x, int32(64));   % 128 x 1
%    xb = lagadd1('delaysum1,back', h, d, int32(1), y);
%    [y' * y, x' * xb]                           % equal: back is the transpose
