#include "nufft/table/interp_table.h"

#include <cmath>
#include <vector>

namespace {

// One dimension of the interpolator: the table, its resolution and the grid
// size. neighbours() gives the J weights (real, and imaginary for complex
// tables) and wrapped grid rows of one location, in ascending grid order.
template <int Order, bool Complex>
struct Axis {
  const double* hr;
  const double* hi;  // null for real tables
  int J, L, K;
  int centre, last;  // centre entry floor(J*L/2) and last entry J*L

  Axis(const double* hr_, const double* hi_, int J_, int L_, int K_) : hr(hr_), hi(hi_), J(J_), L(L_), K(K_) {
    long long jl = static_cast<long long>(J) * L;
    last = static_cast<int>(jl);
    centre = static_cast<int>(jl / 2);
  }

  // Table entry i, or zero outside the table.
  double at(const double* h, int i) const { return static_cast<unsigned>(i) <= static_cast<unsigned>(last) ? h[i] : 0.0; }

  void neighbours(double t, double* wr, double* wi, int* row) const {
    double koff = std::floor(J * (-0.5) + t);
    int k = static_cast<int>(koff + 1);
    int r = k % K;
    if (r < 0) r += K;
    for (int j = 0; j < J; ++j, ++k) {
      double d = t - k;
      if constexpr (Order == 0) {
        int i = centre + static_cast<int>(std::floor(d * L + 0.5));
        wr[j] = at(hr, i);
        if constexpr (Complex) wi[j] = at(hi, i);
      } else {
        double p = d * L;
        int n = static_cast<int>(std::floor(p));
        double a = p - n;
        int i = centre + n;
        wr[j] = (1 - a) * at(hr, i) + a * at(hr, i + 1);
      }
      row[j] = r;
      if (++r == K) r = 0;
    }
  }
};

// Scratch for the weights and rows of one location along one axis.
struct Scratch {
  std::vector<double> wr, wi;
  std::vector<int> row;
  explicit Scratch(int J) : wr(J > 0 ? J : 0), wi(J > 0 ? J : 0), row(J > 0 ? J : 0) {}
};

template <int Order, bool Complex>
void forw1(const double* ck_r, const double* ck_i, const Axis<Order, Complex>& ax, const double* tm, int M,
           double* fm_r, double* fm_i) {
  Scratch s(ax.J);
  for (int m = 0; m < M; ++m) {
    ax.neighbours(tm[m], s.wr.data(), s.wi.data(), s.row.data());
    double sum_r = 0, sum_i = 0;
    for (int j = 0; j < ax.J; ++j) {
      int kk = s.row[j];
      if constexpr (Complex) {
        double hr = s.wr[j], hi = s.wi[j];
        sum_r += hr * ck_r[kk] - hi * ck_i[kk];
        sum_i += hi * ck_r[kk] + hr * ck_i[kk];
      } else {
        sum_r += s.wr[j] * ck_r[kk];
        sum_i += s.wr[j] * ck_i[kk];
      }
    }
    fm_r[m] = sum_r;
    fm_i[m] = sum_i;
  }
}

template <int Order, bool Complex>
void adj1(double* ck_r, double* ck_i, const Axis<Order, Complex>& ax, const double* t, int M, const double* f_r,
          const double* f_i) {
  for (int k = 0; k < ax.K; ++k) ck_r[k] = ck_i[k] = 0;
  Scratch s(ax.J);
  for (int m = 0; m < M; ++m) {
    ax.neighbours(t[m], s.wr.data(), s.wi.data(), s.row.data());
    double fr = f_r[m], fi = f_i[m];
    for (int j = 0; j < ax.J; ++j) {
      int kk = s.row[j];
      if constexpr (Complex) {
        double hr = s.wr[j], hi = s.wi[j];
        ck_r[kk] += hr * fr + hi * fi;
        ck_i[kk] += hr * fi - hi * fr;
      } else {
        ck_r[kk] += s.wr[j] * fr;
        ck_i[kk] += s.wr[j] * fi;
      }
    }
  }
}

template <int Order, bool Complex>
void forw2(const double* ck_r, const double* ck_i, const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2,
           const double* tm, int M, double* fm_r, double* fm_i) {
  Scratch s1(a1.J), s2(a2.J);
  const size_t K1 = static_cast<size_t>(a1.K);
  for (int m = 0; m < M; ++m) {
    a1.neighbours(tm[m], s1.wr.data(), s1.wi.data(), s1.row.data());
    a2.neighbours(tm[m + static_cast<size_t>(M)], s2.wr.data(), s2.wi.data(), s2.row.data());
    double sum_r = 0, sum_i = 0;
    for (int j2 = 0; j2 < a2.J; ++j2) {
      const double* cr = ck_r + K1 * static_cast<size_t>(s2.row[j2]);
      const double* ci = ck_i + K1 * static_cast<size_t>(s2.row[j2]);
      double in_r = 0, in_i = 0;
      for (int j1 = 0; j1 < a1.J; ++j1) {
        int r1 = s1.row[j1];
        if constexpr (Complex) {
          double hr = s1.wr[j1], hi = s1.wi[j1];
          in_r += hr * cr[r1] - hi * ci[r1];
          in_i += hi * cr[r1] + hr * ci[r1];
        } else {
          in_r += s1.wr[j1] * cr[r1];
          in_i += s1.wr[j1] * ci[r1];
        }
      }
      if constexpr (Complex) {
        double hr = s2.wr[j2], hi = s2.wi[j2];
        sum_r += hr * in_r - hi * in_i;
        sum_i += hi * in_r + hr * in_i;
      } else {
        sum_r += s2.wr[j2] * in_r;
        sum_i += s2.wr[j2] * in_i;
      }
    }
    fm_r[m] = sum_r;
    fm_i[m] = sum_i;
  }
}

template <int Order, bool Complex>
void adj2(double* ck_r, double* ck_i, const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2,
          const double* t, int M, const double* f_r, const double* f_i) {
  const size_t K1 = static_cast<size_t>(a1.K), total = K1 * static_cast<size_t>(a2.K);
  for (size_t k = 0; k < total; ++k) ck_r[k] = ck_i[k] = 0;
  Scratch s1(a1.J), s2(a2.J);
  for (int m = 0; m < M; ++m) {
    a1.neighbours(t[m], s1.wr.data(), s1.wi.data(), s1.row.data());
    a2.neighbours(t[m + static_cast<size_t>(M)], s2.wr.data(), s2.wi.data(), s2.row.data());
    double fr = f_r[m], fi = f_i[m];
    for (int j2 = 0; j2 < a2.J; ++j2) {
      double* cr = ck_r + K1 * static_cast<size_t>(s2.row[j2]);
      double* ci = ck_i + K1 * static_cast<size_t>(s2.row[j2]);
      double v_r, v_i;
      if constexpr (Complex) {
        double hr = s2.wr[j2], hi = s2.wi[j2];
        v_r = hr * fr + hi * fi;
        v_i = hr * fi - hi * fr;
      } else {
        v_r = s2.wr[j2] * fr;
        v_i = s2.wr[j2] * fi;
      }
      for (int j1 = 0; j1 < a1.J; ++j1) {
        int r1 = s1.row[j1];
        if constexpr (Complex) {
          double hr = s1.wr[j1], hi = s1.wi[j1];
          cr[r1] += hr * v_r + hi * v_i;
          ci[r1] += hr * v_i - hi * v_r;
        } else {
          cr[r1] += s1.wr[j1] * v_r;
          ci[r1] += s1.wr[j1] * v_i;
        }
      }
    }
  }
}

}  // namespace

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
