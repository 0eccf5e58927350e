% exactexp and cexpprod in Octave: the one-liners they replace, the plain
% column-by-column loop bit for bit, edge cases and exact messages.

%!function y = column_loop (x, u, v)
%!  % The transform as defined: column l outermost, the exponent recomputed
%!  % for every column, products u*v in the class of the inputs, exp, cos,
%!  % sin and the sums in double.
%!  [N, L] = size (x); [D, M] = size (v);
%!  y = complex (zeros (M, L, class (x)), zeros (M, L, class (x)));
%!  for l = 1:L
%!    for m = 1:M
%!      y_re = 0; y_im = 0;
%!      for n = 1:N
%!        s_re = 0; s_im = 0;
%!        for d = 1:D
%!          ur = real (u(d,n)); ui = imag (u(d,n)); vr = real (v(d,m)); vi = imag (v(d,m));
%!          s_re = s_re + double (ur*vr - ui*vi);
%!          s_im = s_im + double (ui*vr + vi*ur);
%!        end
%!        mag = exp (-s_re); c = cos (s_im); sn = sin (-s_im);
%!        xr = double (real (x(n,l))); xi = double (imag (x(n,l)));
%!        y_im = y_im + (xr*(sn*mag) + xi*(c*mag));
%!        y_re = y_re + ((c*mag)*xr - (sn*mag)*xi);
%!      end
%!      y(m,l) = complex (cast (y_re, class (x)), cast (y_im, class (x)));
%!    end
%!  end

%!function z = crandn (varargin)
%!  z = complex (randn (varargin{:}), randn (varargin{:}));

%!function z = csingle (z)
%!  z = complex (single (real (z)), single (imag (z)));

%!function assert_error (expr, msg)
%!  try
%!    evalin ('caller', [expr ';']);
%!    error ('no error from: %s', expr);
%!  catch err
%!    assert (err.message, msg);
%!  end

%!test  # the one-liner exp(-(v.'*u))*x, double and single
%! randn ('seed', 3);
%! N = 40; L = 3; D = 2; M = 25;
%! x = crandn (N, L); u = complex (0.5*randn (D, N), 10*randn (D, N)); v = crandn (D, M);
%! y = exactexp (x, u, v);
%! assert (size (y), [M L]);
%! assert (class (y), 'double');
%! ref = exp (-(v.'*u)) * x;
%! assert (y, ref, -1e-12);
%! ys = exactexp (single (x), single (u), single (v));
%! assert (class (ys), 'single');
%! assert (iscomplex (ys));
%! ref = exp (-(double (single (v)).' * double (single (u)))) * double (single (x));
%! assert (double (ys), ref, 1e-5 * norm (ref(:), inf));

%!test  # bit for bit the plain loop, in both classes; L = 17 spans two column blocks
%! randn ('seed', 4);
%! for c = {{5, 17, 2, 3}, {6, 2, 3, 4}, {4, 3, 0, 2}}
%!   [N, L, D, M] = deal (c{1}{:});
%!   x = crandn (N, L); u = complex (randn (D, N), 50*randn (D, N)); v = crandn (D, M);
%!   if D == 0, u = complex (zeros (0, N)); v = complex (zeros (0, M)); end
%!   assert (isequal (exactexp (x, u, v), column_loop (x, u, v)));
%!   % complex () keeps single () from narrowing an empty u or v to real
%!   xs = csingle (x); us = csingle (u); vs = csingle (v);
%!   assert (isequal (exactexp (xs, us, vs), column_loop (xs, us, vs)));
%! end

%!test  # N = 0 gives zeros; D = 0 gives the column sums of x in every row
%! v = crandn (3, 4);
%! y = exactexp (complex (zeros (0, 2)), complex (zeros (3, 0)), v);
%! assert (y, zeros (4, 2));
%! x = crandn (5, 2);
%! y = exactexp (x, complex (zeros (0, 5)), complex (zeros (0, 3)));
%! assert (y, repmat (sum (x, 1), 3, 1), -1e-15);

%!test  # the one-liner A'*exp(-u*v.'), either vector complex, double and single
%! randn ('seed', 5); rand ('seed', 5);
%! N = 50; L = 4; M = 9;
%! A = crandn (N, L);
%! for c = {{rand(N, 1), complex(randn(M, 1), 20*randn(M, 1))}, ...
%!          {complex(0.3*randn(N, 1), 20*randn(N, 1)), randn(M, 1)}}
%!   [u, v] = deal (c{1}{:});
%!   D = cexpprod (A, u, v);
%!   assert (size (D), [L M]);
%!   assert (D, A' * exp (-u * v.'), -1e-12);
%!   Ds = cexpprod (single (A), single (u), single (v));
%!   assert (class (Ds), 'single');
%!   A1 = double (single (A)); u1 = double (single (u)); v1 = double (single (v));
%!   ref = A1' * exp (-u1 * v1.');
%!   assert (double (Ds), ref, 1e-6 * norm (ref(:), inf));
%! end

%!test  # M = 0 gives L x 0; u = 0 gives sum(conj(A)) in every column
%! A = crandn (6, 3);
%! assert (size (cexpprod (A, rand (6, 1), complex (zeros (0, 1)))), [3 0]);
%! D = cexpprod (A, zeros (6, 1), complex ([1; -2], [3; 0.5]));
%! assert (D, repmat (sum (conj (A), 1).', 1, 2), -1e-15);
%! As = single (crandn (20000, 2));
%! Ds = cexpprod (As, single (zeros (20000, 1)), single (complex (1, 1)));
%! assert (Ds, single (sum (conj (double (As)), 1).'));

%!test  # exact error texts
%! x = crandn (4, 2); u = crandn (1, 4); v = crandn (1, 3);
%! assert_error ('exactexp (x, u)', 'exactexp: Three input arguments required');
%! assert_error ('[a, b] = exactexp (x, u, v)', 'exactexp: One output argument required.');
%! F = 'exactexp: exactexp() failed';
%! assert_error ('exactexp (single (x), real (u), v)', F);  % class differs before complexity
%! assert_error ('exactexp (x, u, single (v))', F);
%! assert_error ('exactexp (real (x), u, v)', F);
%! assert_error ('exactexp (x, complex (real (u), 0) + 0, v)', F);  % narrowed to real
%! assert_error ('exactexp (x, u, real (v))', F);
%! assert_error ('exactexp (x, crandn (1, 3), v)', F);
%! assert_error ('exactexp (x, u, crandn (2, 3))', F);
%! assert_error ('exactexp (int32 (real (x)), u, v)', F);
%! assert_error ('exactexp (x, u, true (1, 3))', F);
%! assert_error ('exactexp (sparse (x), u, v)', F);
%! assert_error ('exactexp (complex (zeros (0, 2^31)), complex (zeros (1, 0)), v)', F);  % 32-bit counts
%! A = crandn (4, 2); r = rand (4, 1); c = crandn (3, 1);
%! assert_error ('cexpprod (A, r)', 'cexpprod: Three input arguments required');
%! assert_error ('[a, b] = cexpprod (A, r, c)', 'cexpprod: One output argument required.');
%! F = 'cexpprod: cexpprod() failed';
%! assert_error ('cexpprod (single (A), r, c)', F);
%! assert_error ('cexpprod (A, r, single (c))', F);
%! assert_error ('cexpprod (real (A), r, c)', F);
%! assert_error ('cexpprod (A, r, real (c))', F);
%! assert_error ('cexpprod (A, complex (r, 1), c)', F);
%! assert_error ('cexpprod (A, rand (3, 1), c)', F);
%! assert_error ('cexpprod (A, rand (4, 2), c)', F);
%! assert_error ('cexpprod (A, r, c.'')', F);
%! assert_error ('cexpprod (A, int32 (r), c)', F);
%! assert_error ('cexpprod (sparse (A), r, c)', F);
%! assert_error ('cexpprod (complex (zeros (0, 2^31)), zeros (0, 1), c)', F);

%!test  # usage text with no arguments; a lone text argument does nothing
%! s = evalc ('exactexp');
%! assert (strncmp (s, "Usage: y = function(x, u, v);\nin:\n\tx\t[N L]\tcomplex vector(s)\n", 56));
%! assert (numel (strfind (s, "\n")), 13);
%! s = evalc ('cexpprod');
%! assert (strncmp (s, "Usage: D = function(A, u, v);\nin:\n\tA\t[N L]\tcomplex matrix\n", 54));
%! assert (isempty (evalc ('exactexp (''x'')')));
%! assert (isempty (evalc ('cexpprod (''x'')')));
