function pen = recon_penalty (op, beta, potential, delta, who)
% The roughness penalty of a reconstruction over the image of op:
%   R(x) = sum_k sum_j wk(j, k) psi ([C_k x](j)),
% first differences along the 8 neighbours of a 2-D image (offsets 1, nx,
% nx+1, nx-1; a 1-D image: offset 1), weights wk from the support (tight:
% a pair with a pixel outside it, or across the image's edge, weighs 0;
% diagonals weigh 1/sqrt(2)). The differences, their transpose and the
% weights all come from the penaltydiff plug-in.
%   pen.value (x)        R(x) (sum over all slices)
%   [g, p] = pen.grad (x)   gradient of R and the curvatures of its
%                        separable quadratic surrogate at x (images)
%   [g, p] = pen.coord (x)  ... with p the curvature along each pixel alone
%   pen.line (x, dx)     handle f (t) -> [value, slope, curvature bound] of
%                        R(x + t dx) for a line search
% psi: 'quad' t^2/2; 'huber' t^2/2 for |t| <= delta, else
% delta |t| - delta^2/2; 'hyper' delta^2 (sqrt (1 + (t/delta)^2) - 1).
  if ~(isnumeric (beta) && isscalar (beta) && isreal (beta) && isfinite (beta) && beta >= 0)
    error ('irplug:badOption', '%s: ''beta'' must be a real scalar >= 0, got %s', who, describe (beta));
  end
  names = {'quad', 'huber', 'hyper'};
  if ~(ischar (potential) && any (strcmp (potential, names)))
    error ('irplug:badOption', '%s: ''potential'' must be ''quad'', ''huber'' or ''hyper'', got %s', ...
           who, describe (potential));
  end
  if ~(isnumeric (delta) && isscalar (delta) && isreal (delta) && isfinite (delta) && delta > 0)
    error ('irplug:badOption', '%s: ''delta'' must be a real scalar > 0, got %s', who, describe (delta));
  end
  nx = op.ishape(1);  ny = op.ishape(2);
  if ny > 1
    off = int32 ([1 nx nx+1 nx-1]);
    if nx < 4 || ny < 4
      error ('irplug:badSize', '%s: the 8-neighbour penalty needs an image of at least 4x4, got %dx%d', who, nx, ny);
    end
  else
    off = int32 (1);
  end
  pen.beta = double (beta);
  pen.off = off;
  pen.shape = op.ishape;
  pen.kind = find (strcmp (potential, names));
  pen.delta = double (delta);
  mask = single (reshape (op.mask, nx, ny));
  pen.wk = double (penaltydiff ('wk,tight', mask, off, 1, 1));
  % |C| 1: the sum of absolute entries of each difference row.
  pen.abs1 = double (penaltydiff ('forw', ones (nx * ny, 1, 'single'), off, 1, -1));
  pen.value = @(x) value (pen, x);
  pen.grad = @(x) grad (pen, x, false);
  pen.coord = @(x) grad (pen, x, true);
  pen.line = @(x, dx) line (pen, x, dx);
end

function d = diffs (pen, x)
% C x as N x K x L doubles.
  N = pen.shape(1) * pen.shape(2);
  d = double (penaltydiff ('forw', single (reshape (x, N, [])), pen.off, 1, 1));
end

function [v, dv, w] = psi (pen, t)
% The potential, its derivative and its curvature weight dv / t (<= 1).
  switch pen.kind
    case 1
      v = t .^ 2 / 2;
      dv = t;
      w = ones (size (t));
    case 2
      a = abs (t);
      small = a <= pen.delta;
      v = pen.delta * a - pen.delta ^ 2 / 2;
      v(small) = t(small) .^ 2 / 2;
      w = pen.delta ./ max (a, pen.delta);
      dv = w .* t;
    otherwise
      s = sqrt (1 + (t / pen.delta) .^ 2);
      v = pen.delta ^ 2 * (s - 1);
      w = 1 ./ s;
      dv = t .* w;
  end
end

function r = value (pen, x)
  d = diffs (pen, x);
  v = psi (pen, d);
  r = sum (sum (sum (bsxfun (@times, pen.wk, v))));
end

function [g, p] = grad (pen, x, coordinate)
  d = diffs (pen, x);
  [~, dv, w] = psi (pen, d);
  g = penaltydiff ('back', single (bsxfun (@times, pen.wk, dv)), pen.off, 1, 1);
  g = reshape (double (g), pen.shape);
  if coordinate
    % The curvature along one pixel alone: |C|.^2' (wk omega).
    p = penaltydiff ('back', single (bsxfun (@times, pen.wk, w)), pen.off, 1, 2);
  else
    % The separable surrogate of all pixels at once: |C|' (wk omega |C| 1).
    p = penaltydiff ('back', single (bsxfun (@times, pen.wk .* pen.abs1, w)), pen.off, 1, -1);
  end
  p = reshape (double (p), pen.shape);
end

function f = line (pen, x, dx)
  d = diffs (pen, x);
  e = diffs (pen, dx);
  f = @(t) along (pen, d, e, t);
end

function [v, slope, curv] = along (pen, d, e, t)
  [p, dp, w] = psi (pen, d + t * e);
  v = sum (sum (sum (bsxfun (@times, pen.wk, p))));
  slope = sum (sum (sum (bsxfun (@times, pen.wk, dp .* e))));
  curv = sum (sum (sum (bsxfun (@times, pen.wk, w .* e .^ 2))));
end
