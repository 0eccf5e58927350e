// The projection engine behind every driver: one sweep over the groups of a
// matrix (all of them, or the rows of a block's angles) applied to a stack
// of slices, on any number of threads, with results that depend neither on
// the thread count nor on how the slices are chunked.
//
// Two kinds of sweep:
//   inner products  (rows forward, columns back): each output element is the
//                   inner product of one group; threads own ranges of groups.
//   increments      (rows back, columns forward): each group adds into the
//                   elements it names. The groups of the sweep are cut into
//                   C contiguous chunks whose count and boundaries depend
//                   only on the matrix and the sweep (its groups and their
//                   weights; see chunk_plan), never on the thread count, the
//                   stack size or the machine. Chunk 0 adds into the output,
//                   chunk c >= 1 into its own zeroed partial vector; a
//                   thread takes whole chunks and streams their groups in
//                   order, entries in entry order, so each partial is the
//                   same whichever thread makes it. Then every element is
//                   the sum, in double and rounded once, of its C partial
//                   values in chunk order; threads own ranges of elements
//                   for that sum. A sweep of one chunk is the plain
//                   sequential pass. No sortedness of the entries is
//                   assumed: a group that names an element twice updates
//                   it twice, in entry order.
//
// Stacks: several slices share each pass over the matrix. Up to kLanes
// slices are interleaved (element i of slice z at i·kLanes + z), so that one
// index entry reaches the values of all slices in one contiguous load, and
// each slice's arithmetic runs in its own vector lane. Each lane performs
// exactly the operations of a one-slice sweep in the same order, so a stack
// gives the bits of its slices projected one at a time.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/univ/io_mem.h"
#include "sparse/sp_group.h"
#include "sparse/sp_kernels.h"
#include "sparse/sp_project.h"
#include "thread/vx_thread1.h"
#include "util/diag.h"
#include "util/memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SP_STACK_X86 1
#define SP_AVX2 __attribute__((target("avx2")))
#define SP_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq")))
// The compiler's 512-bit conversion intrinsics start from a deliberately
// undefined register, which some compiler versions report as possibly
// uninitialised; every lane of the results here is written.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

static const char DIAG_UNIT[] = "sp,stack";

namespace sp_kernels {

namespace {

// Slices per interleaved chunk: one 8-float vector, 32 bytes per element.
// A chunk of a 256 x 256 image is 2 MB, which stays in the shared cache
// while the matrix streams through once.
constexpr int kLanes = 8;

std::atomic<bool> huge_lanes{true};

// Weights a thread must have before starting it pays (about 0.1 ms of work).
std::atomic<int64_t> weights_per_thread{int64_t(1) << 17};

// Increment sweeps: at most this many chunks, at least this many weights
// per chunk (so that a small sweep, such as one angle's rays, is one chunk
// and one thread), and at most this many bytes of partial vectors, counted
// for kLanes interleaved slices whatever the stack size. Eight chunks keep
// two to eight threads busy; sixteen cost a tenth more processor time in
// zeroing and summing partials than eight on a one-slice row back
// projection of 22 M weights.
constexpr int kMaxChunks = 8;
std::atomic<int64_t> weights_per_chunk{int64_t(1) << 20};
constexpr int64_t kPartBytes = int64_t(64) << 20;

// A tracked float block freed when it goes out of scope.
struct Block {
  float* p = nullptr;
  const char* name;
  explicit Block(const char* n) : name(n) {}
  ~Block() {
    if (p) IO_MEM_FREE(p, name);
  }
  bool alloc(int64_t n) {
    if (n < 1 || !mem_can_hold(n, int64_t(sizeof(float))) || n > INT32_MAX / int64_t(sizeof(float))) return false;
    p = static_cast<float*>(IO_MEM_ALLOC(static_cast<long>(n), static_cast<long>(sizeof(float)), name));
    return p != nullptr;
  }
};

// One run of consecutive groups k0 .. k0+n-1 whose group-indexed values sit
// at positions pos .. pos+n-1 of a slice of the group-indexed vector.
struct Run {
  int64_t k0, pos, n;
};

// What a sweep does, shared by its threads.
struct Plan {
  const sp_matrix* sp;
  bool inprod;        // inner products (else increments)
  int power;          // 1, or 2 for squared weights
  bool columns;       // column grouping: support rule, zero coefficients skipped
  std::vector<Run> runs;
  int64_t ngroup_sweep;  // groups in the sweep (sum of run lengths)
  int64_t gstride;       // floats per slice of the group-indexed vector
  int64_t range;         // length of the element-indexed vector
  // group-indexed vector: the output (inner products) or the coefficients
  const float* gin;
  const float* gw;  // increments: weights multiplying the coefficients
  float* gout;
  // element-indexed vector: the input (inner products) or the output
  const float* ein;
  float* eout;
};

// ------------------------------------------------------- interleaved kernels

// Σ over entries of term in each of kLanes lanes; t = x (power 1: v·x) or
// w (power 2: (v·v)·w) interleaved. The kLanes sums per group in s are
// continued (start them at 0).
template <int NG>
inline void lanes_sum_plain(const Group* g, const float* t, int power, double* s) {
  for (int q = 0; q < NG; ++q) {
    double acc[kLanes];
    for (int z = 0; z < kLanes; ++z) acc[z] = s[q * kLanes + z];
    for (int e = 0; e < g[q].n; ++e) {
      const float v = power == 1 ? g[q].v[e] : g[q].v[e] * g[q].v[e];
      const float* tv = t + size_t(g[q].ix[e]) * kLanes;
      for (int z = 0; z < kLanes; ++z) acc[z] += static_cast<double>(v * tv[z]);
    }
    for (int z = 0; z < kLanes; ++z) s[q * kLanes + z] = acc[z];
  }
}

#ifdef SP_STACK_X86
// Adds entry e of one group (index ix[e], weight v[e]) to the two
// accumulators of the eight lanes.
template <int P>
SP_AVX2 inline void lane_step(__m256d& lo, __m256d& hi, const uint32_t* ix, const float* v, int e, const float* t) {
  float w = v[e];
  if (P != 1) w = w * w;
  const __m256 p = _mm256_mul_ps(_mm256_set1_ps(w), _mm256_loadu_ps(t + size_t(ix[e]) * kLanes));
  lo = _mm256_add_pd(lo, _mm256_cvtps_pd(_mm256_castps256_ps128(p)));
  hi = _mm256_add_pd(hi, _mm256_cvtps_pd(_mm256_extractf128_ps(p, 1)));
}

// One group alone.
template <int P>
SP_AVX2 void lanes_sum1(const Group& g, const float* t, double* s) {
  __m256d lo = _mm256_loadu_pd(s), hi = _mm256_loadu_pd(s + 4);
  const uint32_t* ix = g.ix;
  const float* v = g.v;
  for (int e = 0; e < g.n; ++e) lane_step<P>(lo, hi, ix, v, e, t);
  _mm256_storeu_pd(s, lo);
  _mm256_storeu_pd(s + 4, hi);
}

// Four groups side by side (eight independent addition chains, held in
// registers); each chain adds its lane's terms in entry order.
template <int P>
SP_AVX2 void lanes_sum4(const Group* g, const float* t, double* s) {
  __m256d l0 = _mm256_loadu_pd(s), h0 = _mm256_loadu_pd(s + 4);
  __m256d l1 = _mm256_loadu_pd(s + 8), h1 = _mm256_loadu_pd(s + 12);
  __m256d l2 = _mm256_loadu_pd(s + 16), h2 = _mm256_loadu_pd(s + 20);
  __m256d l3 = _mm256_loadu_pd(s + 24), h3 = _mm256_loadu_pd(s + 28);
  const uint32_t *i0 = g[0].ix, *i1 = g[1].ix, *i2 = g[2].ix, *i3 = g[3].ix;
  const float *v0 = g[0].v, *v1 = g[1].v, *v2 = g[2].v, *v3 = g[3].v;
  const int m = std::min(std::min(g[0].n, g[1].n), std::min(g[2].n, g[3].n));
  // The next batch, fetched at the rate this one is read (see lanes_sum4_512).
  const char* next_ix = reinterpret_cast<const char*>(i3 + g[3].n);
  const char* next_v = reinterpret_cast<const char*>(v3 + g[3].n);
  for (int e = 0; e < m; ++e) {
    if ((e & 3) == 0) {
      _mm_prefetch(next_ix + 16 * e, _MM_HINT_T0);
      _mm_prefetch(next_v + 16 * e, _MM_HINT_T0);
    }
    lane_step<P>(l0, h0, i0, v0, e, t);
    lane_step<P>(l1, h1, i1, v1, e, t);
    lane_step<P>(l2, h2, i2, v2, e, t);
    lane_step<P>(l3, h3, i3, v3, e, t);
  }
  for (int e = m; e < g[0].n; ++e) lane_step<P>(l0, h0, i0, v0, e, t);
  for (int e = m; e < g[1].n; ++e) lane_step<P>(l1, h1, i1, v1, e, t);
  for (int e = m; e < g[2].n; ++e) lane_step<P>(l2, h2, i2, v2, e, t);
  for (int e = m; e < g[3].n; ++e) lane_step<P>(l3, h3, i3, v3, e, t);
  _mm256_storeu_pd(s, l0), _mm256_storeu_pd(s + 4, h0);
  _mm256_storeu_pd(s + 8, l1), _mm256_storeu_pd(s + 12, h1);
  _mm256_storeu_pd(s + 16, l2), _mm256_storeu_pd(s + 20, h2);
  _mm256_storeu_pd(s + 24, l3), _mm256_storeu_pd(s + 28, h3);
}

template <int NG>
SP_AVX2 void lanes_sum_avx2(const Group* g, const float* t, int power, double* s) {
  static_assert(NG == 1 || NG == kBatch, "one or four groups");
  if constexpr (NG == 1) {
    if (power == 1)
      lanes_sum1<1>(g[0], t, s);
    else
      lanes_sum1<2>(g[0], t, s);
  } else {
    if (power == 1)
      lanes_sum4<1>(g, t, s);
    else
      lanes_sum4<2>(g, t, s);
  }
  _mm256_zeroupper();
}
#endif

#ifdef SP_STACK_X86
// The same with the eight lanes' sums in one 512-bit register.
template <int P>
SP_AVX512 inline void lane_step8(__m512d& acc, const uint32_t* ix, const float* v, int e, const float* t) {
  float w = v[e];
  if (P != 1) w = w * w;
  const __m256 p = _mm256_mul_ps(_mm256_set1_ps(w), _mm256_loadu_ps(t + size_t(ix[e]) * kLanes));
  acc = _mm512_add_pd(acc, _mm512_cvtps_pd(p));
}

template <int P>
SP_AVX512 void lanes_sum1_512(const Group& g, const float* t, double* s) {
  __m512d acc = _mm512_loadu_pd(s);
  for (int e = 0; e < g.n; ++e) lane_step8<P>(acc, g.ix, g.v, e, t);
  _mm512_storeu_pd(s, acc);
}

template <int P>
SP_AVX512 void lanes_sum4_512(const Group* g, const float* t, double* s) {
  __m512d a0 = _mm512_loadu_pd(s), a1 = _mm512_loadu_pd(s + 8), a2 = _mm512_loadu_pd(s + 16),
          a3 = _mm512_loadu_pd(s + 24);
  const uint32_t *i0 = g[0].ix, *i1 = g[1].ix, *i2 = g[2].ix, *i3 = g[3].ix;
  const float *v0 = g[0].v, *v1 = g[1].v, *v2 = g[2].v, *v3 = g[3].v;
  const int m = std::min(std::min(g[0].n, g[1].n), std::min(g[2].n, g[3].n));
  // The next batch usually starts where the last group ends: fetch it at
  // the rate this one is read (as the one-slice kernels do).
  const char* next_ix = reinterpret_cast<const char*>(i3 + g[3].n);
  const char* next_v = reinterpret_cast<const char*>(v3 + g[3].n);
  for (int e = 0; e < m; ++e) {
    if ((e & 3) == 0) {
      _mm_prefetch(next_ix + 16 * e, _MM_HINT_T0);
      _mm_prefetch(next_v + 16 * e, _MM_HINT_T0);
    }
    lane_step8<P>(a0, i0, v0, e, t);
    lane_step8<P>(a1, i1, v1, e, t);
    lane_step8<P>(a2, i2, v2, e, t);
    lane_step8<P>(a3, i3, v3, e, t);
  }
  for (int e = m; e < g[0].n; ++e) lane_step8<P>(a0, i0, v0, e, t);
  for (int e = m; e < g[1].n; ++e) lane_step8<P>(a1, i1, v1, e, t);
  for (int e = m; e < g[2].n; ++e) lane_step8<P>(a2, i2, v2, e, t);
  for (int e = m; e < g[3].n; ++e) lane_step8<P>(a3, i3, v3, e, t);
  _mm512_storeu_pd(s, a0), _mm512_storeu_pd(s + 8, a1), _mm512_storeu_pd(s + 16, a2), _mm512_storeu_pd(s + 24, a3);
}

template <int NG>
SP_AVX512 void lanes_sum_avx512(const Group* g, const float* t, int power, double* s) {
  if constexpr (NG == 1) {
    if (power == 1)
      lanes_sum1_512<1>(g[0], t, s);
    else
      lanes_sum1_512<2>(g[0], t, s);
  } else {
    if (power == 1)
      lanes_sum4_512<1>(g, t, s);
    else
      lanes_sum4_512<2>(g, t, s);
  }
  _mm256_zeroupper();
}
#endif

template <int NG>
inline void lanes_sum(const Group* g, const float* t, int power, double* s) {
#ifdef SP_STACK_X86
  if (wide_enabled()) return lanes_sum_avx512<NG>(g, t, power, s);
  if (vector_enabled()) return lanes_sum_avx2<NG>(g, t, power, s);
#endif
  lanes_sum_plain<NG>(g, t, power, s);
}

// out lane z of each entry's element = out + v·c[z] (power 2: v·(c[z]·v)),
// in double, rounded once; lanes whose keep[z] is false are left alone.
inline void lanes_inc_plain(float* out, const uint32_t* ix, const float* v, int a, int b, const double* c,
                            const bool* keep, int power) {
  for (int e = a; e < b; ++e) {
    float* o = out + size_t(ix[e]) * kLanes;
    const double w = v[e];
    for (int z = 0; z < kLanes; ++z) {
      if (!keep[z]) continue;
      o[z] = power == 1 ? static_cast<float>(static_cast<double>(o[z]) + w * c[z])
                        : static_cast<float>(static_cast<double>(o[z]) + w * (c[z] * w));
    }
  }
}

#ifdef SP_STACK_X86
SP_AVX2 void lanes_inc_avx2(float* out, const uint32_t* ix, const float* v, int a, int b, const double* c,
                            const bool* keep, int power) {
  const __m256d c0 = _mm256_loadu_pd(c), c1 = _mm256_loadu_pd(c + 4);
  alignas(32) int32_t mask[kLanes];
  bool all = true;
  for (int z = 0; z < kLanes; ++z) {
    mask[z] = keep[z] ? -1 : 0;
    all = all && keep[z];
  }
  const __m256 km = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(mask)));
  for (int e = a; e < b; ++e) {
    float* o = out + size_t(ix[e]) * kLanes;
    const __m256 old = _mm256_loadu_ps(o);
    const __m256d w = _mm256_set1_pd(static_cast<double>(v[e]));
    __m256d d0 = _mm256_cvtps_pd(_mm256_castps256_ps128(old)), d1 = _mm256_cvtps_pd(_mm256_extractf128_ps(old, 1));
    if (power == 1) {
      d0 = _mm256_add_pd(d0, _mm256_mul_pd(w, c0));
      d1 = _mm256_add_pd(d1, _mm256_mul_pd(w, c1));
    } else {
      d0 = _mm256_add_pd(d0, _mm256_mul_pd(w, _mm256_mul_pd(c0, w)));
      d1 = _mm256_add_pd(d1, _mm256_mul_pd(w, _mm256_mul_pd(c1, w)));
    }
    __m256 r = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(d0)), _mm256_cvtpd_ps(d1), 1);
    if (!all) r = _mm256_blendv_ps(old, r, km);
    _mm256_storeu_ps(o, r);
  }
  _mm256_zeroupper();
}
#endif

#ifdef SP_STACK_X86
// Eight lanes in one 512-bit register; lanes left alone are masked out of
// the store.
template <int P>
SP_AVX512 void lanes_inc_512(float* out, const uint32_t* ix, const float* v, int a, int b, const double* c,
                             const bool* keep, const char* ahead_ix, const char* ahead_v) {
  const __m512d cv = _mm512_loadu_pd(c);
  unsigned km = 0;
  for (int z = 0; z < kLanes; ++z) km |= keep[z] ? 1u << z : 0u;
  const __mmask8 m = static_cast<__mmask8>(km);
  for (int e = a; e < b; ++e) {
    if (ahead_ix && (e & 15) == 0) {
      _mm_prefetch(ahead_ix + 4 * e, _MM_HINT_T0);
      _mm_prefetch(ahead_v + 4 * e, _MM_HINT_T0);
    }
    float* o = out + size_t(ix[e]) * kLanes;
    const __m512d old = _mm512_cvtps_pd(_mm256_loadu_ps(o));
    const __m512d w = _mm512_set1_pd(static_cast<double>(v[e]));
    const __m512d d = P == 1 ? _mm512_add_pd(old, _mm512_mul_pd(w, cv))
                             : _mm512_add_pd(old, _mm512_mul_pd(w, _mm512_mul_pd(cv, w)));
    _mm256_mask_storeu_ps(o, m, _mm512_cvtpd_ps(d));
  }
  _mm256_zeroupper();
}
#endif

inline void lanes_inc(float* out, const uint32_t* ix, const float* v, int a, int b, const double* c,
                      const bool* keep, int power, const char* ahead_ix = nullptr, const char* ahead_v = nullptr) {
#ifdef SP_STACK_X86
  if (wide_enabled())
    return power == 1 ? lanes_inc_512<1>(out, ix, v, a, b, c, keep, ahead_ix, ahead_v)
                      : lanes_inc_512<2>(out, ix, v, a, b, c, keep, ahead_ix, ahead_v);
  if (vector_enabled()) return lanes_inc_avx2(out, ix, v, a, b, c, keep, power);
#endif
  lanes_inc_plain(out, ix, v, a, b, c, keep, power);
}

// --------------------------------------------------------- one-slice kernels

// out[i] + v·c (power 2: v·(c·v)) over entries a .. b-1 of g, or the plain
// single additions of v (v·v) when there is no coefficient.
inline void one_inc(float* out, const Group& g, int a, int b, const double* c, int power) {
  const Group s{g.ix + a, g.v + a, b - a};
  if (c) {
    if (power == 1) return group_inc(out, s, *c);
    for (int e = 0; e < s.n; ++e) {
      const double v = s.v[e];
      out[s.ix[e]] = static_cast<float>(static_cast<double>(out[s.ix[e]]) + v * (*c * v));
    }
    return;
  }
  if (power == 1)
    for (int e = 0; e < s.n; ++e) out[s.ix[e]] += s.v[e];
  else
    for (int e = 0; e < s.n; ++e) out[s.ix[e]] += s.v[e] * s.v[e];
}

// ------------------------------------------------------------------ threads

// Status of a thread's share: 0 fine, 1 a group leaves its vector.
enum : uint8_t { share_ok = 0, share_range = 1 };

struct Shared {
  const Plan* plan;
  int z0, nzc;     // slices z0 .. z0+nzc-1 of this pass
  int lanes;       // 1 (one slice, no interleaving) or kLanes
  bool ones;       // no coefficients / no input: the plain sums
  const float* et; // inner products: the interleaved (or one-slice) element input
  float* ebuf;     // increments with lanes: the interleaved output of chunk 0
  // Increments: chunk c covers group positions bounds[c] .. bounds[c+1]-1;
  // chunk c >= 1 adds into parts + (c-1)·range·lanes.
  const int64_t* bounds;
  int nchunk;
  float* parts;
  std::atomic<int> next_chunk{0};
  std::atomic<bool> failed{false};
  std::barrier<>* chunks_done;
  int nthread;
  uint8_t* status;
};

// Group positions p0 .. p1-1 of the sweep as runs, calling f(k, pos, kend)
// in order; kend is the end (exclusive) of the group numbers k of the same
// run still to come in this call.
template <class F>
void for_groups(const Plan& pl, int64_t p0, int64_t p1, F f) {
  int64_t base = 0;
  for (const Run& r : pl.runs) {
    const int64_t a = std::max(p0, base), b = std::min(p1, base + r.n);
    for (int64_t p = a; p < b; ++p) f(r.k0 + (p - base), r.pos + (p - base), r.k0 + (b - base));
    base += r.n;
    if (base >= p1) break;
  }
}

// This thread's share of the group positions of an inner-product sweep:
// pixels balanced by weights for a whole column sweep, equal counts
// otherwise.
void group_share(const Plan& pl, int t, int nt, int64_t* p0, int64_t* p1) {
  if (pl.columns) return sp_pixel_share(pl.sp, t, nt, p0, p1);
  *p0 = pl.ngroup_sweep * t / nt;
  *p1 = pl.ngroup_sweep * (t + 1) / nt;
}

bool absent(const Plan& pl, int64_t k) { return pl.columns && pl.sp->support[k] == 0; }

int inprod_thread(const Shared* s, int t) {
  const Plan& pl = *s->plan;
  const sp_matrix* sp = pl.sp;
  const uint32_t range = entry_range(sp);
  int64_t p0 = 0, p1 = 0;
  group_share(pl, t, s->nthread, &p0, &p1);
  const int L = s->lanes;
  int ks[kBatch];
  int64_t ps[kBatch];
  int nk = 0;
  double sums[kBatch * kLanes];
  bool bad = false;
  auto flush = [&] {
    if (L == 1) {
      const float* in = s->ones ? nullptr : s->et;
      if (pl.power == 1) {
        if (in)
          batch_sum(sp, ks, nk, sums, TermProd{in});
        else
          batch_sum(sp, ks, nk, sums, TermOne{});
      } else if (in) {
        batch_sum(sp, ks, nk, sums, TermSqW{in});
      } else {
        batch_sum(sp, ks, nk, sums, TermSq{});
      }
      for (int q = 0; q < nk; ++q) pl.gout[size_t(s->z0) * pl.gstride + ps[q]] = static_cast<float>(sums[q]);
    } else {
      Group g[kBatch] = {Group(sp, ks[0]), Group(sp, ks[nk > 1 ? 1 : 0]), Group(sp, ks[nk > 2 ? 2 : 0]),
                         Group(sp, ks[nk > 3 ? 3 : 0])};
      std::fill(sums, sums + kBatch * kLanes, 0.0);
      if (nk == kBatch)
        lanes_sum<kBatch>(g, s->et, pl.power, sums);
      else
        for (int q = 0; q < nk; ++q) lanes_sum<1>(g + q, s->et, pl.power, sums + q * kLanes);
      for (int q = 0; q < nk; ++q)
        for (int z = 0; z < s->nzc; ++z)
          pl.gout[size_t(s->z0 + z) * pl.gstride + ps[q]] = static_cast<float>(sums[q * kLanes + z]);
    }
    nk = 0;
  };
  for_groups(pl, p0, p1, [&](int64_t k, int64_t pos, int64_t) {
    if (bad) return;
    if (!group_in_range(sp, k, range)) {
      bad = true;
      return;
    }
    if (absent(pl, k)) {
      for (int z = 0; z < s->nzc; ++z) pl.gout[size_t(s->z0 + z) * pl.gstride + pos] = 0;
      return;
    }
    ks[nk] = int(k);
    ps[nk] = pos;
    if (++nk == kBatch) flush();
  });
  if (!bad && nk > 0) flush();
  if (bad) s->status[t] = share_range;
  return 1;
}

// The coefficients of group position pos for the pass's slices; returns
// false when the group has nothing to add in any lane (column rule).
inline bool coefficients(const Shared* s, int64_t pos, double* c, bool* keep) {
  const Plan& pl = *s->plan;
  bool any = false;
  for (int z = 0; z < s->lanes; ++z) {
    float v = 0;
    bool on = z < s->nzc;
    if (on) {
      const size_t at = size_t(s->z0 + z) * pl.gstride + size_t(pos);
      v = pl.gin ? (pl.gw ? pl.gin[at] * pl.gw[at] : pl.gin[at]) : pl.gw[at];
      if (pl.columns && v == 0) on = false;
    }
    c[z] = static_cast<double>(v);
    keep[z] = on || !pl.columns;
    any = any || on;
  }
  return any;
}

// The vector chunk c adds into: the output (chunk 0) or its partial.
float* chunk_out(const Shared* s, int c) {
  const Plan& pl = *s->plan;
  if (c > 0) return s->parts + size_t(c - 1) * size_t(pl.range) * size_t(s->lanes);
  return s->lanes == 1 ? pl.eout + size_t(s->z0) * pl.range : s->ebuf;
}

// Applies the groups of chunk c, whole and in order, to its zeroed vector;
// false when a group leaves its vector.
bool apply_chunk(Shared* s, int c) {
  const Plan& pl = *s->plan;
  const sp_matrix* sp = pl.sp;
  const uint32_t range = entry_range(sp);
  const int L = s->lanes;
  float* out = chunk_out(s, c);
  std::memset(out, 0, size_t(pl.range) * L * sizeof(float));
  bool ok = true;
  double co[kLanes];
  bool keep[kLanes];
  const bool ones = s->ones;
  const char* ix0 = reinterpret_cast<const char*>(sp_index4(sp));
  const char* v0 = reinterpret_cast<const char*>(sp_value4(sp));
  // The group after next is fetched while a group is applied: the stores
  // into the output keep the hardware prefetcher from running far enough
  // ahead of the matrix stream on its own. The vector kernels of one
  // slice's products and of interleaved slices (512-bit) fetch it at the
  // rate they read (spread: a burst of prefetches at the start of each group
  // costs a fifth more in one slice); the others fetch it first. (Only
  // groups of the sweep: a block's view of a matrix vouches for no others.)
  const bool spread = L == 1 ? !ones && pl.power == 1 && vector_enabled() : wide_enabled();
  for_groups(pl, s->bounds[c], s->bounds[c + 1], [&](int64_t k, int64_t pos, int64_t kend) {
    if (!spread && k + 2 < kend) {
      const int64_t b0 = int64_t(sp->offset[k + 2]) * 4, b1 = b0 + int64_t(sp->length[k + 2]) * 4;
      for (int64_t byte = b0; byte < b1; byte += 64) {
        __builtin_prefetch(ix0 + byte);
        __builtin_prefetch(v0 + byte);
      }
    }
    if (!ok || absent(pl, k)) return;
    if (!ones && !coefficients(s, pos, co, keep)) return;
    if (!group_in_range(sp, k, range)) {
      ok = false;
      return;
    }
    const Group g(sp, int(k));
    const int64_t ahead = int64_t(sp->offset[k + 2 < kend ? k + 2 : k]) * 4;
    if (spread && L > 1)
      lanes_inc(out, g.ix, g.v, 0, g.n, co, keep, pl.power, ix0 + ahead, v0 + ahead);
    else if (spread)
      group_inc_ahead(out, g, co[0], ix0 + ahead, v0 + ahead);
    else if (L == 1)
      one_inc(out, g, 0, g.n, ones ? nullptr : co, pl.power);
    else
      lanes_inc(out, g.ix, g.v, 0, g.n, co, keep, pl.power);
  });
  return ok;
}

// Elements [i0, i1) of the pass's slices: the chunks' values added in chunk
// order, in double, rounded once (and, with lanes, moved back to slices).
void sum_chunks(const Shared* s, int64_t i0, int64_t i1) {
  const Plan& pl = *s->plan;
  const int C = s->nchunk;
  if (s->lanes == 1 && C == 1) return;
  // Blocks of elements, each chunk's values added to the block's sums in
  // turn: contiguous loops over each partial (vector additions), and every
  // element still receives its chunks' values in chunk order.
  constexpr int64_t kBlockElems = 256;
  const int L = s->lanes;
  const size_t stride = size_t(pl.range) * L;
  double acc[kBlockElems * kLanes];
  for (int64_t b0 = i0; b0 < i1; b0 += kBlockElems) {
    const int64_t n = std::min(kBlockElems, i1 - b0) * L;
    const float* first = chunk_out(s, 0) + size_t(b0) * L;
    for (int64_t q = 0; q < n; ++q) acc[q] = first[q];
    for (int c = 1; c < C; ++c) {
      const float* part = s->parts + size_t(c - 1) * stride + size_t(b0) * L;
      for (int64_t q = 0; q < n; ++q) acc[q] += static_cast<double>(part[q]);
    }
    if (L == 1) {
      float* out = chunk_out(s, 0) + b0;
      for (int64_t q = 0; q < n; ++q) out[q] = static_cast<float>(acc[q]);
    } else {
      // Back to slices.
      for (int z = 0; z < s->nzc; ++z) {
        float* dst = pl.eout + size_t(s->z0 + z) * pl.range + b0;
        for (int64_t q = 0; q < n / L; ++q) dst[q] = static_cast<float>(acc[q * L + z]);
      }
    }
  }
}

int inc_thread(Shared* s, int t) {
  const Plan& pl = *s->plan;
  // Chunks in any order: each one's vector does not depend on who makes it.
  for (;;) {
    if (s->failed.load(std::memory_order_relaxed)) break;
    const int c = s->next_chunk.fetch_add(1, std::memory_order_relaxed);
    if (c >= s->nchunk) break;
    if (!apply_chunk(s, c)) {
      s->status[t] = share_range;
      s->failed.store(true, std::memory_order_relaxed);
    }
  }
  if (s->nthread > 1) s->chunks_done->arrive_and_wait();
  if (s->failed.load(std::memory_order_relaxed)) return 1;
  sum_chunks(s, pl.range * t / s->nthread, pl.range * (t + 1) / s->nthread);
  return 1;
}

// The chunks of an increment sweep: boundaries b[0] = 0 < ... b[C] = the
// sweep's group count; chunk c starts at the first group position whose
// preceding weights (in the sweep) reach c/C of the sweep's weights. C and
// the boundaries depend only on the matrix and the sweep.
std::vector<int64_t> chunk_plan(const Plan& pl, int64_t weights) {
  const sp_matrix* sp = pl.sp;
  const int64_t by_weights = weights / std::max<int64_t>(1, weights_per_chunk.load(std::memory_order_relaxed));
  const int64_t by_memory = 1 + kPartBytes / std::max<int64_t>(1, pl.range * kLanes * int64_t(sizeof(float)));
  const int C = int(std::max<int64_t>(1, std::min<int64_t>({kMaxChunks, by_weights, by_memory})));
  std::vector<int64_t> b(size_t(C) + 1, pl.ngroup_sweep);
  b[0] = 0;
  int c = 1;
  int64_t base = 0, before = 0;  // group position and weights at the start of the run
  for (const Run& r : pl.runs) {
    if (c >= C) break;
    if (r.n == 0) continue;
    const int32_t* off = sp->offset + r.k0;
    const int64_t wr = int64_t(off[r.n - 1]) + sp->length[r.k0 + r.n - 1] - off[0];
    // Boundaries inside this run: the first k whose preceding weights reach c/C.
    while (c < C && (before + wr) * C >= int64_t(c) * weights) {
      int64_t lo = 0, hi = r.n;  // first q in [0, n) with (before + off[q] - off[0])·C >= c·W, else n
      while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if ((before + off[mid] - off[0]) * C >= int64_t(c) * weights)
          hi = mid;
        else
          lo = mid + 1;
      }
      if (lo == r.n) break;  // reached only at the end of the run: the next run's start
      b[size_t(c)] = base + lo;
      ++c;
    }
    base += r.n;
    before += wr;
    // A boundary that the run's end reaches falls on the next run's start.
    while (c < C && before * C >= int64_t(c) * weights && base < pl.ngroup_sweep) {
      b[size_t(c)] = base;
      ++c;
    }
  }
  return b;
}

// The runs of groups of the job's sweep into pl (runs, ngroup_sweep,
// gstride); returns the sweep's weights.
int64_t sweep_runs(Plan& pl, const StackJob& job) {
  const sp_matrix* sp = pl.sp;
  const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
  int64_t weights = 0;
  if (sp->group_type == sp_group_row) {
    const int nang = stack_block_angles(sp->na, job.start, job.inc, job.end);
    const int nb = sp->nb;
    for (int q = 0; q < nang; ++q) {
      const int64_t ia = job.start + int64_t(q) * job.inc;
      const int64_t pos = job.compact ? int64_t(q) * nb : ia * nb;
      if (!pl.runs.empty() && pl.runs.back().k0 + pl.runs.back().n == ia * nb &&
          pl.runs.back().pos + pl.runs.back().n == pos)
        pl.runs.back().n += nb;
      else
        pl.runs.push_back({ia * nb, pos, nb});
      if (nb > 0) weights += int64_t(sp->offset[ia * nb + nb - 1]) + sp->length[ia * nb + nb - 1] - sp->offset[ia * nb];
    }
    pl.ngroup_sweep = int64_t(nang) * nb;
    pl.gstride = job.compact ? int64_t(nang) * nb : nba;
  } else {
    pl.runs.push_back({0, 0, nxy});
    pl.ngroup_sweep = nxy;
    pl.gstride = nxy;
    weights = sp->nwt;
  }
  return weights;
}

int pass_thread(void* arg, int ithread, int nthread) {
  auto* s = static_cast<Shared*>(arg);
  (void)nthread;
  return s->plan->inprod ? inprod_thread(s, ithread) : inc_thread(s, ithread);
}

// Runs one pass (slices z0 .. z0+nzc-1) on nt threads; the status byte of the
// worst share.
int run_pass(Shared& s, int nt, uint8_t* status, int chat) {
  std::memset(status, 0, size_t(nt));
  s.nthread = nt;
  s.status = status;
  if (!vx_thread1_top(pass_thread, nullptr, &s, nt, chat)) return -1;
  uint8_t worst = share_ok;
  for (int t = 0; t < nt; ++t) worst = std::max(worst, status[t]);
  return worst;
}

}  // namespace

int64_t set_thread_weights(int64_t weights) { return weights_per_thread.exchange(weights); }

int64_t set_chunk_weights(int64_t weights) { return weights_per_chunk.exchange(weights); }

std::vector<int64_t> stack_chunks(const StackJob& job) {
  std::vector<int64_t> none;
  const sp_matrix* sp = job.sp;
  if (!sp_arith_check(sp)) return none;
  const bool rows = sp->group_type == sp_group_row;
  if (job.forward == rows) return none;
  Plan pl{};
  pl.sp = sp;
  pl.range = entry_range(sp);
  const int64_t weights = sweep_runs(pl, job);
  return pl.ngroup_sweep > 0 ? chunk_plan(pl, weights) : none;
}

bool set_huge_stacks(bool on) { return huge_lanes.exchange(on); }

int stack_block_angles(int na, int start, int inc, int end) {
  if (start < 0 || inc < 1) return 0;
  const int stop = std::min(end, na);
  return start >= stop ? 0 : (stop - start + inc - 1) / inc;
}

int run_stack(const StackJob& job, int nthread, int chat) {
  const sp_matrix* sp = job.sp;
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (nthread < 1) return Fail("nthread=%d, need at least 1", nthread);
  if (job.power != 1 && job.power != 2) Exit("bug power");
  const bool rows = sp->group_type == sp_group_row;
  const int nz = job.nz < 1 ? 1 : job.nz;
  const bool whole = job.start == 0 && job.inc == 1 && job.end >= sp->na;
  if (!rows && !whole) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  if (job.forward && (job.power != 1 || !job.in || job.wi)) Exit("bug forward");

  Plan pl{};
  pl.sp = sp;
  pl.inprod = job.forward == rows;
  pl.power = job.power;
  pl.columns = !rows;
  pl.range = entry_range(sp);
  const int64_t weights = sweep_runs(pl, job);
  if (pl.inprod) {
    pl.gout = job.out;
    pl.ein = job.in;
  } else {
    pl.gin = job.in;
    pl.gw = job.wi;
    pl.eout = job.out;
  }
  if (pl.ngroup_sweep == 0) {
    if (!pl.inprod) std::memset(job.out, 0, size_t(nz) * size_t(pl.range) * sizeof(float));
    return 1;
  }

  // Threads: at most the units of work and thread_limit() (warned), then
  // only as many as the weights pay for (silent: the result is the same).
  const int64_t units = pl.inprod ? pl.ngroup_sweep : pl.range;
  int nt = thread_cap(nthread, units);
  if (nt < nthread)
    Warn("%d threads lowered to %d (%lld units of work; at most %d threads here)", nthread, nt,
         static_cast<long long>(units), thread_limit());
  const int64_t work = weights * std::min(nz, kLanes);
  nt = int(std::max<int64_t>(1, std::min<int64_t>(nt, work / std::max<int64_t>(1, weights_per_thread.load(std::memory_order_relaxed)))));
  // Increments: the chunks, their partial vectors, and no more threads
  // than chunks.
  std::vector<int64_t> bounds;
  if (!pl.inprod) {
    bounds = chunk_plan(pl, weights);
    nt = std::min(nt, int(bounds.size()) - 1);
  }

  // Weighted inner products (columns back with weights): the products y·wi
  // in single precision, formed slice by slice like the one-slice driver.
  const bool ones = !job.in && !job.wi;
  std::vector<uint8_t> status(static_cast<size_t>(nt));
  Shared s{};
  s.plan = &pl;
  s.ones = ones;
  const int lower_chat = chat > 0 ? chat - 1 : 0;

  // Interleaving pays from two slices on; without its buffer (too large to
  // allocate) the slices go one at a time, with the same results.
  Block ibuf("st.lanes");
  const bool lanes = nz > 1 && !ones && ibuf.alloc(pl.range * kLanes);
  if (lanes && huge_lanes.load(std::memory_order_relaxed)) sp_advise_huge(ibuf.p, pl.range * kLanes * int64_t(sizeof(float)));
  Block wbuf("st.coef");
  if (pl.inprod && job.wi && !lanes && !wbuf.alloc(pl.range))
    return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(pl.range), static_cast<int>(sizeof(float)));

  const int step = lanes ? kLanes : 1;
  Block parts("st.parts");
  if (!pl.inprod) {
    s.bounds = bounds.data();
    s.nchunk = int(bounds.size()) - 1;
    const int64_t n = int64_t(s.nchunk - 1) * pl.range * step;
    if (n > 0 && !parts.alloc(n))
      return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(n), static_cast<int>(sizeof(float)));
    // Partials of interleaved slices are megabytes, filled anew each call:
    // huge pages save most of the page faults of their first touch.
    if (n > 0 && lanes && huge_lanes.load(std::memory_order_relaxed)) sp_advise_huge(parts.p, n * int64_t(sizeof(float)));
    s.parts = parts.p;
  }
  const int npass = ones ? 1 : nz;
  for (int z0 = 0; z0 < npass; z0 += step) {
    s.z0 = z0;
    s.nzc = std::min(step, npass - z0);
    s.lanes = step;
    s.ebuf = lanes ? ibuf.p : nullptr;
    s.et = nullptr;
    if (pl.inprod && !ones) {
      const int64_t n = pl.range;
      if (lanes) {
        for (int z = 0; z < kLanes; ++z) {
          if (z >= s.nzc) {
            for (int64_t i = 0; i < n; ++i) ibuf.p[i * kLanes + z] = 0;
            continue;
          }
          const float* a = job.in ? job.in + size_t(z0 + z) * n : nullptr;
          const float* w = job.wi ? job.wi + size_t(z0 + z) * n : nullptr;
          for (int64_t i = 0; i < n; ++i) ibuf.p[i * kLanes + z] = a ? (w ? w[i] * a[i] : a[i]) : w[i];
        }
        s.et = ibuf.p;
      } else if (job.wi) {
        const float* a = job.in ? job.in + size_t(z0) * n : nullptr;
        const float* w = job.wi + size_t(z0) * n;
        for (int64_t i = 0; i < n; ++i) wbuf.p[i] = a ? w[i] * a[i] : w[i];
        s.et = wbuf.p;
      } else {
        s.et = job.in + size_t(z0) * n;
      }
    }
    std::barrier<> chunks_done(nt);
    s.chunks_done = &chunks_done;
    s.next_chunk.store(0);
    s.failed.store(false);
    const int worst = run_pass(s, nt, status.data(), lower_chat);
    if (worst < 0) return Fail("vx_thread1_top");
    if (worst == share_range) return report_entries(sp);
  }
  if (ones)
    for (int z = 1; z < nz; ++z) {
      float* dst = job.out + size_t(z) * (pl.inprod ? pl.gstride : pl.range);
      std::memcpy(dst, job.out, size_t(pl.inprod ? pl.gstride : pl.range) * sizeof(float));
    }
  return 1;
}

}  // namespace sp_kernels
