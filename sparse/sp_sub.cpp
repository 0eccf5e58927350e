// Whole-matrix checks: group layout, index range, the logical-group table of
// bump grouping, index order, value range, diagonal-first ordering.
#include <algorithm>
#include <cstring>

#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,sub";

namespace {

// Row or column grouping with 4-byte indices and single values: the form
// that the arithmetic of the library reads.
bool standard(const sp_matrix* sp) {
  // Accepts row and column grouping alike, so callers that need one direction must check
  // group_type themselves.
  return (sp->group_type == sp_group_row || sp->group_type == sp_group_col) &&
         sp->index_type == sp_index_uint4 && sp->value_type == sp_value_float4;
}

// First entry of the n-entry array not below `range`, after a quick
// maximum over all entries (the common case finds none).
// Eight running maxima let the compiler use vector instructions: the
// check then costs a fraction of one projection of the matrix.
template <class T>
int64_t first_outside(const T* ix, int64_t n, int64_t range) {
  constexpr int kLanes = 8;
  T lane[kLanes] = {};
  int64_t e = 0;
  // The lane loop covers the largest multiple of eight entries and the tail loop the rest: for n =
  // 13, entries 0..7 go through the lanes and 8..12 through top.
  for (; e + kLanes <= n; e += kLanes)
    for (int l = 0; l < kLanes; ++l) lane[l] = std::max(lane[l], ix[e + l]);
  // Starting at zero is the least value of the unsigned index types, so n = 0 leaves top at 0 and,
  // for any positive range, returns -1.
  T top = 0;
  for (; e < n; ++e) top = std::max(top, ix[e]);
  for (int l = 0; l < kLanes; ++l) top = std::max(top, lane[l]);
  if (int64_t(top) < range) return -1;
  // The maximum only shows that some entry is out of range, so a second pass from the start finds
  // the lowest position of such an entry, which need not hold the maximum.
  for (int64_t e = 0; e < n; ++e)
    if (int64_t(ix[e]) >= range) return e;
  return -1;
}

}  // namespace

// For bump grouping, min_index and max_index end up holding the least and greatest skip count, not
// pixel or ray indices.
void sp_max_min_index(sp_matrix* sp) {
  if (sp->group_type == sp_group_bump) {
    // Skip counts: the second byte of each (nbin, skip) pair.
    const auto* pair = static_cast<const uint8_t*>(sp->index);
    const int64_t n = sp_nindex(sp);
    // Both bounds are reset at e == 0, so an empty pair array leaves min_index and max_index at 0.
    int lo = 0, hi = 0;
    for (int64_t e = 0; e < n; ++e) {
      int skip = pair[2 * e + 1];
      if (e == 0 || skip < lo) lo = skip;
      if (e == 0 || skip > hi) hi = skip;
    }
    sp->min_index = lo;
    sp->max_index = hi;
    return;
  }
  if (!standard(sp)) Exit("invalid");
  // Compared as unsigned: an entry of 2^31 or more shows as a negative
  // max_index and so fails every range test.
  const uint32_t* ix = sp_index4(sp);
  uint32_t lo = 0, hi = 0;
  // With nwt of zero the loop never runs and both bounds stay 0.
  for (int64_t e = 0; e < sp->nwt; ++e) {
    if (e == 0 || ix[e] < lo) lo = ix[e];
    if (e == 0 || ix[e] > hi) hi = ix[e];
  }
  sp->min_index = static_cast<int32_t>(lo);
  sp->max_index = static_cast<int32_t>(hi);
}

// Returns 1 when the groups tile 0 .. nwt in order; lengths 3, 0, 2 need offsets 0, 3, 3 and nwt =
// 5.
int sp_check_sublists(const sp_matrix* sp) {
  const int64_t ngroup = sp_ngroup(sp);
  // With no groups, only an empty weight list is consistent.
  if (ngroup < 1) return sp->nwt == 0 ? 1 : Fail("last length %d inconsistent with %d", 0, sp->nwt);
  if (sp->offset[0] != 0) return Fail("First offset != 0");
  for (int64_t k = 1; k < ngroup; ++k)
    if (int64_t(sp->offset[k]) - sp->offset[k - 1] != sp->length[k - 1])
      return Fail("length / offset inconsistent %lld", static_cast<long long>(k));
  // The last group has no following offset, so it must run exactly to nwt.
  const int64_t last = int64_t(sp->nwt) - sp->offset[ngroup - 1];
  if (last != sp->length[ngroup - 1])
    return Fail("last length %d inconsistent with %lld", sp->length[ngroup - 1], static_cast<long long>(last));
  return 1;
}

// Numbers support pixels 1, 2, 3, ... in pixel order and gives 0 to the rest; support 0,1,1,0,1
// yields 0,1,2,0,3.
int sp_fill_logical_group(sp_matrix* sp) {
  if (!sp->logical_group || !sp->support || sp->group_type == sp_group_row) return Fail("not done or bug");
  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  int64_t ig = 0;
  for (int64_t j = 0; j < nxy; ++j) sp->logical_group[j] = sp->support[j] ? static_cast<int32_t>(++ig) : 0;
  // The count of support pixels must equal ncol_used, which the bump checks use as the upper bound
  // of group numbers.
  if (ig != sp->ncol_used) return Fail("bug ig ncol");
  return 1;
}

int sp_check_header(const sp_matrix* sp) {
  if (sp_isize(sp->index_type) == 0) return Fail("index type %d not known", sp->index_type);
  if (sp_vsize(sp->value_type) == 0) return Fail("value type %d not known", sp->value_type);
  if (sp->nx < 1 || sp->ny < 1 || sp->nb < 1 || sp->na < 1)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", sp->nx, sp->ny, sp->nb, sp->na);
  const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
  // Both products are formed in 64 bits so that the test itself cannot overflow before comparing
  // with INT32_MAX.
  if (nxy > INT32_MAX || nba > INT32_MAX)
    return Fail("nx*ny=%lld or nb*na=%lld too large", static_cast<long long>(nxy), static_cast<long long>(nba));
  if (sp->nwt < 0) return Fail("bad weight count nwt=%d", sp->nwt);
  if (!sp->support || !sp->length || !sp->offset || !sp->index || !sp->value) return Fail("missing arrays");
  return 1;
}

int sp_check_layout(const sp_matrix* sp) {
  if (sp->group_type != sp_group_row && sp->group_type != sp_group_col && sp->group_type != sp_group_bump)
    return Fail("group type %d not known", sp->group_type);
  // The header is checked before nx, ny, nb and na are multiplied or the arrays read below.
  if (!sp_check_header(sp)) return 0;
  const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;

  // Non-negative lengths whose offsets agree tile 0 .. nwt exactly.
  const int64_t ngroup = sp_ngroup(sp);
  for (int64_t k = 0; k < ngroup; ++k)
    if (sp->length[k] < 0) return Fail("length[%lld] = %d negative", static_cast<long long>(k), sp->length[k]);
  if (!sp_check_sublists(sp)) return Fail("sp_check_sublists");
  if (sp->group_type != sp_group_bump) return 1;

  // Bump: each support pixel's na (nbin, skip) pairs walk the sinogram rows
  // from ray 0; the runs must stay inside it and hold the pixel's weights.
  if (sp->ncol_used <= 0 || sp->ncol_used > nxy) return Fail("ncol_used %d bug", sp->ncol_used);
  if (!sp->logical_group) return Fail("no logical-group table");
  const auto* pairs = static_cast<const uint8_t*>(sp->index);
  for (int64_t j = 0; j < nxy; ++j) {
    if (!sp->support[j]) continue;
    const int32_t g = sp->logical_group[j];
    if (g < 1 || g > sp->ncol_used)
      return Fail("logical group %d of pixel %lld outside 1..%d", g, static_cast<long long>(j), sp->ncol_used);
    // The pairs of logical group g start 2 * na bytes per earlier group in: group 1 at byte 0,
    // group 2 at byte 2 * na.
    const uint8_t* p = pairs + 2 * int64_t(sp->na) * (g - 1);
    int64_t cursor = 0, count = 0;
    for (int32_t a = 0; a < sp->na; ++a, p += 2) {
      // Each pair skips p[1] rows and then covers p[0] weighted rows, so cursor ends just past the
      // last run.
      cursor += p[1] + p[0];
      count += p[0];
    }
    if (cursor > nba) return Fail("bump runs of pixel %lld leave the sinogram", static_cast<long long>(j));
    // Only the nbin counts hold weights; pairs (2,1) and (3,0) give count 5 and must match the
    // pixel's length entry.
    if (count != sp->length[j])
      return Fail("bump runs of pixel %lld hold %lld weights, not %d", static_cast<long long>(j),
                  static_cast<long long>(count), sp->length[j]);
  }
  return 1;
}

int sp_check_index_range(const sp_matrix* sp) {
  if (!sp_check_layout(sp)) return 0;
  // Bump index bytes are (nbin, skip) pairs, not indices, so there is no range to check.
  if (sp->group_type == sp_group_bump) return 1;
  const int64_t range = sp_index_range(sp);
  // Any index type other than uint4 is read as 16-bit entries.
  const int64_t e = sp->index_type == sp_index_uint4
                        ? first_outside(static_cast<const uint32_t*>(sp->index), sp->nwt, range)
                        : first_outside(static_cast<const uint16_t*>(sp->index), sp->nwt, range);
  if (e < 0) return 1;
  // The offending entry is read again only to put its value in the message.
  const int64_t v = sp->index_type == sp_index_uint4 ? int64_t(static_cast<const uint32_t*>(sp->index)[e])
                                                     : int64_t(static_cast<const uint16_t*>(sp->index)[e]);
  return Fail("index[%lld] = %lld outside 0..%lld", static_cast<long long>(e), static_cast<long long>(v),
              static_cast<long long>(range - 1));
}

int sp_check_order(const sp_matrix* sp) {
  if (!standard(sp)) return Fail("not done");
  const uint32_t* ix = sp_index4(sp);
  const int64_t ngroup = sp_ngroup(sp);
  for (int64_t k = 0; k < ngroup; ++k) {
    const int32_t len = sp->length[k];
    const uint32_t* g = ix + sp->offset[k];
    // Indices must rise strictly, so duplicates fail too; groups of zero or one entry always pass.
    for (int32_t e = 1; e < len; ++e)
      if (g[e] <= g[e - 1])
        return Fail("length=%d, i0=%d i1=%d ig=%lld iw=%d", len, static_cast<int>(g[e - 1]), static_cast<int>(g[e]),
                    static_cast<long long>(k), len - e);
  }
  return 1;
}

void sp_min_max_value(sp_matrix* sp) {
  if (sp->value_type != sp_value_float4) Exit("not implemented");
  const float* v = sp_value4(sp);
  // An empty matrix reports zero for all three results instead of reading v[0].
  if (sp->nwt <= 0) {
    sp->max_wt = sp->min_wt = sp->total = 0;
    return;
  }
  // Seeding both bounds with the first value keeps lo <= hi, so a value above hi can never also be
  // below lo and the else-if misses nothing.
  float hi = v[0], lo = v[0];
  // The sum is kept in double and narrowed to float only when stored.
  double total = 0;
  for (int64_t e = 0; e < sp->nwt; ++e) {
    if (v[e] > hi)
      hi = v[e];
    else if (v[e] < lo)
      lo = v[e];
    total += v[e];
  }
  sp->max_wt = hi;
  sp->min_wt = lo;
  sp->total = static_cast<float>(total);
}

// Moves the entry whose index equals k to the front by swapping with entry 0; the former first
// entry lands where the diagonal was, so index order within the group is lost.
int sp_group_diag_first(int k, sp_matrix* sp) {
  if (k < 0 || k >= sp_ngroup(sp)) return Fail("no diagonal");
  const int32_t len = sp->length[k];
  // An empty group counts as done rather than as missing its diagonal.
  if (len == 0) return 1;
  uint32_t* ix = sp_index4(sp) + sp->offset[k];
  float* v = sp_value4(sp) + sp->offset[k];
  if (ix[0] == static_cast<uint32_t>(k)) return 1;
  for (int32_t e = 1; e < len; ++e)
    if (ix[e] == static_cast<uint32_t>(k)) {
      std::swap(ix[0], ix[e]);
      std::swap(v[0], v[e]);
      return 1;
    }
  return Fail("no diagonal");
}

int sp_diag_first(sp_matrix* sp) {
  if (!standard(sp)) return Fail("not done");
  // A diagonal exists only when the image and sinogram sizes agree, nx * ny == nb * na.
  if (int64_t(sp->nx) * sp->ny != int64_t(sp->nb) * sp->na) return Fail("nonsense for nonsquare");
  const int64_t ngroup = sp_ngroup(sp);
  for (int64_t k = 0; k < ngroup; ++k)
    if (!sp_group_diag_first(static_cast<int>(k), sp)) return Fail("sp_group_diag_first(%lld)", static_cast<long long>(k));
  return 1;
}
