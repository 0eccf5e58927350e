function [x, info] = irsirt (G, y, varargin)
% IRSIRT  SIRT and OS-SART reconstruction of linear data (transmission or any).
%
%   x = irsirt (G, y)
%   [x, info] = irsirt (G, y, 'option', value, ...)
%
% Solves y = G x + r in the least-squares sense by the simultaneous
% iterative reconstruction technique, normalised by the row and column
% sums of G:
%   x <- x + relax * C .* G' (R .* (y - r - G x)),
%   R = 1 ./ (G 1) (row sums), C = 1 ./ (G' 1) (column sums),
% with 0 where a sum is 0. With 'subsets' n > 1 (OS-SART) each update uses
% one ordered subset of the angles (k, k+n, ...) with the row and column
% sums of that subset; one iteration runs through all n subsets. For
% 0 < relax < 2, SIRT converges to a minimiser of the R-weighted
% least-squares cost (on consistent data: a solution of y = G x + r).
% Pixels outside the operator's support stay 0.
%
% Inputs:
%   G          irsystem or irprojector operator (row grouping for
%              'subsets' > 1), or a real m-by-n matrix (then images are
%              n-by-1 and the subsets are rows k, k+n, ...)
%   y          real finite data (for transmission: line integrals): an
%              nb-by-na sinogram of G, a stack nb-by-na-by-L, or columns
%              (nb*na)-by-L
% Options:
%   'niter'      double, iterations (default 10)
%   'subsets'    double, ordered subsets, 1 = SIRT (default 1)
%   'relax'      double, relaxation parameter in (0, 2) (default 1)
%   'background' double, known additive term r >= 0: a scalar or the size
%                of y (default 0)
%   'nonneg'     logical, clip x to >= 0 after every update (default false)
%   'x0'         starting image (default 0)
%   'cost'       logical, record the cost per iteration (default true; free
%                with one subset, one forward projection per iteration with
%                more; false records NaN; it is worked out only when info
%                is asked for, 'verbose' is on or a 'callback' is given)
%   'tol'        double, stop when the relative change of x falls below it
%                (default 0)
%   'verbose'    logical, one progress line per iteration (default false)
%   'callback'   function handle stop = f (x, info) after every iteration;
%                returning true ends the run
%
% Outputs:
%   x          double image nx-by-ny (nx-by-ny-by-L for a stack;
%              (nx*ny)-by-L when y came as columns; n-by-L for a matrix)
%   info       struct: method, niter, cost (per iteration:
%              1/2 sum (R .* (y - r - G x).^2), the weighted least-squares
%              cost that SIRT decreases), change (relative change of x),
%              seconds, stopped ('niter', 'tol' or 'callback')
%
% Errors (identifier irplug:*): badSize, badClass, badValue, badOption,
% badGrouping (subsets on a column-grouped matrix).
%
% Example:
%   g = irgeom (2, 'nx', 32, 'nb', 40, 'na', 30, 'tiny', 0.01);
%   G = irsystem (g, 'threads', 1);
%   truth = zeros (32);  truth(10:22, 8:24) = 0.02;
%   y = G * truth;                              % line integrals
%   [x, info] = irsirt (G, y, 'niter', 10, 'subsets', 6, 'nonneg', true);
%   fprintf ('relative error %.3f\n', norm (x(:) - truth(:)) / norm (truth(:)));
%
% See also: irem, irpwls, irsystem, irprojector, irgeom

  who = 'irsirt';
  opt = struct ('subsets', 1, 'relax', 1, 'background', [], 'nonneg', false, 'cost', true, 'tol', 0);
  opt = recon_common (opt);
  opt = parse_options (opt, varargin, who);
  opt = recon_check (opt, who);
  if ~(isnumeric (opt.relax) && isscalar (opt.relax) && isreal (opt.relax) && opt.relax > 0 && opt.relax < 2)
    error ('irplug:badOption', '%s: ''relax'' must be a real scalar in (0, 2), got %s', who, describe (opt.relax));
  end
  check_flag (opt.nonneg, 'nonneg', who);
  check_flag (opt.cost, 'cost', who);
  [op, y] = recon_operator (G, y, who, opt.subsets);
  r = recon_data_option (opt.background, op, who, 'background', 0);
  x = recon_start (opt, op, who, 0);
  nonneg = logical (opt.nonneg(1));
  relax = double (opt.relax);

  % Row and column sums of each subset, once.
  n = op.nsub;
  mask3 = repmat (op.mask, [1 1 op.ishape(3)]);
  ones_x = double (mask3);
  ones_y = ones (op.yshape);
  R = cell (1, n);
  C = cell (1, n);
  for k = 1:n
    kk = k * (n > 1);
    rs = op.forw (ones_x, kk);
    R{k} = 1 ./ rs;
    R{k}(~(rs > 0)) = 0;
    if n > 1
      p = op.part{k};
      cs = op.back (ones (size (ones_y(p{:}))), kk);
    else
      cs = op.back (ones_y, kk);
    end
    C{k} = zeros (size (cs));
    t = cs > 0 & mask3;
    C{k}(t) = relax ./ cs(t);
  end
  want_cost = recon_want_cost (opt, nargout);
  Rall = R{1};
  if n > 1 && want_cost
    rs = op.forw (ones_x, 0);
    Rall = zeros (size (rs));
    Rall(rs > 0) = 1 ./ rs(rs > 0);
  end
  d = y - r;

  % Each subset's part of the data, cut out once.
  dk = recon_parts (d, op);

  info = recon_info (who, opt);
  res = [];
  if n == 1
    res = d - op.forw (x, 0);
  end
  for it = 1:opt.niter
    x_old = x;
    for k = 1:n
      if n > 1
        res = dk{k} - op.forw (x, k);
      end
      x = x + C{k} .* op.back (R{k} .* res, k * (n > 1));
      if nonneg
        x = max (x, 0);
      end
    end
    cost = NaN;
    if n == 1 || want_cost
      res = d - op.forw (x, 0);
    end
    if want_cost
      cost = 0.5 * sum (Rall(:) .* res(:) .^ 2);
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

function check_flag (v, name, who)
  if ~((islogical (v) || isnumeric (v)) && isscalar (v) && isreal (v) && ~isnan (v))
    error ('irplug:badOption', '%s: ''%s'' must be true or false, got %s', who, name, describe (v));
  end
end
