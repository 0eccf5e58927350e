// Helpers of the group-arithmetic, projection and factor tests: random
// matrices in both groupings, Gaussian vectors, bit-exact comparisons and
// exact slow references that follow the precision rules literally.
#pragma once

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sparse/sp_fixture.h"

namespace projt {

using spt::Groups;
using spt::Matrix;

// A random sparse matrix given by its columns (each sorted by ray), with a
// few pixels outside the support and a few empty columns; weights uniform
// in (0.05, 2) or Gaussian.
struct Dense {
  int nx, ny, nb, na;
  Groups cols;                   // column j: (ray, weight), rays increasing
  std::vector<uint8_t> support;  // nx·ny bytes
};

inline Dense random_dense(int nx, int ny, int nb, int na, unsigned seed, double fill = 0.3,
                          bool gaussian = false) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<float> g;
  Dense d{nx, ny, nb, na, Groups(size_t(nx * ny)), std::vector<uint8_t>(size_t(nx * ny), 1)};
  for (int j = 0; j < nx * ny; ++j) {
    if (u(rng) < 0.1) {
      d.support[size_t(j)] = 0;
      continue;
    }
    for (int i = 0; i < nb * na; ++i)
      if (u(rng) < fill) d.cols[size_t(j)].push_back({uint32_t(i), gaussian ? g(rng) : float(0.05 + 1.95 * u(rng))});
  }
  return d;
}

inline Groups rows_of(const Dense& d) {
  Groups r(size_t(d.nb * d.na));
  for (size_t j = 0; j < d.cols.size(); ++j)
    for (auto [i, v] : d.cols[j]) r[i].push_back({uint32_t(j), v});
  return r;
}

inline Matrix col_matrix(const Dense& d) {
  return spt::build(sp_group_col, d.nx, d.ny, d.nb, d.na, d.cols, d.support);
}
inline Matrix row_matrix(const Dense& d) {
  return spt::build(sp_group_row, d.nx, d.ny, d.nb, d.na, rows_of(d), d.support);
}

inline std::vector<float> randn(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g;
  std::vector<float> v(n);
  for (auto& x : v) x = g(rng);
  return v;
}

// Bit-for-bit equality (NaN equals NaN of the same bits, -0 differs from 0).
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Exact references. y = G·x with one rounded double sum per ray over the
// ray's pixels in increasing order: what a row-grouped matrix computes.
inline std::vector<float> ref_forw_rows(const Dense& d, const std::vector<float>& x) {
  auto rows = rows_of(d);
  std::vector<float> y(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    double s = 0;
    for (auto [j, v] : rows[i]) s += double(v * x[j]);
    y[i] = float(s);
  }
  return y;
}
// y = G·x built pixel by pixel (support pixels with x[j] ≠ 0), each update
// evaluated in double and rounded: what a column-grouped matrix computes.
inline std::vector<float> ref_forw_cols(const Dense& d, const std::vector<float>& x) {
  std::vector<float> y(size_t(d.nb * d.na));
  for (size_t j = 0; j < d.cols.size(); ++j) {
    if (!d.support[j] || x[j] == 0) continue;
    for (auto [i, v] : d.cols[j]) y[i] = float(double(y[i]) + double(v) * double(x[j]));
  }
  return y;
}
// x = G′·y, one rounded double sum per support pixel (0 outside).
inline std::vector<float> ref_back_cols(const Dense& d, const std::vector<float>& y) {
  std::vector<float> x(d.cols.size());
  for (size_t j = 0; j < d.cols.size(); ++j) {
    if (!d.support[j]) continue;
    double s = 0;
    for (auto [i, v] : d.cols[j]) s += double(v * y[i]);
    x[j] = float(s);
  }
  return x;
}
// x = G′·y built ray by ray (every ray, zero coefficients included).
inline std::vector<float> ref_back_rows(const Dense& d, const std::vector<float>& y) {
  auto rows = rows_of(d);
  std::vector<float> x(d.cols.size());
  for (size_t i = 0; i < rows.size(); ++i)
    for (auto [j, v] : rows[i]) x[j] = float(double(x[j]) + double(v) * double(y[i]));
  return x;
}

inline double dot(const std::vector<float>& a, const std::vector<float>& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += double(a[i]) * b[i];
  return s;
}

}  // namespace projt
