%FMG_FORWARD  Interpolate a periodic 2-D grid to samples with caller-supplied kernel weights.
%
%  y = fmg_forward(fmintau, J, kx, ky, K, px, py, s, M)
%
%  fmintau  K x K complex double   grid; row r+1 is grid row r (following kx),
%                                  column c+1 grid column c (following ky);
%                                  must be complex: use complex() for real data
%  J        double scalar          kernel half-width: offsets -(J-1) .. J in
%                                  each dimension (2*J points); J >= 1
%  kx, ky   M x 1 real double      sample locations in grid units, each at
%                                  least J-1-K (the grid is periodic)
%  K        double scalar          grid size (K >= 1)
%  px, py   M x 1 real double      per-sample factors of the two dimensions
%  s        (J+1) x 1 real double  kernel table: s(1+|j|) for offset j
%  M        double scalar          number of samples (M >= 0)
%  y        M x 1 complex double   interpolated samples
%
%  For sample i and offsets jx, jy in -(J-1) .. J the weight is
%    s(1+|jx|) * px(i)^jx * s(1+|jy|) * py(i)^jy
%  applied to grid point (mod(fix(K + kx(i) + jx), K), mod(fix(K + ky(i) + jy), K))
%  (zero-based). No exponential is evaluated: the caller precomputes s, px
%  and py. J, K and M are truncated to integers.
%
%  A bad argument ends the call with an error naming it ("fmintau must be
%  complex.", "kx must hold M values.", "J must be at least 1.", ...).
%
%  Example:
%    K = 32; J = 2; M = 5;
%    kx = K * rand(M, 1); ky = K * rand(M, 1);   % sample locations (grid units)
%    px = 0.9 + 0.2 * rand(M, 1); py = ones(M, 1);
%    s = [1; 0.5; 0.1];                          % weights of offsets 0, 1, 2
%    G = complex(randn(K), randn(K));
%    y = fmg_forward(G, J, kx, ky, K, px, py, s, M)
%
%  See also fmg_adjoint.
