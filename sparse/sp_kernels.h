// Inner loops shared by the group arithmetic, the projection drivers and the
// certainty factors. Internal to the sparse library: callers outside it use
// sp_group.h.
//
// An inner product adds, strictly in entry order, the single-precision
// terms of one group widened to double. One such sum is a chain of dependent
// additions, so its speed is set by the latency of one addition; batch_sum
// runs several groups' chains side by side, which keeps the order inside
// each group and lets the additions of different groups overlap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "sparse/sp_matrix.h"

namespace sp_kernels {

// The entries of group k of a uint4/float4 matrix.
struct Group {
  const uint32_t* ix;
  const float* v;
  int n;
  Group(const sp_matrix* sp, int k)
      : ix(sp_index4(sp) + sp->offset[k]), v(sp_value4(sp) + sp->offset[k]), n(sp->length[k]) {}
  Group(const uint32_t* ix_, const float* v_, int n_) : ix(ix_), v(v_), n(n_) {}
};

// The single-precision term of one entry (index i, weight v).
struct TermProd {  // v·x[i]
  const float* x;
  float operator()(uint32_t i, float v) const { return v * x[i]; }
};
struct TermOne {  // v
  float operator()(uint32_t, float v) const { return v; }
};
struct TermSq {  // v·v
  float operator()(uint32_t, float v) const { return v * v; }
};
struct TermSqW {  // v·v·w[i]
  const float* w;
  float operator()(uint32_t i, float v) const { return v * v * w[i]; }
};
struct TermProdW {  // v·x[i]·w[i]
  const float* x;
  const float* w;
  float operator()(uint32_t i, float v) const { return v * x[i] * w[i]; }
};

// Σ term(entry) in double, in entry order, continuing from s.
template <class Term>
inline double group_sum_from(double s, const uint32_t* ix, const float* v, int from, int n, Term term) {
  for (int e = from; e < n; ++e) s += static_cast<double>(term(ix[e], v[e]));
  return s;
}
template <class Term>
inline double group_sum(const Group& g, Term term) {
  return group_sum_from(0.0, g.ix, g.v, 0, g.n, term);
}

// Groups computed side by side.
constexpr int kBatch = 4;

// Whether all n entries at ix are below range (vector form in sp_simd.cpp).
bool entries_below(const uint32_t* ix, int64_t n, uint32_t range);
inline bool group_in_range(const sp_matrix* sp, int64_t k, uint32_t range) {
  return entries_below(sp_index4(sp) + sp->offset[k], sp->length[k], range);
}

// Vector forms (sp_simd.cpp) of the inner products of kBatch groups with x
// and of one group's increment; same results as the plain loops below.
// vector_enabled: the processor has them and they are switched on (the
// default). set_vector(false) makes every kernel use the plain loops, for
// comparisons; set_vector(true) returns false when the processor lacks them.
bool vector_enabled();
bool set_vector(bool on);
// wide_enabled: vector_enabled and the processor has the 512-bit forms
// (AVX-512 F, VL, DQ) and they are switched on (the default); the same bits
// as the 256-bit forms. set_wide_vector(false) keeps to the 256-bit forms;
// set_wide_vector(true) returns false when the processor lacks them.
bool wide_enabled();
bool set_wide_vector(bool on);
void batch_prod4(const sp_matrix* sp, const int* ks, double* s, const float* x);
void group_inc_vector(float* out, const Group& g, double c);
// group_inc_vector that also fetches, at the rate it reads g, the index and
// value bytes from ahead_ix and ahead_v on (call only when vector_enabled()).
void group_inc_ahead(float* out, const Group& g, double c, const void* ahead_ix, const void* ahead_v);
// Whether stacked projections ask for huge pages for their interleaved
// slices (default on); returns the previous setting. For measurements.
bool set_huge_stacks(bool on);

// ---- the projection engine (sp_stack.cpp) ----
// One product of a matrix (checked layout, uint4/float4) with a stack of nz
// slices, on up to nthread threads, bit-identical for every thread count
// and to projecting the slices one at a time.
//   forward: out = G·in (in required; power 1; no wi)
//   back:    out = (G or G.^2 for power 2)′·c with c = in·wi (single
//            products), in or wi alone when the other is null, ones when
//            both are null.
// Row grouping sweeps the rows of the angles start, start+inc, ... below
// end; sinograms then hold all na angles (rows of other angles untouched by
// forward projection, unused by back projection) or, with compact, only the
// sweep's angles in order. Column grouping takes the whole matrix only.
// Back projection and column forward projection set every output element.
// The thread count is lowered, with a WARN, to the work (groups for inner
// products, output elements for increments) and thread_limit(); then, for
// speed only, to what the sweep's weights pay for and, for increments, to
// the sweep's chunks (set_chunk_weights below).
struct StackJob {
  const sp_matrix* sp;
  bool forward;
  int power;
  const float* in;
  const float* wi;
  float* out;
  int nz;
  int start, inc, end;
  bool compact;
};
int run_stack(const StackJob& job, int nthread, int chat);
// The weights per thread below which run_stack starts fewer threads
// (default 2^17); returns the previous value. Tests set 1 so that small
// matrices exercise every thread count.
int64_t set_thread_weights(int64_t weights);
// Increment sweeps (rows back, columns forward) are cut into chunks of
// consecutive groups whose partial results are added in chunk order:
// at most 8 chunks, at least this many weights per chunk (default 2^20),
// at most 64 MiB of partial vectors for 8 interleaved slices. Returns the
// previous value; tests set a few weights so that small matrices are cut.
int64_t set_chunk_weights(int64_t weights);
// The chunk boundaries of the job's sweep as group positions of the sweep
// (first 0, last the sweep's group count); empty for inner-product sweeps,
// empty sweeps and matrices the arithmetic refuses. For tests.
std::vector<int64_t> stack_chunks(const StackJob& job);
// Number of angles start, start+inc, ... below min(end, na).
int stack_block_angles(int na, int start, int inc, int end);

// ---- index entries tested where they are used ----
// A matrix viewed without its entry check (sp_view_buffer) may hold index
// entries outside the vector they address. Every sweep below tests the
// entries of each group it visits before it reads anything through them:
// one vector maximum over entries that the sweep then reads from the first
// level cache. A sweep that meets such a group stops and returns false
// without reporting anything; its caller reports once (report_entries), so
// that threads never print and the message does not depend on which thread
// met the group first.

// (entries_below and group_in_range, above, make the test.)
// The length of the vector the index entries address (nx·ny for rows, nb·na
// for columns); below 2^31 for any matrix that passed sp_check_layout.
inline uint32_t entry_range(const sp_matrix* sp) { return static_cast<uint32_t>(sp_index_range(sp)); }
// Prints the cause as reading does (the whole-matrix check names the first
// entry out of range) and returns 0.
int report_entries(const sp_matrix* sp);

// The sweeps of the group arithmetic over groups k = start, start + inc, ...
// below end, with the support rule of column grouping (sp_group.h). Every
// visited group is tested, also one that the support rule or a zero
// coefficient skips, so that a sweep over all groups tests every entry.
// out[k] from the inner product of group k: power 1 Σ v·in[i] (Σ v for a
// null in), power 2 Σ v²·in[i] (Σ v²); beta as sp_all_inprod.
bool inprod_sweep(const sp_matrix* sp, float* out, const float* in, double beta, int power, int64_t start,
                  int64_t inc, int64_t end);
// out += in[k]·(group k) (power 2: squared weights; a null in adds the
// groups), with the skipping rules of sp_all_inc.
bool inc_sweep(const sp_matrix* sp, float* out, const float* in, int power, int64_t start, int64_t inc, int64_t end);
// out −= in[k]·(group k), with the rules of sp_all_dec.
bool dec_sweep(const sp_matrix* sp, float* out, const float* in, int64_t start, int64_t inc, int64_t end);
// s[q] = the inner product of group ks[q], for nk ≤ kBatch groups. The four
// chains advance together over the entries all of them have, then each
// finishes on its own; every chain still adds its terms in entry order.
template <class Term>
inline void batch_sum(const sp_matrix* sp, const int* ks, int nk, double* s, Term term) {
  if (nk < kBatch) {
    for (int q = 0; q < nk; ++q) s[q] = group_sum(Group(sp, ks[q]), term);
    return;
  }
  if constexpr (std::is_same_v<Term, TermProd>) {
    if (vector_enabled()) return batch_prod4(sp, ks, s, term.x);
  }
  const Group g0(sp, ks[0]), g1(sp, ks[1]), g2(sp, ks[2]), g3(sp, ks[3]);
  const int m = std::min(std::min(g0.n, g1.n), std::min(g2.n, g3.n));
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (int e = 0; e < m; ++e) {
    s0 += static_cast<double>(term(g0.ix[e], g0.v[e]));
    s1 += static_cast<double>(term(g1.ix[e], g1.v[e]));
    s2 += static_cast<double>(term(g2.ix[e], g2.v[e]));
    s3 += static_cast<double>(term(g3.ix[e], g3.v[e]));
  }
  s[0] = group_sum_from(s0, g0.ix, g0.v, m, g0.n, term);
  s[1] = group_sum_from(s1, g1.ix, g1.v, m, g1.n, term);
  s[2] = group_sum_from(s2, g2.ix, g2.v, m, g2.n, term);
  s[3] = group_sum_from(s3, g3.ix, g3.v, m, g3.n, term);
}

// out[k] = the inner product of group k, rounded to single, for the
// consecutive groups k0 ≤ k < k1 (no support rule: rows). Each batch of
// groups is tested against range before it is summed; false when a group's
// entries leave the vector (groups before it are stored, nothing reported).
template <class Term>
inline bool batch_store(const sp_matrix* sp, int k0, int k1, float* out, Term term, uint32_t range) {
  int ks[kBatch];
  double s[kBatch];
  int k = k0;
  for (; k + kBatch <= k1; k += kBatch) {
    for (int q = 0; q < kBatch; ++q) {
      ks[q] = k + q;
      if (!group_in_range(sp, k + q, range)) return false;
    }
    batch_sum(sp, ks, kBatch, s, term);
    for (int q = 0; q < kBatch; ++q) out[k + q] = static_cast<float>(s[q]);
  }
  for (; k < k1; ++k) {
    if (!group_in_range(sp, k, range)) return false;
    out[k] = static_cast<float>(group_sum(Group(sp, k), term));
  }
  return true;
}

// out[i] = out[i] + v·c, evaluated in double and rounded once, in entry
// order (a group that names an element twice updates it twice, in order).
inline void group_inc(float* out, const Group& g, double c) {
  if (vector_enabled()) return group_inc_vector(out, g, c);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    out[i] = static_cast<float>(static_cast<double>(out[i]) + static_cast<double>(g.v[e]) * c);
  }
}

}  // namespace sp_kernels
