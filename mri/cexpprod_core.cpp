/*
 * Computes D one output column at a time: for each m the N exponential factors go into the
 * caller's work vectors, then each column of A is reduced against them in one pass over n. The
 * work vectors are overwritten for every m, so their prior contents never matter. The float and
 * double wrappers only forward to the two explicit instances.
 */
#include "mri/cexpprod_core.h"

#include <cmath>
#include <math.h>  // sincos
#include <cstddef>

#include "util/diag.h"

static const char DIAG_UNIT[] = "mri_exp_mult_template";

template <class T>
bool mri_exp_mult_template(T* D_re, T* D_im, double* w_re, double* w_im, const T* A_re, const T* A_im,
                           const T* u_re, const T* u_im, const T* v_re, const T* v_im, int L, int M, int N) {
  // The check fails before any write to D.
  const bool v_complex = v_im != nullptr, u_complex = u_im != nullptr;
  if (u_complex == v_complex) return Fail("bug");
  // Indexes are size_t because N*L or L*M can exceed the int range even when each size fits.
  const size_t sN = static_cast<size_t>(N), sL = static_cast<size_t>(L), sM = static_cast<size_t>(M);

  for (size_t m = 0; m < sM; ++m) {
    // w(n) = exp(-u(n) v(m)) = mag * (cos + i sin); the combined sine-cosine
    // call shares one argument reduction and gives the bits of the separate
    // calls.
    if (v_complex) {
      // v complex, u real: -u(n) v(m) = un*a + i un*b. Example: u(n)=2, v(m)=1+0.5i give a=-1,
      // b=-0.5, magnitude exp(-2), angle -1.
      const double a = -static_cast<double>(v_re[m]), b = -static_cast<double>(v_im[m]);
      for (size_t n = 0; n < sN; ++n) {
        const double un = static_cast<double>(u_re[n]);
        const double mag = std::exp(un * a);
        double s, c;
        ::sincos(b * un, &s, &c);
        w_re[n] = mag * c;
        w_im[n] = mag * s;
      }
    } else {
      // u complex, v real: the real exponent is ur*a and the angle ui*a.
      const double a = -static_cast<double>(v_re[m]);
      for (size_t n = 0; n < sN; ++n) {
        const double mag = std::exp(static_cast<double>(u_re[n]) * a);
        double s, c;
        ::sincos(a * static_cast<double>(u_im[n]), &s, &c);
        w_re[n] = mag * c;
        w_im[n] = mag * s;
      }
    }
    // D(l, m) = sum_n conj(A(n, l)) w(n)
    for (size_t l = 0; l < sL; ++l) {
      const T* ar = A_re + sN * l;
      const T* ai = A_im + sN * l;
      double re = 0, im = 0;
      for (size_t n = 0; n < sN; ++n) {
        const double r = static_cast<double>(ar[n]), i = static_cast<double>(ai[n]);
        // Multiplies by the conjugate of A; with A(n,l)=1+2i and w(n)=3+4i it adds 1*3+2*4=11 to
        // re and 1*4-2*3=-2 to im.
        re += r * w_re[n] + i * w_im[n];
        im += r * w_im[n] - i * w_re[n];
      }
      // D is L x M column-major, so element (l, m) sits at l + L*m.
      D_re[l + sL * m] = static_cast<T>(re);
      D_im[l + sL * m] = static_cast<T>(im);
    }
  }
  return true;
}

template bool mri_exp_mult_template<double>(double*, double*, double*, double*, const double*, const double*,
                                            const double*, const double*, const double*, const double*, int, int,
                                            int);
template bool mri_exp_mult_template<float>(float*, float*, double*, double*, const float*, const float*,
                                           const float*, const float*, const float*, const float*, int, int, int);

bool mri_exp_mult_double(double* D_re, double* D_im, double* w_re, double* w_im, const double* A_re,
                         const double* A_im, const double* u_re, const double* u_im, const double* v_re,
                         const double* v_im, int L, int M, int N) {
  return mri_exp_mult_template(D_re, D_im, w_re, w_im, A_re, A_im, u_re, u_im, v_re, v_im, L, M, N);
}

bool mri_exp_mult_float(float* D_re, float* D_im, double* w_re, double* w_im, const float* A_re, const float* A_im,
                        const float* u_re, const float* u_im, const float* v_re, const float* v_im, int L, int M,
                        int N) {
  return mri_exp_mult_template(D_re, D_im, w_re, w_im, A_re, A_im, u_re, u_im, v_re, v_im, L, M, N);
}
