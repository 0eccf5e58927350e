// Allocation and release of sp_matrix records and their arrays.
#include <sys/mman.h>

#include <cstring>

#include "arg/arg.h"
#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,alloc";

namespace {

constexpr int64_t kMaxBytes = INT32_MAX;

// One zero-filled array of n elements of `size` bytes. An empty array (a
// matrix with no weights) still gets one element, so that every array of an
// allocated record is a valid pointer.
template <class T>
int alloc_array(T*& dest, int64_t n, int size, const char* name) {
  if (n < 1) n = 1;
  if (size < 1 || n > kMaxBytes / size) return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(n), size);
  dest = static_cast<T*>(IO_MEM_ALLOC(n, size, name));
  if (!dest) return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(n), size);
  return 1;
}

template <class T>
int free_array(T*& ptr, const char* name) {
  if (!ptr) return 1;
  if (!IO_MEM_FREE(const_cast<void*>(static_cast<const void*>(ptr)), name)) return Fail("io_mem_free");
  ptr = nullptr;
  return 1;
}

}  // namespace

int sp_method() { return 1; }

void sp_advise_huge(void* p, int64_t bytes) {
  const uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t lo = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes)) & ~(huge - 1);
  if (bytes > 0 && hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

sp_matrix* sp_new(const char* name) {
  auto* sp = static_cast<sp_matrix*>(IO_MEM_ALLOC(1, static_cast<long>(sizeof(sp_matrix)), name));
  if (!sp) {
    Fail("io_mem_alloc(%d,%d)", 1, static_cast<int>(sizeof(sp_matrix)));
    return nullptr;
  }
  return sp;
}

int sp_alloc(sp_matrix* sp) {
  const int64_t range = sp_index_range(sp);
  if (sp->index_type == sp_index_uint2) {
    if (range > 65536) return Fail("nindex %lld too large", static_cast<long long>(range));
  } else if (sp->index_type == sp_index_uint4) {
    if (range > (int64_t(1) << 24)) return Fail("nindex %lld too large", static_cast<long long>(range));
  } else {
    return Fail("invalid index %d", sp->index_type);
  }
  // Sizes that the allocations below multiply must be sane first.
  if (sp->nx < 1 || sp->ny < 1 || sp->nb < 1 || sp->na < 1)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", sp->nx, sp->ny, sp->nb, sp->na);
  if (sp->nwt < 0) return Fail("bad weight count nwt=%d", sp->nwt);
  const int vsize = sp_vsize(sp->value_type);
  if (vsize == 0) return Fail("invalid value %d", sp->value_type);
  const int64_t nxy = int64_t(sp->nx) * sp->ny;

  sp->value_opt = nullptr;
  sp->logical_group = nullptr;
  sp->support_copy = nullptr;
  if (!alloc_array(sp->support, nxy, 1, "sp->support")) return 0;

  if (sp->group_type == sp_group_bump) {
    if (sp->ncol_used <= 0 || sp->ncol_used > nxy) return Fail("ncol_used %d bug", sp->ncol_used);
    if (!alloc_array(sp->logical_group, nxy, 4, "sp->logical_group")) return 0;
  }
  const int64_t ngroup = sp_ngroup(sp);
  if (!alloc_array(sp->length, ngroup, 4, "sp->length")) return 0;
  if (!alloc_array(sp->offset, ngroup, 4, "sp->offset")) return 0;
  if (!alloc_array(sp->value, sp->nwt, vsize, "sp->value")) return 0;
  if (!alloc_array(sp->index, sp_nindex(sp), sp_isize(sp->index_type), "sp->index")) return 0;
  // The two large arrays are written once, right after this.
  sp_advise_huge(sp->value, int64_t(sp->nwt) * vsize);
  sp_advise_huge(sp->index, sp_nindex(sp) * sp_isize(sp->index_type));
  if (!sp_method()) return Fail("sp_method");
  return 1;
}

int sp_alloc_opt(sp_matrix* sp) {
  const int vsize = sp_vsize(sp->value_type);
  if (vsize == 0 || sp->nwt < 0) return Fail("io_mem_alloc(%d,%d)", sp->nwt, vsize);
  if (!alloc_array(sp->value_opt, sp->nwt, vsize, "sp->value_opt")) return 0;
  return 1;
}

int sp_free_mem(sp_matrix* sp, int borrowed) {
  // The argument text may point into the buffer: release it first.
  if (sp->arg) {
    if (!arg_free(sp->arg)) return Fail("arg_free");
    sp->arg = nullptr;
  }
  if (!borrowed) {
    if (sp->buffer) {
      if (!free_array(sp->buffer, "sp->buffer")) return 0;
    } else {
      if (!free_array(sp->index, "sp->index")) return 0;
      if (!free_array(sp->value, "sp->value")) return 0;
      if (!free_array(sp->offset, "sp->offset")) return 0;
      if (!free_array(sp->length, "sp->length")) return 0;
      if (!free_array(sp->support, "sp->support")) return 0;
    }
  }
  // The logical-group table is never part of a buffer: the record owns it
  // in every state.
  if (!free_array(sp->logical_group, "sp->logical_group")) return 0;
  if (!free_array(sp->support_copy, "sp->support_copy")) return 0;
  if (!free_array(sp->value_opt, "sp->value_opt")) return 0;
  std::memset(static_cast<void*>(sp), 0, sizeof *sp);
  return 1;
}

int sp_free(sp_matrix* sp) {
  if (!sp_free_mem(sp, sp_owned)) return Fail("sp_free_mem");
  if (!IO_MEM_FREE(sp, "sp")) return Fail("io_mem_free");
  return 1;
}
