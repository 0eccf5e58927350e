function [x, info] = irem (G, y, varargin)
% IREM  ML-EM and OS-EM reconstruction of emission data.
%
%   x = irem (G, y)
%   [x, info] = irem (G, y, 'option', value, ...)
%
% Maximises the Poisson likelihood of counts y ~ Poisson (G x + r) over
% images x >= 0 by expectation maximisation:
%   x <- x .* G' (y ./ (G x + r)) ./ (G' 1)
% With 'subsets' n > 1 (OS-EM) each update uses one ordered subset of the
% angles (k, k+n, k+2n, ...) and its own sensitivity image B_k' 1, computed
% once; one iteration runs through all n subsets. Pixels outside the
% operator's support, and pixels no ray sees, stay 0. Rays whose mean
% G x + r is 0 contribute nothing (no NaN from zero counts or a zero
% background).
%
% Inputs:
%   G          irsystem or irprojector operator (row grouping for
%              'subsets' > 1), or a real m-by-n matrix (then images are
%              n-by-1 and the subsets are rows k, k+n, ...)
%   y          counts, real, >= 0, finite: nb-by-na sinogram of G, or a
%              stack nb-by-na-by-L (reconstructed slice by slice), or
%              columns (nb*na)-by-L
% Options:
%   'niter'      double, iterations (default 10)
%   'subsets'    double, ordered subsets, 1 = ML-EM (default 1)
%   'background' double, mean background counts r >= 0: a scalar or the
%                size of y (default 0)
%   'x0'         starting image, >= 0 (default 1 inside the support)
%   'cost'       logical, record the cost per iteration (default true;
%                with one subset it comes free, with more it costs one
%                forward projection per iteration; false records NaN; it is
%                worked out only when info is asked for, 'verbose' is on
%                or a 'callback' is given)
%   'tol'        double, stop when the relative change of x falls below it
%                (default 0: run all iterations)
%   'verbose'    logical, one progress line per iteration (default false)
%   'callback'   function handle stop = f (x, info) after every iteration;
%                returning true ends the run
%
% Outputs:
%   x          double image nx-by-ny (nx-by-ny-by-L for a stack;
%              (nx*ny)-by-L when y came as columns; n-by-L for a matrix)
%   info       struct: method, niter, cost (per iteration: the negative
%              Poisson log-likelihood sum (G x + r - y .* log (G x + r)),
%              without the constant sum (log (y!)); ML-EM never increases
%              it), change (relative change of x), seconds (since the
%              start), stopped ('niter', 'tol' or 'callback')
%
% Errors (identifier irplug:*): badSize, badClass, badValue (negative or
% non-finite counts, background or x0), badOption, badGrouping (subsets
% on a column-grouped matrix).
%
% Example:
%   g = irgeom (2, 'nx', 32, 'nb', 40, 'na', 30, 'tiny', 0.01);
%   G = irsystem (g, 'threads', 1);
%   truth = zeros (32);  truth(10:22, 8:24) = 2;
%   y = G * truth;                              % noiseless counts
%   [x, info] = irem (G, y, 'niter', 8, 'subsets', 5);
%   fprintf ('cost %.2f after %d iterations\n', info.cost(end), info.niter);
%
% See also: irsirt, irpwls, irsystem, irprojector, irgeom

  who = 'irem';
  opt = struct ('subsets', 1, 'background', [], 'cost', true, 'tol', 0);
  opt = recon_common (opt);
  opt = parse_options (opt, varargin, who);
  opt = recon_check (opt, who);
  [op, y] = recon_operator (G, y, who, opt.subsets);
  bad = find (y(:) < 0, 1);
  if ~isempty (bad)
    error ('irplug:badValue', '%s: counts y must not be negative; element %d is %g', who, bad, y(bad));
  end
  r = recon_data_option (opt.background, op, who, 'background', 0);
  if ~(isscalar (opt.cost) && (islogical (opt.cost) || isnumeric (opt.cost)))
    error ('irplug:badOption', '%s: ''cost'' must be true or false, got %s', who, describe (opt.cost));
  end
  x = recon_start (opt, op, who, 1);
  bad = find (x(:) < 0, 1);
  if ~isempty (bad)
    error ('irplug:badValue', '%s: ''x0'' must not be negative for EM; element %d is %g', who, bad, x(bad));
  end

  % Sensitivity of each subset, once; pixels it does not see are left out.
  n = op.nsub;
  inv_sens = cell (1, n);
  ones_y = ones (op.yshape);
  for k = 1:n
    if n > 1
      p = op.part{k};
      s = op.back (ones (size (ones_y(p{:}))), k);
    else
      s = op.back (ones_y, 0);
    end
    inv_sens{k} = zeros (size (s));
    seen = s > 0 & repmat (op.mask, [1 1 op.ishape(3)]);
    inv_sens{k}(seen) = 1 ./ s(seen);
  end

  info = recon_info (who, opt);
  want_cost = recon_want_cost (opt, nargout);
  % Each subset's counts and background, cut out once; a background that
  % is 0 everywhere is not added at all.
  has_r = any (r(:));
  yk = recon_parts (y, op);
  rk = recon_parts (r, op);
  ybar = [];
  if n == 1
    ybar = mean_counts (op.forw (x, 0), r, has_r);
  end
  for it = 1:opt.niter
    x_old = x;
    for k = 1:n
      if n == 1
        ratio = y ./ ybar;
        ratio(~(ybar > 0)) = 0;        % rays with no mean count add nothing
        x = x .* op.back (ratio, 0) .* inv_sens{1};
      else
        yb = mean_counts (op.forw (x, k), rk{k}, has_r);
        ratio = yk{k} ./ yb;
        ratio(~(yb > 0)) = 0;
        x = x .* op.back (ratio, k) .* inv_sens{k};
      end
    end
    cost = NaN;
    if n == 1 || want_cost
      ybar = mean_counts (op.forw (x, 0), r, has_r);
    end
    if want_cost
      cost = poisson_cost (ybar, y);
    end
    change = recon_change (x, x_old);
    [info, stop] = recon_step (info, x, cost, change, opt.tol);
    if stop
      break;
    end
  end
  info = recon_done (info);
  x = recon_output (x, op);
end

function yb = mean_counts (yb, r, has_r)
  if has_r
    yb = yb + r;
  end
end

function c = poisson_cost (ybar, y)
% sum (ybar - y log ybar) over all rays; rays with y = 0 add ybar only.
  c = sum (ybar(:));
  t = y > 0;
  if any (t(:))
    c = c - sum (y(t) .* log (ybar(t)));
  end
end

