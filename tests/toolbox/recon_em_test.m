% irem: equal to a direct dense ML-EM / OS-EM loop, the likelihood never
% falls, zeros in data and background, the support, stacks, the common
% options (callback, tol, verbose) and the refusals before any work.

%!shared g, G, Gc, A, nx, nb, na, truth
%! nx = 16; nb = 24; na = 18;
%! g = irgeom (2, 'nx', nx, 'nb', nb, 'na', na, 'tiny', 0.01, 'support', 'ellipse 0 0 7 6');
%! G = irsystem (g, 'threads', 1);
%! Gc = irsystem (g, 'grouping', 'col', 'threads', 1);
%! A = sparse (G);
%! truth = zeros (nx);  truth(5:12, 4:13) = 3;  truth(7:9, 6:8) = 8;

%!function x = direct_em (A, y, r, x, niter, parts)
%!  % ML-EM / OS-EM written out on the dense matrix, in double: parts{k}
%!  % are the rows of subset k.
%!  A = full (A);
%!  for it = 1:niter
%!    for k = 1:numel (parts)
%!      Ak = A(parts{k}, :);
%!      ybar = Ak * x + r(parts{k});
%!      ratio = zeros (size (ybar));
%!      ratio(ybar > 0) = y(parts{k})(ybar > 0) ./ ybar(ybar > 0);
%!      s = Ak' * ones (numel (parts{k}), 1);
%!      up = zeros (size (x));
%!      up(s > 0) = (Ak(:, s > 0)' * ratio) ./ s(s > 0);
%!      x = x .* up;
%!    end
%!  end

%!test  # a tiny matrix: equal to the direct loop to rounding, ML-EM and OS-EM
%! rand ('seed', 1);
%! M = rand (9, 5);  M(2, :) = 0;  M(:, 4) = 0;      % an empty row, an unseen pixel
%! y = round (10 * rand (9, 1));  y(3) = 0;
%! r = 0.1 * (1:9)';  r(5) = 0;
%! for n = [1 3]
%!   parts = arrayfun (@(k) k:n:9, 1:n, 'UniformOutput', false);
%!   x = irem (M, y, 'background', r, 'niter', 7, 'subsets', n);
%!   ref = direct_em (M, y, r, ones (5, 1), 7, parts);
%!   assert (size (x), [5 1]);
%!   assert (x, ref, 1e-12 * max (ref));
%!   assert (x(4), 0);
%! end

%!test  # the stored matrix: the direct loop on sparse (G), ML-EM and OS-EM by angles
%! y = G * truth;
%! rows = reshape (1:nb*na, nb, na);
%! in = mask (G);
%! for n = [1 3]
%!   parts = arrayfun (@(k) reshape (rows(:, k:n:na), [], 1), 1:n, 'UniformOutput', false);
%!   x = irem (G, y, 'niter', 5, 'subsets', n, 'background', 0.5);
%!   ref = direct_em (A, y(:), 0.5 * ones (nb*na, 1), double (in(:)), 5, parts);
%!   assert (size (x), [nx nx]);
%!   assert (x(:), ref, 2e-5 * max (ref));
%!   assert (all (x(~in) == 0));
%! end

%!test  # the on-the-fly projector (subsets in full-size form) gives the stored matrix's result
%! y = G * truth;
%! P = irprojector (g, 'threads', 1);
%! for n = [1 3]
%!   xg = irem (G, y, 'niter', 3, 'subsets', n);
%!   xp = irem (P, y, 'niter', 3, 'subsets', n);
%!   assert (xp, xg, 1e-4 * max (xg(:)));
%! end

%!test  # ML-EM: the log-likelihood never decreases; zeros in the data and no background
%! randn ('seed', 3);  rand ('seed', 3);
%! ybar = G * truth;
%! y = max (0, round (ybar + sqrt (ybar) .* randn (size (ybar))));
%! y(:, 1:3) = 0;                                  % whole views of zero counts
%! [x, info] = irem (G, y, 'niter', 25);
%! assert (all (isfinite (x(:))) && all (x(:) >= 0));
%! assert (numel (info.cost), 25);
%! assert (all (isfinite (info.cost)));
%! assert (all (diff (info.cost) <= 1e-7 * abs (info.cost(2:end))), mat2str (diff (info.cost)', 3));
%! % the cost is the negative log-likelihood of the returned image
%! yb = G * x;
%! t = y > 0;
%! assert (info.cost(end), sum (yb(:)) - sum (y(t) .* log (yb(t))), 1e-9 * abs (info.cost(end)));
%! assert (info.method, 'irem');
%! assert (info.stopped, 'niter');
%! assert (numel (info.seconds), 25);

%!test  # a stack is reconstructed slice by slice; columns in give columns out
%! y1 = G * truth;  y2 = G * truth';
%! xs = irem (G, cat (3, y1, y2), 'niter', 3, 'subsets', 2);
%! assert (size (xs), [nx nx 2]);
%! assert (xs(:, :, 1), irem (G, y1, 'niter', 3, 'subsets', 2), 1e-12);
%! assert (xs(:, :, 2), irem (G, y2, 'niter', 3, 'subsets', 2), 1e-12);
%! xc = irem (G, [y1(:) y2(:)], 'niter', 3, 'subsets', 2);
%! assert (size (xc), [nx*nx 2]);
%! assert (xc, reshape (xs, [], 2), 1e-12);

%!test  # callback stops the run; tol stops it; verbose prints one line per iteration
%! y = G * truth;
%! seen = [];
%! [~, info] = irem (G, y, 'niter', 10, 'callback', @(x, info) info.niter >= 3);
%! assert (info.niter, 3);
%! assert (info.stopped, 'callback');
%! [~, info] = irem (G, y, 'niter', 500, 'tol', 1e-3);
%! assert (info.stopped, 'tol');
%! assert (info.change(end) < 1e-3 && all (info.change(1:end-1) >= 1e-3));
%! out = evalc ('irem (G, y, ''niter'', 2, ''verbose'', true);');
%! assert (numel (regexp (out, 'irem: iteration \d, cost [-0-9.e+]+, change [0-9.e+-]+, [0-9.]+ s\n')), 2, out);
%! assert (isempty (evalc ('irem (G, y, ''niter'', 2);')));

%!test  # refusals before any work, with the fix in the message
%! y = G * truth;
%! yn = y;  yn(3) = -1;
%! ynan = y;  ynan(4) = NaN;
%! cases = {
%!   @() irem (G, yn),                         'irplug:badValue', 'irem: counts y must not be negative; element 3 is -1'
%!   @() irem (G, ynan),                       'irplug:badValue', 'irem: y must be finite; element 4 is NaN'
%!   @() irem (G, y(:, 1:end-1)),              'irplug:badSize', 'irem: y must be 24x18 data of G (or 24x18xL, 432xL for a stack), got 24x17'
%!   @() irem (G, y, 'background', -1),        'irplug:badValue', 'irem: ''background'' must not be negative; element 1 is -1'
%!   @() irem (G, y, 'background', [1 2 3]),   'irplug:badSize', 'irem: ''background'' must be a scalar or the size of y (24x18), got 1x3'
%!   @() irem (G, y, 'subsets', 0),            'irplug:badOption', 'irem: ''subsets'' must be a whole number from 1 to 18 (the angles), got a 1x1 double'
%!   @() irem (Gc, y, 'subsets', 3),           'irplug:badGrouping', 'irem: ordered subsets (''subsets'' > 1) need a row-grouped matrix: irsystem (g, ''grouping'', ''row'')'
%!   @() irem (G', y),                         'irplug:badOption', 'irem: give the system operator G itself, not its transpose G'''
%!   @() irem (G, y, 'x0', -ones (nx)),        'irplug:badValue', 'irem: ''x0'' must not be negative for EM; element 54 is -1'
%!   @() irem (G, y, 'x0', ones (3)),          'irplug:badSize', 'irem: ''x0'' must be a 16x16 image (or 16x16x1), got 3x3'
%!   @() irem (G, y, 'niter', -1),             'irplug:badOption', 'irem: ''niter'' must be a whole number from 0 up, got a 1x1 double'
%!   @() irem (G, y, 'relax', 1),              'irplug:badOption', 'irem: unknown option ''relax''; the options are ''subsets'', ''background'', ''cost'', ''tol'', ''niter'', ''x0'', ''verbose'', ''callback'''
%!   @() irem ({1}, y),                        'irplug:badClass', 'irem: G must be an irsystem or irprojector operator or a numeric matrix, got a 1x1 cell'
%! };
%! check_refusals (cases);

%!test  # the image does not depend on whether the cost is asked for
%! y = G * truth;
%! for n = [1 3]
%!   x1 = irem (G, y, 'niter', 4, 'subsets', n, 'background', 0.5);
%!   [x2, info] = irem (G, y, 'niter', 4, 'subsets', n, 'background', 0.5);
%!   assert (x1, x2);
%!   assert (all (isfinite (info.cost)));
%! end
