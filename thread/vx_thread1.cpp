// Thread range splitter and a run-and-join pool on POSIX threads.
#include "thread/vx_thread1.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "util/diag.h"

namespace {

// Unit names for the Fail, Warn and Note lines: the pool and core count use the first, the
// splitter the second.
const char kPoolUnit[] = "vx,thread1";
const char kRangeUnit[] = "vx,ranges";

// Each thread runs this and leaves the work function's status in its record.
void* run_record(void* p) {
  // The record lives in the caller's array, which outlives the thread because vx_thread1_tops
  // joins every started thread before returning.
  auto* rec = static_cast<vx_thread1_rec*>(p);
  rec->result = rec->function(rec->argument, rec->ithread, rec->nthread);
  return nullptr;
}

}  // namespace

int vx_thread1_ranges(int* start, int* inc, int* end, int i_start, int i_inc, int i_end, int ithread, int nthread,
                      int chat) {
  static const char* DIAG_UNIT = kRangeUnit;
  if (!start || !inc || !end) return Fail("null destination");
  if (nthread < 1 || ithread < 0 || ithread >= nthread)
    return Fail("bad thread %d of nthread=%d", ithread, nthread);
  if (i_inc < 1) return Fail("bad increment %d", i_inc);

  // n indices, per for the first r threads and per - 1 for the others. All
  // in 64 bits: the products can leave the 32-bit range before the final
  // clamp. An empty or reversed range gives every thread an empty share.
  const int64_t n = std::max<int64_t>(
      0, static_cast<int64_t>(std::ceil((static_cast<double>(i_end) - i_start) / i_inc)));
  // Example: n 10 over nthread 4 gives per 3 and r 10 - 4*2 = 2, so threads 0 and 1 take three
  // indices and threads 2 and 3 take two.
  const int64_t per = static_cast<int64_t>(std::ceil(static_cast<double>(n) / nthread));
  const int64_t r = n - static_cast<int64_t>(nthread) * (per - 1);
  // For n > 0, nthread*(per-1) < n <= nthread*per, so r lies in 1..nthread; for n 0, per is 0, r
  // is nthread and every share is empty.
  if (r < 1 || r > nthread) return Fail("bug");

  int64_t s, e;
  // Threads before r start after ithread full shares, later ones after r full and ithread-r short
  // ones: in the example with i_start 0 and i_inc 1, thread 2 runs 6 to 8 and thread 3 runs 8 to
  // 10.
  if (ithread < r) {
    s = i_start + static_cast<int64_t>(i_inc) * ithread * per;
    e = s + static_cast<int64_t>(i_inc) * per;
  } else {
    s = i_start + static_cast<int64_t>(i_inc) * (r * per + (ithread - r) * (per - 1));
    e = s + static_cast<int64_t>(i_inc) * (per - 1);
  }
  // A strided last share can overshoot: i_start 0, i_inc 3, i_end 10 gives n 4 (0, 3, 6, 9), and
  // with two threads thread 1 gets s 6 and e 12, clamped to 10.
  if (i_inc != 1 && e > i_end) e = i_end;
  if (chat > 99) {
    Note("original: i_start=%d i_inc=%d i_end=%d", i_start, i_inc, i_end);
    Note("ithread=%d of nthread=%d: start=%d inc=%d end=%d", ithread, nthread, static_cast<int>(s), i_inc,
         static_cast<int>(e));
  }
  // The written end never exceeds i_end; otherwise the call fails before touching the outputs.
  if (e > i_end) return Fail("bug");
  // An empty share of a strided range may start past its end.
  if (s > e) s = e;
  *start = static_cast<int>(s);
  *inc = i_inc;
  *end = static_cast<int>(e);
  return 1;
}

int vx_thread1_tops(vx_thread1_fun function, vx_thread1_wrap fun_wrap, void* ps, void** pps, int nthread,
                    const int* affinity) {
  static const char* DIAG_UNIT = kPoolUnit;
  // Nothing to run: succeeds before the work function or arguments are checked.
  if (nthread < 1) return 1;
  if (!function) return Fail("null work function");

  // Up to vx_thread1_fixed threads, records and ids live on this stack frame; larger runs use heap
  // arrays freed by the unique_ptrs on every return.
  vx_thread1_rec fixed_rec[vx_thread1_fixed];
  pthread_t fixed_id[vx_thread1_fixed];
  std::unique_ptr<vx_thread1_rec[]> heap_rec;
  std::unique_ptr<pthread_t[]> heap_id;
  vx_thread1_rec* rec = fixed_rec;
  if (nthread > vx_thread1_fixed) {
    Warn("allocating space for %d threads", nthread);
    heap_rec.reset(new (std::nothrow) vx_thread1_rec[static_cast<size_t>(nthread)]);
    if (!heap_rec) return Fail("alloc %d %d", nthread, static_cast<int>(sizeof(vx_thread1_rec)));
    rec = heap_rec.get();
  }

  if (ps && pps) return Fail("only one of 'ps' and 'pps' may be non-null");
  if (!ps && !pps) return Fail("one of 'ps' and 'pps' must be non-null");

  for (int t = 0; t < nthread; ++t) rec[t] = {function, ps ? ps : pps[t], t, nthread, 0};

  // One thread runs on the caller with no pthread calls, and fun_wrap is never called.
  if (nthread == 1) {
    rec[0].result = function(rec[0].argument, 0, 1);
    if (!rec[0].result) return Fail("single thread failed");
    if (fun_wrap) Warn("fun_wrap unused for nthread=1");
    return 1;
  }

  pthread_t* id = fixed_id;
  if (nthread > vx_thread1_fixed) {
    heap_id.reset(new (std::nothrow) pthread_t[static_cast<size_t>(nthread)]);
    if (!heap_id) return Fail("alloc %d %d", nthread, static_cast<int>(sizeof(pthread_t)));
    id = heap_id.get();
  }

  pthread_attr_t attr;
  if (pthread_attr_init(&attr)) return Fail("pthread_attr_init()");
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);

  // Affinity 0 or 1 passes silently; any other value only warns, and no affinity is applied.
  if (affinity && *affinity != 0 && *affinity != 1) Warn("affinity support requested but not enabled!");

  int started = 0;
  int ok = 1;
  // Creation stops at the first failure; started counts the running threads, which hold pointers
  // into rec and so are all joined before any return.
  for (; started < nthread; ++started) {
    if (pthread_create(&id[started], &attr, run_record, &rec[started])) {
      ok = Fail("error creating thread %d", started);
      break;
    }
  }
  if (pthread_attr_destroy(&attr)) ok = Fail("pthread_attr_destroy()");

  // Join every started thread before reporting; the first failing thread in
  // thread order is named.
  int failed = -1;
  for (int t = 0; t < started; ++t) {
    if (pthread_join(id[t], nullptr)) {
      ok = Fail("pthread_join %d failed", t);
      continue;
    }
    if (!rec[t].result && failed < 0) failed = t;
  }
  if (started < nthread) return 0;
  if (failed >= 0) return Fail("thread %d failed", failed);
  if (!ok) return 0;
  // fun_wrap runs only after every thread was created, joined and returned non-zero.
  if (fun_wrap && !fun_wrap(rec, nthread)) return Fail("fun_wrap");
  return 1;
}

int vx_thread1_top(vx_thread1_fun function, vx_thread1_wrap fun_wrap, void* ps, int nthread, int /*chat*/) {
  const int affinity = 1;
  return vx_thread1_tops(function, fun_wrap, ps, nullptr, nthread, &affinity);
}

int vx_thread1_ncore(int want) {
  static const char* DIAG_UNIT = kPoolUnit;
  // The configured count only has to be at least 1; the result is the online count.
  const long ncpu = sysconf(_SC_NPROCESSORS_CONF);
  if (ncpu < 1) return Fail("sysctl returned %d", static_cast<int>(ncpu));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 0) return Fail("sysconf() failed");
  const int n = static_cast<int>(online);
  if (want < 0) {
    if (n == 0) return Fail("cannot determine # of cores");
    return n;
  }
  if (want == 0) {
    if (n == 0) {
      Warn("cannot determine # of cores, defaulting to 1");
      return 1;
    }
    return n;
  }
  if (n > 0 && n < want) return Fail("want %d cores but have only %d", want, n);
  return n;
}

int vx_thread1_affinity_check(int flag) {
  static const char* DIAG_UNIT = kPoolUnit;
  if (flag) Warn("affinity check called without support, disregarding");
  return 1;
}
