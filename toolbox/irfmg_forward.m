function y = irfmg_forward (X, J, kx, ky, px, py, s)
% IRFMG_FORWARD  Field-map gridding: interpolate a periodic K-by-K grid to samples.
%
%   y = irfmg_forward (X, J, kx, ky, px, py, s)
%
% Calls fmg_forward with the grid size K and the sample count M taken from
% the arguments, after making X complex double (the plug-in refuses a real
% grid, and the interpreter drops an all-zero imaginary part, so complex()
% on the caller's side does not last) and the other arguments double.
% For sample i and offsets jx, jy in -(J-1) .. J the weight is
%   s(1+|jx|) * px(i)^jx * s(1+|jy|) * py(i)^jy
% at grid point (mod(fix(K + kx(i) + jx), K), mod(fix(K + ky(i) + jy), K))
% (zero-based).
%
% Inputs:
%   X       K-by-K numeric grid, real or complex; row follows kx, column ky
%   J       whole number >= 1: offsets -(J-1) .. J in each dimension
%   kx, ky  M real values: sample locations in grid units (at least J-1-K)
%   px, py  M real values: per-sample factors of the two dimensions
%   s       J+1 real values: kernel weights s(1+|j|) of offsets j = 0 .. J
% Output:
%   y       M-by-1 complex double
%
% Errors (identifier irplug:*): badSize.
%
% Example:
%   K = 32;  J = 2;  M = 5;
%   kx = K * rand (M, 1);  ky = K * rand (M, 1);
%   px = 0.9 + 0.2 * rand (M, 1);  py = ones (M, 1);
%   y = irfmg_forward (randn (K), J, kx, ky, px, py, [1 0.5 0.1])
%
% See also: fmg_forward, irfmg_adjoint

  if nargin ~= 7
    error ('irplug:badSize', 'irfmg_forward: needs seven arguments: irfmg_forward (X, J, kx, ky, px, py, s)');
  end
  if ~(isnumeric (X) && ndims (X) == 2 && size (X, 1) == size (X, 2) && ~isempty (X))
    error ('irplug:badSize', 'irfmg_forward: X must be a square K-by-K numeric grid, got %s', describe (X));
  end
  [J, kx, ky, px, py, s, M] = fmg_args ('irfmg_forward', J, kx, ky, px, py, s);
  y = fmg_forward (complex (double (X)), J, kx, ky, size (X, 1), px, py, s, M);
end
