#include "spline/bspline_zero.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

using std::ptrdiff_t;

// Longest causal continuation summed past the right end of a line. For the
// poles used here and any finite double the horizon stays below 900; the
// cap only matters for infinite values or poles close to the unit circle.
constexpr int kMaxHorizon = 1024;

// Most poles one conversion handles (degree 5 needs two).
constexpr int kMaxPoles = 8;

void report(SplineMessage message, const char* text) {
  if (message) {
    message(text);
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

}  // namespace

int SplinePoles(int degree, double poles[2]) {
  // The closed forms, evaluated left to right in double precision.
  switch (degree) {
    case 2:
      poles[0] = std::sqrt(8.0) - 3.0;
      return 1;
    case 3:
      poles[0] = std::sqrt(3.0) - 2.0;
      return 1;
    case 4:
      poles[0] = std::sqrt(664.0 - std::sqrt(438976.0)) + std::sqrt(304.0) - 19.0;
      poles[1] = std::sqrt(664.0 + std::sqrt(438976.0)) - std::sqrt(304.0) - 19.0;
      return 2;
    case 5:
      poles[0] = std::sqrt(135.0 / 2.0 - std::sqrt(17745.0 / 4.0)) + std::sqrt(105.0 / 4.0) - 13.0 / 2.0;
      poles[1] = std::sqrt(135.0 / 2.0 + std::sqrt(17745.0 / 4.0)) - std::sqrt(105.0 / 4.0) - 13.0 / 2.0;
      return 2;
    default:
      return 0;
  }
}

// The inverse of the sampled B-spline is
//   lambda * prod_k 1 / ((1 - z_k D)(1 - z_k / D)),   D the unit delay,
// applied to the samples continued by zeros. All causal factors run first:
// on a signal that is zero before its start they are exact with a zero
// initial state, c[n] += z * c[n-1]. Past the end the input is zero, so each
// causal stage continues on its own last value; H samples of that
// continuation, e, carry the right-hand tail until |z_max|^H * |last| falls
// below the tolerance. The anti-causal factors, a[n] = z * (a[n+1] - a[n]),
// then run over the line and its continuation from the far end, started
// with the one-term value -z * a. With a single pole this is the classical
// boundary initialisation; with two poles it also keeps the tail that the
// first anti-causal pass leaves past the end of the line. The horizon uses
// |last|, so the result is linear in the samples.
void ConvertToInterpolationCoefficientsZero(double* c, ptrdiff_t N, const double* poles, int npoles,
                                            double tolerance) {
  if (N < 2 || npoles < 1 || npoles > kMaxPoles) return;
  double lambda = 1.0;
  for (int k = 0; k < npoles; ++k) lambda = lambda * (1.0 - poles[k]) * (1.0 - 1.0 / poles[k]);
  for (ptrdiff_t n = 0; n < N; ++n) c[n] *= lambda;

  double last[kMaxPoles];
  double size = 0, zmax = 0;
  for (int k = 0; k < npoles; ++k) {
    const double z = poles[k];
    for (ptrdiff_t n = 1; n < N; ++n) c[n] += z * c[n - 1];  // c[0] stays
    last[k] = c[N - 1];
    size = std::fmax(size, std::fabs(last[k]));
    zmax = std::fmax(zmax, std::fabs(z));
  }

  const double log_tol = tolerance > 0 ? std::log(tolerance) : -15.0;
  const double horizon = std::ceil((log_tol - std::log(size)) / std::log(zmax));
  int H = 0;
  if (size > 0 && horizon >= 2) H = horizon < kMaxHorizon ? static_cast<int>(horizon) : kMaxHorizon;
  double e[kMaxHorizon];
  for (int m = 0; m < H; ++m) {
    double v = 0.0;
    for (int k = 0; k < npoles; ++k) last[k] = v = v + poles[k] * last[k];
    e[m] = v;
  }

  for (int k = 0; k < npoles; ++k) {
    const double z = poles[k];
    if (H > 0) {
      e[H - 1] = -z * e[H - 1];
      for (int m = H - 2; m >= 0; --m) e[m] = (e[m + 1] - e[m]) * z;
      c[N - 1] = (e[0] - c[N - 1]) * z;
    } else {
      c[N - 1] = -z * c[N - 1];
    }
    for (ptrdiff_t n = N - 2; n >= 0; --n) c[n] = (c[n + 1] - c[n]) * z;
  }
}

void GetRow(const float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t y, ptrdiff_t z, double* line) {
  const float* p = image + nx * (y + ny * z);
  for (ptrdiff_t x = 0; x < nx; ++x) line[x] = p[x];
}

void PutRow(float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t y, ptrdiff_t z, const double* line) {
  float* p = image + nx * (y + ny * z);
  for (ptrdiff_t x = 0; x < nx; ++x) p[x] = static_cast<float>(line[x]);
}

void GetColumn(const float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t x, ptrdiff_t z, double* line) {
  const float* p = image + x + nx * ny * z;
  for (ptrdiff_t y = 0; y < ny; ++y) line[y] = p[y * nx];
}

void PutColumn(float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t x, ptrdiff_t z, const double* line) {
  float* p = image + x + nx * ny * z;
  for (ptrdiff_t y = 0; y < ny; ++y) p[y * nx] = static_cast<float>(line[y]);
}

void GetSlice(const float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz, ptrdiff_t x, ptrdiff_t y,
              double* line) {
  const float* p = image + x + nx * y;
  const ptrdiff_t stride = nx * ny;
  for (ptrdiff_t z = 0; z < nz; ++z) line[z] = p[z * stride];
}

void PutSlice(float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz, ptrdiff_t x, ptrdiff_t y,
              const double* line) {
  float* p = image + x + nx * y;
  const ptrdiff_t stride = nx * ny;
  for (ptrdiff_t z = 0; z < nz; ++z) p[z * stride] = static_cast<float>(line[z]);
}

int SamplesToCoefficientsZero(float* image, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz, int degree,
                              SplineMessage message) {
  double poles[2];
  const int npoles = SplinePoles(degree, poles);
  if (npoles == 0) {
    report(message, "Invalid spline degree\n");
    return 1;
  }
  if (nx <= 0 || ny <= 0 || nz <= 0) return 0;  // nothing to filter
  const double tol = kSplineTolerance;
  std::vector<double> line;

  try {
    line.resize(static_cast<size_t>(nx));
  } catch (const std::bad_alloc&) {
    report(message, "Row allocation failed\n");
    return 1;
  }
  for (ptrdiff_t z = 0; z < nz; ++z)
    for (ptrdiff_t y = 0; y < ny; ++y) {
      GetRow(image, nx, ny, y, z, line.data());
      ConvertToInterpolationCoefficientsZero(line.data(), nx, poles, npoles, tol);
      PutRow(image, nx, ny, y, z, line.data());
    }

  try {
    std::vector<double>(static_cast<size_t>(ny)).swap(line);
  } catch (const std::bad_alloc&) {
    report(message, "Column allocation failed\n");
    return 1;
  }
  for (ptrdiff_t z = 0; z < nz; ++z)
    for (ptrdiff_t x = 0; x < nx; ++x) {
      GetColumn(image, nx, ny, x, z, line.data());
      ConvertToInterpolationCoefficientsZero(line.data(), ny, poles, npoles, tol);
      PutColumn(image, nx, ny, x, z, line.data());
    }

  if (nz <= 1) return 0;
  try {
    std::vector<double>(static_cast<size_t>(nz)).swap(line);
  } catch (const std::bad_alloc&) {
    report(message, "Slice allocation failed\n");
    return 1;
  }
  for (ptrdiff_t y = 0; y < ny; ++y)
    for (ptrdiff_t x = 0; x < nx; ++x) {
      GetSlice(image, nx, ny, nz, x, y, line.data());
      ConvertToInterpolationCoefficientsZero(line.data(), nz, poles, npoles, tol);
      PutSlice(image, nx, ny, nz, x, y, line.data());
    }
  return 0;
}
