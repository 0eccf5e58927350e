% irpwls: beta = 0 gives the weighted least-squares solution of `\`; both
% solvers never raise the cost and reach the minimiser that a dense solve
% gives (quadratic penalty) or each other's (Huber, hyperbola); the penalty
% is the one of the penaltydiff plug-in; stacks; refusals before any work.

%!shared g, Gr, Gc, nx, nb, na, truth, y, W, in
%! nx = 16; nb = 24; na = 18;
%! g = irgeom (2, 'nx', nx, 'nb', nb, 'na', na, 'tiny', 0.01, 'support', 'ellipse 0 0 7 6');
%! Gr = irsystem (g, 'threads', 1);
%! Gc = irsystem (g, 'grouping', 'col', 'threads', 1);
%! in = mask (Gr);
%! truth = zeros (nx);  truth(5:12, 4:13) = 2;  truth(7:9, 6:8) = 4;
%! randn ('seed', 8);  rand ('seed', 8);
%! y = Gr * truth + 0.3 * randn (nb, na);
%! W = 0.5 + rand (nb, na);

%!function H = penalty_hessian (nx, ny, in)
%!  % C' diag (wk) C of the quadratic penalty, built from the plug-in's
%!  % differences of unit images and its tight weights.
%!  off = int32 ([1 nx nx+1 nx-1]);
%!  N = nx * ny;
%!  C = zeros (N * 4, N);
%!  for j = 1:N
%!    e = zeros (N, 1, 'single');  e(j) = 1;
%!    C(:, j) = double (reshape (penaltydiff ('forw', e, off, 1, 1), [], 1));
%!  end
%!  wk = double (penaltydiff ('wk,tight', single (in), off, 1, 1));
%!  H = C' * diag (wk(:)) * C;

%!test  # beta = 0, full rank: the weighted least-squares solution of \
%! rand ('seed', 5);
%! M = 0.3 * rand (14, 6) + [eye(6); eye(6); eye(2, 6)];
%! yy = M * [1; 2; 3; 0.5; 1; 2] + 0.1 * rand (14, 1);
%! w = 0.5 + rand (14, 1);
%! ref = (M' * diag (w) * M) \ (M' * (w .* yy));
%! [x, info] = irpwls (M, yy, 'weights', w, 'niter', 400, 'nonneg', false);
%! assert (x, ref, 1e-8 * norm (ref));
%! assert (info.solver, 'sqs');
%! assert (all (diff (info.cost) <= 1e-12 * info.cost(1)));
%! % with a background: the solution of the shifted data
%! x = irpwls (M, yy, 'weights', w, 'background', 0.2, 'niter', 400, 'nonneg', false);
%! assert (x, (M' * diag (w) * M) \ (M' * (w .* (yy - 0.2))), 1e-8 * norm (ref));

%!test  # quadratic penalty: both solvers descend to the minimiser of a dense solve
%! beta = 1;
%! A = full (sparse (Gr));
%! H = penalty_hessian (nx, nx, in);
%! s = find (in);
%! K = A(:, s)' * diag (W(:)) * A(:, s) + beta * H(s, s);
%! ref = zeros (nx);
%! ref(s) = K \ (A(:, s)' * (W(:) .* y(:)));
%! assert (all (ref(s) > 0));                     % so non-negativity is not active
%! [xs, is] = irpwls (Gr, y, 'weights', W, 'beta', beta, 'niter', 200);
%! [xc, ic] = irpwls (Gc, y, 'weights', W, 'beta', beta, 'niter', 60);
%! assert ({is.solver, ic.solver}, {'sqs', 'cd'});
%! for info = {is, ic}
%!   c = info{1}.cost;
%!   assert (all (diff (c) <= 1e-6 * abs (c(2:end))), mat2str (diff (c)', 3));
%! end
%! assert (norm (xs(:) - ref(:)) / norm (ref(:)) < 2e-3);
%! assert (norm (xc(:) - ref(:)) / norm (ref(:)) < 2e-3);
%! % the recorded cost is Phi of the returned image
%! phi = 0.5 * sum (W(:) .* (y(:) - A * xs(:)) .^ 2) + beta * 0.5 * xs(:)' * H * xs(:);
%! assert (is.cost(end), phi, 1e-5 * phi);

%!test  # edge-preserving potentials: never rising, and the two solvers agree
%! for pot = {'huber', 'hyper'}
%!   [xs, is] = irpwls (Gr, y, 'weights', W, 'beta', 1, 'potential', pot{1}, 'delta', 0.5, 'niter', 200);
%!   [xc, ic] = irpwls (Gc, y, 'weights', W, 'beta', 1, 'potential', pot{1}, 'delta', 0.5, 'niter', 60);
%!   for c = {is.cost, ic.cost}
%!     assert (all (diff (c{1}) <= 1e-6 * abs (c{1}(2:end))), [pot{1} ' ' mat2str(diff (c{1})', 3)]);
%!   end
%!   assert (norm (xs(:) - xc(:)) / norm (xs(:)) < 5e-3, pot{1});
%!   assert (all (xc(:) >= 0) && all (xs(:) >= 0) && all (xc(~in) == 0) && all (xs(~in) == 0));
%! end
%! % ordered subsets head for the same image
%! [xo, io] = irpwls (Gr, y, 'weights', W, 'beta', 1, 'potential', 'huber', 'delta', 0.5, 'niter', 20, 'subsets', 3);
%! [xs, is] = irpwls (Gr, y, 'weights', W, 'beta', 1, 'potential', 'huber', 'delta', 0.5, 'niter', 20);
%! assert (io.cost(end) < is.cost(end));

%!test  # stacks slice by slice, for both solvers
%! y2 = Gr * truth';
%! for G = {Gr, Gc}
%!   xs = irpwls (G{1}, cat (3, y, y2), 'beta', 1, 'niter', 3);
%!   assert (size (xs), [nx nx 2]);
%!   assert (xs(:, :, 2), irpwls (G{1}, y2, 'beta', 1, 'niter', 3), 1e-10);
%! end

%!test  # refusals before any work, with the call that fixes them
%! Wn = W;  Wn(5) = -1;
%! cases = {
%!   @() irpwls (Gr, y, 'solver', 'cd'),       'irplug:badGrouping', 'irpwls: coordinate descent needs a column-grouped matrix: irsystem (g, ''grouping'', ''col'')'
%!   @() irpwls (Gc, y, 'subsets', 3),         'irplug:badGrouping', 'irpwls: ordered subsets (''subsets'' > 1) need a row-grouped matrix: irsystem (g, ''grouping'', ''row'')'
%!   @() irpwls (Gc, y, 'nonneg', false),      'irplug:badOption', 'irpwls: coordinate descent keeps x >= 0; for ''nonneg'', false use ''solver'', ''sqs'''
%!   @() irpwls (Gr, y, 'potential', 'abs'),   'irplug:badOption', 'irpwls: ''potential'' must be ''quad'', ''huber'' or ''hyper'', got ''abs'''
%!   @() irpwls (Gr, y, 'delta', 0),           'irplug:badOption', 'irpwls: ''delta'' must be a real scalar > 0, got a 1x1 double'
%!   @() irpwls (Gr, y, 'beta', -1),           'irplug:badOption', 'irpwls: ''beta'' must be a real scalar >= 0, got a 1x1 double'
%!   @() irpwls (Gr, y, 'weights', Wn),        'irplug:badValue', 'irpwls: ''weights'' must not be negative; element 5 is -1'
%!   @() irpwls (Gr, y, 'weights', W(1:3)),    'irplug:badSize', 'irpwls: ''weights'' must be a scalar or the size of y (24x18), got 1x3'
%!   @() irpwls (Gr, y, 'solver', 'newton'),   'irplug:badOption', 'irpwls: ''solver'' must be ''auto'', ''cd'' or ''sqs'', got ''newton'''
%!   @() irpwls (Gr, y(:, 1:5)),               'irplug:badSize', 'irpwls: y must be 24x18 data of G (or 24x18xL, 432xL for a stack), got 24x5'
%!   @() irpwls (ones (5, 3), ones (5, 1), 'solver', 'cd'), 'irplug:badClass', 'irpwls: coordinate descent needs a column-grouped irsystem: irsystem (g, ''grouping'', ''col''), or ''solver'', ''sqs'''
%! };
%! check_refusals (cases);

%!test  # the potential's one-pass weights and value equal a direct evaluation, stacks included
%! rand ('seed', 3);
%! d = single (2 * rand (7, 3, 2) - 1);  d(2, 1, 1) = 0;  d(3, 2, 2) = 0.5;
%! wg = single (rand (7, 3));  wc = single (rand (7, 3));
%! dl = 0.5;  t = double (d);
%! psis = {@(t) t .^ 2 / 2, ...
%!         @(t) (abs (t) <= dl) .* t .^ 2 / 2 + (abs (t) > dl) .* (dl * abs (t) - dl ^ 2 / 2), ...
%!         @(t) dl ^ 2 * (sqrt (1 + (t / dl) .^ 2) - 1)};
%! dpsis = {@(t) t, @(t) max (-dl, min (dl, t)), @(t) t ./ sqrt (1 + (t / dl) .^ 2)};
%! for kind = 1:3
%!   [gw, cw, v] = penaltydiff ('pot', d, wg, wc, [kind dl]);
%!   assert ({class(gw), size(gw), class(cw), size(cw), class(v)}, {'single', [7 3 2], 'single', [7 3 2], 'double'});
%!   dp = dpsis{kind} (t);
%!   w = dp ./ t;  w(t == 0) = 1;
%!   assert (double (gw), bsxfun (@times, double (wg), dp), 1e-6);
%!   assert (double (cw), bsxfun (@times, double (wc), w), 1e-6);
%!   ref = sum (reshape (bsxfun (@times, double (wg), psis{kind} (t)), [], 1));
%!   assert (v, ref, 1e-6 * ref);
%!   % the derivative alone, without curvature weights
%!   assert (penaltydiff ('pot', d, wg, single ([]), [kind dl]), gw);
%! end
%! fail ('[a, b] = penaltydiff (''pot'', d, wg, wc(1:6, :), [2 dl]);', 'penaltydiff');
%! fail ('penaltydiff (''pot'', d, wg, wc, [4 dl])', 'penaltydiff');

%!test  # the image does not depend on whether the cost is asked for
%! for s = {{Gr, 'subsets', 3}, {Gr}, {Gc}}
%!   args = [s{1}(1), {y, 'beta', 1, 'potential', 'huber', 'delta', 0.5, 'niter', 4}, s{1}(2:end)];
%!   x1 = irpwls (args{:});
%!   [x2, i2] = irpwls (args{:});
%!   assert (x1, x2);
%!   assert (all (isfinite (i2.cost)));
%! end
