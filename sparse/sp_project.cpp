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
int slices(int nz) { return nz < 1 ? 1 : nz; }

double beta_of(int mode) { return mode == 0 ? 0.0 : mode == 1 ? 1.0 : -1.0; }

void check_mode(int mode) {
  if (mode < 0 || mode > 2) Exit("bug increment");
}

// A tracked scratch array of floats, released when it goes out of scope.
struct Scratch {
  float* p = nullptr;
  ~Scratch() {
    if (p) IO_MEM_FREE(p, "work");
  }
};

int block_check(const sp_matrix* sp, int start, int inc, int end) {
  if (start < 0 || inc < 1 || end > sp->na) return Fail("bad block start=%d inc=%d end=%d (na=%d)", start, inc, end, sp->na);
  return 1;
}

}  // namespace

int sp_project(float* y, const float* x, const sp_matrix* sp, int mode) {
  check_mode(mode);
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type == sp_group_row) {
    if (!sp_all_inprod(sp, y, x, beta_of(mode), 1, 0, 1)) return Fail("sp_all_inprod");
    return 1;
  }
  if (mode == 0) std::memset(y, 0, sino_size(sp) * sizeof(float));
  if (mode == 2) {
    if (!sp_all_dec(sp, y, x, 0, 1)) return Fail("sp_all_dec");
  } else if (!sp_all_inc(sp, y, x, 1, 0, 1)) {
    return Fail("sp_all_inc");
  }
  return 1;
}

int sp_back_project(const sp_matrix* sp, float* x, const float* y, int mode) {
  check_mode(mode);
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type == sp_group_col) {
    if (!sp_all_inprod(sp, x, y, beta_of(mode), 1, 0, 1)) return Fail("sp_all_inprod");
    return 1;
  }
  if (mode == 0) std::memset(x, 0, image_size(sp) * sizeof(float));
  if (mode == 2) {
    if (!sp_all_dec(sp, x, y, 0, 1)) return Fail("sp_all_dec");
  } else if (!sp_all_inc(sp, x, y, 1, 0, 1)) {
    return Fail("sp_all_inc");
  }
  return 1;
}

int sp_project_3d(float* y, const float* x, const sp_matrix* sp, int nz, int mode) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  for (int z = 0; z < slices(nz); ++z)
    if (!sp_project(y + z * nba, x + z * nxy, sp, mode)) return Fail("sp_project slice %d", z);
  return 1;
}

int sp_back_project_3d(float* x, const float* y, const sp_matrix* sp, int nz) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  for (int z = 0; z < slices(nz); ++z)
    if (!sp_back_project(sp, x + z * nxy, y ? y + z * nba : nullptr, 0)) return Fail("sp_back_project slice %d", z);
  return 1;
}

int sp_back_project2_2z(const sp_matrix* sp, float* x, const float* y, int weighted, int nz) {
  if (weighted != 0) Exit("not done");
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  for (int z = 0; z < slices(nz); ++z) {
    float* xs = x + z * nxy;
    const float* ys = y ? y + z * nba : nullptr;
    if (sp->group_type == sp_group_col) {
      if (!sp_all_norm2(sp, xs, ys, 0, 1)) return Fail("sp_all_norm2");
    } else {
      std::memset(xs, 0, nxy * sizeof(float));
      if (!sp_all_inc(sp, xs, ys, 2, 0, 1)) return Fail("sp_all_inc");
    }
  }
  return 1;
}

int sp_back_project_wtd_2z(float* x, const float* y, const float* wi, const sp_matrix* sp, int nz) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (!wi) return Fail("null diag");
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  Scratch work;
  work.p = static_cast<float*>(IO_MEM_ALLOC(static_cast<long>(nba), sizeof(float), "work"));
  if (!work.p) return Fail("io_mem_alloc(%d,%d)", static_cast<int>(nba), static_cast<int>(sizeof(float)));
  for (int z = 0; z < slices(nz); ++z) {
    const float* ws = wi + z * nba;
    const float* ys = y ? y + z * nba : nullptr;
    for (size_t i = 0; i < nba; ++i) work.p[i] = ys ? ws[i] * ys[i] : ws[i];
    if (!sp_back_project(sp, x + z * nxy, work.p, 0)) return Fail("sp_back_project");
  }
  return 1;
}

bool sp_kernels::proj_rows(float* y, const float* x, const sp_matrix* sp, int nz, int start, int inc, int end) {
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  const int nb = sp->nb;
  const uint32_t range = entry_range(sp);
  for (int z = 0; z < slices(nz); ++z) {
    const float* xs = x + z * nxy;
    float* ys = y + z * nba;
    for (int64_t ia = start; ia < end; ia += inc)
      if (!batch_store(sp, int(ia) * nb, int(ia) * nb + nb, ys, TermProd{xs}, range)) return false;
  }
  return true;
}

bool sp_kernels::back_rows(float* x, float* work, const float* y, const float* wi, const sp_matrix* sp, int nz,
                           int start, int inc, int end) {
  const size_t nxy = image_size(sp), nba = sino_size(sp);
  const int nb = sp->nb;
  const uint32_t range = entry_range(sp);
  std::memset(x, 0, static_cast<size_t>(slices(nz)) * nxy * sizeof(float));
  for (int z = 0; z < slices(nz); ++z) {
    float* xs = x + z * nxy;
    const float* ys = y + z * nba;
    const float* ws = wi ? wi + z * nba : nullptr;
    for (int64_t ia = start; ia < end; ia += inc) {
      const int i0 = int(ia) * nb;
      if (ws && work)
        for (int i = i0; i < i0 + nb; ++i) work[i] = ys[i] * ws[i];
      for (int i = i0; i < i0 + nb; ++i) {
        if (!group_in_range(sp, i, range)) return false;
        const float c = ws && work ? work[i] : ws ? ys[i] * ws[i] : ys[i];
        group_inc(xs, Group(sp, i), static_cast<double>(c));
      }
    }
  }
  return true;
}

int sp_proj_subset(float* y, const float* x, const sp_matrix* sp, int nz, int start, int inc, int end) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  if (!block_check(sp, start, inc, end)) return 0;
  if (!proj_rows(y, x, sp, nz, start, inc, end)) return report_entries(sp);
  return 1;
}

int sp_back_subset(float* x, float* work, const float* y, const float* wi, const sp_matrix* sp, int nz, int start,
                   int inc, int end) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (sp->group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  if (!block_check(sp, start, inc, end)) return 0;
  if (!y) return Fail("null sinogram");
  if (!back_rows(x, work, y, wi, sp, nz, start, inc, end)) return report_entries(sp);
  return 1;
}

int sp_gtdg(float* out, const float* x, const float* d, float* work, const sp_matrix* sp, int nz, int mode) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (nz < 1) return 1;
  const size_t nxy = image_size(sp), nba = sino_size(sp);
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
        if (!group_in_range(sp, i, range)) return report_entries(sp);
        double t = sp_group_inprod(i, sp, xs);
        if (ds) t *= ds[i];
        group_inc(os, Group(sp, i), t);
      }
    }
    return 1;
  }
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
