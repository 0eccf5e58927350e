%FMG_FORWARD  Interpolate a periodic 2-D grid to samples with caller-supplied kernel weights.
%
%  y = fmg_forward(fmintau, J, kx, ky, K, px, py, s, M)
%
%  fmintau  K x K complex double   grid; row follows kx, column follows ky
%  J        scalar                 the kernel covers offsets -(J-1) .. J (J >= 1)
%  kx, ky   M doubles              sample locations in grid units, each at
%                                  least J-1-K (periodic beyond K)
%  K        scalar                 grid size (K >= 1)
%  px, py   M doubles              per-sample factors of the two dimensions
%  s        J+1 doubles            kernel table s(1+|j|) for offsets j = 0 .. J
%  M        scalar                 number of samples (M >= 0)
%  y        M x 1 complex double
%
%  For sample i and offsets jx, jy in -(J-1) .. J the weight is
%    s(1+|jx|) * px(i)^jx * s(1+|jy|) * py(i)^jy
%  applied to grid point (mod(fix(K + kx(i) + jx), K), mod(fix(K + ky(i) + jy), K))
%  (zero-based). No exponential is evaluated: the caller precomputes s, px, py.
%  J, K and M are truncated to integers.
%
%  Example:
%    K = 64; J = 2; s = [1; 0.5; 0.1]; M = numel(kx);
%    y = fmg_forward(complex(G), J, kx, ky, K, px, py, s, M);
%
%  See also fmg_adjoint.
