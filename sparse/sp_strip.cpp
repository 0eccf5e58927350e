// In-place removal of entries: zero weights, or every entry of one index.
#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,strip";

namespace {

bool standard(const sp_matrix* sp) {
  return (sp->group_type == sp_group_row || sp->group_type == sp_group_col) &&
         sp->index_type == sp_index_uint4 && sp->value_type == sp_value_float4;
}

}  // namespace

// Groups are compacted in order: every kept entry moves back by the number
// of zeros removed before it, so the groups keep tiling 0 .. nwt.
void sp_zeros(sp_matrix* sp, int nzero, int chat) {
  (void)chat;
  if (!standard(sp)) Exit("not done");
  uint32_t* ix = sp_index4(sp);
  float* v = sp_value4(sp);
  const int64_t ngroup = sp_ngroup(sp);
  int64_t removed = 0;
  for (int64_t k = 0; k < ngroup; ++k) {
    const int64_t first = sp->offset[k];
    sp->offset[k] = static_cast<int32_t>(first - removed);
    int32_t kept = 0;
    for (int32_t e = 0; e < sp->length[k]; ++e) {
      const int64_t from = first + e;
      if (v[from] == 0) {
        ++removed;
        continue;
      }
      ix[from - removed] = ix[from];
      v[from - removed] = v[from];
      ++kept;
    }
    sp->length[k] = kept;
  }
  sp->nwt -= static_cast<int32_t>(removed);
  if (removed != nzero) Warn("nzero=%d, nfound=%lld, bug?", nzero, static_cast<long long>(removed));
}

// Offsets stay where they are; each group just gets shorter.
void sp_strip(sp_matrix* sp, int index, int chat) {
  if (!standard(sp) || index < 0 || index >= sp_index_range(sp)) Exit("not done");
  uint32_t* ix = sp_index4(sp);
  float* v = sp_value4(sp);
  const int64_t ngroup = sp_ngroup(sp);
  int64_t nstrip = 0;
  for (int64_t k = 0; k < ngroup; ++k) {
    uint32_t* gi = ix + sp->offset[k];
    float* gv = v + sp->offset[k];
    int32_t kept = 0;
    for (int32_t e = 0; e < sp->length[k]; ++e) {
      if (gi[e] == static_cast<uint32_t>(index)) {
        ++nstrip;
        continue;
      }
      gi[kept] = gi[e];
      gv[kept] = gv[e];
      ++kept;
    }
    sp->length[k] = kept;
  }
  if (chat) Note("index = %d, nstrip = %lld", index, static_cast<long long>(nstrip));
}
