%LAGADD1  Delay-and-sum of a waveform, and its transpose (single precision).
%
%  y = lagadd1('delaysum1,forw', h, d, nthread, x, Ny)
%  x = lagadd1('delaysum1,back', h, d, nthread, y)
%
%  Forward: y[n;m] = sum_{k=0}^{Nx-1} x[k] h[n - d[k;m]], n = 0..Ny-1,
%  m = 0..Nm-1, taking only terms with 0 <= n - d[k;m] <= Nh-1.
%  Back: x[k] = sum_m sum_n h[n - d[k;m]] y[n;m], the exact transpose.
%
%  h        single, any shape   waveform to be delayed (Nh elements)
%  d        Nx x Nm single      delays in samples, positive or negative;
%                               truncated towards zero
%  nthread  int32 scalar        requested threads (the work runs in one;
%                               other values than 1 print a warning)
%  x        single, Nx elements coefficients
%  Ny       int32 scalar >= 0   samples per output signal
%  y        forward: (Ny*Nm) x 1 single, signal m in elements m*Ny+1..(m+1)*Ny
%           back: single with Ny*Nm elements, any shape ([Ny Nm] or a column)
%
%  Called with no arguments, prints the usage. A failure prints the reason
%  on standard error and raises the error "lagadd1".
%
%  Example:
%    h = single(exp(-((0:31)' - 16).^2 / 20)); d = single([0 5; 12 -3]); x = single([1; 2]);
%    y = lagadd1('delaysum1,forw', h, d, int32(1), x, int32(64));
%    xb = lagadd1('delaysum1,back', h, d, int32(1), y);
