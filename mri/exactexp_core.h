// Exact exponential signal model
//   y(m, l) = sum_n x(n, l) * exp(-sum_d u(d, n) * v(d, m))
// for complex x (N x L), u (D x N), v (D x M) in split form, column-major;
// y is M x L. No MEX dependency.
#pragma once

// Written once for both precisions. In the single-precision instance each
// product u(d,n)*v(d,m) is formed in single precision, while the exponent
// sums, exp/cos/sin and the accumulation of y are double; y is rounded to
// single when stored.
template <class T>
void exactexp_template(T* y_re, T* y_im, const T* x_re, const T* x_im, const T* u_re, const T* u_im,
                       const T* v_re, const T* v_im, int N, int L, int D, int M);

void exactexp_double(double* y_re, double* y_im, const double* x_re, const double* x_im, const double* u_re,
                     const double* u_im, const double* v_re, const double* v_im, int N, int L, int D, int M);
void exactexp_float(float* y_re, float* y_im, const float* x_re, const float* x_im, const float* u_re,
                    const float* u_im, const float* v_re, const float* v_im, int N, int L, int D, int M);
