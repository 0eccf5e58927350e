#include "nufft/table/interp_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define LUT_SSE2 1
#else
#define LUT_SSE2 0
#endif

#include "util/diag.h"
#include "util/memory.h"

static const char DIAG_UNIT[] = "interp_table.cpp";

namespace {

// floor(x) as an integer for finite |x| < 2^62: the value of
// static_cast<int64_t>(std::floor(x)), without a library call.
inline int64_t floor_int(double x) {
  const int64_t n = static_cast<int64_t>(x);
  return n - (x < static_cast<double>(n) ? 1 : 0);
}

// Grid index k wrapped into 0 .. K-1; most indices are already there or
// one period below.
inline int wrap(int64_t k, int K) {
  if (k >= 0 && k < K) return static_cast<int>(k);
  if (k < 0 && k >= -static_cast<int64_t>(K)) return static_cast<int>(k + K);
  int64_t r = k % K;
  return static_cast<int>(r < 0 ? r + K : r);
}

// First of the J neighbours of location t: floor(J*(-0.5) + t) + 1.
inline int64_t first_neighbour(double t, int J) { return floor_int(J * (-0.5) + t) + 1; }

// Neighbour counts up to this many keep their weights on the stack; larger
// ones (rare: J is bounded by the table) use storage made before the threads
// start.
constexpr int kStackJ = 64;

// The least samples worth a thread of their own.
constexpr int kSamplesPerThread = 1024;

// One dimension of the interpolator. weights() gives the table weights of
// the J neighbours k0, k0+1, ... of a location t, each computed once per
// sample. A lookup outside the table (possible only through rounding at its
// very ends) reads zero: the index is clamped into the table and the value
// replaced by zero when the clamp moved it.
template <int Order, bool Complex>
struct Axis {
  const double* hr;
  const double* hi;  // null for real tables
  int J, L, K;
  int64_t centre, last;  // centre entry floor(J*L/2) and last entry J*L

  bool vec;  // scaled offsets and table entries fit the 32-bit vector lanes
  bool pow2;  // L is a power of two: scaling an offset by L is exact

  explicit Axis(const lut_axis& a) : hr(a.h_r), hi(a.h_i), J(a.J), L(a.L), K(a.K) {
    const int64_t jl = static_cast<int32_t>(static_cast<int64_t>(J) * L);
    last = jl;
    centre = jl / 2;
    vec = LUT_SSE2 && !Complex && J >= 1 && L >= 0 && (static_cast<int64_t>(J) / 2 + 2) * L < (int64_t(1) << 29);
    pow2 = L >= 1 && L <= (1 << 20) && (L & (L - 1)) == 0;
  }

  // Linear lookup when every neighbour's offset is exact: for J + 2 <= |t|
  // < 2^30 the differences t - k of the J neighbours are exact (they are
  // multiples of t's last place, smaller than |t|), and with L a power of
  // two so are the scaled offsets p_j = (t - k0 - j) L = p_0 - j L. Their
  // integer parts then step by L and their fractions are all that of p_0,
  // so one floor serves all J lookups and each weight is exactly what the
  // per-neighbour rule computes. False when the lookups would leave the
  // table (the checked rule then decides).
  bool weights_exact_steps(double t, int64_t k0, int n, double* wr) const {
    const double p = (t - static_cast<double>(k0)) * L;
    const int64_t m = floor_int(p);
    const double a = p - static_cast<double>(m), b = 1 - a;
    const int64_t i0 = centre + m;
    if (i0 - int64_t(n - 1) * L < 0 || i0 + 1 > last) return false;
    const double* h = hr + i0;
    #pragma GCC unroll 8
    for (int j = 0; j < n; ++j, h -= L) wr[j] = b * h[0] + a * h[1];
    return true;
  }

  double at(const double* h, int64_t i) const {
    const int64_t c = i < 0 ? 0 : (i > last ? last : i);
    const double v = h[c];
    return c == i ? v : 0.0;
  }

  template <int JT>
  void weights(double t, int64_t k0, double* wr, double* wi) const {
    const int n = JT ? JT : J;
    if (n <= 0) return;
    // Offsets scaled to table entries and the entries they fall on; the
    // arithmetic of each weight is that of the lookup rule, done for all J
    // at once so that the compiler can use vector instructions.
    constexpr int kN = JT ? JT : kStackJ;
    double p[kN], a[kN], h0[kN], h1[kN];
    int64_t ix[kN];
    if (JT == 0 && n > kStackJ) return weights_checked(t, k0, n, wr, wi);
    if constexpr (Order == 1 && !Complex) {
      const double at = std::fabs(t);
      if (pow2 && at >= static_cast<double>(n) + 2 && at < 1073741824.0 && weights_exact_steps(t, k0, n, wr)) return;
    }
#if LUT_SSE2
    if constexpr (!Complex) {
      if (vec) {
        if (!weights_sse<kN>(t, k0, n, wr)) weights_checked(t, k0, n, wr, wi);
        return;
      }
    }
#endif
    for (int j = 0; j < n; ++j) p[j] = (t - static_cast<double>(k0 + j)) * L;
    if constexpr (Order == 0)
      for (int j = 0; j < n; ++j) p[j] += 0.5;
    #pragma GCC unroll 8
    for (int j = 0; j < n; ++j) {
      const int64_t m = floor_int(p[j]);
      ix[j] = centre + m;
      a[j] = p[j] - static_cast<double>(m);
    }
    // The offsets fall with j (each step of the rule is monotonic), so the
    // first and last entries bound them all; near the table's ends every
    // lookup is checked.
    if (ix[n - 1] < 0 || ix[0] + (Order == 1 ? 1 : 0) > last) return weights_checked(t, k0, n, wr, wi);
    if constexpr (Order == 0) {
      for (int j = 0; j < n; ++j) wr[j] = hr[ix[j]];
      if constexpr (Complex)
        for (int j = 0; j < n; ++j) wi[j] = hi[ix[j]];
    } else {
      #pragma GCC unroll 8
      for (int j = 0; j < n; ++j) {
        h0[j] = hr[ix[j]];
        h1[j] = hr[ix[j] + 1];
      }
      for (int j = 0; j < n; ++j) wr[j] = (1 - a[j]) * h0[j] + a[j] * h1[j];
    }
  }

#if LUT_SSE2
  // The weights two at a time in vector lanes: the same operations as the
  // scalar rule (floor as truncation corrected downwards, exact for offsets
  // in 32-bit range, which `vec` ensures). False, with nothing read from the
  // table, when a lookup would leave it.
  template <int kN>
  bool weights_sse(double t, int64_t k0, int n, double* wr) const {
    alignas(16) int32_t ix[kN + 4];
    alignas(16) double a[kN + 2];
    const __m128d T = _mm_set1_pd(t), Ld = _mm_set1_pd(static_cast<double>(L)), one = _mm_set1_pd(1.0);
    const __m128i C = _mm_set1_epi32(static_cast<int32_t>(centre));
    #pragma GCC unroll 8
    for (int j = 0; j < n; j += 2) {
      const __m128d kd = _mm_set_pd(static_cast<double>(k0 + j + 1), static_cast<double>(k0 + j));
      __m128d p = _mm_mul_pd(_mm_sub_pd(T, kd), Ld);
      if constexpr (Order == 0) p = _mm_add_pd(p, _mm_set1_pd(0.5));
      __m128i ni = _mm_cvttpd_epi32(p);
      __m128d nd = _mm_cvtepi32_pd(ni);
      const __m128d below = _mm_cmplt_pd(p, nd);  // negative non-integers: truncation went up
      nd = _mm_sub_pd(nd, _mm_and_pd(below, one));
      ni = _mm_add_epi32(ni, _mm_shuffle_epi32(_mm_castpd_si128(below), 0x08));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(ix + j), _mm_add_epi32(ni, C));
      if constexpr (Order == 1) _mm_store_pd(a + j, _mm_sub_pd(p, nd));
    }
    // The offsets fall with j (each step of the rule is monotonic), so the
    // first and last entries bound them all.
    if (ix[n - 1] < 0 || ix[0] + (Order == 1 ? 1 : 0) > last) return false;
    if constexpr (Order == 0) {
      for (int j = 0; j < n; ++j) wr[j] = hr[ix[j]];
    } else {
      int j = 0;
      #pragma GCC unroll 8
      for (; j + 1 < n; j += 2) {
        const __m128d h0 = _mm_loadh_pd(_mm_load_sd(hr + ix[j]), hr + ix[j + 1]);
        const __m128d h1 = _mm_loadh_pd(_mm_load_sd(hr + ix[j] + 1), hr + ix[j + 1] + 1);
        const __m128d A = _mm_load_pd(a + j);
        _mm_storeu_pd(wr + j, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, A), h0), _mm_mul_pd(A, h1)));
      }
      if (j < n) wr[j] = (1 - a[j]) * hr[ix[j]] + a[j] * hr[ix[j] + 1];
    }
    return true;
  }
#endif

  // The same weights, each lookup checked against the table's ends.
  void weights_checked(double t, int64_t k0, int n, double* wr, double* wi) const {
    #pragma GCC unroll 8
    for (int j = 0; j < n; ++j) {
      const double d = t - static_cast<double>(k0 + j);
      if constexpr (Order == 0) {
        const int64_t i = centre + floor_int(d * L + 0.5);
        wr[j] = at(hr, i);
        if constexpr (Complex) wi[j] = at(hi, i);
      } else {
        const double p = d * L;
        const int64_t m = floor_int(p);
        const double a = p - static_cast<double>(m);
        wr[j] = (1 - a) * at(hr, centre + m) + a * at(hr, centre + m + 1);
      }
    }
  }
};

// What one call works on. Forward: in = grids (N x grid), out = samples
// (M x N). Adjoint: in = samples, out = grids.
struct Job {
  const double* t;  // M x ndim locations
  int M;
  int64_t N, grid;  // columns, grid points per column
  const double *in_r, *in_i;
  double *out_r, *out_i;
};

// Per-thread weight storage for neighbour counts beyond kStackJ.
struct Scratch {
  std::vector<double> w;
  std::vector<int> idx;
};

// Weight and index arrays of one thread: on the stack for small J.
template <int JT>
struct Work {
  static constexpr int kW = JT ? JT : kStackJ;
  double w[4 * kW];
  int idx[kW];
  double *w1r, *w1i, *w2r, *w2i;
  int* rows;
  Work(int J1, int J2, Scratch* s) {
    double* base = w;
    rows = idx;
    if (!JT && (J1 > kStackJ || J2 > kStackJ)) base = s->w.data(), rows = s->idx.data();
    w1r = base;
    w1i = w1r + std::max(J1, 0);
    w2r = w1i + std::max(J1, 0);
    w2i = w2r + std::max(J2, 0);
  }
};

// Rows r, r+1, ... (J of them) wrapped at K into rows[]; returns true when
// they run straight (no wrap), in which case rows[] is not filled.
inline bool straight_rows(int r, int J, int K, int* rows) {
  if (r <= K - J) return true;
  for (int j = 0; j < J; ++j) {
    rows[j] = r;
    r = r + 1 == K ? 0 : r + 1;
  }
  return false;
}

// ---- forward ----

// Sum over dimension 1 of one grid row (the J1 neighbours starting at
// column r1, or at the columns rows[] when they wrap).
template <bool Complex, bool Wrapped, int JT>
inline void row_sum(const double* rr, const double* ri, int J1, const int* rows, const double* w1r,
                    const double* w1i, double& in_r, double& in_i) {
  const int n = JT ? JT : J1;
  double sr = 0, si = 0;
  #pragma GCC unroll 8
  for (int j = 0; j < n; ++j) {
    const int c = Wrapped ? rows[j] : j;
    if constexpr (Complex) {
      sr += w1r[j] * rr[c] - w1i[j] * ri[c];
      si += w1i[j] * rr[c] + w1r[j] * ri[c];
    } else {
      sr += w1r[j] * rr[c];
      si += w1r[j] * ri[c];
    }
  }
  in_r = sr;
  in_i = si;
}

template <int Order, bool Complex, int JT, bool Wrapped>
inline void forw2_sample(const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2, const Job& jb, int m,
                         int r1, int r2_0, const Work<JT>& wk) {
  const int J2 = JT ? JT : a2.J, K1 = a1.K, K2 = a2.K;
  for (int64_t n = 0; n < jb.N; ++n) {
    const double* cr = jb.in_r + n * jb.grid;
    const double* ci = jb.in_i + n * jb.grid;
    double sum_r = 0, sum_i = 0;
    int r2 = r2_0;
    for (int j2 = 0; j2 < J2; ++j2) {
      const size_t off = static_cast<size_t>(K1) * static_cast<size_t>(r2) + (Wrapped ? 0 : static_cast<size_t>(r1));
      double in_r, in_i;
      row_sum<Complex, Wrapped, JT>(cr + off, ci + off, a1.J, wk.rows, wk.w1r, wk.w1i, in_r, in_i);
      if constexpr (Complex) {
        sum_r += wk.w2r[j2] * in_r - wk.w2i[j2] * in_i;
        sum_i += wk.w2i[j2] * in_r + wk.w2r[j2] * in_i;
      } else {
        sum_r += wk.w2r[j2] * in_r;
        sum_i += wk.w2r[j2] * in_i;
      }
      r2 = r2 + 1 == K2 ? 0 : r2 + 1;
    }
    const size_t o = static_cast<size_t>(m) + static_cast<size_t>(n) * static_cast<size_t>(jb.M);
    jb.out_r[o] = sum_r;
    jb.out_i[o] = sum_i;
  }
}

// Whether the rows r0 .. r0+J-1 (wrapped at K, J >= 1) meet rows lo .. hi-1.
inline bool meets(int r0, int J, int K, int lo, int hi) {
  if (J >= K) return true;
  const int64_t end = static_cast<int64_t>(r0) + J - 1;
  if (end < K) return r0 < hi && end >= lo;
  return r0 < hi || end - K >= lo;
}

// The grid rows lo .. hi-1 (of dimension 2, or the grid points in 1-D) that
// one thread owns, and the first row of every sample (null: one thread
// owning all rows), from which the samples meeting them are picked, in
// sample order.
struct Band {
  const int32_t* r0;
  int J, K;
  int lo, hi;
};

// Spreads v (already weighted by dimension 2) along one grid row.
template <bool Complex, bool Wrapped, int JT>
inline void row_spread(double* pr, double* pi, int J1, const int* rows, const double* w1r, const double* w1i,
                       double v_r, double v_i) {
  const int n = JT ? JT : J1;
#if LUT_SSE2
  // Real weights: the real and imaginary parts of one grid value in the two
  // lanes, read and written one value at a time. (Vectors along the row would
  // read values that the previous sample has just written in other pairs,
  // which the processor then cannot forward from its stores.)
  if constexpr (!Complex) {
    const __m128d v = _mm_set_pd(v_i, v_r);
    #pragma GCC unroll 8
    for (int j = 0; j < n; ++j) {
      const int c = Wrapped ? rows[j] : j;
      const __m128d x = _mm_add_pd(_mm_loadh_pd(_mm_load_sd(pr + c), pi + c), _mm_mul_pd(_mm_set1_pd(w1r[j]), v));
      _mm_store_sd(pr + c, x);
      _mm_storeh_pd(pi + c, x);
    }
    return;
  }
#endif
  #pragma GCC unroll 8
  for (int j = 0; j < n; ++j) {
    const int c = Wrapped ? rows[j] : j;
    if constexpr (Complex) {
      pr[c] += w1r[j] * v_r + w1i[j] * v_i;
      pi[c] += w1r[j] * v_i - w1i[j] * v_r;
    } else {
      pr[c] += w1r[j] * v_r;
      pi[c] += w1r[j] * v_i;
    }
  }
}


template <int Order, bool Complex, int JT>
void forw2(const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2, const Job& jb, int m0, int m1,
           Scratch* s) {
  Work<JT> wk(a1.J, a2.J, s);
  const int J1 = JT ? JT : a1.J;
  for (int m = m0; m < m1; ++m) {
    const double t1 = jb.t[m], t2 = jb.t[m + static_cast<size_t>(jb.M)];
    const int64_t k1 = first_neighbour(t1, a1.J), k2 = first_neighbour(t2, a2.J);
    a1.template weights<JT>(t1, k1, wk.w1r, wk.w1i);
    a2.template weights<JT>(t2, k2, wk.w2r, wk.w2i);
    const int r1 = wrap(k1, a1.K), r2 = wrap(k2, a2.K);
    if (straight_rows(r1, J1, a1.K, wk.rows))
      forw2_sample<Order, Complex, JT, false>(a1, a2, jb, m, r1, r2, wk);
    else
      forw2_sample<Order, Complex, JT, true>(a1, a2, jb, m, r1, r2, wk);
  }
}

template <int Order, bool Complex, int JT>
void forw1(const Axis<Order, Complex>& a, const Job& jb, int m0, int m1, Scratch* s) {
  Work<JT> wk(a.J, 0, s);
  const int J = JT ? JT : a.J;
  for (int m = m0; m < m1; ++m) {
    const double t = jb.t[m];
    const int64_t k0 = first_neighbour(t, a.J);
    a.template weights<JT>(t, k0, wk.w1r, wk.w1i);
    const int r0 = wrap(k0, a.K);
    const bool straight = straight_rows(r0, J, a.K, wk.rows);
    for (int64_t n = 0; n < jb.N; ++n) {
      const double* cr = jb.in_r + n * jb.grid;
      const double* ci = jb.in_i + n * jb.grid;
      double sum_r, sum_i;
      if (straight)
        row_sum<Complex, false, JT>(cr + r0, ci + r0, a.J, wk.rows, wk.w1r, wk.w1i, sum_r, sum_i);
      else
        row_sum<Complex, true, JT>(cr, ci, a.J, wk.rows, wk.w1r, wk.w1i, sum_r, sum_i);
      const size_t o = static_cast<size_t>(m) + static_cast<size_t>(n) * static_cast<size_t>(jb.M);
      jb.out_r[o] = sum_r;
      jb.out_i[o] = sum_i;
    }
  }
}

// ---- adjoint ----

template <int Order, bool Complex, int JT, bool Wrapped>
inline void adj2_sample(const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2, const Job& jb, int m,
                        int r1, int r2_0, const Work<JT>& wk, int lo, int hi) {
  const int J2 = JT ? JT : a2.J, K1 = a1.K, K2 = a2.K;
  for (int64_t n = 0; n < jb.N; ++n) {
    const size_t i = static_cast<size_t>(m) + static_cast<size_t>(n) * static_cast<size_t>(jb.M);
    const double fr = jb.in_r[i], fi = jb.in_i[i];
    double* cr = jb.out_r + n * jb.grid;
    double* ci = jb.out_i + n * jb.grid;
    int r2 = r2_0;
    for (int j2 = 0; j2 < J2; ++j2) {
      if (r2 >= lo && r2 < hi) {
        double v_r, v_i;
        if constexpr (Complex) {
          v_r = wk.w2r[j2] * fr + wk.w2i[j2] * fi;
          v_i = wk.w2r[j2] * fi - wk.w2i[j2] * fr;
        } else {
          v_r = wk.w2r[j2] * fr;
          v_i = wk.w2r[j2] * fi;
        }
        const size_t off =
            static_cast<size_t>(K1) * static_cast<size_t>(r2) + (Wrapped ? 0 : static_cast<size_t>(r1));
        row_spread<Complex, Wrapped, JT>(cr + off, ci + off, a1.J, wk.rows, wk.w1r, wk.w1i, v_r, v_i);
      }
      r2 = r2 + 1 == K2 ? 0 : r2 + 1;
    }
  }
}

template <int Order, bool Complex, int JT>
void adj2(const Axis<Order, Complex>& a1, const Axis<Order, Complex>& a2, const Job& jb, const Band& b,
          Scratch* s) {
  Work<JT> wk(a1.J, a2.J, s);
  const int J1 = JT ? JT : a1.J;
  for (int m = 0; m < jb.M; ++m) {
    if (b.r0 && !meets(b.r0[m], b.J, b.K, b.lo, b.hi)) continue;
    const double t1 = jb.t[m], t2 = jb.t[m + static_cast<size_t>(jb.M)];
    const int64_t k1 = first_neighbour(t1, a1.J), k2 = first_neighbour(t2, a2.J);
    a1.template weights<JT>(t1, k1, wk.w1r, wk.w1i);
    a2.template weights<JT>(t2, k2, wk.w2r, wk.w2i);
    const int r1 = wrap(k1, a1.K), r2 = wrap(k2, a2.K);
    if (straight_rows(r1, J1, a1.K, wk.rows))
      adj2_sample<Order, Complex, JT, false>(a1, a2, jb, m, r1, r2, wk, b.lo, b.hi);
    else
      adj2_sample<Order, Complex, JT, true>(a1, a2, jb, m, r1, r2, wk, b.lo, b.hi);
  }
}

template <int Order, bool Complex, int JT>
void adj1(const Axis<Order, Complex>& a, const Job& jb, const Band& b, Scratch* s) {
  Work<JT> wk(a.J, 0, s);
  const int J = JT ? JT : a.J, K = a.K;
  for (int m = 0; m < jb.M; ++m) {
    if (b.r0 && !meets(b.r0[m], b.J, b.K, b.lo, b.hi)) continue;
    const double t = jb.t[m];
    const int64_t k0 = first_neighbour(t, a.J);
    a.template weights<JT>(t, k0, wk.w1r, wk.w1i);
    const int r0 = wrap(k0, K);
    // Inside the band without a wrap: one straight run; else point by point.
    const bool inside = r0 >= b.lo && r0 <= b.hi - J;
    for (int64_t n = 0; n < jb.N; ++n) {
      const size_t i = static_cast<size_t>(m) + static_cast<size_t>(n) * static_cast<size_t>(jb.M);
      const double fr = jb.in_r[i], fi = jb.in_i[i];
      double* cr = jb.out_r + n * jb.grid;
      double* ci = jb.out_i + n * jb.grid;
      if (inside) {
        row_spread<Complex, false, JT>(cr + r0, ci + r0, a.J, wk.rows, wk.w1r, wk.w1i, fr, fi);
        continue;
      }
      int r = r0;
      for (int j = 0; j < J; ++j) {
        if (r >= b.lo && r < b.hi) {
          if constexpr (Complex) {
            cr[r] += wk.w1r[j] * fr + wk.w1i[j] * fi;
            ci[r] += wk.w1r[j] * fi - wk.w1i[j] * fr;
          } else {
            cr[r] += wk.w1r[j] * fr;
            ci[r] += wk.w1r[j] * fi;
          }
        }
        r = r + 1 == K ? 0 : r + 1;
      }
    }
  }
}

// ---- threads ----

// Runs f(0) .. f(n-1), f(i) on thread i (f(0) on the calling thread). A
// thread that cannot be started has its share run here afterwards: every
// f(i) runs exactly once either way.
template <class F>
void run_threads(int n, F&& f) {
  std::vector<std::thread> ts;
  try {
    ts.reserve(static_cast<size_t>(n > 1 ? n - 1 : 0));
    for (int i = 1; i < n; ++i) ts.emplace_back([&f, i] { f(i); });
  } catch (...) {
  }
  f(0);
  for (int i = static_cast<int>(ts.size()) + 1; i < n; ++i) f(i);
  for (auto& th : ts) th.join();
}

// The banded rows split among n threads: thread i owns rows lo[i] ..
// lo[i+1]-1, chosen so that the threads receive about equal numbers of
// samples; r0 holds the first row of every sample. The split does not
// change any result (each grid value receives its contributions in sample
// order whoever owns it); it only balances the threads. Returns false when
// the storage cannot be had.
struct Split {
  std::vector<int32_t> r0;
  std::vector<int> lo;

  bool make(const double* tb, int M, int J, int K, int n) {
    const int B = static_cast<int>(std::min<int64_t>(K, 4096));  // histogram bins of rows
    std::vector<int64_t> hist;
    if (!mem_can_hold(M, sizeof(int32_t)) || !mem_can_hold(static_cast<int64_t>(B) * n, sizeof(int64_t)))
      return false;
    try {
      r0.resize(static_cast<size_t>(M));
      hist.assign(static_cast<size_t>(B) * static_cast<size_t>(n), 0);
      lo.assign(static_cast<size_t>(n) + 1, K);
    } catch (...) {
      return false;
    }
    run_threads(n, [&](int i) {
      const int m0 = static_cast<int>(int64_t(M) * i / n), m1 = static_cast<int>(int64_t(M) * (i + 1) / n);
      int64_t* h = hist.data() + static_cast<size_t>(i) * static_cast<size_t>(B);
      for (int m = m0; m < m1; ++m) {
        const int r = wrap(first_neighbour(tb[m], J), K);
        r0[static_cast<size_t>(m)] = r;
        ++h[static_cast<int64_t>(r) * B / K];
      }
    });
    for (int i = 1; i < n; ++i)
      for (int b = 0; b < B; ++b) hist[static_cast<size_t>(b)] += hist[static_cast<size_t>(i) * B + b];
    // Band i starts at the first bin after which fewer than i*M/n samples
    // have their first row.
    lo[0] = 0;
    int64_t cum = 0;
    int b = 0;
    for (int i = 1; i < n; ++i) {
      const int64_t target = int64_t(M) * i / n;
      while (b < B && cum + hist[static_cast<size_t>(b)] <= target) cum += hist[static_cast<size_t>(b++)];
      lo[static_cast<size_t>(i)] = static_cast<int>((static_cast<int64_t>(b) * K + B - 1) / B);
    }
    return true;
  }
};

// Scratch for every thread when a neighbour count is beyond the stack
// arrays; empty otherwise.
bool make_scratch(std::vector<Scratch>& s, int nthread, int J1, int J2) {
  if (J1 <= kStackJ && J2 <= kStackJ) {
    s.clear();
    s.resize(static_cast<size_t>(nthread));
    return true;
  }
  const int64_t nw = 2 * (static_cast<int64_t>(std::max(J1, 0)) + std::max(J2, 0));
  if (!mem_can_hold(nw * nthread, sizeof(double))) return false;
  try {
    s.resize(static_cast<size_t>(nthread));
    for (auto& x : s) {
      x.w.resize(static_cast<size_t>(nw));
      x.idx.resize(static_cast<size_t>(std::max(J1, 0)));
    }
  } catch (...) {
    return false;
  }
  return true;
}

// Calls f(integral_constant<JT>) with JT the common neighbour count when
// both dimensions have the same common J (a trip count the compiler knows),
// JT = 0 (read at run time) otherwise. Complex tables use JT = 0.
template <bool Complex, class F>
void with_j(int J1, int J2, F&& f) {
  if constexpr (!Complex) {
    if (J1 == J2) switch (J1) {
        case 2: return f(std::integral_constant<int, 2>());
        case 3: return f(std::integral_constant<int, 3>());
        case 4: return f(std::integral_constant<int, 4>());
        case 5: return f(std::integral_constant<int, 5>());
        case 6: return f(std::integral_constant<int, 6>());
        case 7: return f(std::integral_constant<int, 7>());
        case 8: return f(std::integral_constant<int, 8>());
        default: break;
      }
  }
  f(std::integral_constant<int, 0>());
}

template <int Order, bool Complex>
int forward(int ndim, const lut_axis* ax, const Job& jb, int nthread) {
  const Axis<Order, Complex> a1(ax[0]), a2(ndim == 2 ? ax[1] : ax[0]);
  std::vector<Scratch> s;
  if (!make_scratch(s, nthread, a1.J, ndim == 2 ? a2.J : 0)) return Fail("no room for the weights of J neighbours");
  const int64_t M = jb.M;
  with_j<Complex>(a1.J, ndim == 2 ? a2.J : a1.J, [&](auto jt) {
    constexpr int JT = decltype(jt)::value;
    run_threads(nthread, [&](int i) {
      const int m0 = static_cast<int>(M * i / nthread), m1 = static_cast<int>(M * (i + 1) / nthread);
      if (ndim == 2)
        forw2<Order, Complex, JT>(a1, a2, jb, m0, m1, &s[static_cast<size_t>(i)]);
      else
        forw1<Order, Complex, JT>(a1, jb, m0, m1, &s[static_cast<size_t>(i)]);
    });
  });
  return 1;
}

template <int Order, bool Complex>
int adjoint(int ndim, const lut_axis* ax, const Job& jb, int nthread) {
  const Axis<Order, Complex> a1(ax[0]), a2(ndim == 2 ? ax[1] : ax[0]);
  const Axis<Order, Complex>& banded = ndim == 2 ? a2 : a1;
  const int64_t rowlen = ndim == 2 ? a1.K : 1;  // grid values per banded row
  Split split;
  if (nthread > 1 && banded.J >= 1 &&
      !split.make(jb.t + (ndim == 2 ? static_cast<size_t>(jb.M) : 0), jb.M, banded.J, banded.K, nthread)) {
    Warn("no room to split %d samples among threads: one thread", jb.M);
    nthread = 1;
  }
  if (banded.J < 1) nthread = 1;  // no neighbours: nothing to spread
  std::vector<Scratch> s;
  if (!make_scratch(s, nthread, a1.J, ndim == 2 ? a2.J : 0)) return Fail("no room for the weights of J neighbours");
  with_j<Complex>(a1.J, ndim == 2 ? a2.J : a1.J, [&](auto jt) {
    constexpr int JT = decltype(jt)::value;
    auto spread = [&](const Band& b, Scratch* sc) {
      const size_t from = static_cast<size_t>(b.lo * rowlen), len = static_cast<size_t>((b.hi - b.lo) * rowlen);
      for (int64_t n = 0; n < jb.N; ++n) {
        std::memset(jb.out_r + n * jb.grid + from, 0, sizeof(double) * len);
        std::memset(jb.out_i + n * jb.grid + from, 0, sizeof(double) * len);
      }
      if (b.lo == b.hi) return;
      if (ndim == 2)
        adj2<Order, Complex, JT>(a1, a2, jb, b, sc);
      else
        adj1<Order, Complex, JT>(a1, jb, b, sc);
    };
    if (nthread == 1) {
      spread(Band{nullptr, banded.J, banded.K, 0, banded.K}, &s[0]);
      return;
    }
    run_threads(nthread, [&](int i) {
      spread(Band{split.r0.data(), banded.J, banded.K, split.lo[static_cast<size_t>(i)],
                  split.lo[static_cast<size_t>(i) + 1]},
             &s[static_cast<size_t>(i)]);
    });
  });
  return 1;
}

template <bool Forward>
int dispatch(int ndim, const lut_axis* ax, int order, const Job& jb, int nthread) {
  const bool cplx = ax[0].h_i != nullptr;
  // Fewer threads than asked when the samples would not pay for starting
  // them; the result is the same.
  nthread = std::max(1, std::min(nthread, jb.M / kSamplesPerThread));
  if (cplx) return Forward ? forward<0, true>(ndim, ax, jb, nthread) : adjoint<0, true>(ndim, ax, jb, nthread);
  if (order == 1) return Forward ? forward<1, false>(ndim, ax, jb, nthread) : adjoint<1, false>(ndim, ax, jb, nthread);
  return Forward ? forward<0, false>(ndim, ax, jb, nthread) : adjoint<0, false>(ndim, ax, jb, nthread);
}

}  // namespace

int lut_forward(int ndim, const lut_axis* ax, int order, const double* t, int M, const double* ck_r,
                const double* ck_i, int64_t N, double* fm_r, double* fm_i, int nthread) {
  if (M <= 0 || N <= 0) return 1;
  const int64_t grid = static_cast<int64_t>(ax[0].K) * (ndim == 2 ? ax[1].K : 1);
  return dispatch<true>(ndim, ax, order, Job{t, M, N, grid, ck_r, ck_i, fm_r, fm_i}, nthread);
}

int lut_adjoint(int ndim, const lut_axis* ax, int order, const double* t, int M, const double* f_r,
                const double* f_i, int64_t N, double* ck_r, double* ck_i, int nthread) {
  const int64_t grid = static_cast<int64_t>(ax[0].K) * (ndim == 2 ? ax[1].K : 1);
  if (N <= 0) return 1;
  if (M <= 0) {
    std::memset(ck_r, 0, sizeof(double) * static_cast<size_t>(grid * N));
    std::memset(ck_i, 0, sizeof(double) * static_cast<size_t>(grid * N));
    return 1;
  }
  return dispatch<false>(ndim, ax, order, Job{t, M, N, grid, f_r, f_i, ck_r, ck_i}, nthread);
}

// ---- the per-column kernels: one column, one thread ----

namespace {
void forw_1(int ndim, const lut_axis* ax, int order, const double* ck_r, const double* ck_i, const double* tm,
            int M, double* fm_r, double* fm_i) {
  lut_forward(ndim, ax, order, tm, M, ck_r, ck_i, 1, fm_r, fm_i, 1);
}
void adj_1(int ndim, const lut_axis* ax, int order, double* ck_r, double* ck_i, const double* t, int M,
           const double* f_r, const double* f_i) {
  lut_adjoint(ndim, ax, order, t, M, f_r, f_i, 1, ck_r, ck_i, 1);
}
}  // namespace

void interp1_table0_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* tm, int M, double* fm_r, double* fm_i) {
  const lut_axis a{h, nullptr, J, L, K};
  forw_1(1, &a, 0, ck_r, ck_i, tm, M, fm_r, fm_i);
}
void interp1_table1_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* tm, int M, double* fm_r, double* fm_i) {
  const lut_axis a{h, nullptr, J, L, K};
  forw_1(1, &a, 1, ck_r, ck_i, tm, M, fm_r, fm_i);
}
void interp1_table0_complex_per(const double* ck_r, const double* ck_i, int K, const double* h_r,
                                const double* h_i, int J, int L, const double* tm, int M, double* fm_r,
                                double* fm_i) {
  const lut_axis a{h_r, h_i, J, L, K};
  forw_1(1, &a, 0, ck_r, ck_i, tm, M, fm_r, fm_i);
}
void interp1_table0_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i) {
  const lut_axis a{h, nullptr, J, L, K};
  adj_1(1, &a, 0, ck_r, ck_i, t, M, f_r, f_i);
}
void interp1_table1_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i) {
  const lut_axis a{h, nullptr, J, L, K};
  adj_1(1, &a, 1, ck_r, ck_i, t, M, f_r, f_i);
}
void interp1_table0_complex_per_adj(double* ck_r, double* ck_i, int K, const double* h_r, const double* h_i, int J,
                                    int L, const double* t, int M, const double* f_r, const double* f_i) {
  const lut_axis a{h_r, h_i, J, L, K};
  adj_1(1, &a, 0, ck_r, ck_i, t, M, f_r, f_i);
}

void interp2_table0_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i) {
  const lut_axis a[2] = {{h1, nullptr, J1, L1, K1}, {h2, nullptr, J2, L2, K2}};
  forw_1(2, a, 0, ck_r, ck_i, tm, M, fm_r, fm_i);
}
void interp2_table1_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i) {
  const lut_axis a[2] = {{h1, nullptr, J1, L1, K1}, {h2, nullptr, J2, L2, K2}};
  forw_1(2, a, 1, ck_r, ck_i, tm, M, fm_r, fm_i);
}
void interp2_table0_complex_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1_r,
                                const double* h1_i, const double* h2_r, const double* h2_i, int J1, int J2, int L1,
                                int L2, const double* tm, int M, double* fm_r, double* fm_i) {
  const lut_axis a[2] = {{h1_r, h1_i, J1, L1, K1}, {h2_r, h2_i, J2, L2, K2}};
  forw_1(2, a, 0, ck_r, ck_i, tm, M, fm_r, fm_i);
}
void interp2_table0_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i) {
  const lut_axis a[2] = {{h1, nullptr, J1, L1, K1}, {h2, nullptr, J2, L2, K2}};
  adj_1(2, a, 0, ck_r, ck_i, t, M, f_r, f_i);
}
void interp2_table1_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i) {
  const lut_axis a[2] = {{h1, nullptr, J1, L1, K1}, {h2, nullptr, J2, L2, K2}};
  adj_1(2, a, 1, ck_r, ck_i, t, M, f_r, f_i);
}
void interp2_table0_complex_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1_r,
                                    const double* h1_i, const double* h2_r, const double* h2_i, int J1, int J2,
                                    int L1, int L2, const double* t, int M, const double* f_r, const double* f_i) {
  const lut_axis a[2] = {{h1_r, h1_i, J1, L1, K1}, {h2_r, h2_i, J2, L2, K2}};
  adj_1(2, a, 0, ck_r, ck_i, t, M, f_r, f_i);
}
