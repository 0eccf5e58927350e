% ircg: the dense regularised least-squares solution on tiny problems, the
% cost it reports, slices, stopping rules and refusals.

%!function RR = roughness_matrix (n1, n2)
%!  % sum over neighbour pairs inside the image of w (x_a - x_b)^2 as a
%!  % dense matrix: right, down and both diagonals, diagonals weighted 1/sqrt(2)
%!  RR = zeros (n1 * n2);
%!  steps = [1 0 1; 0 1 1; 1 1 1 / sqrt(2); -1 1 1 / sqrt(2)];
%!  for i1 = 1:n1
%!    for i2 = 1:n2
%!      for s = steps.'
%!        j1 = i1 + s(1);  j2 = i2 + s(2);
%!        if j1 >= 1 && j1 <= n1 && j2 >= 1 && j2 <= n2
%!          a = sub2ind ([n1 n2], i1, i2);  b = sub2ind ([n1 n2], j1, j2);
%!          RR([a b], [a b]) = RR([a b], [a b]) + s(3) * [1 -1; -1 1];
%!        end
%!      end
%!    end
%!  end

%!function [A, Amat, E, y, w] = tiny_problem ()
%!  rand ('state', 21);  randn ('state', 21);
%!  N = [6 5];  M = 70;
%!  om = pi * (2 * rand (M, 2) - 1);
%!  A = irnufft2 (om, N);
%!  Amat = A * reshape (eye (prod (N)), [N prod(N)]);      % the operator's explicit matrix
%!  [n1, n2] = ndgrid ((0:N(1) - 1) - 3, (0:N(2) - 1) - 2);
%!  E = exp (-1i * (om(:, 1) * n1(:).' + om(:, 2) * n2(:).'));   % the exact transform
%!  y = E * (randn (prod (N), 1) + 1i * randn (prod (N), 1)) + 0.1 * randn (M, 1);
%!  w = 0.5 + rand (M, 1);

%!test  # the dense solution: both penalties, weights, the operator's own products and its normal operator
%! [A, Amat, E, y, w] = tiny_problem ();
%! RR = roughness_matrix (6, 5);
%! for c = {'tikhonov', eye(30), 0.3; 'roughness', RR, 0.5; 'tikhonov', eye(30), 0}.'
%!   [pen, P, beta] = c{:};
%!   x0 = (Amat' * (w .* Amat) + beta * P) \ (Amat' * (w .* y));
%!   [x, info] = ircg (A, y, 'weights', w, 'beta', beta, 'penalty', pen, 'normal', false, 'niter', 100, 'tol', 1e-12);
%!   assert (size (x), [6 5]);
%!   assert (info.stopped, 'tol');
%!   assert (norm (x(:) - x0) / norm (x0) < 2e-6, pen);      % roughness runs in single precision
%!   % the objective it reports, evaluated directly
%!   r = y - Amat * x(:);
%!   f = sum (w .* abs (r).^2) / 2 + beta / 2 * real (x(:)' * P * x(:));
%!   assert (abs (info.cost(end) - f) < 1e-6 * f);
%!   % the Toeplitz normal operator solves the exact transform's normal
%!   % equations, with A' y on the right: the dense solution to A's accuracy
%!   xt = ircg (A, y, 'weights', w, 'beta', beta, 'penalty', pen, 'niter', 100, 'tol', 1e-12);
%!   x1 = (E' * (w .* E) + beta * P) \ (Amat' * (w .* y));
%!   assert (norm (xt(:) - x1) / norm (x1) < 1e-4);
%! end
%! % 1-D: roughness along the signal, two slices
%! B = irnufft1 (pi * (2 * rand (40, 1) - 1), 12);
%! Bmat = B * eye (12);
%! yb = randn (40, 2) + 1i * randn (40, 2);
%! xb = ircg (B, yb, 'penalty', 'roughness', 'beta', 0.4, 'normal', false, 'niter', 100, 'tol', 1e-12);
%! x0 = (Bmat' * Bmat + 0.4 * roughness_matrix (12, 1)) \ (Bmat' * yb);
%! assert (norm (xb - x0) / norm (x0) < 2e-6);
%! % a plain matrix is an operator too (images are columns)
%! x = ircg (Amat, [y, 2 * y], 'beta', 0.3, 'niter', 100, 'tol', 1e-13);
%! x0 = (Amat' * Amat + 0.3 * eye (30)) \ (Amat' * [y, 2 * y]);
%! assert (x, x0, 1e-9 * norm (x0));

%!test  # the cost never increases; slices are reconstructed independently; progress, callback, x0
%! [A, Amat, E, y, w] = tiny_problem ();
%! for c = {{}, {'penalty', 'roughness', 'beta', 2}, {'normal', false, 'beta', 0.1, 'weights', w}}
%!   [x, info] = ircg (A, y, 'niter', 25, c{1}{:});
%!   assert (all (diff (info.cost) <= 1e-10 * abs (info.cost(1:end - 1))));
%!   assert ({info.method, info.niter, size(info.cost), size(info.change), size(info.residual), info.stopped}, ...
%!           {'ircg', 25, [25 1], [25 1], [25 1], 'niter'});
%! end
%! Y = [y, 3i * y + 1];
%! [X, info] = ircg (A, Y, 'niter', 12, 'beta', 0.2, 'penalty', 'roughness');
%! assert (size (X), [6 5 2]);
%! for j = 1:2
%!   [xj, ij] = ircg (A, Y(:, j), 'niter', 12, 'beta', 0.2, 'penalty', 'roughness');
%!   assert (X(:, :, j), xj, 1e-12 * norm (xj(:)));
%! end
%! % verbose lines, a callback that stops, a start at the solution
%! out = evalc ('[x, info] = ircg (A, y, ''niter'', 3, ''verbose'', true);');
%! assert (numel (strfind (out, 'ircg: iteration')), 3);
%! [x, info] = ircg (A, y, 'niter', 10, 'callback', @(x, info) info.niter >= 2);
%! assert ({info.niter, info.stopped}, {2, 'callback'});
%! [x, info] = ircg (A, y, 'niter', 40, 'tol', 1e-10);
%! [x2, info2] = ircg (A, y, 'niter', 2, 'x0', x);
%! assert (info2.change(end) < 1e-5);        % the normal operator's FFTs are single precision
%! % zero data: zero image, no NaN
%! [x, info] = ircg (A, zeros (70, 1), 'niter', 3);
%! assert (~any (x(:)) && all (isfinite (info.cost)));

%!test  # refusals before any work
%! [A, Amat, E, y, w] = tiny_problem ();
%! check_refusals ({
%!   @() ircg ({1}, y), 'irplug:badClass', 'ircg: A must be a matrix or an operator with A * x and A'' * y (irnufft2, irsystem, ...), got a 1x1 cell'
%!   @() ircg (A, y(1:69)), 'irplug:badSize', 'ircg: y must be a full m-by-L array with m = 70 (the rows of A), got 69x1'
%!   @() ircg (A, [y(1:69); NaN]), 'irplug:badValue', 'ircg: y must be finite; element 70 is NaN'
%!   @() ircg (A, 'y'), 'irplug:badClass', 'ircg: y must be numeric, got ''y'''
%!   @() ircg (A, y, 'weights', [w(1:2); -0.5; w(4:end)]), 'irplug:badValue', 'ircg: ''weights'' must be >= 0; element 3 is -0.5'
%!   @() ircg (A, y, 'weights', w(1:3)), 'irplug:badSize', 'ircg: ''weights'' must be 70 real values, one per row of A, got a 3x1 double'
%!   @() ircg (A, y, 'beta', -1), 'irplug:badOption', 'ircg: ''beta'' must be a real, finite scalar >= 0, got a 1x1 double'
%!   @() ircg (A, y, 'penalty', 'huber'), 'irplug:badOption', 'ircg: ''penalty'' must be ''tikhonov'' or ''roughness'', got ''huber'''
%!   @() ircg (A, y, 'imsize', [5 5]), 'irplug:badSize', 'ircg: ''imsize'' must be [n1 n2] with n1*n2 = 30 (the columns of A), got a 1x2 double'
%!   @() ircg (A, y, 'niter', -1), 'irplug:badOption', 'ircg: ''niter'' must be a whole number from 0 up, got a 1x1 double'
%!   @() ircg (A, y, 'x0', zeros (5)), 'irplug:badSize', 'ircg: ''x0'' must have the shape of A'' * y (6x5), got 5x5'
%!   @() ircg (A, y, 'tol', -1), 'irplug:badOption', 'ircg: ''tol'' must be a real scalar >= 0, got a 1x1 double'
%!   @() ircg (A, y, 'beat', 1), 'irplug:badOption', 'ircg: unknown option ''beat''; the options are ''beta'', ''penalty'', ''weights'', ''tol'', ''imsize'', ''normal'', ''niter'', ''x0'', ''verbose'', ''callback'''
%! });
