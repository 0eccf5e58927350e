%EXACTEXP  Exact exponential signal model for MRI (slow reference transform).
%
%  y = exactexp(x, u, v)
%
%  x   N x L complex   signal coefficients (L columns transformed alike)
%  u   D x N complex   e.g. rate maps: relaxation + 1i * off-resonance
%  v   D x M complex   e.g. sample times
%  y   M x L complex   y(m,l) = sum_n x(n,l) exp(-sum_d u(d,n) v(d,m))
%
%  The same as exp(-(v.'*u)) * x, evaluated term by term without forming the
%  M x N exponential matrix. All three inputs must be complex (a real array
%  is refused even when its imaginary part would be zero) and all single or
%  all double; y has the class of the inputs. With single inputs the
%  products u(d,n)*v(d,m) are single, while exp, cos, sin and the sums run in
%  double and y is rounded to single at the end.
%
%  Called with no arguments it prints its usage. A bad argument ends the call
%  with the error "exactexp() failed" after a line naming the failed check on
%  standard error.
%
%  Example:
%    t = (0:255)' * 4e-6;                      % sample times
%    zmap = complex(20 * ones(64, 1), 2*pi*(-32:31)');
%    y = exactexp(complex(randn(64, 1)), zmap.', complex(t.'));
%
%  See also cexpprod.
