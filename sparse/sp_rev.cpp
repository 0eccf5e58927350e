// Transposition between row and column grouping.
#include <cstring>

#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,rev";

namespace {

// Accepts only row or column grouping with 4-byte unsigned indices and single-float values, the
// one layout that sp_index4 and sp_value4 are read as below.
bool standard(const sp_matrix* sp) {
  return (sp->group_type == sp_group_row || sp->group_type == sp_group_col) &&
         sp->index_type == sp_index_uint4 && sp->value_type == sp_value_float4;
}

}  // namespace

// Counting sort by destination group: count the entries of each destination
// group, turn the counts into offsets, then scatter the source groups in
// increasing order, so every destination group comes out sorted by index.
int sp_reverse_grouping_work(sp_matrix* dst, const sp_matrix* src, int chat) {
  // Needs opposite groupings and identical shape, angle and entry counts; on a mismatch nothing in
  // dst is touched.
  if (!standard(dst) || !standard(src) || dst->group_type == src->group_type || dst->nx != src->nx ||
      dst->ny != src->ny || dst->nb != src->nb || dst->na != src->na || dst->nwt != src->nwt)
    return Fail("not done");
  dst->max_wt = src->max_wt;
  dst->min_wt = src->min_wt;
  dst->total = src->total;
  const int64_t nxy = int64_t(src->nx) * src->ny;
  std::memcpy(dst->support, src->support, static_cast<size_t>(nxy));

  const int64_t nsrc = sp_ngroup(src), ndst = sp_ngroup(dst);
  const uint32_t* six = sp_index4(src);
  const float* sv = sp_value4(src);
  uint32_t* dix = sp_index4(dst);
  float* dv = sp_value4(dst);

  // Lengths start at zero because the loop below counts each destination group's entries into
  // them.
  std::memset(dst->length, 0, static_cast<size_t>(ndst) * sizeof(int32_t));
  for (int64_t k = 0; k < nsrc; ++k)
    for (int64_t e = src->offset[k], end = e + src->length[k]; e < end; ++e) {
      // An index past the last destination group stops the work, leaving dst partly filled.
      if (six[e] >= ndst) return Fail("index %u of group %lld outside 0..%lld", six[e], static_cast<long long>(k),
                                      static_cast<long long>(ndst - 1));
      ++dst->length[six[e]];
    }
  // Offsets are the running sum of lengths: lengths 2,0,3 give offsets 0,2,2; offset[0] is written
  // unconditionally, so dst needs at least one group.
  auto offsets = [&] {
    dst->offset[0] = 0;
    for (int64_t g = 1; g < ndst; ++g) dst->offset[g] = dst->offset[g - 1] + dst->length[g - 1];
  };
  offsets();
  for (int64_t k = 0; k < nsrc; ++k) {
    if (chat) std::fprintf(stderr, "\rig=%6lld", static_cast<long long>(k));
    for (int64_t e = src->offset[k], end = e + src->length[k]; e < end; ++e) {
      // Each offset serves as its group's write cursor; with lengths 2,0,3 the cursors end at
      // 2,2,5, one group ahead, which is why the offsets are rebuilt after the scatter.
      const int32_t at = dst->offset[six[e]]++;
      // The stored index is the source group number, and k only increases, so each destination
      // group comes out sorted.
      dix[at] = static_cast<uint32_t>(k);
      dv[at] = sv[e];
    }
  }
  if (chat) {
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }
  offsets();
  return 1;
}

sp_matrix* sp_reverse_grouping_start(const sp_matrix* src, int chat) {
  const int lower = chat > 0 ? chat - 1 : 0;
  sp_matrix* dst = sp_new("so");
  if (!dst) return nullptr;
  *dst = *src;
  // Only the argument text is shared; the arrays are the new record's own.
  dst->buffer = nullptr;
  // Clearing every array pointer leaves the new record holding none of the source's arrays before
  // sp_alloc gives it its own.
  dst->bsize = 0;
  dst->support = dst->support_copy = nullptr;
  dst->length = dst->offset = dst->logical_group = nullptr;
  dst->index = dst->value = dst->value_opt = nullptr;

  auto fail = [&](const char* step) -> sp_matrix* {
    Fail("%s", step);
    sp_reverse_grouping_finish(dst);
    return nullptr;
  };
  if (src->group_type == sp_group_col)
    dst->group_type = sp_group_row;
  else if (src->group_type == sp_group_row)
    dst->group_type = sp_group_col;
  else {
    Fail("cannot transpose grouping %d", src->group_type);
    sp_reverse_grouping_finish(dst);
    return nullptr;
  }
  // From here each failure releases dst through fail and returns null.
  if (!sp_alloc(dst)) return fail("sp_alloc");
  if (!sp_reverse_grouping_work(dst, src, lower)) return fail("sp_reverse_grouping_work");
  std::memcpy(dst->support, src->support, static_cast<size_t>(int64_t(src->nx) * src->ny));
  if (!sp_final(dst, 0, lower)) return fail("sp_final");
  return dst;
}

int sp_reverse_grouping_finish(sp_matrix* dst) {
  // The argument text came with the struct copy and belongs to the source, so it is detached
  // before sp_free.
  dst->arg = nullptr;  // the source's, released with the source
  if (!sp_free(dst)) return Fail("sp_free");
  return 1;
}
