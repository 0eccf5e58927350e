% irnufft2, irnufft1 and the exponential wrappers: the raw plug-in calls bit
% for bit, the direct sums, adjoint identities, shapes and refusals.

%!function r = mismatch (A, x, y)
%!  % |<A x, y> - <x, A' y>| relative to |A x| |y|.
%!  Ax = A * x;  Aty = A' * y;
%!  r = abs (y(:)' * Ax(:) - sum (conj (Aty(:)) .* x(:))) / (norm (Ax(:)) * norm (y(:)));

%!test  # 2-D: the raw calls bit for bit, the direct sum, the adjoint
%! rand ('state', 2);  randn ('state', 2);
%! N = [12 16];  M = 150;
%! om = pi * (2 * rand (M, 2) - 1);
%! A = irnufft2 (om, N);
%! assert ({A.K, A.J, size(A), size(A')}, {2 * N, [6 6], [M prod(N)], [prod(N) M]});
%! x = randn (N) + 1i * randn (N);
%! % the same steps by hand (the operator's FFT passes round differently)
%! g = zeros (A.K);
%! i1 = mod ((0:N(1) - 1) - N(1) / 2, A.K(1)) + 1;  i2 = mod ((0:N(2) - 1) - N(2) / 2, A.K(2)) + 1;
%! g(i1, i2) = x .* A.scale;
%! tm = [om(:, 1) * A.K(1) / (2*pi), om(:, 2) * A.K(2) / (2*pi)];
%! J = int32 ([6 6]);  L = int32 ([A.L A.L]);
%! y = lut2d_forw (complex (fft2 (g)), A.h1, A.h2, J, L, tm, int32 (1));
%! assert (A * x, y, 1e-13 * norm (y));
%! z = randn (M, 1) + 1i * randn (M, 1);
%! G = lut2d_adj (z, A.h1, A.h2, J, L, tm, int32 (A.K), int32 (1));
%! G = ifft2 (reshape (G, A.K)) * prod (A.K);
%! assert (A' * z, G(i1, i2) .* A.scale, 1e-13 * norm (G(:)));
%! % the direct sum
%! [n1, n2] = ndgrid ((0:N(1) - 1) - N(1) / 2, (0:N(2) - 1) - N(2) / 2);
%! y0 = exp (-1i * (om(:, 1) * n1(:).' + om(:, 2) * n2(:).')) * x(:);
%! assert (norm (A * x - y0) / norm (y0) < 1e-4);
%! assert (mismatch (A, x, z) < 1e-12);
%! % odd sizes, other grid and neighbourhood
%! B = irnufft2 (om, [9 7], [20 16], [4 5]);
%! xb = randn (9, 7);
%! [m1, m2] = ndgrid (-4:4, -3:3);
%! yb = exp (-1i * (om(:, 1) * m1(:).' + om(:, 2) * m2(:).')) * xb(:);
%! assert (norm (B * xb - yb) / norm (yb) < 1e-2);
%! assert (mismatch (B, xb, z) < 1e-12);

%!test  # 2-D shapes and classes: image, pages, columns; real and single inputs
%! om = pi * (2 * rand (40, 2) - 1);
%! A = irnufft2 (om, 8);
%! x = randn (8, 8, 3);
%! Y = A * x;
%! assert (size (Y), [40 3]);
%! assert (Y(:, 2), A * x(:, :, 2), 1e-12);
%! assert (A * reshape (x, 64, 3), Y);
%! assert (class (A * single (x(:, :, 1))), 'double');
%! assert (A * single (x(:, :, 1)), A * double (single (x(:, :, 1))));
%! assert (A * int8 (3 * ones (8)), A * (3 * ones (8)));
%! X = A' * Y;
%! assert (size (X), [8 8 3]);
%! assert (X(:, :, 3), A' * Y(:, 3), 1e-12);
%! % a real operand is promoted to complex inside: a sample at frequency 0
%! % sums the image, whatever the narrowing of its imaginary part
%! assert (abs (irnufft2 ([0 0], 8) * ones (8) - 64) < 1e-3);

%!test  # 1-D: the direct sum, the adjoint, columns
%! rand ('state', 4);
%! om = pi * (2 * rand (90, 1) - 1);
%! for N = [32 33]
%!   A = irnufft1 (om, N);
%!   x = randn (N, 2) + 1i * randn (N, 2);
%!   n = (0:N - 1) - floor (N / 2);
%!   y0 = exp (-1i * om * n) * x;
%!   assert (norm (A * x - y0) / norm (y0) < 1e-4);
%!   assert (size (A' * y0), [N 2]);
%!   assert (mismatch (A, x, randn (90, 2)) < 1e-12);
%! end
%! A = irnufft1 (om, 16, 40, 4);
%! assert ({A.K, A.J, size(A)}, {40, 4, [90 16]});
%! g = zeros (40, 1);  x = randn (16, 1);
%! g(mod ((0:15) - 8, 40) + 1) = x .* A.scale;
%! assert (isequal (A * x, lut1d_forw (complex (fft (g)), A.h, int32 (4), int32 (A.L), om * 40 / (2*pi), int32 (1))));

%!test  # NUFFT refusals
%! om = zeros (5, 2);
%! cases = {
%!   @() irnufft2 (om), 'irplug:badSize', 'irnufft2: takes om, N and optionally K and J: irnufft2 (om, N, K, J)'
%!   @() irnufft2 (zeros (5, 3), 8), 'irplug:badSize', 'irnufft2: om must be a real, finite M-by-2 matrix of frequencies (radians), got a 5x3 double'
%!   @() irnufft2 ([0 NaN], 8), 'irplug:badSize', 'irnufft2: om must be a real, finite M-by-2 matrix of frequencies (radians), got a 1x2 double'
%!   @() irnufft2 (om, 8.5), 'irplug:badSize', 'irnufft2: N must be 1 or 2 whole numbers of at least 1, got a 1x1 double'
%!   @() irnufft2 (om, 8, 6), 'irplug:badSize', 'irnufft2: K must be at least N ([8 8]), got [6 6]'
%!   @() irnufft2 (om, 8, 16, 20), 'irplug:badSize', 'irnufft2: J must be at most K ([16 16]), got [20 20]'
%!   @() irnufft2 (om, 8) * ones (8, 7), 'irplug:badSize', 'irnufft2: x must be an N1-by-N2 image (8x8), got 8x7'
%!   @() irnufft2 (om, 8)' * ones (4, 1), 'irplug:badSize', 'irnufft2: y must be M-by-k with M = 5 frequencies, got 4x1'
%!   @() irnufft2 (om, 8) * 'a', 'irplug:badClass', 'irnufft2: the operand must be a numeric array, got ''a'''
%!   @() irnufft1 (om, 8), 'irplug:badSize', 'irnufft1: om must be a real, finite M-by-1 matrix of frequencies (radians), got a 5x2 double'
%!   @() irnufft1 (om(:, 1), 8) * ones (7, 1), 'irplug:badSize', 'irnufft1: x must be N-by-k with N = 8, got 7x1'
%! };
%! check_refusals (cases);

%!test  # accuracy rule: over a grid of N, K/N and J, every accepted transform meets its stated accuracy
%! rand ('state', 11);  randn ('state', 11);
%! om = pi * (2 * rand (300, 1) - 1);
%! om(1:2) = [-pi; pi * (1 - 1e-9)];               % the band edges too
%! for N = [16 61 128]
%!   n = (0:N - 1)' - floor (N / 2);
%!   E = exp (-1i * om * n');
%!   x = randn (N, 3) + 1i * randn (N, 3);
%!   for alpha = [1 1.1 1.25 1.5 2 3]
%!     for J = [2 3 4 6 8 12]
%!       K = ceil (alpha * N);
%!       if J > K
%!         continue;
%!       end
%!       try
%!         A = irnufft1 (om, N, K, J);
%!       catch err
%!         assert (err.identifier, 'irplug:lowAccuracy');
%!         assert (alpha < 2 || J < 4);
%!         continue;
%!       end
%!       y0 = E * x;
%!       e = max (sqrt (sumsq (A * x - y0)) ./ sqrt (sumsq (y0)));
%!       b0 = E' * y0;
%!       e = max (e, max (sqrt (sumsq (A' * y0 - b0)) ./ sqrt (sumsq (b0))));
%!       assert (e <= A.accuracy && A.accuracy <= 1e-2, sprintf ('N %d K %d J %d: error %.3g, stated %.3g', N, K, J, e, A.accuracy));
%!       assert (alpha > 1);
%!     end
%!   end
%! end
%! % the defaults, 2-D, and the refusals of the cases that gave useless results
%! om2 = pi * (2 * rand (400, 2) - 1);
%! A = irnufft2 (om2, [20 17]);
%! [n1, n2] = ndgrid ((0:19) - 10, (0:16) - 8);
%! x = randn (20, 17);
%! y0 = exp (-1i * (om2(:, 1) * n1(:).' + om2(:, 2) * n2(:).')) * x(:);
%! assert (norm (A * x - y0) / norm (y0) < A.accuracy);
%! assert (A.accuracy < 4e-5);
%! check_refusals ({
%!   @() irnufft2 (om2, 16, 16, 16), 'irplug:lowAccuracy', 'irnufft2: N = [16 16], K = [16 16], J = [16 16] give an expected relative error of 5.4, above 1e-2; use a larger grid K (the default 2*N with J = 6 gives about 1e-5) or more neighbours J'
%!   @() irnufft2 (om2, 64, [128 64]), 'irplug:lowAccuracy', 'irnufft2: N = [64 64], K = [128 64], J = [6 6] give an expected relative error of 1.7, above 1e-2; use a larger grid K (the default 2*N with J = 6 gives about 1e-5) or more neighbours J'
%!   @() irnufft1 (om, 256, 256), 'irplug:lowAccuracy', 'irnufft1: N = 256, K = 256, J = 6 give an expected relative error of 1.7, above 1e-2; use a larger grid K (the default 2*N with J = 6 gives about 1e-5) or more neighbours J'
%! });

%!test  # scaling factors for long signals: memory linear in N (a dense N x (J*L+1) step could not run)
%! N = 2^20;
%! A = irnufft1 ([0; pi / 2], N);
%! y = A * ones (N, 1);
%! assert (abs (y(1) - N) / N < 1e-5);
%! assert (abs (y(2)) / N < 1e-5);
%! assert (numel (A.scale), N);

%!test  # empty stacks, sparse operands, frequencies beyond the grid's range, the thread option
%! om = pi * (2 * rand (7, 2) - 1);
%! A = irnufft2 (om, 16);
%! assert ({size(A * zeros (16, 16, 0)), size(A * zeros (256, 0)), size(A' * zeros (7, 0))}, {[7 0], [7 0], [16 16 0]});
%! assert (iscomplex (A * zeros (16, 16, 0)));
%! B = irnufft1 (om(:, 1), 16);
%! assert ({size(B * zeros (16, 0)), size(B' * zeros (7, 0))}, {[7 0], [16 0]});
%! assert ({irnufft2(om, 16).threads, irnufft2(om, 16, 'threads', 1).threads}, {nproc(), 1});
%! check_refusals ({
%!   @() A' * sparse (ones (7, 1)), 'irplug:badClass', 'irnufft2: the operand must be a full array, got a sparse one; use full (x)'
%!   @() A * sparse (ones (16)), 'irplug:badClass', 'irnufft2: the operand must be a full array, got a sparse one; use full (x)'
%!   @() B' * sparse (ones (7, 1)), 'irplug:badClass', 'irnufft1: the operand must be a full array, got a sparse one; use full (x)'
%!   @() irnufft2 ([0 0; 0 -2e9], 16), 'irplug:badValue', 'irnufft2: om(2,2) = -2e+09 is beyond the 1.963e+08 radians this grid allows (1e9 grid units); om is periodic in 2*pi: reduce it with mod (om + pi, 2*pi) - pi'
%!   @() irnufft1 (1e15, 16), 'irplug:badValue', 'irnufft1: om(1,1) = 1e+15 is beyond the 1.963e+08 radians this grid allows (1e9 grid units); om is periodic in 2*pi: reduce it with mod (om + pi, 2*pi) - pi'
%!   @() irnufft2 (om, 16, 'thread', 2), 'irplug:badOption', 'irnufft2: unknown option ''thread''; the options are ''threads'''
%! });

%!test  # threads: the same bits for any thread count, forward and adjoint, stacks
%! rand ('state', 12);  randn ('state', 12);
%! om = pi * (2 * rand (3000, 2) - 1);
%! x = randn (24, 20, 3) + 1i * randn (24, 20, 3);
%! z = randn (3000, 3) + 1i * randn (3000, 3);
%! A1 = irnufft2 (om, [24 20], 'threads', 1);
%! y1 = A1 * x;  b1 = A1' * z;
%! for n = 2:max (2, nproc ())                    % counts above the cores are lowered to them
%!   A = irnufft2 (om, [24 20], 'threads', n);
%!   assert (isequal (A * x, y1) && isequal (A' * z, b1), sprintf ('%d threads', n));
%! end
%! B1 = irnufft1 (om(:, 1), 40, 'threads', 1);
%! B2 = irnufft1 (om(:, 1), 40, 'threads', 2);
%! xb = randn (40, 2);
%! assert (isequal (B2 * xb, B1 * xb) && isequal (B2' * z, B1' * z));

%!test  # normal operator: A'*(w.*(A*x)) as one convolution, against the NUFFT and the exact dense normal matrix
%! rand ('state', 13);  randn ('state', 13);
%! for N = {[12 10], [9 7]}
%!   N = N{1};  M = 300;
%!   om = pi * (2 * rand (M, 2) - 1);
%!   w = rand (M, 1);
%!   A = irnufft2 (om, N);
%!   [n1, n2] = ndgrid ((0:N(1) - 1) - floor (N(1) / 2), (0:N(2) - 1) - floor (N(2) / 2));
%!   E = exp (-1i * (om(:, 1) * n1(:).' + om(:, 2) * n2(:).'));
%!   x = randn ([N 2]) + 1i * randn ([N 2]);
%!   T = normal (A, w);
%!   z = T (x);
%!   assert (size (z), [N 2]);
%!   for j = 1:2
%!     zj = z(:, :, j);
%!     d = E' * (w .* (E * reshape (x(:, :, j), [], 1)));
%!     assert (norm (zj(:) - d) / norm (d) < 1e-6);
%!     a = A' * (w .* (A * x(:, :, j)));
%!     assert (norm (zj(:) - a(:)) / norm (a(:)) < 2 * A.accuracy);
%!   end
%!   % no weights: A'A, self-adjoint to single-precision rounding
%!   T1 = normal (A);
%!   xr = randn (N);  v = randn (N) + 1i * randn (N);
%!   z1 = T1 (xr);  zv = T1 (v);
%!   assert (abs (v(:)' * z1(:) - zv(:)' * xr(:)) < 1e-6 * norm (z1(:)) * norm (v(:)));
%!   d1 = E' * (E * xr(:));
%!   assert (norm (z1(:) - d1) / norm (d1) < 1e-6);
%! end
%! check_refusals ({
%!   @() normal (A, ones (5, 1)), 'irplug:badSize', 'irnufft2: normal (A, w) needs w with M = 300 real, finite weights, got a 5x1 double'
%!   @() T (ones (3)), 'irplug:badSize', 'irnufft2: the normal operator takes N1-by-N2 images (9x7), got 3x3'
%! });

%!test  # irexactexp: any inputs, the plug-in's numbers
%! randn ('state', 6);
%! x = randn (30, 2);  u = randn (2, 30) + 1i * randn (2, 30);  v = randn (2, 12);
%! y = irexactexp (x, u, v);
%! assert (isequal (y, exactexp (complex (x), u, complex (v))));
%! assert (y, exp (-(v.' * u)) * x, 1e-12 * norm (y));
%! % the trap it removes: complex() on the caller's side does not survive a transpose
%! t = complex ((0:9)' * 1e-3);
%! assert (isreal (t.'));
%! assert (size (irexactexp (x(:, 1), u(1, :), t.')), [10 1]);
%! ys = irexactexp (single (x), u, v);
%! assert (class (ys), 'single');
%! assert (isequal (ys, exactexp (complex (single (x)), single (u), complex (single (v)))));
%! for c = {{x, u(:, 1:29), v}, 'irexactexp: u must have one column per row of x (30), got 2x29'; ...
%!          {x, u, v(1, :)}, 'irexactexp: v must have as many rows as u (2), got 1x12'; ...
%!          {x, 'u', v}, 'irexactexp: u must be a numeric matrix, got ''u'''}.'
%!   try
%!     irexactexp (c{1}{:});
%!     error ('accepted');
%!   catch err
%!     assert (err.message, c{2});
%!   end
%! end

%!test  # ircexpprod: either vector complex, the plug-in's numbers
%! randn ('state', 7);
%! A = randn (50, 3);  u = rand (50, 1) + 1i * randn (50, 1);  v = (0:7)' / 8;
%! D = ircexpprod (A, u, v);
%! assert (isequal (D, cexpprod (complex (A), u, v)));
%! assert (D, A' * exp (-u * v.'), 1e-12 * norm (D));
%! ur = rand (50, 1);  vc = 1i * (0:7)';
%! D2 = ircexpprod (A, complex (ur), vc);      % u complex with zero imaginary part
%! assert (isequal (D2, cexpprod (complex (A), ur, vc)));
%! assert (D2, A' * exp (-ur * vc.'), 1e-12 * norm (D2));
%! assert (class (ircexpprod (single (A), u, v)), 'single');
%! try
%!   ircexpprod (A, u, vc);
%!   error ('accepted');
%! catch err
%!   assert (err.message, 'ircexpprod: u and v cannot both have imaginary parts (the plug-in takes exactly one complex vector)');
%! end
%! try
%!   ircexpprod (A, u(1:49), v);
%!   error ('accepted');
%! catch err
%!   assert (err.message, 'ircexpprod: u must be a vector of 50 values (one per row of A), got 49x1');
%! end

%!test  # irfmg_forward, irfmg_adjoint: real data, the plug-ins' numbers, a transposed pair
%! rand ('state', 8);  randn ('state', 8);
%! K = 16;  J = 2;  M = 40;  s = [1 0.5 0.1];
%! kx = K * rand (M, 1);  ky = K * rand (1, M);           % a row works too
%! px = 0.9 + 0.2 * rand (M, 1);  py = ones (M, 1);
%! X = randn (K);  v = randn (M, 1);
%! y = irfmg_forward (X, J, kx, ky, px, py, s);
%! assert (isequal (y, fmg_forward (complex (X), J, kx, ky(:), K, px, py, s(:), M)));
%! G = irfmg_adjoint (v, J, kx, ky, K, px, py, s);
%! assert (isequal (G, fmg_adjoint (complex (v), J, kx, ky(:), K, px, py, s(:), M)));
%! assert (abs (v' * y - G(:)' * X(:)) < 1e-12 * norm (y) * norm (v));
%! check_refusals ({
%!   @() irfmg_forward (X(:, 1:15), J, kx, ky, px, py, s), 'irplug:badSize', 'irfmg_forward: X must be a square K-by-K numeric grid, got a 16x15 double'
%!   @() irfmg_forward (X, 0, kx, ky, px, py, s), 'irplug:badSize', 'irfmg_forward: J must be a whole number of at least 1, got a 1x1 double'
%!   @() irfmg_forward (X, J, kx, ky(1:39), px, py, s), 'irplug:badSize', 'irfmg_forward: ky must be a real vector of M = 40 values (as kx), got a 1x39 double'
%!   @() irfmg_forward (X, J, kx, ky, px, py, [1 2]), 'irplug:badSize', 'irfmg_forward: s must hold J+1 = 3 real kernel weights, got a 1x2 double'
%!   @() irfmg_adjoint (v(1:3), J, kx, ky, K, px, py, s), 'irplug:badSize', 'irfmg_adjoint: v must be a vector of M = 40 values (as kx), got a 3x1 double'
%!   @() irfmg_adjoint (v, J, kx, ky, 0, px, py, s), 'irplug:badSize', 'irfmg_adjoint: K must be a whole number of at least 1, got a 1x1 double'
%! });
