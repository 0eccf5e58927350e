%EXACTEXP  Exact exponential signal model for MRI (the slow reference transform).
%
%  y = exactexp(x, u, v)
%
%  x   N x L complex   coefficients, e.g. image values of N pixels (L
%                      columns are transformed alike)
%  u   D x N complex   per-pixel rates, e.g. relaxation rate (1/s) plus 1i
%                      times off-resonance (rad/s), or 1i*2*pi times the
%                      position (cm) for a Fourier term
%  v   D x M complex   per-sample values in the reciprocal unit, e.g. the
%                      sample times (s) or k-space positions (cycles/cm)
%  y   M x L complex   y(m,l) = sum_n x(n,l) exp(-sum_d u(d,n) v(d,m))
%
%  The same as exp(-(v.' * u)) * x, evaluated term by term without forming
%  the M x N exponential matrix (memory stays at the size of the output).
%  All three inputs must be complex (a real array is refused even when its
%  imaginary part would be zero: use complex()) and all single or all
%  double; y has the class of the inputs. With single inputs the products
%  u(d,n)*v(d,m) are formed in single, while exp, cos, sin and the sums run
%  in double and y is rounded to single at the end.
%
%  Called with no arguments it prints its usage. A bad argument ends the call
%  with the error "exactexp() failed" after a line "FAIL exactexp <line>:
%  <reason>" on standard error; a wrong argument count with "Three input
%  arguments required" or "One output argument required.".
%
%  Example:
%    t = (0:255) * 4e-6;                                 % 1 x 256 sample times (s)
%    zmap = complex(20 * ones(1, 64), 2*pi*(-32:31));    % 1 x 64: 20/s + 1i*off-resonance (rad/s)
%    x = complex(randn(64, 1));                          % 64 pixel values
%    y = exactexp(x, zmap, complex(t));                  % 256 x 1 signal
%    max(abs(y - exp(-(t.' * zmap)) * x))                % the dense product agrees
%
%  See also cexpprod.
