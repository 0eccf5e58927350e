// One-thread projection drivers: whole-matrix products over stacks of
// slices, the squared and weighted back projections, the block (subset)
// forms and G′·D·G.
#include "sparse/sp_project.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "io/univ/io_mem.h"
#include "sparse/sp_group.h"
#include "sparse/sp_kernels.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,proj";

using namespace sp_kernels;

namespace {

size_t image_size(const sp_matrix* sp) { return static_cast<size_t>(sp->nx) * static_cast<size_t>(sp->ny); }
size_t sino_size(const sp_matrix* sp) { return static_cast<size_t>(sp->nb) * static_cast<size_t>(sp->na); }
// A count below one means a single slice, as the header contract says.
int slices(int nz) { return nz < 1 ? 1 : nz; }

// Coefficient for sp_all_inprod: mode 0 gives 0 (set), 1 gives 1 (add), and 2 gives −1 (subtract).
double beta_of(int mode) { return mode == 0 ? 0.0 : mode == 1 ? 1.0 : -1.0; }

// A bad mode ends the process through Exit instead of returning a failure status.
void check_mode(int mode) {
  if (mode < 0 || mode > 2) Exit("bug increment");
}

// end is exclusive and may not exceed na, and inc must be at least 1. For example, (0, 4, 96) with
// na=96 passes, while inc=0 or end=97 fails. A start at or past end passes this check.
int block_check(const sp_matrix* sp, int start, int inc, int end) {
  if (start < 0 || inc < 1 || end > sp->na) return Fail("bad block start=%d inc=%d end=%d (na=%d)", start, inc, end, sp->na);
  return 1;
}

}  // namespace

// Most drivers run the projection engine on one thread: each output element
// gets the sum of the threaded drivers, and a stack of slices reads the
// matrix once per chunk of slices.
namespace {

// Packs the arguments into one StackJob and runs it on one thread. power 2 squares each weight
// (used by sp_back_project2_2z), and a null wi means no ray weights.
int engine(const sp_matrix* sp, bool forward, int power, const float* in, const float* wi, float* out, int nz,
           int start, int inc, int end) {
  const StackJob job{sp, forward, power, in, wi, out, nz, start, inc, end, false};
  return run_stack(job, 1, 0);
}

}  // namespace

// Row grouping makes each output ray the inner product of its row with x, combined with y through
// beta_of. The other groupings set y through the engine, or scatter each pixel's column into y to
// add or subtract.
int sp_project(float* y, const float* x, const sp_matrix* sp, int mode) {
  check_mode(mode);
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type == sp_group_row) {
    if (!sp_all_inprod(sp, y, x, beta_of(mode), 1, 0, 1)) return Fail("sp_all_inprod");
    return 1;
  }
  if (mode == 0) {
    // Setting the output: the engine's sweep, so that one slice gets the
    // bits of sp_project_3d and of the threaded drivers.
    if (!engine(sp, true, 1, x, nullptr, y, 1, 0, 1, sp->na)) return Fail("run_stack");
    return 1;
  }
  if (mode == 2) {
    if (!sp_all_dec(sp, y, x, 0, 1)) return Fail("sp_all_dec");
  } else if (!sp_all_inc(sp, y, x, 1, 0, 1)) {
    return Fail("sp_all_inc");
  }
  return 1;
}

// Mirrors sp_project: under column grouping each pixel is its column's inner product with y. The
// other groupings scatter rows into x or use the engine to set x.
int sp_back_project(const sp_matrix* sp, float* x, const float* y, int mode) {
  check_mode(mode);
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type == sp_group_col) {
    if (!sp_all_inprod(sp, x, y, beta_of(mode), 1, 0, 1)) return Fail("sp_all_inprod");
    return 1;
  }
  if (mode == 0) {
    if (!engine(sp, false, 1, y, nullptr, x, 1, 0, 1, sp->na)) return Fail("run_stack");
    return 1;
  }
  if (mode == 2) {
    if (!sp_all_dec(sp, x, y, 0, 1)) return Fail("sp_all_dec");
  } else if (!sp_all_inc(sp, x, y, 1, 0, 1)) {
    return Fail("sp_all_inc");
  }
  return 1;
}


// Mode 0 sends the whole stack through one engine call. Adding or subtracting goes slice by slice
// through sp_project, with slice z reading x at z·nx·ny and writing y at z·nb·na.
int sp_project_3d(float* y, const float* x, const sp_matrix* sp, int nz, int mode) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (mode == 0) {
    if (!engine(sp, true, 1, x, nullptr, y, nz, 0, 1, sp->na)) return Fail("run_stack");
    return 1;
  }
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  for (int z = 0; z < slices(nz); ++z)
    if (!sp_project(y + z * nba, x + z * nxy, sp, mode)) return Fail("sp_project slice %d", z);
  return 1;
}

int sp_back_project_3d(float* x, const float* y, const sp_matrix* sp, int nz) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  // Always sets x; there is no mode to add or subtract.
  if (!engine(sp, false, 1, y, nullptr, x, nz, 0, 1, sp->na)) return Fail("run_stack");
  return 1;
}

int sp_back_project2_2z(const sp_matrix* sp, float* x, const float* y, int weighted, int nz) {
  if (weighted != 0) Exit("not done");
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (!engine(sp, false, 2, y, nullptr, x, nz, 0, 1, sp->na)) return Fail("run_stack");
  return 1;
}

int sp_back_project_wtd_2z(float* x, const float* y, const float* wi, const sp_matrix* sp, int nz) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (!wi) return Fail("null diag");
  if (!engine(sp, false, 1, y, wi, x, nz, 0, 1, sp->na)) return Fail("run_stack");
  return 1;
}

int sp_proj_subset(float* y, const float* x, const sp_matrix* sp, int nz, int start, int inc, int end) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  // Subsets select rays by angle, so only row grouping is accepted, and block_check runs before
  // the engine.
  if (sp->group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  if (!block_check(sp, start, inc, end)) return 0;
  if (!engine(sp, true, 1, x, nullptr, y, nz, start, inc, end)) return Fail("run_stack");
  return 1;
}

int sp_back_subset(float* x, float* work, const float* y, const float* wi, const sp_matrix* sp, int nz, int start,
                   int inc, int end) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  if (!block_check(sp, start, inc, end)) return 0;
  // A null y is refused here, although the whole-matrix back projections take it as a sinogram of
  // ones.
  if (!y) return Fail("null sinogram");
  if (!engine(sp, false, 1, y, wi, x, nz, start, inc, end)) return Fail("run_stack");
  if (work && wi) {
    // Callers read the coefficients of the last slice's block rays here.
    const size_t nba = sino_size(sp), last = size_t(slices(nz) - 1) * nba;
    // Only the last slice is staged: angle ia fills work[ia·nb .. (ia+1)·nb−1]. For example, with
    // nb=128 and ia=5 that is entries 640..767, taken from y[last+640..] times wi[last+640..].
    for (int64_t ia = start; ia < end; ia += inc)
      for (size_t i = size_t(ia) * sp->nb; i < size_t(ia + 1) * sp->nb; ++i) work[i] = y[last + i] * wi[last + i];
  }
  return 1;
}

int sp_gtdg(float* out, const float* x, const float* d, float* work, const sp_matrix* sp, int nz, int mode) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  // No slices is a success that leaves out untouched, unlike the nz < 1 rule of the other drivers.
  if (nz < 1) return 1;
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  // Row grouping needs no scratch sinogram: each ray's t = row·x, scaled by d, is added straight
  // back as t·row. Mode 0 therefore zeroes every output image first.
  if (sp->group_type == sp_group_row) {
    if (mode != 0 && mode != 1) return Fail("not done");
    if (mode == 0) std::memset(out, 0, static_cast<size_t>(nz) * nxy * sizeof(float));
    const int nrow = static_cast<int>(nba);
    const uint32_t range = entry_range(sp);
    for (int z = 0; z < nz; ++z) {
      const float* xs = x + z * nxy;
      const float* ds = d ? d + z * nba : nullptr;
      float* os = out + z * nxy;
      for (int i = 0; i < nrow; ++i) {
        // Each group's index entries are tested just before use, and a failure reports with the
        // whole-matrix message.
        if (!group_in_range(sp, i, range)) return report_entries(sp);
        double t = sp_group_inprod(i, sp, xs);
        if (ds) t *= ds[i];
        group_inc(os, Group(sp, i), t);
      }
    }
    return 1;
  }
  // Other groupings project one slice into work (set), scale it by that slice's d, then
  // back-project it into the slice of out with the caller's mode. work is reused per slice and
  // needs nb·na floats.
  check_mode(mode);
  if (!work) return Fail("null work");
  for (int z = 0; z < nz; ++z) {
    if (!sp_project(work, x + z * nxy, sp, 0)) return Fail("sp_project");
    if (d) {
      const float* ds = d + z * nba;
      for (size_t i = 0; i < nba; ++i) work[i] *= ds[i];
    }
    if (!sp_back_project(sp, out + z * nxy, work, mode)) return Fail("sp_back_project");
  }
  return 1;
}
