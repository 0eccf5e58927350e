// Used-row and used-column counts of a matrix, and the pixel shares of
// threads that split a column-grouped matrix.
#include <algorithm>

#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"
#include "util/diag.h"

// Counts the sinogram rows (nb·na) and image pixels a sparse matrix actually uses, and splits its
// pixels among threads. Pixel use is the number of nonzero mask bytes. Row use depends on
// grouping: nonzero group lengths for row grouping, marked index entries for column grouping, and
// decoded skip/run pairs for bump grouping.
static const char DIAG_UNIT[] = "sp,used";

void sp_set_ncol_used(sp_matrix* sp, const uint8_t* mask) {
  // With no mask the support is counted; if both are null the count is zero.
  if (!mask) mask = sp->support;
  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  int64_t n = 0;
  for (int64_t j = 0; mask && j < nxy; ++j) n += mask[j] != 0;
  sp->ncol_used = static_cast<int32_t>(n);
}

int sp_set_nrow_used(sp_matrix* sp) {
  const int64_t nba = int64_t(sp->nb) * sp->na;
  double used = 0;
  if (sp->group_type == sp_group_row) {
    for (int64_t i = 0; i < nba; ++i) used += sp->length[i] != 0;
    sp->nrow_used = static_cast<int32_t>(used);
    return 1;
  }
  if (sp->group_type != sp_group_col && sp->group_type != sp_group_bump) return Fail("invalid");
  if (sp->group_type == sp_group_bump && !sp->logical_group) return Fail("no logical-group table");

  auto* row = static_cast<int32_t*>(IO_MEM_ALLOC(nba, 4, "row"));
  if (!row) return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(nba), 4);
  int ok = 1;
  if (sp->group_type == sp_group_col) {
    const uint32_t* ix = sp_index4(sp);
    for (int64_t e = 0; e < sp->nwt; ++e)
      if (ix[e] < nba) row[ix[e]] = 1;
  } else {
    // Each support pixel's (nbin, skip) pairs: skip rays, then nbin used rays.
    const auto* pairs = static_cast<const uint8_t*>(sp->index);
    const int64_t nxy = int64_t(sp->nx) * sp->ny;
    for (int64_t j = 0; ok && j < nxy; ++j) {
      const int32_t g = sp->logical_group[j];
      if (g == 0) continue;
      // Logical groups count from 1, so group g's na byte pairs start at 2·na·(g−1).
      const uint8_t* p = pairs + 2 * int64_t(sp->na) * (g - 1);
      int64_t cursor = 0;
      for (int32_t a = 0; a < sp->na; ++a, p += 2) {
        // The cursor is not reset per angle; it advances through the whole nb·na sinogram.
        cursor += p[1];
        if (cursor + p[0] > nba) {
          ok = Fail("bump runs of pixel %lld leave the sinogram", static_cast<long long>(j));
          break;
        }
        for (int b = 0; b < p[0]; ++b) row[cursor++] = 1;
      }
    }
  }
  for (int64_t i = 0; i < nba; ++i) used += row[i];
  // The buffer is freed before the decode result is checked, so a failed bump decode does not leak
  // it.
  if (!IO_MEM_FREE(row, "row")) return Fail("io_mem_free");
  if (!ok) return 0;
  sp->nrow_used = static_cast<int32_t>(used);
  return 1;
}

void sp_pixel_share(const sp_matrix* sp, int t, int nthread, int64_t* j0, int64_t* j1) {
  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  auto bound = [&](int s) -> int64_t {
    if (s <= 0) return 0;
    if (s >= nthread) return nxy;
    // Example: with nwt=1000, nthread=4 and s=1 the target is 250, and the bound is the first
    // pixel whose offset is at least 250. lower_bound needs offset ascending. Thread t's end
    // equals thread t+1's start, so the ranges tile 0..nxy.
    const int64_t target = int64_t(sp->nwt) * s / nthread;
    return std::lower_bound(sp->offset, sp->offset + nxy, target) - sp->offset;
  };
  *j0 = bound(t);
  *j1 = bound(t + 1);
}
