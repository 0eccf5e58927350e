%FMG_ADJOINT  Spread samples onto a periodic 2-D grid: the transpose of fmg_forward.
%
%  G = fmg_adjoint(V0, J, kx, ky, K, px, py, s, M)
%
%  V0       M x 1 complex double   sample values; must be complex: use
%                                  complex() for real data
%  J        double scalar          kernel half-width: offsets -(J-1) .. J in
%                                  each dimension (2*J points); J >= 1
%  kx, ky   M x 1 real double      sample locations in grid units, each at
%                                  least J-1-K (the grid is periodic)
%  K        double scalar          grid size (K >= 1)
%  px, py   M x 1 real double      per-sample factors of the two dimensions
%  s        (J+1) x 1 real double  kernel table: s(1+|j|) for offset j
%  M        double scalar          number of samples (M >= 0)
%  G        K x K complex double   starts at zero; samples reaching the same
%                                  grid point add up
%
%  Uses exactly the weights and grid points of fmg_forward, so that for
%  G = fmg_adjoint(v, ...) and y = fmg_forward(X, ...) with the same J, kx,
%  ky, K, px, py, s and M, the inner products v' * y and G(:)' * X(:)
%  agree (the weights are real, so the pair is both transposed and
%  conjugate-transposed).
%
%  A bad argument ends the call with an error naming it ("V0 must be
%  complex.", "kx must hold M values.", "J must be at least 1.", ...).
%
%  Example:
%    K = 32; J = 2; M = 5;
%    kx = K * rand(M, 1); ky = K * rand(M, 1);   % sample locations (grid units)
%    px = 0.9 + 0.2 * rand(M, 1); py = ones(M, 1);
%    s = [1; 0.5; 0.1];                          % weights of offsets 0, 1, 2
%    v = complex(randn(M, 1), randn(M, 1));
%    G = fmg_adjoint(v, J, kx, ky, K, px, py, s, M);
%    % the transpose of fmg_forward: both inner products agree
%    X = complex(randn(K), randn(K));
%    [v' * fmg_forward(X, J, kx, ky, K, px, py, s, M), G(:)' * X(:)]
%
%  See also fmg_forward.
