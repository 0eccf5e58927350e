// Derived counts, type names and the five-line summary of a matrix.
#include "sparse/sp_matrix.h"

// Under row grouping a group is one sinogram ray (nb·na of them); under column and bump grouping
// it is one pixel (nx·ny). The product is formed in 64 bits so two large int32 sizes cannot wrap.
int64_t sp_ngroup(const sp_matrix* sp) {
  if (sp->group_type == sp_group_row) return int64_t(sp->nb) * sp->na;
  return int64_t(sp->nx) * sp->ny;
}

// Bump grouping stores ncol_used·na index entries, however many weights there are; the other
// groupings store one index per weight, so nwt entries.
int64_t sp_nindex(const sp_matrix* sp) {
  if (sp->group_type == sp_group_bump) return int64_t(sp->ncol_used) * sp->na;
  return sp->nwt;
}

// Index entries point into the dimension the groups do not cover: row groups index pixels (nx·ny),
// and column or bump groups index rays (nb·na).
int64_t sp_index_range(const sp_matrix* sp) {
  if (sp->group_type == sp_group_row) return int64_t(sp->nx) * sp->ny;
  return int64_t(sp->nb) * sp->na;
}

// Returns 0 for an unknown type, which drops the index term from sp_sparse_mem rather than
// failing.
int sp_isize(int32_t index_type) {
  switch (index_type) {
    case sp_index_uint2: return 2;
    case sp_index_uint4: return 4;
    default: return 0;
  }
}

int sp_vsize(int32_t value_type) {
  switch (value_type) {
    case sp_value_float4: return 4;
    case sp_value_byte1: return 1;
    default: return 0;
  }
}

const char* sp_group_name(int32_t group_type) {
  switch (group_type) {
    case sp_group_row: return "row";
    case sp_group_col: return "col";
    case sp_group_bump: return "bump";
    default: return "?";
  }
}

const char* sp_index_name(int32_t index_type) {
  switch (index_type) {
    case sp_index_uint2: return "uint2";
    case sp_index_uint4: return "uint4";
    default: return "?";
  }
}

const char* sp_value_name(int32_t value_type) { return value_type == sp_value_float4 ? "float4" : "?"; }

// Bytes the arrays of the matrix occupy: support, length and offset, values,
// index entries, and the logical-group table of bump grouping.
int64_t sp_sparse_mem(const sp_matrix* sp) {
  // One support byte per pixel, 8 bytes per group for the int32 length and offset, then values and
  // index entries. For example, nx=ny=128, row grouping with nb=128, na=96, float4/uint4 and
  // nwt=1e6 gives 16384 + 98304 + 4e6 + 4e6 = 8114688.
  int64_t nxy = int64_t(sp->nx) * sp->ny;
  int64_t bytes = nxy + 8 * sp_ngroup(sp) + int64_t(sp_vsize(sp->value_type)) * sp->nwt +
                  int64_t(sp_isize(sp->index_type)) * sp_nindex(sp);
  // Adds one int32 entry per pixel for the logical-group table.
  if (sp->group_type == sp_group_bump) bytes += 4 * nxy;
  return bytes;
}

void sp_print(FILE* fp, const sp_matrix* sp) {
  std::fprintf(fp, "group_type=%d=%s index_type=%d=%s value_type=%d=%s\n", sp->group_type,
               sp_group_name(sp->group_type), sp->index_type, sp_index_name(sp->index_type), sp->value_type,
               sp_value_name(sp->value_type));
  int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
  std::fprintf(fp, "nx=%d ny=%d nb=%d na=%d nxy=%lld nba=%lld\n", sp->nx, sp->ny, sp->nb, sp->na,
               static_cast<long long>(nxy), static_cast<long long>(nba));
  // Rows of G are rays and columns are pixels, so nrow repeats nba and ncol repeats nxy.
  std::fprintf(fp, "nrow=%lld ncol=%lld nrow_used=%d ncol_used=%d\n", static_cast<long long>(nba),
               static_cast<long long>(nxy), sp->nrow_used, sp->ncol_used);
  std::fprintf(fp, "min_index=%d max_index=%d", sp->min_index, sp->max_index);
  std::fprintf(fp, ", min_wt=%g max_wt=%g total=%g\n", sp->min_wt, sp->max_wt, sp->total);
  // Fill relative to the used block and to one weight per used pixel and angle.
  double full = double(sp->ncol_used) * sp->nrow_used;
  double nearest = double(sp->ncol_used) * sp->na;
  // A zero denominator is replaced by 1, so an empty matrix prints 0% instead of dividing by zero.
  // For example, nwt=2e6 with a 10000 × 12000 used block gives 1.67%, and with na=96 it gives 208%
  // of nearest neighbor.
  std::fprintf(fp, "nwt_index=%lld nwt_value=%d full=%.0f pcnt=%g%%, %g%% of nearest neighbor\n",
               static_cast<long long>(sp_nindex(sp)), sp->nwt, full, 100.0 * sp->nwt / (full != 0 ? full : 1),
               100.0 * sp->nwt / (nearest != 0 ? nearest : 1));
  std::fflush(fp);
}
