#include "mri/exactexp_core.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <math.h>  // sincos
#include <cstddef>
#include <utility>

namespace {

// Columns of x handled per pass over (m, n). The exponential of one (m, n)
// pair serves every column of a block, so for L <= kBlock it is evaluated
// once instead of L times. Each y(m, l) is still summed over n ascending
// with the same operations as a column-by-column loop, so the results are
// bit for bit those of recomputing the exponential for every column.
constexpr int kBlock = 16;

// Columns l0 .. l0+NB-1 of y; NB is a compile-time width so that the column
// loop is unrolled and its accumulators stay in registers.
template <class T, int NB>
void exactexp_block(T* y_re, T* y_im, const T* x_re, const T* x_im, const T* u_re, const T* u_im, const T* v_re,
                    const T* v_im, size_t N, size_t D, size_t M, size_t l0) {
  const T* xr = x_re + N * l0;
  const T* xi = x_im + N * l0;
  for (size_t m = 0; m < M; ++m) {
    const T* vr = v_re + D * m;
    const T* vi = v_im + D * m;
    double acc_re[NB] = {}, acc_im[NB] = {};
    for (size_t n = 0; n < N; ++n) {
      const T* ur = u_re + D * n;
      const T* ui = u_im + D * n;
      // s = sum_d u(d,n) v(d,m); each complex product in the input precision.
      double s_re = 0, s_im = 0;
      for (size_t d = 0; d < D; ++d) {
        s_re += static_cast<double>(ur[d] * vr[d] - ui[d] * vi[d]);
        s_im += static_cast<double>(ui[d] * vr[d] + vi[d] * ur[d]);
      }
      // exp(-s) = mag * (c + i sn) with c = cos(s_im), sn = sin(-s_im).
      // The combined sine-cosine call shares one argument reduction and
      // gives the bits of the separate calls; the sine is odd to the bit.
      const double mag = std::exp(-s_re);
      double sin_s, c;
      ::sincos(s_im, &sin_s, &c);
      const double sn = -sin_s;
      const double cm = c * mag, sm = sn * mag;
      for (int j = 0; j < NB; ++j) {
        const size_t k = n + N * static_cast<size_t>(j);
        const double a = static_cast<double>(xr[k]), b = static_cast<double>(xi[k]);
        acc_im[j] += a * sm + b * cm;
        acc_re[j] += cm * a - sm * b;
      }
    }
    for (int j = 0; j < NB; ++j) {
      const size_t k = m + M * (l0 + static_cast<size_t>(j));
      y_re[k] = static_cast<T>(acc_re[j]);
      y_im[k] = static_cast<T>(acc_im[j]);
    }
  }
}

template <class T>
using BlockFn = void (*)(T*, T*, const T*, const T*, const T*, const T*, const T*, const T*, size_t, size_t, size_t,
                         size_t);

// kBlocks<T>[w - 1] handles a block of w columns.
template <class T, size_t... I>
constexpr std::array<BlockFn<T>, sizeof...(I)> block_table(std::index_sequence<I...>) {
  return {&exactexp_block<T, static_cast<int>(I) + 1>...};
}
template <class T>
constexpr auto kBlocks = block_table<T>(std::make_index_sequence<kBlock>());

}  // namespace

template <class T>
void exactexp_template(T* y_re, T* y_im, const T* x_re, const T* x_im, const T* u_re, const T* u_im,
                       const T* v_re, const T* v_im, int N, int L, int D, int M) {
  for (int l0 = 0; l0 < L; l0 += kBlock) {
    const int nl = std::min(kBlock, L - l0);
    kBlocks<T>[static_cast<size_t>(nl - 1)](y_re, y_im, x_re, x_im, u_re, u_im, v_re, v_im, static_cast<size_t>(N),
                                            static_cast<size_t>(D), static_cast<size_t>(M),
                                            static_cast<size_t>(l0));
  }
}

template void exactexp_template<double>(double*, double*, const double*, const double*, const double*,
                                        const double*, const double*, const double*, int, int, int, int);
template void exactexp_template<float>(float*, float*, const float*, const float*, const float*, const float*,
                                       const float*, const float*, int, int, int, int);

void exactexp_double(double* y_re, double* y_im, const double* x_re, const double* x_im, const double* u_re,
                     const double* u_im, const double* v_re, const double* v_im, int N, int L, int D, int M) {
  exactexp_template(y_re, y_im, x_re, x_im, u_re, u_im, v_re, v_im, N, L, D, M);
}

void exactexp_float(float* y_re, float* y_im, const float* x_re, const float* x_im, const float* u_re,
                    const float* u_im, const float* v_re, const float* v_im, int N, int L, int D, int M) {
  exactexp_template(y_re, y_im, x_re, x_im, u_re, u_im, v_re, v_im, N, L, D, M);
}
