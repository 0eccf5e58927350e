% Table interpolation plug-ins in Octave: a direct slow evaluation, the
% adjoint identity, exact messages and shapes.

%!function A = dense1 (t, K, h, J, L, order)
%!  % M x K interpolation matrix from the definition: neighbours are the
%!  % integers k with t - J/2 < k <= t + J/2.
%!  c = floor (J*L/2);
%!  A = zeros (numel (t), K);
%!  for m = 1:numel (t)
%!    for k = ceil (t(m) - J/2 - 1):floor (t(m) + J/2)
%!      if k > t(m) - J/2
%!        d = t(m) - k;
%!        if order == 0
%!          w = h(c + floor (d*L + 0.5) + 1);
%!        else
%!          p = d*L; n = floor (p); a = p - n;
%!          w = (1-a)*h(c+n+1) + a*h(c+n+2);
%!        end
%!        A(m, mod (k, K) + 1) += w;
%!      end
%!    end
%!  end

%!function h = table (J, L, cplx)
%!  u = ((0:J*L)' - floor (J*L/2)) / L;
%!  h = exp (-u.^2);
%!  if cplx, h = complex (h, 0.3*u); end

%!test
%! rand ('seed', 1); randn ('seed', 1);
%! for c = {{6, 64, 0, false}, {6, 64, 1, false}, {4, 16, 0, true}, {1, 8, 0, false}}
%!   [J, L, order, cplx] = deal (c{1}{:});
%!   K = 16; M = 40; N = 3;
%!   h = table (J, L, cplx);
%!   t = (rand (M, 1) - 0.3) * 4 * K;
%!   A = dense1 (t, K, h, J, L, order);
%!   ck = complex (randn (K, N), randn (K, N));
%!   f = complex (randn (M, N), randn (M, N));
%!   fm = lut1d_forw (ck, h, int32 (J), int32 (L), t, int32 (order));
%!   ca = lut1d_adj (f, h, int32 (J), int32 (L), t, int32 (K), int32 (order));
%!   assert (size (fm), [M N]);
%!   assert (size (ca), [K N]);
%!   assert (fm, A*ck, 1e-12);
%!   assert (ca, A'*f, 1e-12);
%!   assert (abs (f(:)'*fm(:) - ca(:)'*ck(:)) < 1e-12 * norm (fm(:)) * norm (f(:)));
%! end

%!test
%! randn ('seed', 2); rand ('seed', 2);
%! for c = {{6, 64, 0, false}, {6, 64, 1, false}, {4, 16, 0, true}}
%!   [J, L, order, cplx] = deal (c{1}{:});
%!   K1 = 8; K2 = 6; M = 30; N = 2; J2 = 3; L2 = L/2;
%!   h1 = table (J, L, cplx); h2 = table (J2, L2, cplx);
%!   t = [(rand(M,1)*3-1)*K1, (rand(M,1)*3-1)*K2];
%!   A = kron (ones (1, K2), dense1 (t(:,1), K1, h1, J, L, order)) .* ...
%!       kron (dense1 (t(:,2), K2, h2, J2, L2, order), ones (1, K1));
%!   ck = complex (randn (K1, K2, N), randn (K1, K2, N));
%!   f = complex (randn (M, N), randn (M, N));
%!   fm = lut2d_forw (ck, h1, h2, int32 ([J J2]), int32 ([L L2]), t, int32 (order));
%!   g = lut2d_adj (f, h1, h2, int32 ([J J2]), int32 ([L L2]), t, int32 ([K1 K2]), int32 (order));
%!   assert (size (g), [K1*K2 N]);
%!   assert (fm, A*reshape (ck, K1*K2, N), 1e-12);
%!   assert (g, A'*f, 1e-12);
%! end

%!test  # J = 1 reads the nearest grid value, halfway takes the upper one
%! ck = complex ((0:7)', -(0:7)');
%! fm = lut1d_forw (ck, [1;1;1], int32 (1), int32 (2), [2.5; 2.4; -1; 8; 7.5]);
%! assert (fm, ck([4 3 8 1 1]));

%!test  # exact fail texts, no error raised
%! h = [0; .5; 1; .5; 0];
%! ck = complex ((1:4)', 0);
%! s = evalc ('lut1d_forw (ck, h, int32 (2))');
%! assert (strtrim (s), 'ans = fail: "7 inputs needed: (ck, h, J, L, tm, [order, flips])"');
%! s = evalc ('lut1d_forw (real (ck), h, int32 (2), int32 (2), 0.5);');
%! assert (strtrim (s), 'ans = fail: "lut1d_forw() failed"');
%! s = evalc ('lut2d_forw (ck, h, h, int32 (2), int32 (2), [0 0]);');
%! assert (strtrim (s), 'ans = fail: "lut2d_forw failed"');
%! s = evalc ('z = lut1d_forw (ck, h, int32 (2), int32 (2), 0.5, int32 (5));');
%! assert (z == 0);

%!test  # N = 0 columns
%! h = [0; .5; 1; .5; 0];
%! assert (size (lut1d_forw (complex (zeros (4, 0)), h, int32 (2), int32 (2), [0.1; 0.2])), [2 0]);
%! assert (size (lut1d_adj (complex (zeros (2, 0)), h, int32 (2), int32 (2), [0.1; 0.2], int32 (4))), [4 0]);

%!test  # sparse and outsized inputs, each in a child octave-cli so that a crash fails here
%! dir = tempname (); mkdir (dir);
%! fixtures = fullfile (dir, 'none.mat'); none = 0; save ('-binary', fixtures, 'none');
%! h = "randn (13, 1)"; t = "rand (10, 1)*8"; f = "complex (randn (10, 1), 1)";
%! cases = {
%!   "lut1d_forw (complex (randn (64, 1), 1), sparse (6*2^16+1, 1), int32 (6), int32 (2^16), rand (1000, 1)*64)", ...
%!     'h must be real or complex double (preferably real)', 'lut1d_forw() failed'
%!   ["lut1d_forw (sparse (complex (randn (8, 1), 1)), " h ", int32 (6), int32 (2), " t ")"], ...
%!     'mxIsComplexDouble', 'lut1d_forw() failed'
%!   ["lut1d_adj (" f ", " h ", int32 (6), int32 (2), sparse (" t "), int32 (8))"], ...
%!     'mxIsRealDouble', 'lut1d_adj() failed'
%!   ["lut2d_forw (complex (randn (8)), " h ", " h ", int32 ([6 6]), int32 ([2 2]), sparse (rand (10, 2)*8))"], ...
%!     'mxIsRealDouble', 'lut2d_forw failed'
%!   ["lut2d_adj (" f ", sparse (" h "), " h ", int32 ([6 6]), int32 ([2 2]), rand (10, 2)*8, int32 ([8 8]))"], ...
%!     'h must be real or complex double (preferably real)', 'lut2d_adj() failed'
%!   ["lut1d_adj (" f ", " h ", int32 (6), int32 (2), " t ", int32 (2^31-1))"], ...
%!     'output of 2147483647 x 1 complex values too large for this machine', 'lut1d_adj() failed'
%!   ["lut1d_adj (" f ", 1, int32 (2^28), int32 (0), " t ", int32 (8))"], ...
%!     'J must not exceed the table length', 'lut1d_adj() failed'
%! };
%! failed = child_cases (dir, fixtures, cases, @(status, out, c) status == 0 ...
%!                       && ! isempty (strfind (out, 'ACCEPTED')) ...
%!                       && ! isempty (strfind (out, [': ' c{2} "\n"])) ...
%!                       && ! isempty (strfind (out, ['fail: "' c{3} '"'])));
%! confirm_recursive_rmdir (false, 'local');
%! rmdir (dir, 's');
%! assert (isempty (failed), strjoin (failed, "\n"));

%!test  # any thread count gives the bits of the call without one
%! rand ('seed', 3); randn ('seed', 3);
%! J = 6; L = 64; K = [40 96]; M = 9000;
%! h = table (J, L, false);
%! t = [(rand(M,1)*4-1.5)*K(1), (rand(M,1)*4-1.5)*K(2)];
%! ck = complex (randn ([K 2]), randn ([K 2]));
%! f = complex (randn (M, 2), randn (M, 2));
%! Jv = int32 ([J J]); Lv = int32 ([L L]); o = int32 (1);
%! fm = lut2d_forw (ck, h, h, Jv, Lv, t, o);
%! g = lut2d_adj (f, h, h, Jv, Lv, t, int32 (K), o);
%! f1 = lut1d_forw (ck(:,1,1), h, int32 (J), int32 (L), t(:,1), o);
%! g1 = lut1d_adj (f, h, int32 (J), int32 (L), t(:,1), int32 (K(1)), o);
%! for nt = {2, int32(3), 5, 8}
%!   assert (isequal (lut2d_forw (ck, h, h, Jv, Lv, t, o, [], nt{1}), fm));
%!   assert (isequal (lut2d_adj (f, h, h, Jv, Lv, t, int32 (K), o, [], nt{1}), g));
%!   assert (isequal (lut1d_forw (ck(:,1,1), h, int32 (J), int32 (L), t(:,1), o, [], nt{1}), f1));
%!   assert (isequal (lut1d_adj (f, h, int32 (J), int32 (L), t(:,1), int32 (K(1)), o, [], nt{1}), g1));
%! end

%!test  # a thread count that is not a positive whole number: the fail answer
%! h = [0; .5; 1; .5; 0];
%! f = complex ([1; 2]);
%! for nt = {0, -1, 1.5, NaN, Inf, int32(0)}
%!   s = evalc ('lut1d_adj (f, h, int32 (2), int32 (2), [0.2; 1.7], int32 (4), [], [], nt{1});');
%!   assert (strtrim (s), 'ans = fail: "lut1d_adj() failed"');
%! end
