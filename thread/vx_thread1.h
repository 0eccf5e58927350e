// Thread range splitter and thread pool for the projections.
//
// vx_thread1_ranges gives each of nthread threads a contiguous share of the
// strided range i_start, i_start + i_inc, ... < i_end; the shares are in
// thread order, cover the range once and differ in size by at most one.
// Thread t then visits start, start + inc, ... while the index is below end.
//
// vx_thread1_tops runs one work function on nthread POSIX threads and joins
// them all. Work functions must not call the interpreter's API; each writes
// only the part of the output its ithread owns. Messages name the unit
// "vx,thread1" (pool, core count) or "vx,ranges" (splitter).
#pragma once

// Work function: returns non-zero on success.
typedef int (*vx_thread1_fun)(void* argument, int ithread, int nthread);

// One record per thread for the duration of a run.
struct vx_thread1_rec {
  vx_thread1_fun function;
  void* argument;  // the shared argument, or this thread's own
  int ithread;     // 0 .. nthread-1
  int nthread;
  int result;      // status returned by function, 0 until it returns
};

// Called once after all threads are joined, with the nthread records.
typedef int (*vx_thread1_wrap)(vx_thread1_rec* records, int nthread);

enum { vx_thread1_fixed = 32 };  // records kept without a heap allocation

// Share of thread ithread (0 <= ithread < nthread) of the range; status.
int vx_thread1_ranges(int* start, int* inc, int* end, int i_start, int i_inc, int i_end, int ithread, int nthread,
                      int chat);

// Runs function on nthread threads with either one shared argument ps or a
// per-thread argument array pps (exactly one must be given). With nthread 1
// the function runs on the calling thread. A run fails when any thread
// returns 0, after every thread has been joined; the failure names the
// first failing thread. nthread < 1 runs nothing and succeeds. affinity may
// be null.
int vx_thread1_tops(vx_thread1_fun function, vx_thread1_wrap fun_wrap, void* ps, void** pps, int nthread,
                    const int* affinity);
// vx_thread1_tops with the shared argument ps; chat is not used.
int vx_thread1_top(vx_thread1_fun function, vx_thread1_wrap fun_wrap, void* ps, int nthread, int chat);

// Number of online cores; want -1: 0 cores fails; want 0: 0 cores gives 1
// with a warning; want > 0: fails when fewer than want cores are found.
// Returns the count found, 0 on failure.
int vx_thread1_ncore(int want);

// No affinity support: a non-zero flag only warns. Returns 1.
int vx_thread1_affinity_check(int flag);
