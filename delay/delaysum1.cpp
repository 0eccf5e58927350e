#include "delay/delaysum1.h"

#include <algorithm>
#include <cmath>

using std::ptrdiff_t;

namespace {

// The overlap of h delayed by d with the output window [0, Ny): output index
// n0 + t pairs with h index h0 + t for t < count.
struct Run {
  ptrdiff_t n0 = 0, h0 = 0, count = 0;
};

Run delay_run(float d, ptrdiff_t Ny, ptrdiff_t Nh) {
  // Compared as a double before any conversion, so that NaN, infinities and
  // huge delays fall out here instead of overflowing an integer.
  const double t = std::trunc(static_cast<double>(d));
  Run r;
  if (!(t < static_cast<double>(Ny) && t > -static_cast<double>(Nh))) return r;
  const ptrdiff_t delay = static_cast<ptrdiff_t>(t);
  r.n0 = std::max<ptrdiff_t>(0, delay);
  r.h0 = std::max<ptrdiff_t>(0, -delay);
  r.count = std::max<ptrdiff_t>(0, std::min(Ny - r.n0, Nh - r.h0));
  return r;
}

}  // namespace

void delaysum1_forw(float* y, const float* h, ptrdiff_t Nh, const float* d, ptrdiff_t Nx, ptrdiff_t Nm,
                    const float* x, ptrdiff_t Ny) {
  std::fill(y, y + Ny * Nm, 0.0f);
  for (ptrdiff_t m = 0; m < Nm; ++m) {
    float* ym = y + m * Ny;
    for (ptrdiff_t k = 0; k < Nx; ++k) {
      const Run r = delay_run(d[k + m * Nx], Ny, Nh);
      const double xk = x[k];
      float* yp = ym + r.n0;
      const float* hp = h + r.h0;
      for (ptrdiff_t t = 0; t < r.count; ++t) yp[t] = static_cast<float>(yp[t] + xk * hp[t]);
    }
  }
}

void delaysum1_back(float* x, const float* h, ptrdiff_t Nh, const float* d, ptrdiff_t Nx, ptrdiff_t Nm,
                    const float* y, ptrdiff_t Ny) {
  for (ptrdiff_t k = 0; k < Nx; ++k) {
    double total = 0;
    for (ptrdiff_t m = 0; m < Nm; ++m) {
      const Run r = delay_run(d[k + m * Nx], Ny, Nh);
      const float* yp = y + m * Ny + r.n0;
      const float* hp = h + r.h0;
      double partial = 0;
      for (ptrdiff_t t = 0; t < r.count; ++t) partial += static_cast<double>(hp[t]) * yp[t];
      total += partial;
    }
    x[k] = static_cast<float>(total);
  }
}
