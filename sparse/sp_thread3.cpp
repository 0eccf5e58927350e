// Threaded block projections: checks of the block and thread arguments,
// then the projection engine (sp_stack.cpp), which gives every thread count
// the bits of one thread.
#include <cstdint>

#include "sparse/sp_group.h"
#include "sparse/sp_kernels.h"
#include "sparse/sp_project.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,thread3";

namespace {

// Checks shared by both directions, made before any work.
int common_check(const sp_matrix* sp, int iblock, int nblock, int nthread) {
  // Runs before any other test, so a matrix that fails it is reported under that name.
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (nthread < 1) return Fail("nthread=%d, need at least 1", nthread);
  if (iblock < 0 || nblock < 1) return Fail("bad block iblock=%d nblock=%d", iblock, nblock);
  return 1;
}

// Column grouping takes the whole matrix only.
int col_block_check(const sp_matrix* sp, int iblock, int nblock) {
  // Any grouping other than row takes only the whole matrix, block 0 of 1.
  if (sp->group_type != sp_group_row && !(iblock == 0 && nblock == 1))
    return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  return 1;
}

int project(float* out, const float* in, const float* wi, const sp_matrix* sp, int nz, int iblock, int nblock,
            int nthread, int chat, bool forward, bool compact) {
  if (!common_check(sp, iblock, nblock, nthread)) return 0;
  if (!col_block_check(sp, iblock, nblock)) return 0;
  // Only the forward direction rejects a null input; the back direction passes its input
  // unchecked.
  if (forward && !in) return Fail("null image");
  // Weights wi reach the job only when projecting back; forward jobs always get a null weight
  // pointer.
  const sp_kernels::StackJob job{sp, forward, 1, in, forward ? nullptr : wi, out, nz, iblock, nblock, sp->na, compact};
  // The engine gets chat one level lower, and a chat of zero or less stays 0.
  if (!sp_kernels::run_stack(job, nthread, chat > 0 ? chat - 1 : 0)) return Fail("run_stack");
  return 1;
}

}  // namespace

int sp3_proj(float* y, const float* x, const sp_matrix* sp, int nz, int iblock, int nblock, int nthread, int chat) {
  return project(y, x, nullptr, sp, nz, iblock, nblock, nthread, chat, true, false);
}

int sp3_back(float* x, const float* y, float* work, const sp_matrix* sp, const float* wi, int nz, int iblock,
             int nblock, int nthread, int chat) {
  (void)work;
  return project(x, y, wi, sp, nz, iblock, nblock, nthread, chat, false, false);
}

int sp3_proj_compact(float* y, const float* x, const sp_matrix* sp, int nz, int iblock, int nblock, int nthread,
                     int chat) {
  return project(y, x, nullptr, sp, nz, iblock, nblock, nthread, chat, true, true);
}

int sp3_back_compact(float* x, const float* y, const sp_matrix* sp, const float* wi, int nz, int iblock, int nblock,
                     int nthread, int chat) {
  return project(x, y, wi, sp, nz, iblock, nblock, nthread, chat, false, true);
}

// Always back-projects the whole matrix as block 0 of 1, so no grouping check is made, and no
// weights are passed.
int sp3_back2(float* x, const float* y, const sp_matrix* sp, int nz, int nthread, int chat) {
  if (!common_check(sp, 0, 1, nthread)) return 0;
  const sp_kernels::StackJob job{sp, false, 2, y, nullptr, x, nz, 0, 1, sp->na, false};
  if (!sp_kernels::run_stack(job, nthread, chat > 0 ? chat - 1 : 0)) return Fail("run_stack");
  return 1;
}

int sp_block_nangle(const sp_matrix* sp, int iblock, int nblock) {
  // Passes na as both the angle count and the last argument, so the angle count of block iblock
  // comes only from stack_block_angles.
  return sp_kernels::stack_block_angles(sp->na, iblock, nblock, sp->na);
}
