function [x, info] = irpwls (G, y, varargin)
% IRPWLS  Penalized weighted least-squares reconstruction.
%
%   x = irpwls (G, y)
%   [x, info] = irpwls (G, y, 'option', value, ...)
%
% Minimises
%   Phi(x) = 1/2 sum W .* (y - G x - r).^2 + beta R(x)
% with the roughness penalty R(x) = sum_k sum_j wk(j,k) psi (x_j - x_j-k)
% over the 8 neighbours of each pixel (2-D; diagonals weighted 1/sqrt(2),
% pairs with a pixel outside the support weighted 0), optionally over
% x >= 0. The neighbour differences and their weights come from the
% penaltydiff plug-in. Two solvers:
%   'cd'   coordinate descent: one G.pscd sweep per iteration on a
%          column-grouped irsystem, with the penalty's curvature along each
%          pixel added to its denominator and the penalty's gradient at the
%          sweep's start taken in, then the exact step length along the
%          sweep's direction, then one separable surrogate step (which
%          makes the minimiser its fixed point). Phi never increases;
%          keeps x >= 0. Costs a sweep, two forward and one back
%          projection per iteration, and needs far fewer iterations.
%   'sqs'  separable quadratic surrogates, with ordered subsets when
%          'subsets' > 1 (row grouping): x <- x - grad / (G' W G 1 + beta
%          p(x)), p the penalty's surrogate curvature. With one subset Phi
%          never increases.
% 'auto' (the default) takes 'cd' for a column-grouped irsystem and 'sqs'
% otherwise.
%
% Inputs:
%   G          irsystem or irprojector operator, or a real m-by-n matrix
%              (then images are n-by-1; the penalty runs along the vector;
%              'sqs' only)
%   y          real finite data: an nb-by-na sinogram of G, a stack
%              nb-by-na-by-L, or columns (nb*na)-by-L
% Options:
%   'niter'      double, iterations (default 10)
%   'beta'       double >= 0, penalty strength (default 0)
%   'potential'  char: 'quad' (default), 'huber' or 'hyper' (hyperbola)
%   'delta'      double > 0, the edge scale of 'huber' and 'hyper'
%                (default 1, in the units of x)
%   'weights'    double >= 0, statistical weights W: a scalar or the size of
%                y (default 1)
%   'background' double >= 0, known additive term r (default 0)
%   'nonneg'     logical, keep x >= 0 (default true; 'cd' needs true)
%   'solver'     char: 'auto' (default), 'cd' or 'sqs'
%   'subsets'    double, ordered subsets of 'sqs' (default 1)
%   'x0'         starting image (default 0)
%   'cost'       logical, record Phi per iteration (default true; costs one
%                forward projection per iteration only for 'sqs' with
%                subsets; false records NaN there; it is worked out only
%                when info is asked for, 'verbose' is on or a 'callback'
%                is given)
%   'tol'        double, stop when the relative change of x falls below it
%                (default 0)
%   'verbose'    logical, one progress line per iteration (default false)
%   'callback'   function handle stop = f (x, info) after every iteration;
%                returning true ends the run
%
% Outputs:
%   x          double image nx-by-ny (nx-by-ny-by-L for a stack;
%              (nx*ny)-by-L when y came as columns; n-by-L for a matrix)
%   info       struct: method, niter, cost (Phi per iteration), change
%              (relative change of x), seconds, stopped ('niter', 'tol' or
%              'callback'), solver ('cd' or 'sqs')
%
% Errors (identifier irplug:*): badSize, badClass, badValue, badOption,
% badGrouping ('cd' on a row-grouped matrix, subsets on a column-grouped
% one; the message gives the irsystem call that fixes it).
%
% Example:
%   g = irgeom (2, 'nx', 32, 'nb', 40, 'na', 30, 'tiny', 0.01);
%   Gc = irsystem (g, 'grouping', 'col', 'threads', 1);
%   truth = zeros (32);  truth(10:22, 8:24) = 1;
%   y = Gc * truth + 0.05 * randn (40, 30);
%   [x, info] = irpwls (Gc, y, 'beta', 2, 'potential', 'huber', 'delta', 0.1);
%   fprintf ('%s: cost %.3f -> %.3f\n', info.solver, info.cost(1), info.cost(end));
%
% See also: irem, irsirt, irsystem, penaltydiff, irgeom

  who = 'irpwls';
  opt = struct ('beta', 0, 'potential', 'quad', 'delta', 1, 'weights', [], 'background', [], ...
                'nonneg', true, 'solver', 'auto', 'subsets', 1, 'cost', true, 'tol', 0);
  opt = recon_common (opt);
  opt = parse_options (opt, varargin, who);
  opt = recon_check (opt, who);
  check_flag (opt.nonneg, 'nonneg', who);
  check_flag (opt.cost, 'cost', who);
  if ~(ischar (opt.solver) && any (strcmp (opt.solver, {'auto', 'cd', 'sqs'})))
    error ('irplug:badOption', '%s: ''solver'' must be ''auto'', ''cd'' or ''sqs'', got %s', who, describe (opt.solver));
  end
  solver = opt.solver;
  colgroup = isa (G, 'irsystem') && strcmp (G.grouping, 'col');
  if strcmp (solver, 'auto')
    if colgroup && isequal (opt.subsets, 1)
      solver = 'cd';
    else
      solver = 'sqs';
    end
  end
  if strcmp (solver, 'cd')
    if ~isa (G, 'irsystem')
      error ('irplug:badClass', '%s: coordinate descent needs a column-grouped irsystem: irsystem (g, ''grouping'', ''col''), or ''solver'', ''sqs''', who);
    end
    if ~colgroup
      error ('irplug:badGrouping', '%s: coordinate descent needs a column-grouped matrix: irsystem (g, ''grouping'', ''col'')', who);
    end
    if ~isequal (opt.subsets, 1)
      error ('irplug:badOption', '%s: coordinate descent takes no subsets; use ''solver'', ''sqs'' on irsystem (g, ''grouping'', ''row'')', who);
    end
    if ~opt.nonneg
      error ('irplug:badOption', '%s: coordinate descent keeps x >= 0; for ''nonneg'', false use ''solver'', ''sqs''', who);
    end
  end
  [op, y] = recon_operator (G, y, who, opt.subsets);
  W = recon_data_option (opt.weights, op, who, 'weights', 1);
  r = recon_data_option (opt.background, op, who, 'background', 0);
  pen = recon_penalty (op, opt.beta, opt.potential, opt.delta, who);
  x = recon_start (opt, op, who, 0);
  nonneg = logical (opt.nonneg(1));
  if nonneg
    x = max (x, 0);
  end
  mask3 = repmat (op.mask, [1 1 op.ishape(3)]);
  outside = zeros (size (mask3));
  outside(~mask3) = Inf;
  d = y - r;
  beta = pen.beta;

  info = recon_info (who, opt);
  want_cost = recon_want_cost (opt, nargout);
  % Unit weights (the default) are not multiplied in.
  unit_w = all (W(:) == 1);
  Gx = op.forw (x, 0);
  % Data part of the separable denominator: G' W G 1 (G >= 0).
  dsep = op.back (W .* op.forw (double (mask3), 0), 0);
  dsep_out = dsep + outside;
  if strcmp (solver, 'cd')
    % and the curvature along each pixel alone: (G.^2)' W.
    dj = zeros (op.ishape);
    for l = 1:op.ishape(3)
      dj(:, :, l) = (G .^ 2)' * W(:, :, l);
    end
  end

  n = op.nsub;
  % Each subset's part of the data and weights, cut out once.
  dk = recon_parts (d, op);
  Wk = recon_parts (W, op);
  % The penalty at the current x (value, gradient, curvatures), kept from
  % one step to the next so that each image is differenced once.
  use_cd = strcmp (solver, 'cd');
  e = penalty_eval (pen, x, [~use_cd use_cd]);
  for it = 1:opt.niter
    x_old = x;
    if strcmp (solver, 'cd')
      D = dj + beta * e.pcoord;
      shift = zeros (size (x));
      t = D > 0 & mask3;
      shift(t) = beta * e.g(t) ./ D(t);
      xs = x - shift;
      dqi = weighted (W, Gx - d, unit_w);
      xc = zeros (size (x));
      for l = 1:op.ishape(3)
        xc(:, :, l) = G.pscd (xs(:, :, l), dqi(:, :, l), W(:, :, l), D(:, :, l));
      end
      % Exact step along the sweep's direction on [0, 1]: x stays >= 0
      % and Phi cannot increase (t = 0 is allowed).
      dx = xc - x;
      Gdx = op.forw (dx, 0);
      if beta > 0
        fpen = pen.line (e, dx);
      else
        fpen = @(t) deal (0, 0, 0);
      end
      t = line_step (Gx - d, Gdx, W, fpen, beta);
      x = x + t * dx;
      Gx = Gx + t * Gdx;
      % The sweep takes the penalty's gradient at its start only, so its
      % result alone can stall short of the minimiser; one separable
      % surrogate step after it keeps the minimiser the only fixed point
      % (and, like the step above, never raises Phi).
      e = penalty_eval (pen, x, [true false false]);
      x = sqs_step (x, op.back (weighted (W, Gx - d, unit_w), 0), dsep_out, e, beta, nonneg);
      Gx = op.forw (x, 0);
      e = penalty_eval (pen, x, [false true want_cost]);
      cost = NaN;
      if want_cost
        cost = 0.5 * sum (W(:) .* (Gx(:) - d(:)) .^ 2) + beta * e.value;
      end
    else
      for k = 1:n
        if n > 1
          if k > 1
            e = penalty_eval (pen, x, [true false false]);
          end
          gdata = n * op.back (weighted (Wk{k}, op.forw (x, k) - dk{k}, unit_w), k);
        else
          gdata = op.back (weighted (W, Gx - d, unit_w), 0);
        end
        x = sqs_step (x, gdata, dsep_out, e, beta, nonneg);
      end
      cost = NaN;
      if n == 1 || want_cost
        Gx = op.forw (x, 0);
      end
      e = penalty_eval (pen, x, [true false want_cost]);
      if want_cost
        cost = 0.5 * sum (W(:) .* (Gx(:) - d(:)) .^ 2) + beta * e.value;
      end
    end
    change = recon_change (x, x_old);
    [info, stop] = recon_step (info, x, cost, change, opt.tol);
    if stop
      break;
    end
  end
  info = recon_done (info);
  info.solver = solver;
  x = recon_output (x, op);
end

function e = penalty_eval (pen, x, which)
% The penalty at x, or zeros when beta is 0 (no penalty work at all).
  if pen.beta > 0
    e = pen.eval (x, which);
  else
    e = struct ('value', 0, 'g', 0, 'psep', 0, 'pcoord', 0, 'd', []);
  end
end

function v = weighted (W, v, unit_w)
% W .* v, or v itself for unit weights.
  if ~unit_w
    v = W .* v;
  end
end

function x = sqs_step (x, gdata, dsep_out, e, beta, nonneg)
% One separable quadratic surrogate step from x, given the data gradient
% and the penalty e at x: x - (gdata + beta grad R) ./ (G' W G 1 + beta
% p(x)), clipped at 0 when asked; pixels outside the support, or with a
% zero denominator, stay. dsep_out is G' W G 1 inside the support and Inf
% outside: the step there is num / Inf = 0 without indexing by a mask.
  num = gdata + beta * e.g;
  D = dsep_out + beta * e.psep;
  step = num ./ D;
  if ~all (D(:))
    step(D == 0) = 0;
  end
  x = x - step;
  if nonneg
    x = max (x, 0);
  end
end

function t = line_step (res, Gdx, W, fpen, beta)
% Minimises f(t) = 1/2 sum W (res + t Gdx)^2 + beta R(x + t dx) over
% [0, 1] by majorize-minimize steps from t = 0 (each step minimises a
% quadratic surrogate of f at t, so f never rises above f(0)).
  a = sum (W(:) .* Gdx(:) .^ 2);
  b = sum (W(:) .* res(:) .* Gdx(:));
  t = 0;
  for i = 1:5
    [~, slope, curv] = fpen (t);
    g = a * t + b + beta * slope;
    h = a + beta * curv;
    if ~(h > 0)
      break;
    end
    t_new = min (1, max (0, t - g / h));
    if abs (t_new - t) < 1e-4
      t = t_new;
      break;
    end
    t = t_new;
  end
end

function check_flag (v, name, who)
  if ~((islogical (v) || isnumeric (v)) && isscalar (v) && isreal (v) && ~isnan (v))
    error ('irplug:badOption', '%s: ''%s'' must be true or false, got %s', who, name, describe (v));
  end
end
