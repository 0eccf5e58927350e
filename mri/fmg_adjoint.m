%FMG_ADJOINT  Spread samples onto a periodic 2-D grid: the transpose of fmg_forward.
%
%  G = fmg_adjoint(V0, J, kx, ky, K, px, py, s, M)
%
%  V0       M complex doubles      sample values
%  J        scalar                 the kernel covers offsets -(J-1) .. J (J >= 1)
%  kx, ky   M doubles              sample locations in grid units, each at
%                                  least J-1-K (periodic beyond K)
%  K        scalar                 grid size (K >= 1)
%  px, py   M doubles              per-sample factors of the two dimensions
%  s        J+1 doubles            kernel table s(1+|j|) for offsets j = 0 .. J
%  M        scalar                 number of samples (M >= 0)
%  G        K x K complex double   starts at zero; samples reaching the same
%                                  grid point add up
%
%  Uses exactly the weights and grid points of fmg_forward, so that for
%  G = fmg_adjoint(v, ...) and y = fmg_forward(X, ...) (same J, kx, ky, K,
%  px, py, s, M) the inner products v' * y and G(:)' * X(:) agree.
%
%  Example:
%    G = fmg_adjoint(complex(v), J, kx, ky, K, px, py, s, numel(v));
%
%  See also fmg_forward.
