// The single-threaded table-interpolation kernels as they were before the
// threaded ones: the reference the benchmark times and compares bits with.
#include "bench/nufft/lut_reference.h"

#include "nufft/table/interp_table.h"

#include <cmath>
#include <cstdint>

namespace lut_ref {
namespace {

// One dimension of the interpolator: the table, its resolution and the grid
// size. For a location t, start() gives the first of its J neighbours (grid
// index and wrapped row) and weight() the table weight of any neighbour k
// (real, and imaginary for complex tables). The kernels walk the neighbours
// in ascending grid order and allocate nothing.
template <int Order, bool Complex>
struct Axis {
  // Kernel table read through at(): entry centre is the kernel at offset zero from a grid point,
  // and each further entry is 1/L of a grid step away, so the table holds J*L+1 samples spanning
  // offsets -J/2 to +J/2.
  const double* hr;
  const double* hi;  // null for real tables
  int J, L, K;
  int64_t centre, last;  // centre entry floor(J*L/2) and last entry J*L

  Axis(const double* hr_, const double* hi_, int J_, int L_, int K_) : hr(hr_), hi(hi_), J(J_), L(L_), K(K_) {
    // Example: J = 6, L = 1024 gives last 6144 and centre 3072; an odd J*L such as 5*3 = 15 gives
    // centre 7.
    const int64_t jl = static_cast<int32_t>(static_cast<int64_t>(J) * L);
    last = jl;
    centre = jl / 2;
  }

  // Table entry i, or zero outside the table.
  double at(const double* h, int64_t i) const { return i >= 0 && i <= last ? h[i] : 0.0; }

  // Grid index of the first neighbour of t, and its wrapped row.
  int64_t start(double t, int& row) const {
    // The J neighbours are k, k+1, ..., k+J-1, the grid points around t. Example: J = 6, t = 10.3
    // gives floor(7.3)+1 = 8, so the neighbours are 8..13.
    const int64_t k = static_cast<int64_t>(std::floor(J * (-0.5) + t) + 1);
    // C++ % keeps the sign of k, so a negative k leaves a negative remainder, which the next line
    // moves into 0..K-1: k = -3, K = 512 gives row 509.
    row = static_cast<int>(k % K);
    if (row < 0) row += K;
    return k;
  }
  // The next row after `row`, wrapping at K.
  int next(int row) const { return ++row == K ? 0 : row; }

  // d is the offset of t from neighbour k, in grid steps, so it lies between -J/2 and J/2 for the
  // J neighbours that start() gives.
  void weight(double t, int64_t k, double& wr, double& wi) const {
    const double d = t - static_cast<double>(k);
    if constexpr (Order == 0) {
      // Nearest table entry: d*L is rounded half up. Example: L = 1024, d = 2.3 gives
      // floor(2355.7) = 2355, so entry 5427 when centre is 3072.
      const int64_t i = centre + static_cast<int64_t>(std::floor(d * L + 0.5));
      wr = at(hr, i);
      if constexpr (Complex) wi = at(hi, i);
    } else {
      // Linear interpolation between the two entries on either side of d*L. Example: d = 2.3, L =
      // 1024 gives p = 2355.2, n = 2355, a = 0.2, so wr = 0.8*h[5427] + 0.2*h[5428]. This branch
      // sets only wr, so wi keeps whatever the caller put there.
      const double p = d * L;
      const int64_t n = static_cast<int64_t>(std::floor(p));
      const double a = p - static_cast<double>(n);
      wr = (1 - a) * at(hr, centre + n) + a * at(hr, centre + n + 1);
    }
  }
};

// The dimension-1 neighbours of one location, kept for the J2 passes of a
// 2-D kernel when J1 is small enough for the stack; beyond that each pass
// computes them again (the same values in the same order).
template <int Order, bool Complex>
struct Inner {
  // Sets the largest J1 whose weights and rows are cached on the stack; a wider kernel takes the
  // recomputing path in each().
  static constexpr int kKept = 64;
  double wr[kKept], wi[kKept];
  int row[kKept];
  const Axis<Order, Complex>& ax;
  bool kept;
  double t = 0;
  int64_t k0 = 0;
  int r0 = 0;

  // kept is fixed here for the life of the object, so locate() and each() always take the same
  // path.
  explicit Inner(const Axis<Order, Complex>& a) : ax(a), kept(a.J <= kKept) {}

  void locate(double t_) {
    t = t_;
    k0 = ax.start(t, r0);
    if (!kept) return;
    int r = r0;
    for (int j = 0; j < ax.J; ++j, r = ax.next(r)) {
      // Both are zeroed first because the order-1 weight() leaves wi untouched.
      wr[j] = wi[j] = 0;
      ax.weight(t, k0 + j, wr[j], wi[j]);
      row[j] = r;
    }
  }

  // Calls f(weight_re, weight_im, row) for each neighbour in ascending order.
  template <class F>
  void each(F&& f) const {
    // Both paths yield the same weights in the same order, so a 2-D result has the same bits
    // whether or not J1 fits in the cache.
    if (kept) {
      for (int j = 0; j < ax.J; ++j) f(wr[j], wi[j], row[j]);
      return;
    }
    int r = r0;
    for (int j = 0; j < ax.J; ++j, r = ax.next(r)) {
      double a = 0, b = 0;
      ax.weight(t, k0 + j, a, b);
      f(a, b, r);
    }
  }
};

// Calls f(weight_re, weight_im, row) for each neighbour of t along one axis.
template <int Order, bool Complex, class F>
void each_neighbour(const Axis<Order, Complex>& ax, double t, F&& f) {
  // Same walk as the recomputing path of Inner::each, used for the outer axis and in 1-D, where
  // each neighbour is visited only once per location.
  int r = 0;
  const int64_t k0 = ax.start(t, r);
  for (int j = 0; j < ax.J; ++j, r = ax.next(r)) {
    double wr = 0, wi = 0;
    ax.weight(t, k0 + j, wr, wi);
    f(wr, wi, r);
  }
}

// Forward interpolation: each output sample is the weighted sum of its J wrapped grid values,
// added in ascending grid order. A complex table multiplies the weight into the grid value as a
// complex product.
template <int Order, bool Complex>
void forw1(const double* ck_r, const double* ck_i, const Axis<Order, Complex>& ax, const double* tm, int M,
           double* fm_r, double* fm_i) {
  for (int m = 0; m < M; ++m) {
    double sum_r = 0, sum_i = 0;
    each_neighbour(ax, tm[m], [&](double hr, double hi, int kk) {
      if constexpr (Complex) {
        sum_r += hr * ck_r[kk] - hi * ck_i[kk];
        sum_i += hi * ck_r[kk] + hr * ck_i[kk];
      } else {
        sum_r += hr * ck_r[kk];
        sum_i += hr * ck_i[kk];
      }
    });
    fm_r[m] = sum_r;
    fm_i[m] = sum_i;
  }
}

template <int Order, bool Complex>
void adj1(double* ck_r, double* ck_i, const Axis<Order, Complex>& ax, const double* t, int M, const double* f_r,
          const double* f_i) {
  // The adjoint adds into the K grid entries, so they are cleared first; the previous contents of
  // ck_r and ck_i are lost.
  for (int k = 0; k < ax.K; ++k) ck_r[k] = ck_i[k] = 0;
  for (int m = 0; m < M; ++m) {
    const double fr = f_r[m], fi = f_i[m];
    each_neighbour(ax, t[m], [&](double hr, double hi, int kk) {
      if constexpr (Complex) {
        // Scatters the sample times the conjugate of the complex weight, the transpose of the
        // product in forw1.
        ck_r[kk] += hr * fr + hi * fi;
        ck_i[kk] += hr * fi - hi * fr;
      } else {
        ck_r[kk] += hr * fr;
        ck_i[kk] += hr * fi;
      }
    });
  }
}

template <int Order, bool Complex>
void forw2(const double* ck_r, const double* ck_i, const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2,
           const double* tm, int M, double* fm_r, double* fm_i) {
  // The grid is K1 by K2 with the first dimension running fastest, so grid row r2 starts at offset
  // K1*r2.
  Inner<Order, Complex> in1(a1);
  const size_t K1 = static_cast<size_t>(a1.K);
  for (int m = 0; m < M; ++m) {
    in1.locate(tm[m]);
    double sum_r = 0, sum_i = 0;
    // tm holds all M first-dimension coordinates and then all M second-dimension coordinates.
    each_neighbour(a2, tm[m + static_cast<size_t>(M)], [&](double h2r, double h2i, int r2) {
      const double* cr = ck_r + K1 * static_cast<size_t>(r2);
      const double* ci = ck_i + K1 * static_cast<size_t>(r2);
      double in_r = 0, in_i = 0;
      // For each second-dimension neighbour, the inner sum over the first dimension is formed
      // completely before it is weighted by h2, which fixes the order of the additions.
      in1.each([&](double hr, double hi, int r1) {
        if constexpr (Complex) {
          in_r += hr * cr[r1] - hi * ci[r1];
          in_i += hi * cr[r1] + hr * ci[r1];
        } else {
          in_r += hr * cr[r1];
          in_i += hr * ci[r1];
        }
      });
      if constexpr (Complex) {
        sum_r += h2r * in_r - h2i * in_i;
        sum_i += h2i * in_r + h2r * in_i;
      } else {
        sum_r += h2r * in_r;
        sum_i += h2r * in_i;
      }
    });
    fm_r[m] = sum_r;
    fm_i[m] = sum_i;
  }
}

template <int Order, bool Complex>
void adj2(double* ck_r, double* ck_i, const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2,
          const double* t, int M, const double* f_r, const double* f_i) {
  // All K1*K2 grid entries are cleared before accumulation, as in adj1.
  const size_t K1 = static_cast<size_t>(a1.K), total = K1 * static_cast<size_t>(a2.K);
  for (size_t k = 0; k < total; ++k) ck_r[k] = ck_i[k] = 0;
  Inner<Order, Complex> in1(a1);
  for (int m = 0; m < M; ++m) {
    in1.locate(t[m]);
    const double fr = f_r[m], fi = f_i[m];
    each_neighbour(a2, t[m + static_cast<size_t>(M)], [&](double h2r, double h2i, int r2) {
      double* cr = ck_r + K1 * static_cast<size_t>(r2);
      double* ci = ck_i + K1 * static_cast<size_t>(r2);
      double v_r, v_i;
      if constexpr (Complex) {
        // The sample is multiplied by the conjugate second-dimension weight once, then spread
        // along the row with the conjugate first-dimension weights.
        v_r = h2r * fr + h2i * fi;
        v_i = h2r * fi - h2i * fr;
      } else {
        v_r = h2r * fr;
        v_i = h2r * fi;
      }
      in1.each([&](double hr, double hi, int r1) {
        if constexpr (Complex) {
          cr[r1] += hr * v_r + hi * v_i;
          ci[r1] += hr * v_i - hi * v_r;
        } else {
          cr[r1] += hr * v_r;
          ci[r1] += hr * v_i;
        }
      });
    });
  }
}

}  // namespace

// Entry points build the axes on each call and pick the template: table0 uses Order 0 (nearest
// entry), table1 uses Order 1 (linear), and the complex forms pass the imaginary tables.
void interp1_table0_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* tm, int M, double* fm_r, double* fm_i) {
  forw1(ck_r, ck_i, Axis<0, false>(h, nullptr, J, L, K), tm, M, fm_r, fm_i);
}
void interp1_table1_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* tm, int M, double* fm_r, double* fm_i) {
  forw1(ck_r, ck_i, Axis<1, false>(h, nullptr, J, L, K), tm, M, fm_r, fm_i);
}
void interp1_table0_complex_per(const double* ck_r, const double* ck_i, int K, const double* h_r,
                                const double* h_i, int J, int L, const double* tm, int M, double* fm_r,
                                double* fm_i) {
  forw1(ck_r, ck_i, Axis<0, true>(h_r, h_i, J, L, K), tm, M, fm_r, fm_i);
}
void interp1_table0_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i) {
  adj1(ck_r, ck_i, Axis<0, false>(h, nullptr, J, L, K), t, M, f_r, f_i);
}
void interp1_table1_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i) {
  adj1(ck_r, ck_i, Axis<1, false>(h, nullptr, J, L, K), t, M, f_r, f_i);
}
void interp1_table0_complex_per_adj(double* ck_r, double* ck_i, int K, const double* h_r, const double* h_i, int J,
                                    int L, const double* t, int M, const double* f_r, const double* f_i) {
  adj1(ck_r, ck_i, Axis<0, true>(h_r, h_i, J, L, K), t, M, f_r, f_i);
}

// The 2-D entry points take one table, J, L and K per dimension, and tm and t of length 2*M.
void interp2_table0_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i) {
  forw2(ck_r, ck_i, Axis<0, false>(h1, nullptr, J1, L1, K1), Axis<0, false>(h2, nullptr, J2, L2, K2), tm, M, fm_r,
        fm_i);
}
void interp2_table1_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i) {
  forw2(ck_r, ck_i, Axis<1, false>(h1, nullptr, J1, L1, K1), Axis<1, false>(h2, nullptr, J2, L2, K2), tm, M, fm_r,
        fm_i);
}
void interp2_table0_complex_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1_r,
                                const double* h1_i, const double* h2_r, const double* h2_i, int J1, int J2, int L1,
                                int L2, const double* tm, int M, double* fm_r, double* fm_i) {
  forw2(ck_r, ck_i, Axis<0, true>(h1_r, h1_i, J1, L1, K1), Axis<0, true>(h2_r, h2_i, J2, L2, K2), tm, M, fm_r, fm_i);
}
void interp2_table0_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i) {
  adj2(ck_r, ck_i, Axis<0, false>(h1, nullptr, J1, L1, K1), Axis<0, false>(h2, nullptr, J2, L2, K2), t, M, f_r, f_i);
}
void interp2_table1_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i) {
  adj2(ck_r, ck_i, Axis<1, false>(h1, nullptr, J1, L1, K1), Axis<1, false>(h2, nullptr, J2, L2, K2), t, M, f_r, f_i);
}
void interp2_table0_complex_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1_r,
                                    const double* h1_i, const double* h2_r, const double* h2_i, int J1, int J2,
                                    int L1, int L2, const double* t, int M, const double* f_r, const double* f_i) {
  adj2(ck_r, ck_i, Axis<0, true>(h1_r, h1_i, J1, L1, K1), Axis<0, true>(h2_r, h2_i, J2, L2, K2), t, M, f_r, f_i);
}

}  // namespace lut_ref
