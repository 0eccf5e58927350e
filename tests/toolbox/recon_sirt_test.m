% irsirt: SIRT and OS-SART converge to the solution of a tiny consistent
% problem, equal a direct dense loop, the cost never rises, and the
% refusals before any work.

%!shared g, G, Gc, nx, nb, na, truth
%! nx = 16; nb = 24; na = 18;
%! g = irgeom (2, 'nx', nx, 'nb', nb, 'na', na, 'tiny', 0.01, 'support', 'ellipse 0 0 7 6');
%! G = irsystem (g, 'threads', 1);
%! Gc = irsystem (g, 'grouping', 'col', 'threads', 1);
%! truth = zeros (nx);  truth(5:12, 4:13) = 0.03;  truth(7:9, 6:8) = 0.05;

%!test  # tiny consistent problem: SIRT and OS-SART reach the least-squares solution
%! rand ('seed', 2);
%! M = 0.3 * rand (12, 5) + [eye(5); eye(5); eye(2, 5)];
%! xt = [1; -2; 0.5; 3; 1.5];
%! y = M * xt;
%! ls = M \ y;
%! for c = {{1, 1, 300}, {1, 1.5, 300}, {4, 1, 300}}
%!   [n, relax, niter] = c{1}{:};
%!   [x, info] = irsirt (M, y, 'subsets', n, 'relax', relax, 'niter', niter);
%!   assert (x, ls, 1e-6 * norm (ls));
%!   assert (info.cost(end) < 1e-12 * info.cost(1));
%! end

%!test  # one iteration equals the formula on the dense matrix; background taken off
%! rand ('seed', 4);
%! M = rand (7, 4);  M(3, :) = 0;
%! y = rand (7, 1);  r = 0.1;
%! x = irsirt (M, y, 'niter', 2, 'relax', 0.7, 'background', r);
%! R = 1 ./ sum (M, 2);  R(3) = 0;
%! C = 1 ./ sum (M, 1)';
%! ref = zeros (4, 1);
%! for it = 1:2
%!   ref = ref + 0.7 * C .* (M' * (R .* (y - r - M * ref)));
%! end
%! assert (x, ref, 1e-14);

%!test  # the stored matrix: the weighted cost never rises; pixels outside the support stay 0
%! y = G * truth;
%! [x, info] = irsirt (G, y, 'niter', 20);
%! assert (all (diff (info.cost) <= 1e-7 * info.cost(1:end-1)));
%! assert (all (x(~mask (G)) == 0));
%! err = norm (x(:) - truth(:)) / norm (truth(:));
%! [xo, info] = irsirt (G, y, 'niter', 20, 'subsets', 6, 'nonneg', true);
%! assert (all (xo(:) >= 0));
%! assert (norm (xo(:) - truth(:)) / norm (truth(:)) < err);
%! assert (all (isfinite (info.cost)));
%! [~, info] = irsirt (G, y, 'niter', 3, 'subsets', 6, 'cost', false);
%! assert (all (isnan (info.cost)));

%!test  # stacks slice by slice
%! y1 = G * truth;  y2 = G * truth';
%! xs = irsirt (G, cat (3, y1, y2), 'niter', 3, 'subsets', 3);
%! assert (xs(:, :, 2), irsirt (G, y2, 'niter', 3, 'subsets', 3), 1e-12);

%!test  # refusals before any work
%! y = G * truth;
%! yi = y;  yi(2) = Inf;
%! cases = {
%!   @() irsirt (G, yi),                    'irplug:badValue', 'irsirt: y must be finite; element 2 is Inf'
%!   @() irsirt (G, y', 'niter', 1),        'irplug:badSize', 'irsirt: y must be 24x18 data of G (or 24x18xL, 432xL for a stack), got 18x24'
%!   @() irsirt (G, y, 'relax', 2),         'irplug:badOption', 'irsirt: ''relax'' must be a real scalar in (0, 2), got a 1x1 double'
%!   @() irsirt (Gc, y, 'subsets', 2),      'irplug:badGrouping', 'irsirt: ordered subsets (''subsets'' > 1) need a row-grouped matrix: irsystem (g, ''grouping'', ''row'')'
%!   @() irsirt (G, y, 'subsets', 19),      'irplug:badOption', 'irsirt: ''subsets'' must be a whole number from 1 to 18 (the angles), got a 1x1 double'
%!   @() irsirt (G, y, 'nonneg', 'yes'),    'irplug:badOption', 'irsirt: ''nonneg'' must be true or false, got ''yes'''
%!   @() irsirt (G, y, 'tol', -1),          'irplug:badOption', 'irsirt: ''tol'' must be a real scalar >= 0, got a 1x1 double'
%!   @() irsirt (G, 'abc'),                 'irplug:badClass', 'irsirt: y must be real numeric data, got ''abc'''
%!   @() irsirt (G, y, 'callback', 3),      'irplug:badOption', 'irsirt: ''callback'' must be a function handle f (x, info) returning true to stop, got a 1x1 double'
%! };
%! check_refusals (cases);

%!test  # the image does not depend on whether the cost is asked for
%! y = G * truth;
%! for n = [1 3]
%!   x1 = irsirt (G, y, 'niter', 4, 'subsets', n, 'background', 0.01);
%!   [x2, info] = irsirt (G, y, 'niter', 4, 'subsets', n, 'background', 0.01);
%!   assert (x1, x2);
%!   assert (all (isfinite (info.cost)));
%! end
