/*
 * Bounds storage and thread requests by what the machine reports: physical memory lowered to the
 * address-space and data limits, an overflow-free fit test against that, and thread counts from
 * online cores.
 */
#include "util/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

uint64_t mem_machine_bytes() {
  uint64_t bytes = 0;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) bytes = uint64_t(pages) * uint64_t(page);
  for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit lim{};
    if (getrlimit(which, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      bytes = bytes ? std::min<uint64_t>(bytes, lim.rlim_cur) : uint64_t(lim.rlim_cur);
  }
  return bytes;
}

bool mem_can_hold(int64_t count, int64_t size) {
  if (count < 0 || size < 0) return false;
  // Nothing known: any size that can be addressed, the allocator decides.
  const uint64_t known = mem_machine_bytes(), limit = known ? known : uint64_t(INT64_MAX);
  // Dividing instead of multiplying cannot overflow: count 3 of size 2^62 fails, as 2^63-1 / 2^62
  // is 1.
  return size == 0 || uint64_t(count) <= limit / uint64_t(size);
}

int thread_limit() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return int(std::max<long>(4, 4 * std::min<long>(cores, 1 << 16)));
}

int thread_cap(int64_t requested, int64_t work) {
  // Work 0 still allows one thread.
  int64_t n = std::min<int64_t>({requested, std::max<int64_t>(work, 1), thread_limit()});
  return int(std::max<int64_t>(n, 1));
}
