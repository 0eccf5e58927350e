% lagadd1 in Octave: the worked example shared with the host tests, a direct
% sum in both directions, the transpose identity, thread counts, shapes of y
% and the failures.

%!function [y, x] = direct (h, d, xin, yin, Ny)
%!  % Both directions straight from the sums, in double.
%!  [Nx, Nm] = size (d);
%!  Nh = numel (h);
%!  y = zeros (Ny, Nm);
%!  x = zeros (Nx, 1);
%!  for m = 1:Nm
%!    for k = 1:Nx
%!      for n = 0:Ny-1
%!        j = n - fix (double (d(k, m)));
%!        if j >= 0 && j < Nh
%!          y(n+1, m) += double (xin(k)) * double (h(j+1));
%!          x(k) += double (h(j+1)) * double (yin(n+1, m));
%!        end
%!      end
%!    end
%!  end
%!  y = y(:);

%!test  # the worked example: the same numbers as in our host
%! h = single ([1 2 3 4]); d = single ([0 1; -2 5]);
%! y = lagadd1 ('delaysum1,forw', h, d, int32 (1), single ([1; 10]), int32 (3));
%! assert (class (y), 'single');
%! assert (y, single ([31; 42; 3; 0; 1; 2]));
%! x = lagadd1 ('delaysum1,back', h, d, int32 (1), single ([1 0; 0 0; 0 1]));
%! assert (x, single ([3; 3]));

%!test  # direct sums, fractional and out-of-range delays, transpose identity
%! randn ('seed', 5); rand ('seed', 5);
%! for c = {[16 12 3 20], [40 20 5 25], [5 11 2 30], [30 11 4 3]}
%!   Nh = c{1}(1); Nx = c{1}(2); Nm = c{1}(3); Ny = c{1}(4);
%!   h = single (randn (Nh, 1));
%!   d = single (round ((rand (Nx, Nm) * (Nh + Ny + 4)) - Nh - 2));
%!   d(1:4) = [1.9 -1.9 Ny -Nh];
%!   x = single (randn (1, Nx));
%!   yin = single (randn (Ny, Nm));
%!   y = lagadd1 ('delaysum1,forw', h, d, int32 (1), x, int32 (Ny));
%!   xb = lagadd1 ('delaysum1,back', h, d, int32 (1), yin);
%!   [yref, xref] = direct (h, d, x, yin, Ny);
%!   assert (size (y), [Ny*Nm 1]);
%!   assert (size (xb), [Nx 1]);
%!   assert (double (y), yref, 1e-5 * (1 + max (abs (yref))));
%!   assert (double (xb), xref, 1e-5 * (1 + max (abs (xref))));
%!   lhs = double (y)' * double (yin(:));
%!   rhs = double (x) * double (xb);
%!   assert (abs (lhs - rhs) < 1e-5 * norm (double (y)) * norm (double (yin(:))));
%! end

%!test  # other thread counts and any shape of y give the same result
%! randn ('seed', 7);
%! h = single (randn (3, 3)); d = single (fix (randn (6, 2) * 4)); x = single (randn (6, 1));
%! y1 = lagadd1 ('delaysum1,forw', h, d, int32 (1), x, int32 (10));
%! y4 = lagadd1 ('delaysum1,forw', h, d, int32 (4), x, int32 (10));
%! assert (y4, y1);
%! yin = single (randn (10, 2));
%! x1 = lagadd1 ('delaysum1,back', h, d, int32 (1), yin);
%! assert (lagadd1 ('delaysum1,back', h, d, int32 (2), yin(:)), x1);
%! assert (lagadd1 ('delaysum1,back', h, d, int32 (1), yin(:)'), x1);
%! assert (lagadd1 ('delaysum1,back', h, d, int32 (1), reshape (yin, 4, 5)), x1);

%!test  # usage text with no arguments
%! s = evalc ('lagadd1 ()');
%! usage = ["\n\ny[n;m] = sum_{k=0}^{Nx-1} x[k] h[n - d[k;m]], n=0,...,Ny-1, m=0,...,Nm-1\n" ...
%!          "for 0 <= n - d[k;m] <= Nh - 1\n\ny = function('delaysum1,forw', h, d, nthread, x, Ny)\n" ...
%!          "\ty: (single) [Ny Nm]\n\n\th: (single) [Nh 1] function to be delayed\n" ...
%!          "\td: (int32) [Nx Nm] delays (positive or negative)\n\tx: (single) [Nx 1] coefficients\n" ...
%!          "\tnthread: (int32) # of threads\n\tNy: (int32) output size\n\n" ...
%!          "x = function('delaysum1,back', h, d, nthread, y)\n\tx: (single) [Nx 1]\n" ...
%!          "\ty: (single) [Ny Nm] or [Ny*Nm 1]\n\n"];
%! assert (s, usage);

%!test  # every refusal raises the error "lagadd1"
%! h = single (1:5); d = single (ones (4, 2)); x = single (ones (4, 1)); nt = int32 (1);
%! bad = {{'delaysum1,forw', double(h), d, nt, x, int32(6)},
%!        {'delaysum1,forw', h, int32(d), nt, x, int32(6)},
%!        {'delaysum1,forw', h, d, 1, x, int32(6)},
%!        {'delaysum1,forw', h, d, nt, single(ones(3, 1)), int32(6)},
%!        {'delaysum1,forw', h, d, nt, x, int32(-1)},
%!        {'delaysum1,forw', h, d, nt, x},
%!        {'delaysum1,back', h, d, nt, single(ones(7, 1))},
%!        {'DelaySum1,forw', h, d, nt, x, int32(6)},
%!        {'delaysum1,forw', h, single(zeros(1, 1000)), nt, single(1), int32(2^31-1)},
%!        {single(1), 'delaysum1,forw'}};
%! for i = 1:numel (bad)
%!   try
%!     evalc ('z = lagadd1 (bad{i}{:});');
%!     error ('case %d was accepted', i);
%!   catch err
%!     assert (err.message, 'lagadd1: lagadd1');
%!   end
%! end
%! % a valid command with no output requested
%! try
%!   lagadd1 ('delaysum1,forw', h, d, nt, x, int32 (6));
%!   error ('accepted without an output');
%! catch err
%!   assert (err.message, 'lagadd1: lagadd1');
%! end
