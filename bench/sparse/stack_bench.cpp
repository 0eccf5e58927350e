// Stacks, threads and blocks of the projection engine on the 256 x 256
// image, 256 bins x 180 angles matrix of bench_proj (two interpolation
// weights per pixel and angle, 22.1 million weights), row and column
// grouping:
//   - per-slice time of forward and back projection for stacks of 1, 4, 16
//     and 64 slices, 1 and 2 threads, and its ratio to one slice;
//   - a pass over all 180 single-angle blocks (forward and back, compact
//     form) against one whole forward plus back projection.
// Every time is the minimum of the given number of repeats (median shown
// too).
//
// Usage: bench_stack [repeats [grouping [direction [max_nz [kernels]]]]]
//   grouping row, col or all; direction forward, back or all: only those
//   lines (and no block pass unless both are all). kernels "wide" (the
//   default: the widest vector forms the processor has), "256" or "plain";
//   "compare" times the 512-bit and 256-bit forms call by call, alternating,
//   and prints both. With BENCH_CPU_TIME set in the environment, times are
//   processor time of all threads instead of wall time; BENCH_CHUNK_WEIGHTS
//   sets the weights per chunk of increment sweeps (sp_kernels.h).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "sparse/sp_kernels.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

namespace {

struct Timing {
  double min_ms, median_ms;
};

// Wall time, or with cpu_time set the process's processor time (all
// threads), which a busy machine disturbs less.
bool cpu_time = false;

double now_ms() {
  if (cpu_time) {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return 1e3 * ts.tv_sec + 1e-6 * ts.tv_nsec;
  }
  return 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Timing measure(int repeats, const std::function<void()>& f) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) {
    const double t0 = now_ms();
    f();
    t.push_back(now_ms() - t0);
  }
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

void check(int ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_stack: %s failed\n", what);
    std::exit(1);
  }
}

// Column j lists, for each angle, the two bins around the projected pixel
// centre with linear-interpolation weights (zero weights left out).
sp_matrix* linear_interp_matrix(int nx, int ny, int nb, int na) {
  std::vector<uint32_t> ix;
  std::vector<float> val;
  std::vector<int32_t> len(size_t(nx) * ny), off(size_t(nx) * ny);
  for (int iy = 0; iy < ny; ++iy)
    for (int jx = 0; jx < nx; ++jx) {
      const int j = jx + iy * nx;
      off[j] = int32_t(ix.size());
      for (int ia = 0; ia < na; ++ia) {
        const double th = M_PI * ia / na;
        const double u = (jx - (nx - 1) / 2.0) * std::cos(th) + (iy - (ny - 1) / 2.0) * std::sin(th) + (nb - 1) / 2.0;
        const double b0 = std::floor(u), w1 = u - b0;
        const int b = int(b0);
        if (b >= 0 && b < nb && 1 - w1 != 0) ix.push_back(uint32_t(b + ia * nb)), val.push_back(float(1 - w1));
        if (b + 1 >= 0 && b + 1 < nb && w1 != 0) ix.push_back(uint32_t(b + 1 + ia * nb)), val.push_back(float(w1));
      }
      len[j] = int32_t(ix.size()) - off[j];
    }
  sp_matrix* sp = sp_new("bench");
  check(sp != nullptr, "sp_new");
  sp->group_type = sp_group_col, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  sp->nx = nx, sp->ny = ny, sp->nb = nb, sp->na = na, sp->nwt = int32_t(ix.size());
  check(sp_alloc(sp), "sp_alloc");
  std::memset(sp->support, 1, size_t(nx) * ny);
  std::memcpy(sp->length, len.data(), len.size() * 4);
  std::memcpy(sp->offset, off.data(), off.size() * 4);
  std::memcpy(sp->index, ix.data(), ix.size() * 4);
  std::memcpy(sp->value, val.data(), val.size() * 4);
  check(sp_final(sp, 0, 0), "sp_final");
  return sp;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string only_group = argc > 2 ? argv[2] : "all", only_dir = argc > 3 ? argv[3] : "all";
  const int max_nz = argc > 4 ? std::atoi(argv[4]) : 64;
  const std::string kernels = argc > 5 ? argv[5] : "wide";
  const bool compare = kernels == "compare";
  cpu_time = std::getenv("BENCH_CPU_TIME") != nullptr;
  if (const char* w = std::getenv("BENCH_CHUNK_WEIGHTS")) sp_kernels::set_chunk_weights(std::atoll(w));
  sp_kernels::set_vector(kernels != "plain");
  sp_kernels::set_wide_vector(kernels == "wide" || compare);
  const int nx = 256, ny = 256, nb = 256, na = 180;
  sp_matrix* col = linear_interp_matrix(nx, ny, nb, na);
  sp_matrix* row = sp_reverse_grouping_start(col, 0);
  check(row != nullptr, "sp_reverse_grouping_start");
  const size_t nxy = size_t(nx) * ny, nba = size_t(nb) * na;
  std::printf("matrix %dx%d pixels, %d bins x %d angles, nwt=%d; min (median) of %d runs, ms per slice\n", nx, ny, nb,
              na, col->nwt, repeats);
  std::mt19937 rng(1);
  std::normal_distribution<float> g;
  const int maxz = 64;
  std::vector<float> x(nxy * maxz), y(nba * maxz), xo(x.size()), yo(y.size());
  for (auto& v : x) v = g(rng);
  for (auto& v : y) v = g(rng);

  std::printf("%-10s %-5s %3s %5s %16s %8s\n", "direction", "group", "thr", "nz", "ms per slice", "ratio");
  for (sp_matrix* sp : {row, col})
    for (int forward = 1; forward >= 0; --forward)
      for (int nt : {1, 2}) {
        if (only_group != "all" && only_group != (sp == row ? "row" : "col")) continue;
        if (only_dir != "all" && only_dir != (forward ? "forward" : "back")) continue;
        double one = 0;
        for (int nz : {1, 4, 16, 64}) {
          if (nz > max_nz) continue;
          const int reps = nz >= 16 ? std::max(2, repeats / 2) : repeats;
          auto call = [&] {
            if (forward)
              check(sp3_proj(yo.data(), x.data(), sp, nz, 0, 1, nt, 0), "sp3_proj");
            else
              check(sp3_back(xo.data(), y.data(), nullptr, sp, nullptr, nz, 0, 1, nt, 0), "sp3_back");
          };
          Timing t, t256{};
          if (compare) {
            std::vector<double> a, b;
            for (int r = 0; r < reps; ++r)
              for (int wide = 1; wide >= 0; --wide) {
                sp_kernels::set_wide_vector(wide == 1);
                (wide ? a : b).push_back(measure(1, call).min_ms);
              }
            std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
            t = {a.front(), a[a.size() / 2]}, t256 = {b.front(), b[b.size() / 2]};
          } else {
            t = measure(reps, call);
          }
          if (nz == 1) one = t.min_ms;
          std::printf("%-10s %-5s %3d %5d %7.2f (%6.2f) %8.2f", forward ? "forward" : "back",
                      sp == row ? "row" : "col", nt, nz, t.min_ms / nz, t.median_ms / nz, t.min_ms / nz / one);
          if (compare)
            std::printf("   256-bit %7.2f (%6.2f), 512/256 %.2f", t256.min_ms / nz, t256.median_ms / nz,
                        t.min_ms / t256.min_ms);
          std::printf("\n");
        }
      }

  for (int nt : {1, 2}) {
    if (only_group != "all" || only_dir != "all") break;
    Timing whole = measure(repeats, [&] {
      check(sp3_proj(yo.data(), x.data(), row, 1, 0, 1, nt, 0), "sp3_proj");
      check(sp3_back(xo.data(), y.data(), nullptr, row, nullptr, 1, 0, 1, nt, 0), "sp3_back");
    });
    Timing blocks = measure(repeats, [&] {
      for (int k = 0; k < na; ++k) {
        check(sp3_proj_compact(yo.data(), x.data(), row, 1, k, na, nt, 0), "sp3_proj_compact");
        check(sp3_back_compact(xo.data(), y.data(), row, nullptr, 1, k, na, nt, 0), "sp3_back_compact");
      }
    });
    std::printf("row, %d thr: whole forward + back %.2f ms; 180 single-angle blocks forward + back %.2f ms (%.2fx)\n",
                nt, whole.min_ms, blocks.min_ms, blocks.min_ms / whole.min_ms);
  }
  sp_free(row);
  sp_free(col);
  return 0;
}
