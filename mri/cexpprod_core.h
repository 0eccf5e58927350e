// Conjugate exponential product
//   D(l, m) = sum_n conj(A(n, l)) * exp(-u(n) * v(m))
// i.e. D = A' * exp(-u * v.') without forming the N x M exponential matrix.
// A is N x L complex, u N x 1 and v M x 1 with exactly one of them complex,
// D is L x M complex; split form, column-major. No MEX dependency.
#pragma once

// For each m the N factors exp(-u(n) v(m)) go into the work vectors w_re,
// w_im (N doubles each) and serve all L columns of A. An absent imaginary
// part is passed as null. In the single-precision instance the work vectors
// and the sums are double and D is rounded to single when stored.
// Returns false (after a FAIL line) when u and v are not exactly one real
// and one complex.
template <class T>
bool mri_exp_mult_template(T* D_re, T* D_im, double* w_re, double* w_im, const T* A_re, const T* A_im,
                           const T* u_re, const T* u_im, const T* v_re, const T* v_im, int L, int M, int N);

bool mri_exp_mult_double(double* D_re, double* D_im, double* w_re, double* w_im, const double* A_re,
                         const double* A_im, const double* u_re, const double* u_im, const double* v_re,
                         const double* v_im, int L, int M, int N);
bool mri_exp_mult_float(float* D_re, float* D_im, double* w_re, double* w_im, const float* A_re, const float* A_im,
                        const float* u_re, const float* u_im, const float* v_re, const float* v_im, int L, int M,
                        int N);
