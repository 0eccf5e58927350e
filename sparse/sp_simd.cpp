// Vector forms of the two hottest loops, for processors with AVX2, chosen at
// run time. They give the same bits as the plain loops of sp_kernels.h:
// every operation is the same IEEE single or double operation on the same
// operands, only several of them are done by one instruction.
//
// Inner products of four groups: lane q of a vector accumulator holds the
// running double sum of group q. Four entries of each group are multiplied
// in single precision (one instruction per group), widened to double, and a
// 4 x 4 transpose lines them up so that one vector addition adds entry e of
// all four groups: each lane still sees its own group's terms one after the
// other, in entry order. The single loads of x stay scalar: hardware gathers
// are slower than four loads on the processors we measured.
//
// Increments: four entries of one group are updated at once when their four
// indices increase (so they are distinct; groups are stored with increasing
// indices); anywhere else the plain loop takes those four entries, so an
// element named twice is updated twice, in order.
#include <algorithm>
#include <atomic>

#include "sparse/sp_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sp_kernels {

namespace {

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

std::atomic<bool> vector_on{has_avx2()};

// The 512-bit forms (eight doubles per register), where the processor has
// them; the same operations as the 256-bit forms and the plain loops.
bool has_avx512() {
  __builtin_cpu_init();
  return has_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq");
}

std::atomic<bool> wide_on{has_avx512()};

#define SP_AVX2 __attribute__((target("avx2")))

SP_AVX2 inline void transpose4(__m256d& a, __m256d& b, __m256d& c, __m256d& d) {
  const __m256d t0 = _mm256_unpacklo_pd(a, b), t1 = _mm256_unpackhi_pd(a, b);
  const __m256d t2 = _mm256_unpacklo_pd(c, d), t3 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(t0, t2, 0x20);
  b = _mm256_permute2f128_pd(t1, t3, 0x20);
  c = _mm256_permute2f128_pd(t0, t2, 0x31);
  d = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// v[e..e+3]·x[ix[e..e+3]] in single precision, widened to double.
SP_AVX2 inline __m256d terms4(const Group& g, int e, const float* x) {
  const __m128 xs = _mm_setr_ps(x[g.ix[e]], x[g.ix[e + 1]], x[g.ix[e + 2]], x[g.ix[e + 3]]);
  return _mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(g.v + e), xs));
}

SP_AVX2 void batch_prod4_avx2(const sp_matrix* sp, const int* ks, double* s, const float* x) {
  const Group g0(sp, ks[0]), g1(sp, ks[1]), g2(sp, ks[2]), g3(sp, ks[3]);
  const int m = std::min(std::min(g0.n, g1.n), std::min(g2.n, g3.n)) & ~3;
  // The four groups are four short streams through the index and value
  // arrays, too short for the hardware prefetcher to follow. The next batch
  // usually starts where the last group ends: fetch it at the rate this one
  // is consumed, one line of each array per step of 16 entries. (Prefetches
  // never fault, also past the end of the arrays.)
  const char* next_ix = reinterpret_cast<const char*>(g3.ix + g3.n);
  const char* next_v = reinterpret_cast<const char*>(g3.v + g3.n);
  __m256d acc = _mm256_setzero_pd();
  for (int e = 0; e < m; e += 4) {
    _mm_prefetch(next_ix + 16 * e, _MM_HINT_T0);
    _mm_prefetch(next_v + 16 * e, _MM_HINT_T0);
    __m256d a = terms4(g0, e, x), b = terms4(g1, e, x), c = terms4(g2, e, x), d = terms4(g3, e, x);
    transpose4(a, b, c, d);
    acc = _mm256_add_pd(acc, a);
    acc = _mm256_add_pd(acc, b);
    acc = _mm256_add_pd(acc, c);
    acc = _mm256_add_pd(acc, d);
  }
  alignas(32) double part[4];
  _mm256_store_pd(part, acc);
  _mm256_zeroupper();
  const TermProd term{x};
  s[0] = group_sum_from(part[0], g0.ix, g0.v, m, g0.n, term);
  s[1] = group_sum_from(part[1], g1.ix, g1.v, m, g1.n, term);
  s[2] = group_sum_from(part[2], g2.ix, g2.v, m, g2.n, term);
  s[3] = group_sum_from(part[3], g3.ix, g3.v, m, g3.n, term);
}

// ahead_ix / ahead_v (or null): index and value bytes to fetch, one line of
// each per 16 entries applied, so that a later group's data arrive at the
// rate this one is read.
SP_AVX2 void group_inc_avx2(float* out, const Group& g, double c, const char* ahead_ix = nullptr,
                            const char* ahead_v = nullptr) {
  // Locals: the vector stores below may alias anything, so fields read
  // through g would be reloaded after every store.
  const uint32_t* const ix = g.ix;
  const float* const v = g.v;
  const int n = g.n;
  const __m256d cv = _mm256_set1_pd(c);
  int e = 0;
  for (; e + 4 <= n; e += 4) {
    if (ahead_ix && (e & 15) == 0) {
      _mm_prefetch(ahead_ix + 4 * e, _MM_HINT_T0);
      _mm_prefetch(ahead_v + 4 * e, _MM_HINT_T0);
    }
    const uint32_t a0 = ix[e], a1 = ix[e + 1], a2 = ix[e + 2], a3 = ix[e + 3];
    if (!(a0 < a1 && a1 < a2 && a2 < a3)) {  // possibly a repeated element: one at a time
      for (int q = e; q < e + 4; ++q)
        out[ix[q]] = static_cast<float>(static_cast<double>(out[ix[q]]) + static_cast<double>(v[q]) * c);
      continue;
    }
    const __m128 old = _mm_setr_ps(out[a0], out[a1], out[a2], out[a3]);
    const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(old), _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(v + e)), cv));
    const __m128 r = _mm256_cvtpd_ps(sum);
    _mm_store_ss(out + a0, r);
    _mm_store_ss(out + a1, _mm_shuffle_ps(r, r, 1));
    _mm_store_ss(out + a2, _mm_shuffle_ps(r, r, 2));
    _mm_store_ss(out + a3, _mm_shuffle_ps(r, r, 3));
  }
  _mm256_zeroupper();
  for (; e < n; ++e) out[ix[e]] = static_cast<float>(static_cast<double>(out[ix[e]]) + static_cast<double>(v[e]) * c);
}

SP_AVX2 bool entries_below_avx2(const uint32_t* ix, int64_t n, uint32_t range) {
  __m256i top = _mm256_setzero_si256();
  int64_t e = 0;
  for (; e + 8 <= n; e += 8) top = _mm256_max_epu32(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ix + e)));
  alignas(32) uint32_t lane[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane), top);
  _mm256_zeroupper();
  uint32_t m = 0;
  for (int l = 0; l < 8; ++l) m = std::max(m, lane[l]);
  for (; e < n; ++e) m = std::max(m, ix[e]);
  return m < range;
}

}  // namespace

bool vector_enabled() { return vector_on.load(std::memory_order_relaxed); }

bool wide_enabled() { return vector_enabled() && wide_on.load(std::memory_order_relaxed); }

bool set_wide_vector(bool on) {
  const bool ok = on ? has_avx512() : true;
  wide_on.store(on && ok, std::memory_order_relaxed);
  return ok;
}

bool entries_below(const uint32_t* ix, int64_t n, uint32_t range) {
  if (vector_enabled()) return entries_below_avx2(ix, n, range);
  uint32_t m = 0;
  for (int64_t e = 0; e < n; ++e) m = std::max(m, ix[e]);
  return n == 0 || m < range;
}

bool set_vector(bool on) {
  const bool ok = on ? has_avx2() : true;
  vector_on.store(on && ok, std::memory_order_relaxed);
  return ok;
}

void batch_prod4(const sp_matrix* sp, const int* ks, double* s, const float* x) { batch_prod4_avx2(sp, ks, s, x); }
// (A 512-bit form with one gather and one scatter per eight entries was
// slower on the processors we measured: the scatter costs more than eight
// single stores.)
void group_inc_vector(float* out, const Group& g, double c) { group_inc_avx2(out, g, c); }
void group_inc_ahead(float* out, const Group& g, double c, const void* ahead_ix, const void* ahead_v) {
  group_inc_avx2(out, g, c, static_cast<const char*>(ahead_ix), static_cast<const char*>(ahead_v));
}

}  // namespace sp_kernels

#else  // other processors: the plain loops only

namespace sp_kernels {

bool vector_enabled() { return false; }
bool set_vector(bool on) { return !on; }
bool wide_enabled() { return false; }
bool set_wide_vector(bool on) { return !on; }
bool entries_below(const uint32_t* ix, int64_t n, uint32_t range) {
  uint32_t m = 0;
  for (int64_t e = 0; e < n; ++e) m = std::max(m, ix[e]);
  return n == 0 || m < range;
}
void batch_prod4(const sp_matrix*, const int*, double*, const float*) {}
void group_inc_vector(float*, const Group&, double) {}
void group_inc_ahead(float*, const Group&, double, const void*, const void*) {}

}  // namespace sp_kernels

#endif
