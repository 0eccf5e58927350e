%CEXPPROD  Product with conjugate exponentials, D = A' * exp(-u * v.').
%
%  D = cexpprod(A, u, v)
%
%  A   N x L complex   matrix (single or double)
%  u   N x 1           vector of the class of A, real or complex, e.g. rates
%                      of N pixels (1/s, or 1/s + 1i*rad/s)
%  v   M x 1           vector of the class of A, e.g. M sample times (s);
%                      exactly one of u and v must be complex
%  D   L x M complex   D(l,m) = sum_n conj(A(n,l)) exp(-u(n) v(m)), of the
%                      class of A
%
%  The N x M exponential matrix is never formed: each exp(-u(n) v(m)) is
%  computed once and used for all L columns of A, with two work vectors of N
%  doubles. With single inputs the exponentials and the sums are double and
%  D is rounded to single at the end.
%
%  Called with no arguments it prints its usage. A bad argument ends the call
%  with the error "cexpprod() failed" after a line "FAIL cexpprod <line>:
%  <reason>" on standard error; a wrong argument count with "Three input
%  arguments required" or "One output argument required.".
%
%  Example:
%    A = complex(randn(100, 4), randn(100, 4));
%    u = complex(rand(100, 1), randn(100, 1));           % complex rates
%    v = (0:9)' / 10;                                     % real times
%    D = cexpprod(A, u, v);                               % 4 x 10
%    max(max(abs(D - A' * exp(-u * v.'))))                % the dense product agrees
%
%  See also exactexp.
