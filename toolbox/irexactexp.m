function y = irexactexp (x, u, v)
% IREXACTEXP  Exact exponential signal model, any real or complex inputs.
%
%   y = irexactexp (x, u, v)
%
% y(m, l) = sum over n of x(n, l) exp(-sum over d of u(d, n) v(d, m)),
% the same as exp(-(v.' * u)) * x without forming the M-by-N matrix. Calls
% the exactexp plug-in after promoting every input to complex (the plug-in
% refuses a real array, and the interpreter silently drops an all-zero
% imaginary part after indexing or transposing, so complex(...) on the
% caller's side does not last) and to one precision.
%
% Inputs (numeric, real or complex):
%   x  N-by-L   coefficients (L columns transformed alike)
%   u  D-by-N   e.g. rate maps: relaxation + 1i * off-resonance (1/s)
%   v  D-by-M   e.g. sample times (s)
% Output:
%   y  M-by-L complex; single when any input is single, else double
%
% Errors (identifier irplug:*): badSize, badClass.
%
% Example:
%   t = (0:255)' * 4e-6;                               % sample times, s
%   zmap = 20 + 2i * pi * (-32:31);                     % 1 x 64 rate map, 1/s
%   y = irexactexp (randn (64, 1), zmap, t.');          % 256 x 1
%   size (y)
%
% See also: exactexp, ircexpprod, irnufft2

  if nargin ~= 3
    error ('irplug:badSize', 'irexactexp: needs three arguments: irexactexp (x, u, v)');
  end
  cls = common_class ('irexactexp', {'x', 'u', 'v'}, {x, u, v});
  if size (u, 2) ~= size (x, 1)
    error ('irplug:badSize', 'irexactexp: u must have one column per row of x (%d), got %s', size (x, 1), dims_text (u));
  end
  if size (v, 1) ~= size (u, 1)
    error ('irplug:badSize', 'irexactexp: v must have as many rows as u (%d), got %s', size (u, 1), dims_text (v));
  end
  y = exactexp (complex (cast (x, cls)), complex (cast (u, cls)), complex (cast (v, cls)));
end
