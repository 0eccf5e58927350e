// Timings of the sparse-matrix library on a column-grouped matrix of
// 128 x 128 pixels, 180 angles of 185 bins, 3 bins per pixel and angle
// (8.8 million weights): the index-range check that every read and every
// view of a buffer runs, next to one forward projection of the same matrix
// for scale, reading the written file, and transposition.
// Prints the minimum and the median of the given number of repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

namespace {

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, int repeats, const std::function<void()>& f) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) t.push_back(seconds(f));
  std::sort(t.begin(), t.end());
  std::printf("%-28s min %8.2f ms  median %8.2f ms\n", what, 1e3 * t.front(), 1e3 * t[t.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  const int nx = 128, ny = 128, nb = 185, na = 180, per = 3;
  sp_matrix* sp = sp_new("bench");
  sp->group_type = sp_group_col, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  sp->nx = nx, sp->ny = ny, sp->nb = nb, sp->na = na, sp->nwt = nx * ny * na * per;
  if (!sp_alloc(sp)) return 1;
  uint32_t* ix = sp_index4(sp);
  float* v = sp_value4(sp);
  int at = 0;
  for (int j = 0; j < nx * ny; ++j) {
    sp->support[j] = 1;
    sp->offset[j] = at;
    sp->length[j] = na * per;
    int ib = (j % nx) * (nb - per) / nx;
    for (int ia = 0; ia < na; ++ia)
      for (int b = 0; b < per; ++b, ++at) ix[at] = uint32_t(ia * nb + ib + b), v[at] = 1.0f / float(1 + b);
  }
  if (!sp_final(sp, 0, 0)) return 1;
  std::printf("nwt=%d, %.1f MB of index and values\n", sp->nwt, 8e-6 * sp->nwt);

  report("index-range check", repeats, [&] {
    if (!sp_check_index_range(sp)) std::exit(1);
  });
  std::vector<float> x(size_t(nx) * ny, 1.0f), y(size_t(nb) * na);
  report("forward projection", repeats, [&] {
    if (!sp_project(y.data(), x.data(), sp, 0)) std::exit(1);
  });
  const std::string name = "/tmp/wtf_bench_" + std::to_string(getpid()) + ".wtf";
  std::remove(name.c_str());
  report("write file", 1, [&] {
    if (!sp_write_file(name.c_str(), sp, nullptr, nullptr, 0)) std::exit(1);
  });
  report("read file (with check)", repeats, [&] {
    sp_matrix* back = sp_read_file(name.c_str(), nullptr, 0);
    if (!back) std::exit(1);
    sp_free(back);
  });
  report("transpose to rows", repeats, [&] {
    sp_matrix* t = sp_reverse_grouping_start(sp, 0);
    if (!t) std::exit(1);
    sp_reverse_grouping_finish(t);
  });
  std::remove(name.c_str());
  sp_free(sp);
  return 0;
}
