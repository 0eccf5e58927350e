// Stayman and Nuyts certainty factors and the coordinate-descent sweep.
#include "sparse/sp_factors.h"

#include <cstring>

#include "sparse/sp_group.h"
#include "sparse/sp_kernels.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,stayman";

using namespace sp_kernels;

namespace {

// Type and grouping checks of the factor functions and the sweep.
int col_check(const sp_matrix* sp) {
  // Fails on a null matrix; otherwise it accepts row or column grouping only with 32-bit indices
  // and 4-byte float values, and then lets only column grouping through.
  if (!sp) return Fail("null matrix");
  if ((sp->group_type != sp_group_row && sp->group_type != sp_group_col) || sp->index_type != sp_index_uint4 ||
      sp->value_type != sp_value_float4)
    return Fail("non-standard type");
  if (sp->group_type != sp_group_col) return Fail("need col groupig");
  return 1;
}

// 1 when pixel j takes part; 0 after zeroing out and warning when it lies
// outside the support; -1 after a FAIL line for a pixel number out of range.
int pixel_state(float* out, const sp_matrix* sp, int j) {
  // The pixel count is formed in 64 bits, so a large nx*ny cannot overflow the bound.
  if (j < 0 || int64_t(j) >= int64_t(sp->nx) * sp->ny) {
    Fail("bad pixel %d", j);
    return -1;
  }
  if (sp->support[j]) return 1;
  // An unsupported pixel still gets a fully defined result: all na factors are zero.
  std::memset(out, 0, static_cast<size_t>(sp->na) * sizeof(float));
  Warn("bug: out of support");
  return 0;
}

}  // namespace

int sp_stayman_factors(float* out, double* num, double* den, const sp_matrix* sp, int j, const float* wi) {
  if (!col_check(sp)) return 0;
  if (!out || !num || !den || !wi) return Fail("null array");
  const int state = pixel_state(out, sp, j);
  // Status -1 (bad pixel) returns 0; status 0 (outside support) returns 1 with out already zeroed.
  if (state <= 0) return state == 0;
  const int na = sp->na;
  const uint32_t nb = static_cast<uint32_t>(sp->nb);
  for (int a = 0; a < na; ++a) num[a] = den[a] = 0;
  const Group g(sp, j);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    const float t = g.v[e] * g.v[e];
    // Row i falls in block a = i / nb, so each block covers nb consecutive rows.
    const uint32_t a = i / nb;
    num[a] += static_cast<double>(wi[i]) * static_cast<double>(t);
    den[a] += static_cast<double>(t);
  }
  // Each factor is a mean of wi weighted by squared entries. Example: entries 1 and 2 with wi 3
  // and 6 give (3 + 24) / 5 = 5.4. A block with no entries gives 0.
  for (int a = 0; a < na; ++a) out[a] = den[a] == 0 ? 0.0f : static_cast<float>(num[a] / den[a]);
  return 1;
}

int sp_nuyts_factors(float* out, const sp_matrix* sp, int j, const float* wi) {
  if (!col_check(sp)) return 0;
  if (!out || !wi) return Fail("null array");
  const int state = pixel_state(out, sp, j);
  if (state <= 0) return state == 0;
  const uint32_t nb = static_cast<uint32_t>(sp->nb);
  std::memset(out, 0, static_cast<size_t>(sp->na) * sizeof(float));
  const Group g(sp, j);
  for (int e = 0; e < g.n; ++e) {
    const uint32_t i = g.ix[e];
    // Unlike the Stayman factors, these sums are not divided by the squared-entry total.
    out[i / nb] += g.v[e] * g.v[e] * wi[i];
  }
  return 1;
}

int sp_pscd_sweep(float* xnew, const float* x, float* dqi, const float* wi, const float* dj, const sp_matrix* sp) {
  if (!col_check(sp)) return 0;
  if (!xnew || !x || !dqi || !wi || !dj) return Fail("null array");
  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  // Pixels are visited in index order, and each one reads dqi as already changed by the earlier
  // ones, so the order affects the result.
  for (int64_t jj = 0; jj < nxy; ++jj) {
    if (!sp->support[jj]) continue;
    const Group g(sp, static_cast<int>(jj));
    const double s = group_sum(g, TermProd{dqi});
    double t = static_cast<double>(x[jj]) - s / static_cast<double>(dj[jj]);
    // Clamping here keeps every new value non-negative.
    if (!(t > 0)) t = 0;  // negative, zero and NaN alike
    const float xj = static_cast<float>(t);
    xnew[jj] = xj;
    const float delta = xj - x[jj];
    // The step is taken from the stored float value, so dqi follows xnew exactly.
    sp_group_inc_weighted(dqi, static_cast<int>(jj), sp, delta, wi);
  }
  return 1;
}
