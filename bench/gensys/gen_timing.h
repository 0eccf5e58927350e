// Times repeated generations of one system matrix: wall and CPU seconds
// (user + system, which other processes on the machine do not inflate), each
// sorted, and the number of weights. Shared by the generation benchmarks.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "arg/arg.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"

struct gen_timing {
  bool ok = false;
  long nwt = 0;
  std::vector<double> wall, cpu;  // ascending
};

inline double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

inline gen_timing time_generation(const arg_list* ap, const char* group, int repeats) {
  gen_timing r;
  for (int k = 0; k < repeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    sp_matrix* sp = gen_sp_arg(ap, group, nullptr, nullptr, nullptr, 0);
    r.cpu.push_back(cpu_seconds() - c0);
    r.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!sp) return r;
    r.nwt = sp->nwt;
    sp_free(sp);
  }
  std::sort(r.wall.begin(), r.wall.end());
  std::sort(r.cpu.begin(), r.cpu.end());
  r.ok = true;
  return r;
}
