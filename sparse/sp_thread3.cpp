// Threaded block projections. The angles of a block are split among the
// threads of the pool by the range splitter: contiguous shares in thread
// order. Forward projection needs no combination (each thread writes its
// own rows of y). Back projection threads add into overlapping pixels, so
// each has its own image stack; the stacks are added into the output in
// thread order after every thread has been joined.
#include <algorithm>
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

// A sweep that meets index entries outside their vector sets its thread's
// flag and returns success (so that the pool prints nothing); the driver
// reports once after the joins.
struct Flags {
  Tracked<uint8_t> bad{"st.bad"};
  int alloc(int nthread) {
    if (!bad.alloc(nthread)) return 0;
    std::memset(bad.p, 0, static_cast<size_t>(nthread));
    return 1;
  }
  bool any(int nthread) const {
    for (int t = 0; t < nthread; ++t)
      if (bad.p[t]) return true;
    return false;
  }
};

struct ProjShared {
  float* y;
  const float* x;
  const sp_matrix* sp;
  int nz, iblock, nblock, chat;
  float** stacks;  // column grouping: one sinogram stack per thread
  uint8_t* bad;
};

int proj_thread(void* arg, int ithread, int nthread) {
  const auto* s = static_cast<const ProjShared*>(arg);
  const sp_matrix* sp = s->sp;
  if (sp->group_type == sp_group_col) {
    // y_t = Σ x[j]·(column j) over this thread's pixels.
    const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
    int64_t j0 = 0, j1 = 0;
    sp_pixel_share(sp, ithread, nthread, &j0, &j1);
    float* out = s->stacks[ithread];
    std::memset(out, 0, size_t(s->nz * nba) * sizeof(float));
    for (int z = 0; z < s->nz; ++z)
      if (!sp_kernels::inc_sweep(sp, out + z * nba, s->x + z * nxy, 1, j0, 1, j1)) return s->bad[ithread] = 1;
    return 1;
  }
  int start = 0, inc = 0, end = 0;
  if (!vx_thread1_ranges(&start, &inc, &end, s->iblock, s->nblock, sp->na, ithread, nthread, s->chat))
    return Fail("vx_thread1_ranges");
  if (!sp_kernels::proj_rows(s->y, s->x, sp, s->nz, start, inc, end)) s->bad[ithread] = 1;
  return 1;
}

struct BackShared {
  float** stacks;
  const float* y;
  const float* wi;
  const sp_matrix* sp;
  int nz, iblock, nblock, chat;
  uint8_t* bad;
};

int back_thread(void* arg, int ithread, int nthread) {
  const auto* s = static_cast<const BackShared*>(arg);
  const sp_matrix* sp = s->sp;
  if (sp->group_type == sp_group_col) {
    // x[j] = the inner product of column j for this thread's pixels, written
    // straight into the output: the same sums whatever the thread count.
    // y holds the coefficients (already weighted), or is null for ones.
    const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
    int64_t j0 = 0, j1 = 0;
    sp_pixel_share(sp, ithread, nthread, &j0, &j1);
    for (int z = 0; z < s->nz; ++z)
      if (!sp_kernels::inprod_sweep(sp, s->stacks[0] + z * nxy, s->y ? s->y + z * nba : nullptr, 0.0, 1, j0, 1, j1))
        return s->bad[ithread] = 1;
    return 1;
  }
  int start = 0, inc = 0, end = 0;
  if (!vx_thread1_ranges(&start, &inc, &end, s->iblock, s->nblock, sp->na, ithread, nthread, s->chat))
    return Fail("vx_thread1_ranges");
  // The weighted coefficients y·wi are formed on the fly: a per-thread
  // scratch sinogram would hold the same single-precision products.
  if (!sp_kernels::back_rows(s->stacks[ithread], nullptr, s->y, s->wi, sp, s->nz, start, inc, end))
    s->bad[ithread] = 1;
  return 1;
}

// Stacks 1 .. nthread-1 of n floats each in one block (stack 0 is the
// output itself), asked for huge pages before their first touch.
int make_stacks(Tracked<float*>& stacks, Tracked<float>& block, float* out, int nthread, int64_t n) {
  if (!stacks.alloc(nthread)) return 0;
  if (!block.alloc((nthread - 1) * n)) return 0;
  if (huge_stacks.load(std::memory_order_relaxed)) sp_advise_huge(block.p, size_t((nthread - 1) * n) * sizeof(float));
  stacks.p[0] = out;
  for (int t = 1; t < nthread; ++t) stacks.p[t] = block.p + (t - 1) * n;
  return 1;
}

// out += stacks 1 .. nthread-1, in thread order.
void add_stacks(float* out, float* const* stacks, int nthread, int64_t n) {
  for (int t = 1; t < nthread; ++t) {
    const float* s = stacks[t];
    for (int64_t e = 0; e < n; ++e) out[e] += s[e];
  }
}

// Column grouping takes several threads for the whole matrix only.
int col_block_check(const sp_matrix* sp, int iblock, int nblock) {
  if (sp->group_type != sp_group_row && !(iblock == 0 && nblock == 1))
    return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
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
  if (!col_block_check(sp, iblock, nblock)) return 0;
  Flags flags;
  if (!flags.alloc(nthread)) return 0;
  ProjShared shared{y, x, sp, slices(nz), iblock, nblock, lower, nullptr, flags.bad.p};
  Tracked<float*> stacks("st.sinos");
  Tracked<float> block("st.sinos[1]");
  const int64_t nsino = int64_t(slices(nz)) * sp->nb * sp->na;
  if (sp->group_type == sp_group_col) {
    if (!make_stacks(stacks, block, y, nthread, nsino)) return 0;
    shared.stacks = stacks.p;
  }
  if (!vx_thread1_top(proj_thread, nullptr, &shared, nthread, lower)) return Fail("vx_thread1_top");
  if (flags.any(nthread)) return sp_kernels::report_entries(sp);
  if (sp->group_type == sp_group_col) add_stacks(y, stacks.p, nthread, nsino);
  if (!block.release() || !stacks.release()) return Fail("io_mem_free");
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
  if (!col_block_check(sp, iblock, nblock)) return 0;
  Flags flags;
  if (!flags.alloc(nthread)) return 0;

  if (sp->group_type == sp_group_col) {
    // One pass of inner products; weights go into the coefficients first
    // (single products, as the one-thread weighted form makes them).
    Tracked<float> coef("work");
    const float* c = y;
    if (wi) {
      const int64_t n = int64_t(slices(nz)) * nba;
      if (!coef.alloc(n)) return 0;
      for (int64_t i = 0; i < n; ++i) coef.p[i] = y ? wi[i] * y[i] : wi[i];
      c = coef.p;
    }
    float* out[1] = {x};
    BackShared shared{out, c, nullptr, sp, slices(nz), iblock, nblock, lower, flags.bad.p};
    if (!vx_thread1_top(back_thread, nullptr, &shared, nthread, lower)) return Fail("vx_thread1_top");
    if (flags.any(nthread)) return sp_kernels::report_entries(sp);
    return coef.release();
  }
  if (!y) return Fail("null sinogram");

  // Stack 0 is x itself; stacks 1 .. nthread-1 share one block.
  const int64_t nstack = int64_t(slices(nz)) * nxy;
  Tracked<float*> stacks("st.backs");
  Tracked<float> block("st.backs[1]");
  if (!make_stacks(stacks, block, x, nthread, nstack)) return 0;
  BackShared shared{stacks.p, y, wi, sp, slices(nz), iblock, nblock, lower, flags.bad.p};
  if (!vx_thread1_top(back_thread, nullptr, &shared, nthread, lower)) return Fail("vx_thread1_top");
  if (flags.any(nthread)) return sp_kernels::report_entries(sp);
  add_stacks(x, stacks.p, nthread, nstack);
  if (!block.release() || !stacks.release()) return Fail("io_mem_free");
  return 1;
}

bool sp_kernels::set_huge_stacks(bool on) { return huge_stacks.exchange(on); }
