%CEXPPROD  Product with conjugate exponentials, D = A' * exp(-u * v.').
%
%  D = cexpprod(A, u, v)
%
%  A   N x L complex   matrix
%  u   N x 1           vector, real or complex
%  v   M x 1           vector; exactly one of u and v must be complex
%  D   L x M complex   D(l,m) = sum_n conj(A(n,l)) exp(-u(n) v(m))
%
%  The N x M exponential matrix is never formed: each exp(-u(n) v(m)) is
%  computed once and used for all L columns of A, with two work vectors of N
%  doubles. All inputs must be single or all double; D has their class. With
%  single inputs the exponentials and the sums are double and D is rounded to
%  single at the end.
%
%  Called with no arguments it prints its usage. A bad argument ends the call
%  with the error "cexpprod() failed" after a line naming the failed check on
%  standard error.
%
%  Example:
%    A = complex(randn(100, 4), randn(100, 4));
%    D = cexpprod(A, complex(rand(100, 1), randn(100, 1)), (0:9)' / 10);
%
%  See also exactexp.
