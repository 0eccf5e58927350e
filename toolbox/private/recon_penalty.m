function pen = recon_penalty (op, beta, potential, delta, who)
% The roughness penalty of a reconstruction over the image of op:
%   R(x) = sum_k sum_j wk(j, k) psi ([C_k x](j)),
% first differences along the 8 neighbours of a 2-D image (offsets 1, nx,
% nx+1, nx-1; a 1-D image: offset 1), weights wk from the support (tight:
% a pair with a pixel outside it, or across the image's edge, weighs 0;
% diagonals weigh 1/sqrt(2)). The differences, their transpose, the
% weights and the potential's element-wise work all come from the
% penaltydiff plug-in, in single precision, sums in double.
%   e = pen.eval (x, which)  one evaluation at x (image): e.value = R(x),
%                        e.g its gradient, e.psep the curvatures of the
%                        separable quadratic surrogate of all pixels
%                        together, e.pcoord the curvature along each pixel
%                        alone (which = [true false] gives only psep,
%                        [false true] only pcoord; a third element false
%                        skips the value: e.value is then NaN), e.x = x in
%                        single, one column per image
%   f = pen.line (e, dx) handle t -> [value, slope, curvature bound] of
%                        R(x + t dx), x the image of e, for a line search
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
  pen.delta = single (delta);
  mask = single (reshape (op.mask, nx, ny));
  pen.wk = penaltydiff ('wk,tight', mask, off, 1, 1);
  % |C| 1: the sum of absolute entries of each difference row.
  pen.wabs = pen.wk .* penaltydiff ('forw', ones (nx * ny, 1, 'single'), off, 1, -1);
  % Where every weighted difference has both its pixels (always, with the
  % tight weights of a mask), |C| 1 is 2 and the separable curvature is
  % exactly twice the coordinate one: one pass over wk gives both.
  pen.twice = isequal (pen.wabs, 2 * pen.wk);
  pen.L = op.ishape(3);
  if pen.kind == 1
    % Quadratic: the curvatures do not depend on x.
    [pen.psep, pen.pcoord] = curvatures (pen, ones ([size(pen.wk) pen.L], 'single'));
  end
  pen.eval = @(x, which) evaluate (pen, x, which);
  pen.line = @(e, dx) line (pen, e, dx);
end

function d = diffs (pen, x)
% C x as single N x K x L.
  N = pen.shape(1) * pen.shape(2);
  d = penaltydiff ('forw', single (reshape (x, N, [])), pen.off, 1, 1);
end

function y = weigh (w, v)
% wk (N x K) times v (N x K x L).
  if size (v, 3) == 1
    y = w .* v;
  else
    y = bsxfun (@times, w, v);
  end
end

function [psep, pcoord] = curvatures (pen, w, which)
  psep = [];
  pcoord = [];
  if nargin < 3 || which(1)
    psep = penaltydiff ('back', weigh (pen.wabs, w), pen.off, 1, -1);
    psep = reshape (double (psep), pen.shape);
  end
  if nargin < 3 || which(2)
    pcoord = penaltydiff ('back', weigh (pen.wk, w), pen.off, 1, 2);
    pcoord = reshape (double (pcoord), pen.shape);
  end
end

function e = evaluate (pen, x, which)
% which = [separable, coordinate (, value)]: the curvatures wanted. The
% gradient, the curvature weights taken back and the value come from one
% pass of penaltydiff over the image (a second one only when both
% curvatures are asked for at once).
  N = pen.shape(1) * pen.shape(2);
  e.x = single (reshape (x, N, []));
  want_value = numel (which) < 3 || which(3);
  kd = [pen.kind double(pen.delta)];
  e.value = NaN;
  if pen.kind == 1
    % Quadratic: the curvatures do not depend on x.
    if want_value
      [g, ~, e.value] = penaltydiff ('grad', e.x, pen.off, pen.wk, single ([]), kd);
    else
      g = penaltydiff ('grad', e.x, pen.off, pen.wk, single ([]), kd);
    end
    e.psep = pen.psep;
    e.pcoord = pen.pcoord;
  else
    e.psep = [];
    e.pcoord = [];
    if which(1) && ~pen.twice
      wc = pen.wabs;
    elseif which(1) || which(2)
      wc = pen.wk;
    else
      wc = single ([]);
    end
    if want_value
      [g, c, e.value] = penaltydiff ('grad', e.x, pen.off, pen.wk, wc, kd);
    else
      [g, c] = penaltydiff ('grad', e.x, pen.off, pen.wk, wc, kd);
    end
    if which(1) || which(2)
      c = reshape (double (c), pen.shape);
    end
    if which(1)
      if pen.twice
        e.psep = 2 * c;
      else
        e.psep = c;
        if which(2)
          [~, c] = penaltydiff ('grad', e.x, pen.off, pen.wk, pen.wk, kd);
          c = reshape (double (c), pen.shape);
        end
      end
    end
    if which(2)
      e.pcoord = c;
    end
  end
  e.g = reshape (double (g), pen.shape);
end

function f = line (pen, e, dx)
% The value, slope and curvature bound of R(x + t dx) from one pass of
% penaltydiff over the differences of x and dx, without arrays in between.
  d = penaltydiff ('forw', e.x, pen.off, 1, 1);
  ed = diffs (pen, dx);
  kd = [pen.kind double(pen.delta)];
  f = @(t) penaltydiff ('line', d, ed, double (t), pen.wk, kd);
end
