function G = irfmg_adjoint (v, J, kx, ky, K, px, py, s)
% IRFMG_ADJOINT  Field-map gridding adjoint: spread samples onto a periodic K-by-K grid.
%
%   G = irfmg_adjoint (v, J, kx, ky, K, px, py, s)
%
% The transpose of irfmg_forward with the same J, kx, ky, px, py and s:
% calls fmg_adjoint with the sample count M taken from the arguments,
% after making v complex double (the plug-in refuses real samples) and the
% other arguments double.
%
% Inputs:
%   v       M numeric sample values, real or complex
%   J       whole number >= 1: offsets -(J-1) .. J in each dimension
%   kx, ky  M real values: sample locations in grid units (at least J-1-K)
%   K       whole number >= 1: grid size
%   px, py  M real values: per-sample factors of the two dimensions
%   s       J+1 real values: kernel weights s(1+|j|) of offsets j = 0 .. J
% Output:
%   G       K-by-K complex double
%
% Errors (identifier irplug:*): badSize.
%
% Example:
%   K = 32;  J = 2;  M = 5;  s = [1 0.5 0.1];
%   kx = K * rand (M, 1);  ky = K * rand (M, 1);
%   px = 0.9 + 0.2 * rand (M, 1);  py = ones (M, 1);
%   v = randn (M, 1);  X = randn (K);
%   G = irfmg_adjoint (v, J, kx, ky, K, px, py, s);
%   [v' * irfmg_forward(X, J, kx, ky, px, py, s), G(:)' * X(:)]   % equal
%
% See also: fmg_adjoint, irfmg_forward

  if nargin ~= 8
    error ('irplug:badSize', 'irfmg_adjoint: needs eight arguments: irfmg_adjoint (v, J, kx, ky, K, px, py, s)');
  end
  if ~(isnumeric (K) && isscalar (K) && isreal (K) && K == round (K) && K >= 1)
    error ('irplug:badSize', 'irfmg_adjoint: K must be a whole number of at least 1, got %s', describe (K));
  end
  [J, kx, ky, px, py, s, M] = fmg_args ('irfmg_adjoint', J, kx, ky, px, py, s);
  if ~(isnumeric (v) && (isvector (v) || isempty (v)) && numel (v) == M)
    error ('irplug:badSize', 'irfmg_adjoint: v must be a vector of M = %d values (as kx), got %s', M, describe (v));
  end
  G = fmg_adjoint (complex (double (v(:))), J, kx, ky, double (K), px, py, s, M);
end
