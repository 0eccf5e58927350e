% fmg_forward / fmg_adjoint in Octave: a direct loop over the kernel weights,
% the transpose identity, the J = 1 neighbourhood with its periodic wrap,
% empty sample sets and the exact messages of refused calls.

%!function A = dense (J, kx, ky, K, px, py, s)
%!  % M x K^2 matrix from the definition: offsets -(J-1) .. J from floor(k),
%!  % weights s(|j|+1) * f^j.
%!  A = zeros (numel (kx), K*K);
%!  for i = 1:numel (kx)
%!    for jy = 1-J:J
%!      for jx = 1-J:J
%!        w = s(abs (jx) + 1) * px(i)^jx * s(abs (jy) + 1) * py(i)^jy;
%!        g = mod (floor (kx(i)) + jx, K) + K * mod (floor (ky(i)) + jy, K) + 1;
%!        A(i, g) += w;
%!      end
%!    end
%!  end

%!test
%! randn ('seed', 7); rand ('seed', 7);
%! for c = {[1 4 12], [2 8 30], [3 5 25], [4 16 40]}
%!   J = c{1}(1); K = c{1}(2); M = c{1}(3);
%!   kx = J - 1 - K + rand (M, 1) * 4 * K;
%!   ky = J - 1 - K + rand (M, 1) * 4 * K;
%!   kx(1) = J - 1 - K; ky(2) = J - 1 - K; kx(3) = K - 0.5;
%!   sgn = @(n) 2 * (rand (n, 1) > 0.5) - 1;
%!   px = sgn (M) .* (0.5 + rand (M, 1)); py = sgn (M) .* (0.5 + rand (M, 1));
%!   kx(5) = kx(4); ky(5) = ky(4); px(5) = px(4); py(5) = py(4);   % same location twice
%!   s = randn (J + 1, 1);
%!   A = dense (J, kx, ky, K, px, py, s);
%!   X = complex (randn (K), randn (K));
%!   v = complex (randn (M, 1), randn (M, 1));
%!   y = fmg_forward (X, J, kx, ky, K, px, py, s, M);
%!   G = fmg_adjoint (v, int32 (J), kx, ky, int32 (K), px, py, s, int32 (M));
%!   assert (size (y), [M 1]);
%!   assert (size (G), [K K]);
%!   assert (y, A * X(:), 1e-12 * max (abs (A * X(:))));
%!   assert (G(:), A.' * v, 1e-12 * max (abs (A.' * v)));
%!   assert (abs (v' * y - G(:)' * X(:)) < 1e-12 * norm (y) * norm (v));
%! end

%!test  # J = 1: four neighbours, the row neighbour of kx = K - 0.5 wraps to row 0
%! K = 4; s0 = 0.75; s1 = 0.25; px = 2; py = -0.5; v = complex (1, -2);
%! G = fmg_adjoint (v, 1.9, K - 0.5, 1, K, px, py, [s0; s1], 1);
%! want = zeros (K);
%! want(4, 2) = s0 * s0; want(1, 2) = s1 * px * s0;
%! want(4, 3) = s0 * s1 * py; want(1, 3) = s1 * px * s1 * py;
%! assert (G, want * v);
%! X = complex (reshape (0:15, K, K), reshape (100:-1:85, K, K));
%! y = fmg_forward (X, 1, K - 0.5, 1, K, px, py, [s0; s1], 1);
%! assert (y, sum (want(:) .* X(:)));

%!test  # no samples
%! y = fmg_forward (complex (ones (3), 1), 2, [], [], 3, [], [], [1 .5 .25], 0);
%! assert (size (y), [0 1]);
%! G = fmg_adjoint (complex (zeros (0, 1), 0), 2, [], [], 3, [], [], [1 .5 .25], 0);
%! assert (G, zeros (3));

%!function check_error (f, args, msg)
%!  try
%!    f (args{:});
%!    error ('fmg_test:noerror', 'no error, expected "%s"', msg);
%!  catch err
%!    assert (err.message, [func2str(f) ': ' msg]);
%!  end

%!test  # refused calls
%! X = complex (ones (4), 1); v = complex (ones (3, 1), 1);
%! a = {2, [0.5; 1; 2], [0; 3.5; -2.75], 4, [1; 2; 3], [1; 1; 1], [1; .5; .25], 3};
%! f = @fmg_forward; b = @fmg_adjoint;
%! check_error (f, [{X}, a(1:7)], 'Nine input arguments required.');
%! check_error (f, [{real(X)}, a], 'fmintau must be complex.');
%! check_error (b, [{real(v)}, a], 'V0 must be complex.');
%! check_error (f, [{single(X)}, a], 'fmintau must be complex double.');
%! check_error (f, [{X(1:3,:)}, a], 'fmintau must hold K*K values.');
%! check_error (b, [{v(1:2)}, a], 'V0 must hold M values.');
%! bad = a; bad{1} = 0; check_error (b, [{v}, bad], 'J must be at least 1.');
%! bad = a; bad{1} = NaN; check_error (f, [{X}, bad], 'J must be a finite number.');
%! bad = a; bad{4} = 0; check_error (f, [{X}, bad], 'K must be at least 1.');
%! bad = a; bad{8} = -1; check_error (b, [{v}, bad], 'M must be non-negative.');
%! bad = a; bad{2} = [0.5; 1]; check_error (f, [{X}, bad], 'kx must hold M values.');
%! bad = a; bad{7} = [1; .5]; check_error (b, [{v}, bad], 's must hold J+1 values.');
%! bad = a; bad{6} = single ([1; 1; 1]); check_error (f, [{X}, bad], 'py must be real double.');
%! bad = a; bad{2} = [0.5; -3.01; 2];
%! check_error (b, [{v}, bad], 'kx out of range: need J-1-K <= kx < 2^31-K-J.');
%! bad = a; bad{3} = [0; NaN; 1];
%! check_error (f, [{X}, bad], 'ky out of range: need J-1-K <= ky < 2^31-K-J.');
%! try
%!   [p, q] = fmg_adjoint (v, a{:});
%!   error ('fmg_test:noerror', 'no error');
%! catch err
%!   assert (err.message, 'fmg_adjoint: Too many output arguments.');
%! end
