// Group arithmetic: per-group inner products and increments, and the sweeps
// that apply them to a whole matrix.
#include "sparse/sp_group.h"

#include <algorithm>
#include <cstring>

#include "sparse/sp_kernels.h"
#include "util/diag.h"

// Applies a row- or column-grouped uint4/float4 matrix one group at a time: inner products go
// through group_sum or batch_sum, and increments go through group_inc or the plain loops below.
// The sweeps test each visited group's index entries against entry_range before reading through
// them, and return false at the first group that leaves its vector. The public sp_all_* wrappers
// first run sweep_check, then the sweep. On false they call report_entries, which prints the
// cause. With column grouping, absent() marks pixels whose support byte is 0.
static const char DIAG_UNIT[] = "sp,group";

using namespace sp_kernels;

// Bump grouping and uint2 indices are refused because Group reads every index as uint32 and every
// value as float.
int sp_arith_check(const sp_matrix* sp) {
  if (!sp) return Fail("null matrix");
  if ((sp->group_type != sp_group_row && sp->group_type != sp_group_col) || sp->index_type != sp_index_uint4 ||
      sp->value_type != sp_value_float4)
    return Fail("cannot apply a matrix of %s grouping, index type %s, value type %s: need row or col, uint4, float4",
                sp_group_name(sp->group_type), sp_index_name(sp->index_type), sp_value_name(sp->value_type));
  return 1;
}

// ---- per-group kernels ----

double sp_group_inprod(int k, const sp_matrix* sp, const float* x) { return group_sum(Group(sp, k), TermProd{x}); }
double sp_group_inprod_1(int k, const sp_matrix* sp) { return group_sum(Group(sp, k), TermOne{}); }
double sp_group_norm2(int k, const sp_matrix* sp) { return group_sum(Group(sp, k), TermSq{}); }
double sp_group_norm2_weighted(int k, const sp_matrix* sp, const float* w) {
  return group_sum(Group(sp, k), TermSqW{w});
}
double sp_group_inprod_wtd(int k, const sp_matrix* sp, const float* x, const float* w) {
  return group_sum(Group(sp, k), TermProdW{x, w});
}

// Each product is rounded to single before widening and added in entry order, so s1 is
// bit-identical to sp_group_inprod(k, sp, a).
void sp_group_inprod_pair(double* s1, double* s2, int k, const sp_matrix* sp, const float* a, const float* b) {
  const Group g(sp, k);
  double sa = 0, sb = 0;
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    sa += static_cast<double>(g.v[e] * a[i]);
    sb += static_cast<double>(g.v[e] * b[i]);
  }
  *s1 = sa;
  *s2 = sb;
}

void sp_group_inc(float* out, int k, const sp_matrix* sp, double c) { group_inc(out, Group(sp, k), c); }

void sp_group_inc_1(float* out, int k, const sp_matrix* sp) {
  const Group g(sp, k);
  for (int e = 0; e < g.n; ++e) out[g.ix[e]] += g.v[e];
}

// c·v is formed first, then multiplied by v in double, and the result is rounded to single once
// per entry. For v = 0.5, c = 3 it adds 0.5·1.5 = 0.75.
void sp_group_inc2(float* out, int k, const sp_matrix* sp, double c) {
  const Group g(sp, k);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    const double v = g.v[e];
    out[i] = static_cast<float>(static_cast<double>(out[i]) + v * (c * v));
  }
}

// Unlike the coefficient forms, v·v and the addition are each single-precision, rounding twice per
// entry.
void sp_group_inc2_1(float* out, int k, const sp_matrix* sp) {
  const Group g(sp, k);
  for (int e = 0; e < g.n; ++e) out[g.ix[e]] += g.v[e] * g.v[e];
}

void sp_group_inc_weighted(float* out, int k, const sp_matrix* sp, double c, const float* w) {
  const Group g(sp, k);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    out[i] = static_cast<float>(static_cast<double>(out[i]) + static_cast<double>(g.v[e]) * c * w[i]);
  }
}

// w[i] is widened and joins the double product, so only the store rounds.
void sp_group_inc2_weighted(float* out, int k, const sp_matrix* sp, double c, const float* w) {
  const Group g(sp, k);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    const double v = g.v[e];
    out[i] = static_cast<float>(static_cast<double>(out[i]) + v * (c * v) * w[i]);
  }
}

// a and b are updated in the same entry order, each rounded once per entry.
void sp_group_inc_pair(const sp_matrix* sp, int k, float* a, float* b, double c1, double c2) {
  const Group g(sp, k);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    const double v = g.v[e];
    a[i] = static_cast<float>(static_cast<double>(a[i]) + v * c1);
    b[i] = static_cast<float>(static_cast<double>(b[i]) + v * c2);
  }
}

// ---- sweeps ----

namespace {

// Row grouping has no support rule. For column grouping, k is the pixel number that indexes
// support.
bool absent(const sp_matrix* sp, int64_t k) { return sp->group_type != sp_group_row && sp->support[k] == 0; }

// Stores the inner product s of a group into out[k] with the beta rule.
inline void put(float* out, int64_t k, double s, double beta) {
  // beta == 0 is also true for −0.0. The old out[k] is then never read, so out may start
  // uninitialized.
  out[k] = beta == 0 ? static_cast<float>(s) : static_cast<float>(static_cast<double>(out[k]) + s * beta);
}

// Inner products of every present group of the sweep, computed a batch of
// groups at a time; absent pixels are settled on the way.
template <class Term>
bool inprod_terms(const sp_matrix* sp, float* out, double beta, int64_t start, int64_t inc, int64_t end, Term term) {
  // Every visited group is range-tested, absent ones included. On failure, stores of earlier full
  // batches stand, but up to three pending groups in ks are dropped.
  const uint32_t range = entry_range(sp);
  int ks[kBatch] = {};
  double s[kBatch];
  int nk = 0;
  for (int64_t k = start; k < end; k += inc) {
    if (!group_in_range(sp, k, range)) return false;
    if (absent(sp, k)) {
      if (beta == 0) out[k] = 0;
      continue;
    }
    ks[nk++] = static_cast<int>(k);
    if (nk == kBatch) {
      batch_sum(sp, ks, nk, s, term);
      for (int q = 0; q < nk; ++q) put(out, ks[q], s[q], beta);
      nk = 0;
    }
  }
  // Flushes the partial last batch. Since nk < kBatch, batch_sum sums each group alone, and nk = 0
  // does nothing. Example: 10 present groups give two batches of 4, then 2 here.
  batch_sum(sp, ks, nk, s, term);
  for (int q = 0; q < nk; ++q) put(out, ks[q], s[q], beta);
  return true;
}

// Common checks of every public sweep; fills the group count.
int sweep_check(const sp_matrix* sp, int start, int inc, int64_t* ngroup) {
  // Only types and the sweep arguments are checked here. The group count comes from the header,
  // and entries are tested later by the sweep.
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (start < 0 || inc < 1) return Fail("bad sweep start=%d inc=%d", start, inc);
  *ngroup = sp_ngroup(sp);
  return 1;
}

}  // namespace

bool sp_kernels::inprod_sweep(const sp_matrix* sp, float* out, const float* in, double beta, int power, int64_t start,
                              int64_t inc, int64_t end) {
  // Any power other than 1 takes the squared forms; the public callers pass only 1 or 2.
  if (power == 1)
    return in ? inprod_terms(sp, out, beta, start, inc, end, TermProd{in})
              : inprod_terms(sp, out, beta, start, inc, end, TermOne{});
  return in ? inprod_terms(sp, out, beta, start, inc, end, TermSqW{in})
            : inprod_terms(sp, out, beta, start, inc, end, TermSq{});
}

bool sp_kernels::inc_sweep(const sp_matrix* sp, float* out, const float* in, int power, int64_t start, int64_t inc,
                           int64_t end) {
  const uint32_t range = entry_range(sp);
  const bool rows = sp->group_type == sp_group_row;
  for (int64_t k = start; k < end; k += inc) {
    if (!group_in_range(sp, k, range)) return false;
    // Rows apply every group, zero coefficients included. A NaN coefficient is not equal to 0, so
    // it is applied too.
    if (!rows && (sp->support[k] == 0 || (in && in[k] == 0))) continue;
    const int kk = static_cast<int>(k);
    // Only the coefficient form of power 1 can take the vector increment through group_inc.
    if (power == 1) {
      if (in)
        group_inc(out, Group(sp, kk), static_cast<double>(in[k]));
      else
        sp_group_inc_1(out, kk, sp);
    } else {
      if (in)
        sp_group_inc2(out, kk, sp, static_cast<double>(in[k]));
      else
        sp_group_inc2_1(out, kk, sp);
    }
  }
  return true;
}

bool sp_kernels::dec_sweep(const sp_matrix* sp, float* out, const float* in, int64_t start, int64_t inc, int64_t end) {
  const uint32_t range = entry_range(sp);
  for (int64_t k = start; k < end; k += inc) {
    if (!group_in_range(sp, k, range)) return false;
    if (absent(sp, k)) continue;
    const Group g(sp, static_cast<int>(k));
    if (in) {
      // A zero coefficient is skipped for both groupings, unlike inc_sweep for rows.
      if (in[k] == 0) continue;
      // The negated coefficient keeps the single rounding per entry of group_inc.
      group_inc(out, g, -static_cast<double>(in[k]));
    } else {
      // Without coefficients, each weight is subtracted in single precision.
      for (int e = 0; e < g.n; ++e) out[g.ix[e]] -= g.v[e];
    }
  }
  return true;
}

int sp_kernels::report_entries(const sp_matrix* sp) {
  // Reruns the whole-matrix check so that the message names the first entry out of range. If that
  // check passes, the sweep and the check disagree.
  if (!sp_check_index_range(sp)) return Fail("sp_check_index_range");
  return Fail("bug: a group left its vector but the whole-matrix check passed");
}

int sp_all_inprod(const sp_matrix* sp, float* out, const float* in, double beta, int power, int start, int inc) {
  // Exits before any matrix check when the power is unsupported.
  if (power != 1 && power != 2) Exit("not done");
  int64_t ngroup = 0;
  if (!sweep_check(sp, start, inc, &ngroup)) return Fail("sweep_check");
  if (!inprod_sweep(sp, out, in, beta, power, start, inc, ngroup)) return report_entries(sp);
  return 1;
}

int sp_all_inc(const sp_matrix* sp, float* out, const float* in, int power, int start, int inc) {
  if (power != 1 && power != 2) Exit("bug power");
  int64_t ngroup = 0;
  if (!sweep_check(sp, start, inc, &ngroup)) return Fail("sweep_check");
  if (!inc_sweep(sp, out, in, power, start, inc, ngroup)) return report_entries(sp);
  return 1;
}

int sp_all_dec(const sp_matrix* sp, float* out, const float* in, int start, int inc) {
  int64_t ngroup = 0;
  if (!sweep_check(sp, start, inc, &ngroup)) return Fail("sweep_check");
  if (!dec_sweep(sp, out, in, start, inc, ngroup)) return report_entries(sp);
  return 1;
}

int sp_all_norm2(const sp_matrix* sp, float* out, const float* w, int start, int inc) {
  int64_t ngroup = 0;
  if (!sweep_check(sp, start, inc, &ngroup)) return Fail("sweep_check");
  // Power 2 with beta 0 gives the squared norm, weighted by w when w is given, and stores 0 for
  // absent pixels.
  if (!inprod_sweep(sp, out, w, 0.0, 2, start, inc, ngroup)) return report_entries(sp);
  return 1;
}
