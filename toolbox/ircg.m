function [x, info] = ircg (A, y, varargin)
% IRCG  Regularised least squares by conjugate gradients (MRI and any linear operator).
%
%   x = ircg (A, y)
%   [x, info] = ircg (A, y, 'option', value, ...)
%
% Minimises
%   1/2 sum (w .* |y - A x|.^2) + beta/2 ||R x||^2
% over complex images x, by conjugate gradients on the normal equations
%   (A' W A + beta R'R) x = A' W y.
% R is the identity ('penalty', 'tikhonov') or the first differences of
% every pixel with its 8 neighbours in the image plane, diagonal pairs
% weighted 1/sqrt(2) and no pair across the image border ('penalty',
% 'roughness'; the differences come from the penaltydiff plug-in, in
% single precision). When A has a normal operator (irnufft2: a Toeplitz
% embedding of A' W A, one FFT pair per iteration) it is used for
% A' W A, so an iteration costs no transform at all; 'normal', false uses
% A' * (w .* (A * x)) instead.
%
% Inputs:
%   A          any operator with A * x and A' * y: irnufft2, irnufft1,
%              irsystem, a numeric m-by-n matrix, ...
%   y          data, numeric, finite: m-by-1, or m-by-L for L slices
%              (reconstructed independently, each with its own steps)
% Options:
%   'beta'     double >= 0, regularisation weight (default 0)
%   'penalty'  'tikhonov' (default) or 'roughness'
%   'weights'  m-by-1 real weights w >= 0, e.g. density compensation
%              (default all 1)
%   'imsize'   image size [n1 n2] for 'roughness' (default A.N for the
%              NUFFT operators, else a column of size (A, 2) pixels)
%   'normal'   logical, use A's normal operator when it has one (default
%              true)
%   'niter'    iterations (default 10)
%   'tol'      stop when the relative residual of the normal equations,
%              ||A' W y - (A' W A + beta R'R) x|| / ||A' W y||, falls to
%              tol in every slice (default 0: run all iterations)
%   'x0'       starting image, the shape of A' * y (default 0)
%   'verbose'  logical, one progress line per iteration (default false)
%   'callback' function handle stop = f (x, info) after every iteration;
%              returning true ends the run
%
% Outputs:
%   x          double complex image in the shape of A' * y (N1-by-N2 or
%              N1-by-N2-by-L for irnufft2, n-by-L for a matrix)
%   info       struct: method, niter, cost (per iteration: the objective
%              above, summed over slices; it never increases), change
%              (relative change of x), residual (relative residual of the
%              normal equations, largest over slices), seconds (since the
%              start), stopped ('niter', 'tol' or 'callback')
%
% Errors (identifier irplug:*): badClass (A without * and ', data not
% numeric), badSize, badValue (NaN/Inf data, negative weights), badOption.
%
% Example:
%   N = 32;
%   [kr, ka] = ndgrid ((-N:N-1) / (2*N), pi * (0:47) / 48);   % radial spokes
%   om = 2*pi * [kr(:) .* cos(ka(:)), kr(:) .* sin(ka(:))];
%   A = irnufft2 (om, N);
%   truth = zeros (N);  truth(8:24, 10:22) = 1;  truth(14:18, 14:18) = 2;
%   y = A * truth;
%   w = abs (kr(:)) + 1 / (2*N);                % density compensation
%   [x, info] = ircg (A, y, 'weights', w, 'beta', 1e-2, 'niter', 15);
%   fprintf ('error %.3f after %d iterations, cost %.4g\n', ...
%            norm (x - truth, 'fro') / norm (truth, 'fro'), info.niter, info.cost(end));
%
% See also: irnufft2, irnufft1, irpwls, penaltydiff

  who = 'ircg';
  opt = struct ('beta', 0, 'penalty', 'tikhonov', 'weights', [], 'tol', 0, 'imsize', [], 'normal', true);
  opt = recon_common (opt);
  opt = parse_options (opt, varargin, who);
  opt = recon_check (opt, who);
  [m, n] = cg_operator (A, who);
  recon_finite (y, who, 'y');
  if ~(ndims (y) == 2 && size (y, 1) == m && ~issparse (y))
    error ('irplug:badSize', '%s: y must be a full m-by-L array with m = %d (the rows of A), got %s', who, m, dims_text (y));
  end
  L = size (y, 2);
  opt = cg_options (opt, A, m, n, who);
  w = opt.weights;

  % right-hand side and the operator of the normal equations
  y = double (y);
  b = A' * (w .* y);
  shape = size (b);
  if prod (shape) ~= n * L
    error ('irplug:badSize', '%s: A'' * y gave %s values, not %d per slice', who, dims_text (b), n);
  end
  H = cg_normal (A, w, opt, who);
  col = @(v) reshape (v, n, L);
  img = @(v) reshape (v, shape);
  b = col (double (b));
  if isempty (opt.x0)
    x = complex (zeros (n, L));
    r = b;
  else
    if numel (opt.x0) ~= n * L
      error ('irplug:badSize', '%s: ''x0'' must have the shape of A'' * y (%s), got %s', who, dims_text (zeros (shape)), dims_text (opt.x0));
    end
    x = col (double (opt.x0));
    r = b - col (H (img (x)));
  end
  c0 = sum (w .* sum (abs (y).^2, 2)) / 2;   % 1/2 y' W y
  nb = sqrt (cdot (b, b));
  nb(nb == 0) = 1;

  info = recon_info (who, opt);
  info.residual = zeros (0, 1);
  p = r;
  rr = cdot (r, r);
  for it = 1:opt.niter
    q = col (H (img (p)));
    pq = cdot (p, q);
    a = zeros (1, L);
    t = pq > 0;
    a(t) = rr(t) ./ pq(t);
    x_old = x;
    x = x + p .* a;
    r = r - q .* a;
    rr_new = cdot (r, r);
    g = zeros (1, L);
    t = rr > 0;
    g(t) = rr_new(t) ./ rr(t);
    p = r + p .* g;
    rr = rr_new;
    % the objective from the residual r = b - H x of the normal equations:
    % 1/2 y'Wy - Re x'b + 1/2 x'Hx = 1/2 y'Wy - 1/2 Re x'b - 1/2 Re x'r
    cost = c0 - sum (cdot (x, b) + cdot (x, r)) / 2;
    res = max (sqrt (rr) ./ nb);
    info.residual(it, 1) = res;
    [info, stop] = recon_step (info, img (x), cost, recon_change (x, x_old));
    if stop
      break;
    end
    if opt.tol > 0 && res <= opt.tol
      info.stopped = 'tol';
      break;
    end
  end
  info = recon_done (info);
  x = img (x);
end

function d = cdot (u, v)
% Real part of the inner product of every column of u with that of v (one
% library dot product per column, no temporaries).
  d = zeros (1, size (u, 2));
  for j = 1:size (u, 2)
    d(j) = real (u(:, j)' * v(:, j));
  end
end

function [m, n] = cg_operator (A, who)
% Rows and columns of an operator that has A * x and A' * y.
  if isnumeric (A) && ndims (A) == 2
    [m, n] = size (A);
    return;
  end
  if ~(isobject (A) && ismethod (A, 'mtimes'))
    error ('irplug:badClass', '%s: A must be a matrix or an operator with A * x and A'' * y (irnufft2, irsystem, ...), got %s', ...
           who, describe (A));
  end
  s = size (A);
  m = s(1);
  n = prod (s(2:end));
end

function opt = cg_options (opt, A, m, n, who)
% Checks the method's own options and fills in their defaults.
  v = opt.beta;
  if ~(isnumeric (v) && isscalar (v) && isreal (v) && isfinite (v) && v >= 0)
    error ('irplug:badOption', '%s: ''beta'' must be a real, finite scalar >= 0, got %s', who, describe (v));
  end
  opt.beta = double (v);
  v = opt.penalty;
  if ~(ischar (v) && any (strcmpi (v, {'tikhonov', 'roughness'})))
    error ('irplug:badOption', '%s: ''penalty'' must be ''tikhonov'' or ''roughness'', got %s', who, describe (v));
  end
  opt.penalty = lower (v);
  v = opt.normal;
  if ~((islogical (v) || isnumeric (v)) && isscalar (v) && isreal (v) && ~isnan (v))
    error ('irplug:badOption', '%s: ''normal'' must be true or false, got %s', who, describe (v));
  end
  opt.normal = logical (v);
  v = opt.weights;
  if isempty (v)
    opt.weights = ones (m, 1);
  else
    if ~(isnumeric (v) && isreal (v) && ~issparse (v) && numel (v) == m)
      error ('irplug:badSize', '%s: ''weights'' must be %d real values, one per row of A, got %s', who, m, describe (v));
    end
    recon_finite (v, who, '''weights''');
    bad = find (v(:) < 0, 1);
    if ~isempty (bad)
      error ('irplug:badValue', '%s: ''weights'' must be >= 0; element %d is %g', who, bad, v(bad));
    end
    opt.weights = double (v(:));
  end
  v = opt.imsize;
  if isempty (v)
    if (isa (A, 'irnufft2') || isa (A, 'irnufft1')) && prod (A.N) == n
      v = A.N;
    else
      v = [n 1];
    end
  end
  if ~(isnumeric (v) && isreal (v) && any (numel (v) == [1 2]) && all (v == round (v)) && all (v >= 1) && prod (v) == n)
    error ('irplug:badSize', '%s: ''imsize'' must be [n1 n2] with n1*n2 = %d (the columns of A), got %s', who, n, describe (v));
  end
  v = [v(:).', 1];
  opt.imsize = double (v(1:2));
end

function H = cg_normal (A, w, opt, who)
% x -> (A' W A + beta R'R) x on images shaped as A' * y.
  T = [];
  if opt.normal && isobject (A) && ismethod (A, 'normal')
    try
      T = normal (A, w);
    catch err
      if ~strcmp (err.identifier, 'irplug:noNormal')
        rethrow (err);
      end
    end
  end
  if isempty (T)
    m = size (A, 1);
    T = @(x) A' * (w .* reshape (A * x, m, []));
  end
  if opt.beta == 0
    H = @(x) reshape (T (x), size (x));
  elseif strcmp (opt.penalty, 'tikhonov')
    H = @(x) reshape (T (x), size (x)) + opt.beta * x;
  else
    R = cg_roughness (opt.imsize);
    H = @(x) reshape (T (x), size (x)) + opt.beta * R (x);
  end
end

function R = cg_roughness (sz)
% x -> C' diag (wk) C x, C the first differences of every pixel with its
% neighbours (4 offsets cover the 8 neighbours in 2-D), from the penalty
% library; real and imaginary parts separately.
  if sz(2) > 1 && sz(1) > 1
    off = int32 ([1, sz(1), sz(1) + 1, sz(1) - 1]);
  else
    off = int32 (1);
  end
  wk = double (penaltydiff ('wk,tight', ones (sz(1), sz(2), 'single'), off, 1, 1));
  R = @(x) apply (x, wk, off);
end

function z = apply (x, wk, off)
  N = size (wk, 1);
  X = reshape (x, N, []);
  L = size (X, 2);
  d = double (penaltydiff ('forw', single ([real(X), imag(X)]), off, 1, 1));
  d = d .* repmat (wk, [1 1 2 * L]);
  v = double (penaltydiff ('back', single (reshape (d, N, [], 2 * L)), off, 1, 1));
  v = reshape (v, N, 2 * L);
  z = reshape (complex (v(:, 1:L), v(:, L + 1:end)), size (x));
end
