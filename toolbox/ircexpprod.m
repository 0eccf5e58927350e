function D = ircexpprod (A, u, v)
% IRCEXPPROD  Product with conjugate exponentials, D = A' * exp(-u * v.'), any inputs.
%
%   D = ircexpprod (A, u, v)
%
% D(l, m) = sum over n of conj(A(n, l)) exp(-u(n) v(m)), without forming
% the N-by-M matrix. Calls the cexpprod plug-in, which needs A complex and
% exactly one of u and v complex: the wrapper makes A complex, keeps u
% complex when it has a non-zero imaginary part (then v must be real) and
% otherwise makes v complex, and brings all to one precision.
%
% Inputs (numeric, real or complex):
%   A  N-by-L
%   u  N-by-1 (or 1-by-N)
%   v  M-by-1 (or 1-by-M)
% Output:
%   D  L-by-M complex; single when any input is single, else double
%
% Errors (identifier irplug:*): badSize, badClass.
%
% Example:
%   A = randn (100, 4);
%   u = rand (100, 1) + 1i * randn (100, 1);
%   D = ircexpprod (A, u, (0:9)' / 10);               % 4 x 10
%   D0 = A' * exp (-u * ((0:9) / 10));
%   fprintf ('difference %.1e\n', norm (D - D0) / norm (D0));
%
% See also: cexpprod, irexactexp

  if nargin ~= 3
    error ('irplug:badSize', 'ircexpprod: needs three arguments: ircexpprod (A, u, v)');
  end
  cls = common_class ('ircexpprod', {'A', 'u', 'v'}, {A, u, v});
  if ~isvector (u) || numel (u) ~= size (A, 1)
    error ('irplug:badSize', 'ircexpprod: u must be a vector of %d values (one per row of A), got %s', size (A, 1), dims_text (u));
  end
  if ~(isvector (v) || isempty (v))
    error ('irplug:badSize', 'ircexpprod: v must be a vector, got %s', dims_text (v));
  end
  if any (imag (u(:)) ~= 0)
    if any (imag (v(:)) ~= 0)
      error ('irplug:badClass', 'ircexpprod: u and v cannot both have imaginary parts (the plug-in takes exactly one complex vector)');
    end
    u = complex (cast (u(:), cls));
    v = cast (real (v(:)), cls);
  else
    u = cast (real (u(:)), cls);
    v = complex (cast (v(:), cls));
  end
  D = cexpprod (complex (cast (A, cls)), u, v);
end
