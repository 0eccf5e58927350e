#include "spline/bspline_zero.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

using std::ptrdiff_t;

// Longest causal continuation summed past the right end of a line. For the
// poles used here and any finite double the horizon stays below 900; the
// cap only matters for infinite values or poles close to the unit circle.
constexpr int kMaxHorizon = 1024;

// Most poles one conversion handles (degree 5 needs two).
constexpr int kMaxPoles = 8;

// Lines filtered together by the image passes. Their samples are
// interleaved, so that the recursions of different lines run side by side
// instead of waiting on each other.
constexpr int kBlock = 8;

void report(SplineMessage message, const char* text) {
  if (message) {
    message(text);
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

// The right end of one line. `end` is the last sample after all causal
// passes and last[k] the last output of causal stage k (overwritten).
// Returns in start[k] the last sample once the anti-causal pass of pole k
// has been started, which is all the anti-causal passes need from the part
// of the line past its end.
void right_end(double end, double* last, const double* poles, int npoles, double log_tol, double* start) {
  double size = 0, zmax = 0;
  for (int k = 0; k < npoles; ++k) {
    size = std::fmax(size, std::fabs(last[k]));
    zmax = std::fmax(zmax, std::fabs(poles[k]));
  }
  const double horizon = std::ceil((log_tol - std::log(size)) / std::log(zmax));
  int H = 0;
  if (size > 0 && horizon >= 2) H = horizon < kMaxHorizon ? static_cast<int>(horizon) : kMaxHorizon;
  double e[kMaxHorizon];
  for (int m = 0; m < H; ++m) {  // the causal stages continued on zero input
    double v = 0.0;
    for (int k = 0; k < npoles; ++k) last[k] = v = v + poles[k] * last[k];
    e[m] = v;
  }
  for (int k = 0; k < npoles; ++k) {
    const double z = poles[k];
    if (H > 0) {
      e[H - 1] = -z * e[H - 1];
      for (int m = H - 2; m >= 0; --m) e[m] = (e[m + 1] - e[m]) * z;
      end = (e[0] - end) * z;
    } else {
      end = -z * end;
    }
    start[k] = end;
  }
}

// The inverse of the sampled B-spline is
//   lambda * prod_k 1 / ((1 - z_k D)(1 - z_k / D)),   D the unit delay,
// applied to the samples continued by zeros. All causal factors run first:
// on a signal that is zero before its start they are exact with a zero
// initial state, c[n] += z * c[n-1]. Past the end the input is zero, so each
// causal stage continues on its own last value; H samples of that
// continuation carry the right-hand tail until |z_max|^H * |last| falls
// below the tolerance. The anti-causal factors, a[n] = z * (a[n+1] - a[n]),
// then run over the line and its continuation from the far end, started
// with the one-term value -z * a. With a single pole this is the classical
// boundary initialisation; with two poles it also keeps the tail that the
// first anti-causal pass leaves past the end of the line. The horizon uses
// |last|, so the result is linear in the samples.
//
// B lines are converted at once, sample n of line b at c[n*B + b]; each
// line gets exactly the arithmetic it would get alone.
template <int B>
void convert_lines(double* c, ptrdiff_t N, const double* poles, int npoles, double tolerance) {
  if (N < 2 || npoles < 1 || npoles > kMaxPoles) return;
  double lambda = 1.0;
  for (int k = 0; k < npoles; ++k) lambda = lambda * (1.0 - poles[k]) * (1.0 - 1.0 / poles[k]);
  for (ptrdiff_t i = 0; i < N * B; ++i) c[i] *= lambda;

  double last[B][kMaxPoles];
  double* tail = c + (N - 1) * B;
  for (int k = 0; k < npoles; ++k) {
    const double z = poles[k];
    for (ptrdiff_t n = 1; n < N; ++n) {  // c[0] stays
      double* row = c + n * B;
      for (int b = 0; b < B; ++b) row[b] += z * row[b - B];
    }
    for (int b = 0; b < B; ++b) last[b][k] = tail[b];
  }

  const double log_tol = tolerance > 0 ? std::log(tolerance) : -15.0;
  double start[B][kMaxPoles];
  for (int b = 0; b < B; ++b) right_end(tail[b], last[b], poles, npoles, log_tol, start[b]);

  for (int k = 0; k < npoles; ++k) {
    const double z = poles[k];
    for (int b = 0; b < B; ++b) tail[b] = start[b][k];
    for (ptrdiff_t n = N - 2; n >= 0; --n) {
      double* row = c + n * B;
      for (int b = 0; b < B; ++b) row[b] = (row[b + B] - row[b]) * z;
    }
  }
}

// Converts the lines j0 .. j0+B-1 of filter_lines through `buffer`.
template <int B>
void filter_block(float* image, ptrdiff_t start, ptrdiff_t step, ptrdiff_t length, ptrdiff_t stride,
                  double* buffer, const double* poles, int npoles) {
  float* base = image + start;
  for (ptrdiff_t n = 0; n < length; ++n)
    for (int b = 0; b < B; ++b) buffer[n * B + b] = base[b * step + n * stride];
  convert_lines<B>(buffer, length, poles, npoles, kSplineTolerance);
  for (ptrdiff_t n = 0; n < length; ++n)
    for (int b = 0; b < B; ++b) base[b * step + n * stride] = static_cast<float>(buffer[n * B + b]);
}

// Filters `count` lines of `length` samples spaced `stride` apart; line j
// starts at image[first + j*step]. Whole blocks of kBlock lines go
// together, the remaining lines one by one. `buffer` holds
// length * block_lanes(count) doubles.
void filter_lines(float* image, ptrdiff_t first, ptrdiff_t count, ptrdiff_t step, ptrdiff_t length,
                  ptrdiff_t stride, double* buffer, const double* poles, int npoles) {
  if (length < 2) return;  // a single sample stays as it is
  ptrdiff_t j = 0;
  for (; j + kBlock <= count; j += kBlock)
    filter_block<kBlock>(image, first + j * step, step, length, stride, buffer, poles, npoles);
  for (; j < count; ++j) filter_block<1>(image, first + j * step, step, length, stride, buffer, poles, npoles);
}

ptrdiff_t block_lanes(ptrdiff_t count) { return count >= kBlock ? kBlock : 1; }

// A work buffer of `size` doubles; false when it cannot be had.
bool make_buffer(std::vector<double>& buffer, ptrdiff_t size) {
  try {
    std::vector<double>(static_cast<size_t>(size)).swap(buffer);
    return true;
  } catch (const std::exception&) {
    return false;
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

void ConvertToInterpolationCoefficientsZero(double* c, ptrdiff_t N, const double* poles, int npoles,
                                            double tolerance) {
  convert_lines<1>(c, N, poles, npoles, tolerance);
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
  std::vector<double> buffer;

  // Rows: lines along x, one after the other for every (y, z).
  if (!make_buffer(buffer, nx * block_lanes(ny * nz))) {
    report(message, "Row allocation failed\n");
    return 1;
  }
  filter_lines(image, 0, ny * nz, nx, nx, 1, buffer.data(), poles, npoles);

  // Columns: lines along y, stride nx, for every x of each plane z.
  if (!make_buffer(buffer, ny * block_lanes(nx))) {
    report(message, "Column allocation failed\n");
    return 1;
  }
  for (ptrdiff_t z = 0; z < nz; ++z) filter_lines(image, nx * ny * z, nx, 1, ny, nx, buffer.data(), poles, npoles);

  // Slices: lines along z, stride nx*ny, for every (x, y).
  if (nz <= 1) return 0;
  if (!make_buffer(buffer, nz * block_lanes(nx * ny))) {
    report(message, "Slice allocation failed\n");
    return 1;
  }
  filter_lines(image, 0, nx * ny, 1, nz, nx * ny, buffer.data(), poles, npoles);
  return 0;
}
