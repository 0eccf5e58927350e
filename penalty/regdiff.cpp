// Penalty differences: the offset routines, the stacked forward and back
// operators, and the per-voxel weights from a support mask.
#include "penalty/regdiff.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "penalty/regdiff_offset.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "regdiff";

using std::ptrdiff_t;

// ---- forward offset routines ----
//
// Each is one pass over the valid range with three running pointers: the
// voxel itself and its neighbour(s) o behind (and ahead). Arithmetic stays in
// single precision, evaluated left to right as written in the header.

// First order: the first min(o, N) outputs have no neighbour behind them.
// A negative offset has no valid position at all.
static int first_order_lead(float* d, int o, int N) {
  if (N <= 0) return N;
  if (o < 0) o = N;
  const int lead = std::min(o, N);
  std::fill(d, d + lead, 0.0f);
  return lead;
}

// The routines of one order differ only in the neighbours' sign S and the
// centre's coefficient C. x + (-y) is exactly x - y, so one loop per order
// gives the same bits for every sign.
template <int S>
void diff1_forw(float* d, const float* x, int o, int N) {
  const int lead = first_order_lead(d, o, N);
  if (lead >= N) return;
  const float* xc = x + o;
  const float* xm = x;
  float* dp = d + o;
  for (int n = o; n < N; ++n) *dp++ = *xc++ + S * *xm++;
}

void penalty_diff1_forw1_offset(float* d, const float* x, int o, int N) { diff1_forw<-1>(d, x, o, N); }
void penalty_diff1_forw2_offset(float* d, const float* x, int o, int N) { diff1_forw<1>(d, x, o, N); }

// Second order: the first o and the last o outputs lack a neighbour; with
// o <= 0 or N < 2*o there is no valid position and the output is zero.
static bool second_order_valid(float* d, int o, int N) {
  if (N <= 0) return false;
  if (o <= 0 || static_cast<long long>(N) < 2LL * o) {
    std::fill(d, d + N, 0.0f);
    return false;
  }
  std::fill(d, d + o, 0.0f);
  std::fill(d + (N - o), d + N, 0.0f);
  return true;
}

// d[n] = C x[n] + S x[n-o] + S x[n+o], evaluated left to right.
template <int C, int S>
void diff2_forw(float* d, const float* x, int o, int N) {
  if (!second_order_valid(d, o, N)) return;
  const float* xm = x;
  const float* xc = x + o;
  const float* xp = x + 2 * static_cast<ptrdiff_t>(o);
  float* dp = d + o;
  for (int n = o; n < N - o; ++n) *dp++ = float(C) * *xc++ + S * *xm++ + S * *xp++;
}

void penalty_diff2_forw1_offset(float* d, const float* x, int o, int N) { diff2_forw<2, -1>(d, x, o, N); }
void penalty_diff2_forw2_offset(float* d, const float* x, int o, int N) { diff2_forw<4, 1>(d, x, o, N); }
void penalty_diff2_forw_abs_offset(float* d, const float* x, int o, int N) { diff2_forw<2, 1>(d, x, o, N); }

// ---- back offset routines ----
//
// The transposes: for n ascending, the updates of one position are made in
// the order of the forward formula's terms, neighbour(s) first for second
// order. Positions outside the valid range are not touched.

template <int S>
void diff1_back(float* x, const float* y, int o, int N) {
  if (o < 0 || o >= N) return;
  float* xc = x + o;
  float* xm = x;
  const float* yp = y + o;
  for (int n = o; n < N; ++n) {
    *xc++ += *yp;
    *xm++ += S * *yp++;
  }
}

void penalty_diff1_back1_offset(float* x, const float* y, int o, int N) { diff1_back<-1>(x, y, o, N); }
void penalty_diff1_back2_offset(float* x, const float* y, int o, int N) { diff1_back<1>(x, y, o, N); }

static bool second_order_has_range(int o, int N) { return o > 0 && static_cast<long long>(N) >= 2LL * o; }

template <int C, int S>
void diff2_back(float* x, const float* y, int o, int N) {
  if (!second_order_has_range(o, N)) return;
  float* xm = x;
  float* xc = x + o;
  float* xp = x + 2 * static_cast<ptrdiff_t>(o);
  const float* yp = y + o;
  for (int n = o; n < N - o; ++n) {
    const float v = *yp++;
    *xm++ += S * v;
    *xp++ += S * v;
    *xc++ += float(C) * v;
  }
}

void penalty_diff2_back1_offset(float* x, const float* y, int o, int N) { diff2_back<2, -1>(x, y, o, N); }
void penalty_diff2_back2_offset(float* x, const float* y, int o, int N) { diff2_back<4, 1>(x, y, o, N); }
void penalty_diff2_back_abs_offset(float* x, const float* y, int o, int N) { diff2_back<2, 1>(x, y, o, N); }

// ---- stacked operators ----

namespace {

using OffsetRoutine = void (*)(float*, const float*, int, int);

struct RoutinePair {
  OffsetRoutine forw, back;
};

// The operator of (order, power); both null for a pair that has none.
RoutinePair select_routines(int order, int power) {
  if (order == 1 && power == 1) return {penalty_diff1_forw1_offset, penalty_diff1_back1_offset};
  if (order == 1 && (power == 2 || power == -1)) return {penalty_diff1_forw2_offset, penalty_diff1_back2_offset};
  if (order == 2 && power == 1) return {penalty_diff2_forw1_offset, penalty_diff2_back1_offset};
  if (order == 2 && power == 2) return {penalty_diff2_forw2_offset, penalty_diff2_back2_offset};
  if (order == 2 && power == -1) return {penalty_diff2_forw_abs_offset, penalty_diff2_back_abs_offset};
  return {nullptr, nullptr};
}

// True when the byte ranges [a, a + na) and [b, b + nb) share a byte; empty
// ranges share none. Compared as addresses, so unrelated arrays are fine.
bool overlap(const void* a, long long na, const void* b, long long nb) {
  if (na <= 0 || nb <= 0) return false;
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + static_cast<std::uintptr_t>(nb) && pb < pa + static_cast<std::uintptr_t>(na);
}

// Negative counts are refused; null arrays are refused unless there is
// nothing to read or write. The output may not share memory with the input:
// the routines write positions they later read, so an alias gives wrong
// values (or, for the identity, a copy onto itself).
int check_stack(float* out, const float* in, int N, const int* offsets, int K, int L, long long out_len,
                long long in_len) {
  if (N < 0 || K < 0 || L < 0) return Fail("bad size N=%d K=%d L=%d", N, K, L);
  if (static_cast<long long>(N) * K * L > 0 && (!out || !in || !offsets)) return Fail("null array");
  if (static_cast<long long>(N) * L > 0 && !out) return Fail("null array");
  if (static_cast<long long>(K) > 0 &&
      overlap(out, out_len * static_cast<long long>(sizeof(float)), in, in_len * static_cast<long long>(sizeof(float))))
    return Fail("output and input share memory");
  return 1;
}

}  // namespace

int penalty_diff_forw(float* out, const float* in, int N, const int* offsets, int K, int L, int order, int power) {
  const OffsetRoutine routine = select_routines(order, power).forw;
  if (!routine) return Fail("unknown order=%d power=%d combination", order, power);
  const long long nkl = static_cast<long long>(N) * K * L, nl = static_cast<long long>(N) * L;
  if (!check_stack(out, in, N, offsets, K, L, nkl, nl)) return 0;

  const ptrdiff_t n = N;
  for (int l = 0; l < L; ++l) {
    const float* x = in + n * l;
    for (int k = 0; k < K; ++k) {
      float* d = out + n * (k + static_cast<ptrdiff_t>(K) * l);
      const int o = offsets[k];
      if (o < 0) return Fail("bad offset %d", o);
      if (o == 0) {
        std::memcpy(d, x, sizeof(float) * static_cast<size_t>(n));
      } else {
        routine(d, x, o, N);
      }
    }
  }
  return 1;
}

int penalty_diff_back(float* out, const float* in, int N, const int* offsets, int K, int L, int order, int power) {
  const OffsetRoutine routine = select_routines(order, power).back;
  if (!routine) return Fail("unknown order=%d power=%d combination", order, power);
  const long long nkl = static_cast<long long>(N) * K * L, nl = static_cast<long long>(N) * L;
  if (!check_stack(out, in, N, offsets, K, L, nl, nkl)) return 0;

  const ptrdiff_t n = N;
  std::fill(out, out + n * L, 0.0f);
  for (int l = 0; l < L; ++l) {
    float* x = out + n * l;
    for (int k = 0; k < K; ++k) {
      const float* y = in + n * (k + static_cast<ptrdiff_t>(K) * l);
      const int o = offsets[k];
      if (o < 0) return Fail("bad offset %d", o);
      if (o == 0) {
        for (ptrdiff_t j = 0; j < n; ++j) x[j] += y[j];
      } else {
        routine(x, y, o, N);
      }
    }
  }
  return 1;
}

// ---- offsets as voxel steps ----

int penalty_diff_dxyz(int o, int nx, int ny, int nz, int* pdx, int* pdy, int* pdz) {
  if (o < 0) return Fail("need offset > 0");
  if (nx < 1 || ny < 1 || nz < 1) return Fail("bad image size %d x %d x %d", nx, ny, nz);

  // Steps are taken in [-(h-1), ...], so that a neighbour just "behind" in x
  // on the next row reads as (dx, dy) = (-1, 1) rather than (nx-1, 0). The
  // floors are made on non-negative numerators by adding a whole number of
  // periods first; 64-bit so that no sum can overflow.
  const long long X = nx, Y = ny, Z = nz;
  const long long hx = std::max(1LL, X / 2), hy = std::max(1LL, Y / 2), hz = std::max(1LL, Z / 2);
  const long long dz = (o + (hx - 1) + X * (hy - 1) + X * Y * Z) / (X * Y) - Z;
  const long long r = o - X * Y * dz;
  const long long dy = (r + hx - 1 + X * Y) / X - Y;
  const long long dx = r - X * dy;

  if (dx + X * dy + X * Y * dz != o) return Fail("offset bug");
  const int ix = static_cast<int>(dx), iy = static_cast<int>(dy), iz = static_cast<int>(dz);
  if (std::llabs(dx) >= hx || std::llabs(dy) >= hy || std::llabs(dz) >= hz)
    return Fail("dx=%d dy=%d dz=%d for offset=%d", ix, iy, iz, o);
  if (std::llabs(dx) > 1 || std::llabs(dy) > 1 || std::llabs(dz) > 1)
    Warn("dx=%d dy=%d dz=%d for offset=%d", ix, iy, iz, o);
  *pdx = ix;
  *pdy = iy;
  *pdz = iz;
  return 1;
}

// ---- weights ----

namespace {

// First-order leak rule: a pair with one voxel outside the mask takes the
// square of the other's value.
inline float leak_pair(float p, float q) {
  if (p != 0 && q != 0) return p * q;
  if (q == 0 && p != 0) return p * p;
  if (p == 0 && q != 0) return q * q;
  return 0.0f;
}

int wk_common(bool leak, float* wk, const float* mask, const int* dims, int ndim, const int* offsets, int K,
              double distance_power, int order) {
  if (K <= 0) return 1;
  if (ndim > 3) return Fail(">3D not done");
  if (ndim > 0 && !dims) return Fail("null array");
  // Every given dimension is taken as it is: a negative one is refused, a
  // zero one makes an empty image, of which nothing is read or written.
  const int nx = ndim >= 1 ? dims[0] : 1;
  const int ny = ndim >= 2 ? dims[1] : 1;
  const int nz = ndim >= 3 ? dims[2] : 1;
  if (nx < 0 || ny < 0 || nz < 0) return Fail("bad image size %d x %d x %d", nx, ny, nz);
  if (nx == 0 || ny == 0 || nz == 0) return 1;
  const long long N = static_cast<long long>(nx) * ny * nz;
  if (!wk || !mask || !offsets) return Fail("null array");
  if (overlap(wk, N * K * static_cast<long long>(sizeof(float)), mask, N * static_cast<long long>(sizeof(float))))
    return Fail("weights and mask share memory");

  if (leak && mask[0] != 0) Warn("'leak' option is questionable for mask with non-zero outer border.");

  int status = 1;
  for (int k = 0; k < K; ++k) {
    const int o = offsets[k];
    int dx = 0, dy = 0, dz = 0;
    if (!penalty_diff_dxyz(o, nx, ny, nz, &dx, &dy, &dz)) {
      Fail("penalty_diff_dxyz");
      status = 0;
      continue;
    }
    const float dist = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
    // The identity offset has no length: it is weighted as distance 1.
    const float scale = dist > 0 ? static_cast<float>(1.0 / std::pow(static_cast<double>(dist), distance_power)) : 1.0f;
    float* w = wk + N * k;
    std::fill(w, w + N, 0.0f);
    const ptrdiff_t step = o;

    if (order == 1) {
      for (int z = std::max(0, dz); z < std::min(nz, nz + dz); ++z)
        for (int y = std::max(0, dy); y < std::min(ny, ny + dy); ++y) {
          const ptrdiff_t row = nx * (y + static_cast<ptrdiff_t>(ny) * z);
          for (int x = std::max(0, dx); x < std::min(nx, nx + dx); ++x) {
            const ptrdiff_t j = x + row;
            const float p = mask[j], q = mask[j - step];
            w[j] = scale * (leak ? leak_pair(p, q) : p * q);
          }
        }
    } else {
      const int ax = std::abs(dx), ay = std::abs(dy), az = std::abs(dz);
      for (int z = az; z < nz - az; ++z)
        for (int y = ay; y < ny - ay; ++y) {
          const ptrdiff_t row = nx * (y + static_cast<ptrdiff_t>(ny) * z);
          for (int x = ax; x < nx - ax; ++x) {
            const ptrdiff_t j = x + row;
            const float c = mask[j], a = mask[j - step], b = mask[j + step];
            const double mean = std::sqrt(static_cast<double>(a * b));
            if (!leak) {
              w[j] = static_cast<float>((scale * c) * mean);
            } else {
              double v = c * mean;
              if (v == 0) {
                const double m = std::max({c, a, b});
                v = m * m;
              }
              w[j] = static_cast<float>(v * scale);
            }
          }
        }
    }
  }
  return status;
}

}  // namespace

int penalty_diff_wk_tight(float* wk, const float* mask, const int* dims, int ndim, const int* offsets, int K,
                          double distance_power, int order) {
  return wk_common(false, wk, mask, dims, ndim, offsets, K, distance_power, order);
}

int penalty_diff_wk_leak(float* wk, const float* mask, const int* dims, int ndim, const int* offsets, int K,
                         double distance_power, int order) {
  return wk_common(true, wk, mask, dims, ndim, offsets, K, distance_power, order);
}

// ---- potential of the differences ----

namespace {

// min(q, b) without a branch: the comparison picks by bit mask, since
// both sides are common in real images and a branch would mispredict.
// A NaN q gives b.
inline float min_select(float q, float b) {
  uint32_t qb, bb;
  std::memcpy(&qb, &q, 4);
  std::memcpy(&bb, &b, 4);
  const uint32_t mask = 0u - static_cast<uint32_t>(q < b);
  const uint32_t r = (qb & mask) | (bb & ~mask);
  float out;
  std::memcpy(&out, &r, 4);
  return out;
}

// The constants of a potential's edge scale dl.
struct Scale {
  float dl, dl2h, dlsq;
  explicit Scale(float d) : dl(d), dl2h(d * d / 2.0f), dlsq(d * d) {}
};

// Potential KIND at one difference t: its value v, derivative dv and
// curvature weight w = dv / t (1 at t = 0).
template <int KIND>
inline void potential_at(float t, const Scale& s, float* v, float* dv, float* w) {
  if (KIND == 1) {
    *v = t * t / 2.0f;
    *dv = t;
    *w = 1.0f;
  } else if (KIND == 2) {
    const float a = std::fabs(t);
    const float e = s.dl - a;
    const float m = (e + std::fabs(e)) * 0.5f;  // max(e, 0), exactly
    *v = s.dl * a - s.dl2h + m * m / 2.0f;
    *w = min_select(s.dl / a, 1.0f);
    *dv = *w * t;
  } else {
    const float r = t / s.dl;
    const float q = std::sqrt(1.0f + r * r);
    *v = s.dlsq * (q - 1.0f);
    *w = 1.0f / q;
    *dv = t * *w;
  }
}

// One stack of NK differences for potential KIND; the loop is compiled once
// per potential and per wanted output, without branches inside it.
template <int KIND, bool CW, bool VALUE>
double potential_stack(float* g, float* c, const float* t, const float* wg, const float* wc, long long NK,
                       float dl) {
  const Scale sc(dl);
  double sum = 0.0;
  for (long long i = 0; i < NK; ++i) {
    float v, dv, w;
    potential_at<KIND>(t[i], sc, &v, &dv, &w);
    g[i] = wg[i] * dv;
    if (CW) c[i] = wc[i] * w;
    if (VALUE) sum += static_cast<double>(wg[i] * v);
  }
  return sum;
}

template <int KIND>
double potential_kind(float* g, float* c, bool value, const float* t, const float* wg, const float* wc,
                      long long NK, float dl) {
  if (c)
    return value ? potential_stack<KIND, true, true>(g, c, t, wg, wc, NK, dl)
                 : potential_stack<KIND, true, false>(g, c, t, wg, wc, NK, dl);
  return value ? potential_stack<KIND, false, true>(g, c, t, wg, wc, NK, dl)
               : potential_stack<KIND, false, false>(g, c, t, wg, wc, NK, dl);
}

}  // namespace

int penalty_potential(float* gw, float* cw, double* value, const float* d, const float* wg, const float* wc,
                      long long NK, int L, int kind, float delta) {
  if (!gw || !d || !wg || NK < 0 || L < 0) return Fail("null array or negative size");
  if (cw && !wc) return Fail("curvature weights asked for without wc");
  if (kind < 1 || kind > 3) return Fail("potential kind=%d must be 1, 2 or 3", kind);
  if (!(delta > 0.0f)) return Fail("delta=%g must be > 0", static_cast<double>(delta));
  auto fn = kind == 1 ? potential_kind<1> : kind == 2 ? potential_kind<2> : potential_kind<3>;
  double sum = 0.0;
  for (int l = 0; l < L; ++l)
    sum += fn(gw + NK * l, cw ? cw + NK * l : nullptr, value != nullptr, d + NK * l, wg, wc, NK, delta);
  if (value) *value = sum;
  return 1;
}

// ---- the whole first-order penalty in one pass ----

namespace {

// Positions per chunk of the pass below: the chunk's weighted derivatives
// and curvature weights are formed into buffers on the stack first.
constexpr ptrdiff_t kChunk = 1024;

// One image x of N voxels: for each offset o, in the order of the offsets,
// the differences d = x[n] - x[n-o] (n >= o) are formed and weighed chunk by
// chunk, and added into g (and c) without storing them: first the chunk's
// terms at their own position n, then at n - o. Each position m so gets
// its term at m before the one at m + o (which lies in the same chunk or a
// later one), the order in which penalty_diff_back adds them, so the sums
// are the same bit for bit; the potential's loop and the two adding loops
// carry no dependence from one position to the next. Returns the value's
// sum over the image, in position order.
template <int KIND, bool CW, bool VALUE>
double penalty_image(float* g, float* c, const float* x, int N, const int* offsets, int K, const float* wg,
                     const float* wc, float dl) {
  const Scale sc(dl);
  const ptrdiff_t n = N;
  std::fill(g, g + n, 0.0f);
  if (CW) std::fill(c, c + n, 0.0f);
  double sum = 0.0;
  float gb[kChunk], cb[kChunk], vb[kChunk];
  for (int k = 0; k < K; ++k) {
    const ptrdiff_t o = offsets[k];
    const float* wgk = wg + n * k;
    const float* wck = CW ? wc + n * k : nullptr;
    // The positions without a neighbour behind add psi(0) = 0 to the value
    // and nothing to g and c; the identity (o = 0) pairs x with nothing.
    for (ptrdiff_t j0 = o; j0 < n; j0 += kChunk) {
      const ptrdiff_t m = std::min(kChunk, n - j0);
      const float* xc = x + j0;
      const float* xm = x + j0 - o;
      float* tb = vb;  // the differences, then the values
      if (o == 0)
        std::copy(xc, xc + m, tb);
      else
        for (ptrdiff_t i = 0; i < m; ++i) tb[i] = xc[i] + -1 * xm[i];
      const float* wgc = wgk + j0;
      const float* wcc = CW ? wck + j0 : nullptr;
      for (ptrdiff_t i = 0; i < m; ++i) {
        float v, dv, w;
        potential_at<KIND>(tb[i], sc, &v, &dv, &w);
        gb[i] = wgc[i] * dv;
        if (CW) cb[i] = wcc[i] * w;
        if (VALUE) vb[i] = wgc[i] * v;
      }
      if (VALUE)
        for (ptrdiff_t i = 0; i < m; ++i) sum += static_cast<double>(vb[i]);
      float* gc = g + j0;
      float* cc = CW ? c + j0 : nullptr;
      for (ptrdiff_t i = 0; i < m; ++i) gc[i] += gb[i];
      if (CW)
        for (ptrdiff_t i = 0; i < m; ++i) cc[i] += cb[i];
      if (o == 0) continue;
      float* gm = g + j0 - o;
      for (ptrdiff_t i = 0; i < m; ++i) gm[i] += -1 * gb[i];
      if (CW) {
        float* cm = c + j0 - o;
        for (ptrdiff_t i = 0; i < m; ++i) cm[i] += cb[i];
      }
    }
  }
  return sum;
}

using ImageRoutine = double (*)(float*, float*, const float*, int, const int*, int, const float*, const float*, float);

template <int KIND>
ImageRoutine image_routine(bool cw, bool value) {
  if (cw) return value ? penalty_image<KIND, true, true> : penalty_image<KIND, true, false>;
  return value ? penalty_image<KIND, false, true> : penalty_image<KIND, false, false>;
}

}  // namespace

int penalty_first_eval(float* g, float* c, double* value, const float* x, int N, const int* offsets, int K, int L,
                       const float* wg, const float* wc, int kind, float delta) {
  if (N < 0 || K < 0 || L < 0) return Fail("bad size N=%d K=%d L=%d", N, K, L);
  if (c && !wc) return Fail("curvature asked for without wc");
  if (kind < 1 || kind > 3) return Fail("potential kind=%d must be 1, 2 or 3", kind);
  if (!(delta > 0.0f)) return Fail("delta=%g must be > 0", static_cast<double>(delta));
  const long long nl = static_cast<long long>(N) * L, nk = static_cast<long long>(N) * K;
  if (nl > 0 && (!g || !x)) return Fail("null array");
  if (nl > 0 && nk > 0 && (!offsets || !wg)) return Fail("null array");
  for (int k = 0; k < K; ++k)
    if (offsets[k] < 0) return Fail("bad offset %d", offsets[k]);
  // The outputs are written while the inputs are read: no sharing.
  const long long out_bytes = nl * static_cast<long long>(sizeof(float));
  const float* inputs[] = {x, wg, wc};
  const long long in_bytes[] = {out_bytes, nk * static_cast<long long>(sizeof(float)),
                                nk * static_cast<long long>(sizeof(float))};
  for (float* out : {g, c})
    for (int i = 0; i < 3; ++i)
      if (out && inputs[i] && overlap(out, out_bytes, inputs[i], in_bytes[i])) return Fail("output and input share memory");
  if (c && overlap(g, out_bytes, c, out_bytes)) return Fail("output and input share memory");

  const ImageRoutine fn = kind == 1   ? image_routine<1>(c != nullptr, value != nullptr)
                          : kind == 2 ? image_routine<2>(c != nullptr, value != nullptr)
                                      : image_routine<3>(c != nullptr, value != nullptr);
  const ptrdiff_t n = N;
  double sum = 0.0;
  for (int l = 0; l < L; ++l)
    sum += fn(g + n * l, c ? c + n * l : nullptr, x + n * l, N, offsets, K, wg, wc, delta);
  if (value) *value = sum;
  return 1;
}

// ---- the penalty along a line ----

namespace {

// One stack of NK differences moved to d + t e: the value's sum of the
// stack (as penalty_potential sums it), and the slope and curvature sums
// carried on from the stacks before, all in position order.
template <int KIND>
double line_stack(double* slope, double* curv, const float* d, const float* e, float t, const float* wg,
                  long long NK, float dl) {
  const Scale sc(dl);
  double sv = 0.0, ss = *slope, sk = *curv;
  for (long long i = 0; i < NK; ++i) {
    const float ei = e[i];
    float v, dv, w;
    potential_at<KIND>(d[i] + t * ei, sc, &v, &dv, &w);
    sv += static_cast<double>(wg[i] * v);
    ss += static_cast<double>(wg[i] * dv * ei);
    sk += static_cast<double>(wg[i] * w * (ei * ei));
  }
  *slope = ss;
  *curv = sk;
  return sv;
}

}  // namespace

int penalty_line(double* value, double* slope, double* curv, const float* d, const float* e, float t,
                 const float* wg, long long NK, int L, int kind, float delta) {
  if (!value || !slope || !curv || NK < 0 || L < 0) return Fail("null array or negative size");
  if (NK * L > 0 && (!d || !e || !wg)) return Fail("null array");
  if (kind < 1 || kind > 3) return Fail("potential kind=%d must be 1, 2 or 3", kind);
  if (!(delta > 0.0f)) return Fail("delta=%g must be > 0", static_cast<double>(delta));
  auto fn = kind == 1 ? line_stack<1> : kind == 2 ? line_stack<2> : line_stack<3>;
  double sum = 0.0;
  *slope = *curv = 0.0;
  for (int l = 0; l < L; ++l) sum += fn(slope, curv, d + NK * l, e + NK * l, t, wg, NK, delta);
  *value = sum;
  return 1;
}
