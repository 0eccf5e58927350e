// Plain zero-filled allocation for short-lived scratch arrays.
#include <cstdlib>

#include "io/univ/io_mem.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,arg";

void* vx_calloc(long n, long size) {
  if (n < 0 || size < 0) {
    Fail("calloc(%ld,%ld) problem", n, size);
    return nullptr;
  }
  // A zero count still gets a block, so that null always means failure.
  void* p = std::calloc(n ? static_cast<size_t>(n) : 1, size ? static_cast<size_t>(size) : 1);
  if (!p) Fail("calloc(%ld,%ld) problem", n, size);
  return p;
}

int vx_free(void* ptr) {
  std::free(ptr);
  return 1;
}
