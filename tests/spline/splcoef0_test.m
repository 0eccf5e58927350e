% splcoef0 in Octave: the coefficients interpolate the samples with the zero
% continuation, the same numbers as in our C++ host, exact messages, usage
% text and shapes.

%!function b = bspline_at_integers (n)
%!  % Centred B-spline of degree n at -floor(n/2) .. floor(n/2), from the
%!  % truncated-power definition.
%!  x = -floor (n/2):floor (n/2);
%!  b = zeros (size (x));
%!  for k = 0:n+1
%!    t = x + (n+1)/2 - k;
%!    b += (-1)^k * nchoosek (n+1, k) * (t > 0) .* max (t, 0).^n;
%!  end
%!  b /= factorial (n);

%!function v = smooth_back (c, n)
%!  % Convolves c with the sampled B-spline along every dimension longer
%!  % than one (a dimension of one sample is not filtered), zero outside.
%!  b = bspline_at_integers (n);
%!  v = double (c);
%!  for d = 1:ndims (v)
%!    if size (v, d) > 1
%!      shape = ones (1, max (ndims (v), 2));
%!      shape(d) = numel (b);
%!      v = convn (v, reshape (b, shape), 'same');
%!    end
%!  end

%!function check_interpolation (s, pad)
%!  % The coefficients of s equal the middle of those of the zero-padded s,
%!  % and those convolved with the B-spline give back the padded samples.
%!  sz = size (s);
%!  psz = sz + 2*pad*(sz > 1);
%!  sp = zeros (psz, 'single');
%!  idx = arrayfun (@(n, p) (1:n) + p, sz, pad*(sz > 1), 'UniformOutput', false);
%!  sp(idx{:}) = s;
%!  for n = 2:5
%!    c = splcoef0 (s, n);
%!    cp = splcoef0 (sp, n);
%!    assert (class (c), 'single');
%!    assert (size (c), sz);
%!    scale = max (abs (double (cp(:))));
%!    assert (double (c), double (cp(idx{:})), 1e-5 * scale);
%!    assert (smooth_back (cp, n), double (sp), 2e-5 * scale);
%!  end

%!test
%! randn ('seed', 3);
%! check_interpolation (single (randn (7, 5)), 20);
%! check_interpolation (single (randn (5, 4, 6)), 20);
%! check_interpolation (single (randn (1, 9)), 20);
%! check_interpolation (single (randn (4, 1, 5)), 20);

%!test
%! % The same input gives the same numbers as in the C++ host.
%! v = single (reshape (mod ((0:23)*7, 11) - 5, 4, 3, 2));
%! want4 = single ([-107.451508, 108.097649, -100.410011, 67.8371811, 100.780159, -116.293144, ...
%!                  84.1741486, -13.1772804, -93.039505, 82.1035004, -21.1837978, -45.4152908, ...
%!                  89.7839584, -98.0126648, 85.251709, -20.7769585, -98.476265, 101.631355, ...
%!                  -37.5417671, -34.1621971, 78.1766129, -52.0638123, -29.9063339, 60.3548164]);
%! want3 = single ([-20.037365, 17.0497971, -16.7849808, 17.4209404, 14.7578249, -19.6231594, ...
%!                  18.6348495, -4.99319315, -17.2632637, 16.3428783, -7.08523893, -11.0249348]);
%! assert (isequal (splcoef0 (v, 4), reshape (want4, 4, 3, 2)));
%! assert (isequal (splcoef0 (v(:,:,1)), reshape (want3, 4, 3)));

%!test
%! % Degree: truncated, default 3, any numeric class.
%! randn ('seed', 4);
%! v = single (randn (5, 4));
%! assert (isequal (splcoef0 (v, 3.9), splcoef0 (v, 3)));
%! assert (isequal (splcoef0 (v, 2.5), splcoef0 (v, 2)));
%! assert (isequal (splcoef0 (v, int32 (4)), splcoef0 (v, 4)));
%! assert (isequal (splcoef0 (v), splcoef0 (v, 3)));
%! assert (isequal (splcoef0 (-v, 5), -splcoef0 (v, 5)));

%!test
%! % Errors and their messages, with what the core prints before them.
%! cases = {{{1}, '', 'splcoef0: First argument must be of single type'}, ...
%!          {{zeros(2), 0}, '', 'splcoef0: First argument must be of single type'}, ...
%!          {{single(ones (2, 2, 2, 2))}, '', 'splcoef0: First argument must be 2D or 3D'}, ...
%!          {{single(1), 1}, "Invalid spline degree\n", 'splcoef0: Change of basis failed'}, ...
%!          {{single(1), 0}, "Invalid spline degree\n", 'splcoef0: Change of basis failed'}, ...
%!          {{single(1), 6}, "Invalid spline degree\n", 'splcoef0: Change of basis failed'}, ...
%!          {{single(1), NaN}, "Invalid spline degree\n", 'splcoef0: Change of basis failed'}, ...
%!          {{single(1), []}, "Invalid spline degree\n", 'splcoef0: Change of basis failed'}, ...
%!          {{single(1), {3}}, "Invalid spline degree\n", 'splcoef0: Change of basis failed'}};
%! for i = 1:numel (cases)
%!   [args, printed, message] = deal (cases{i}{:});
%!   msg = '';
%!   out = evalc ('try, splcoef0 (args{:}); catch err, msg = err.message; end');
%!   assert (out, printed);
%!   assert (msg, message);
%! end

%!test
%! % Other argument counts print the usage text and return nothing.
%! usage = ["COEFF = splcoef0(Val, deg);\n[in]\n\tVal    : original values - single type\n" ...
%!          "\tdeg    : (opt) degree of spline basis {default:3}\n[out]\n\tCOEFF  : bspline coefficients array\n"];
%! assert (evalc ('splcoef0 ()'), usage);
%! assert (evalc ('splcoef0 (single (1), 3, 3)'), usage);

%!test
%! % Empty dimensions keep their shape; an imaginary part is ignored.
%! assert (size (splcoef0 (single (zeros (3, 0, 2)))), [3 0 2]);
%! assert (size (splcoef0 (single (zeros (0, 5)))), [0 5]);
%! randn ('seed', 5);
%! re = single (randn (4, 3)); im = single (randn (4, 3));
%! c = splcoef0 (complex (re, im));
%! assert (isreal (c));
%! assert (isequal (c, splcoef0 (re)));
