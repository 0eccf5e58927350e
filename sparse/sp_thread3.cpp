// Threaded block projections. The angles of a block are split among the
// threads of the pool by the range splitter: contiguous shares in thread
// order. Forward projection needs no combination (each thread writes its
// own rows of y). Back projection threads add into overlapping pixels, so
// each has its own image stack; the stacks are added into the output in
// thread order after every thread has been joined.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "io/univ/io_mem.h"
#include "sparse/sp_group.h"
#include "sparse/sp_kernels.h"
#include "sparse/sp_project.h"
#include "thread/vx_thread1.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,thread3";

namespace {

int slices(int nz) { return nz < 1 ? 1 : nz; }

std::atomic<bool> huge_stacks{true};

// Asks for transparent huge pages on the 2 MiB-aligned inside of a large
// block before its first touch. The image stacks of a multi-slice back
// projection are tens of megabytes that are written once per call; with
// 4 KiB pages their first touch costs a page fault per 4 KiB. Only a hint:
// failure changes nothing.
void advise_huge(void* p, size_t bytes) {
  const uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t lo = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(huge - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

// Checks shared by both directions, made before any thread starts.
int common_check(const sp_matrix* sp, int iblock, int nblock, int nthread) {
  if (!sp_arith_check(sp)) return Fail("sp_arith_check");
  if (nthread < 1) return Fail("nthread=%d, need at least 1", nthread);
  if (iblock < 0 || nblock < 1) return Fail("bad block iblock=%d nblock=%d", iblock, nblock);
  return 1;
}

// A tracked block freed when it goes out of scope.
template <class T>
struct Tracked {
  T* p = nullptr;
  const char* name;
  explicit Tracked(const char* n) : name(n) {}
  ~Tracked() {
    if (p) IO_MEM_FREE(p, name);
  }
  int alloc(int64_t n) {
    if (n < 1 || n * static_cast<int64_t>(sizeof(T)) > INT32_MAX)
      return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(n), static_cast<int>(sizeof(T)));
    p = static_cast<T*>(IO_MEM_ALLOC(static_cast<long>(n), static_cast<long>(sizeof(T)), name));
    if (!p) return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(n), static_cast<int>(sizeof(T)));
    return 1;
  }
  int release() {
    T* q = p;
    p = nullptr;
    if (q && !IO_MEM_FREE(q, name)) return Fail("io_mem_free");
    return 1;
  }
};

struct ProjShared {
  float* y;
  const float* x;
  const sp_matrix* sp;
  int nz, iblock, nblock, chat;
};

int proj_thread(void* arg, int ithread, int nthread) {
  const auto* s = static_cast<const ProjShared*>(arg);
  int start = 0, inc = 0, end = 0;
  if (!vx_thread1_ranges(&start, &inc, &end, s->iblock, s->nblock, s->sp->na, ithread, nthread, s->chat))
    return Fail("vx_thread1_ranges");
  if (!sp_proj_subset(s->y, s->x, s->sp, s->nz, start, inc, end)) return Fail("sp_proj_subset");
  return 1;
}

struct BackShared {
  float** stacks;
  const float* y;
  const float* wi;
  const sp_matrix* sp;
  int nz, iblock, nblock, chat;
};

int back_thread(void* arg, int ithread, int nthread) {
  const auto* s = static_cast<const BackShared*>(arg);
  int start = 0, inc = 0, end = 0;
  if (!vx_thread1_ranges(&start, &inc, &end, s->iblock, s->nblock, s->sp->na, ithread, nthread, s->chat))
    return Fail("vx_thread1_ranges");
  // The weighted coefficients y·wi are formed on the fly: a per-thread
  // scratch sinogram would hold the same single-precision products.
  if (!sp_back_subset(s->stacks[ithread], nullptr, s->y, s->wi, s->sp, s->nz, start, inc, end))
    return Fail("sp_back_subset");
  return 1;
}

}  // namespace

int sp3_proj(float* y, const float* x, const sp_matrix* sp, int nz, int iblock, int nblock, int nthread, int chat) {
  if (!common_check(sp, iblock, nblock, nthread)) return 0;
  const int lower = chat > 0 ? chat - 1 : 0;
  if (nthread == 1) {
    if (iblock == 0 && nblock == 1) {
      if (!sp_project_3d(y, x, sp, nz, 0)) return Fail("sp_project_3d");
    } else if (!sp_proj_subset(y, x, sp, nz, iblock, nblock, sp->na)) {
      return Fail("sp_proj_subset");
    }
    return 1;
  }
  // Refused here rather than in every thread.
  if (sp->group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  ProjShared shared{y, x, sp, slices(nz), iblock, nblock, lower};
  if (!vx_thread1_top(proj_thread, nullptr, &shared, nthread, lower)) return Fail("vx_thread1_top");
  return 1;
}

int sp3_back(float* x, const float* y, float* work, const sp_matrix* sp, const float* wi, int nz, int iblock,
             int nblock, int nthread, int chat) {
  if (!common_check(sp, iblock, nblock, nthread)) return 0;
  const int lower = chat > 0 ? chat - 1 : 0;
  const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
  if (nthread == 1) {
    if (iblock == 0 && nblock == 1) {
      if (wi) {
        if (!sp_back_project_wtd_2z(x, y, wi, sp, nz)) return Fail("sp_back_project_wtd_2z");
      } else if (!sp_back_project_3d(x, y, sp, nz)) {
        return Fail("sp_back_project_3d");
      }
      return 1;
    }
    Tracked<float> own("work");
    if (wi && !work) {
      if (!own.alloc(nba)) return 0;
      work = own.p;
    }
    if (!sp_back_subset(x, work, y, wi, sp, nz, iblock, nblock, sp->na)) return Fail("sp_back_subset");
    return own.release();
  }
  if (sp->group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
  if (!y) return Fail("null sinogram");

  // Stack 0 is x itself; stacks 1 .. nthread-1 share one block.
  const int64_t nstack = int64_t(slices(nz)) * nxy;
  Tracked<float*> stacks("st.backs");
  Tracked<float> block("st.backs[1]");
  if (!stacks.alloc(nthread)) return 0;
  if (!block.alloc((nthread - 1) * nstack)) return 0;
  if (huge_stacks.load(std::memory_order_relaxed)) advise_huge(block.p, size_t((nthread - 1) * nstack) * sizeof(float));
  stacks.p[0] = x;
  for (int t = 1; t < nthread; ++t) stacks.p[t] = block.p + (t - 1) * nstack;

  BackShared shared{stacks.p, y, wi, sp, slices(nz), iblock, nblock, lower};
  if (!vx_thread1_top(back_thread, nullptr, &shared, nthread, lower)) return Fail("vx_thread1_top");

  for (int t = 1; t < nthread; ++t) {
    const float* s = stacks.p[t];
    for (int64_t e = 0; e < nstack; ++e) x[e] += s[e];
  }
  if (!block.release() || !stacks.release()) return Fail("io_mem_free");
  return 1;
}

bool sp_kernels::set_huge_stacks(bool on) { return huge_stacks.exchange(on); }
