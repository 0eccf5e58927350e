// Times the penalty differences on a 256 x 256 x 64 single image with the 13
// offsets of a half 3 x 3 x 3 neighbourhood: forward and back for each
// operator, and the tight and leak weights. Prints the median and minimum of
// `reps` runs (first argument, default 9) and the time per voxel and offset.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "penalty/regdiff.h"

namespace {

// Runs `f` once untimed, then `reps` timed runs, and prints the median and minimum in
// milliseconds; the time per voxel and offset uses the minimum divided by `per`.
void report(const char* what, int reps, double per, const std::function<int()>& f) {
  f();  // warm up
  std::vector<double> t;
  for (int r = 0; r < reps; ++r) {
    auto a = std::chrono::steady_clock::now();
    // A zero return from the timed call ends the benchmark with status 1.
    if (!f()) std::exit(1);
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  // After sorting, the median is the middle element, t[reps / 2]; with 9 runs that is t[4].
  std::printf("%-26s median %8.2f ms, min %8.2f ms, %5.2f ns per voxel and offset\n", what, 1e3 * t[t.size() / 2],
              1e3 * t[0], 1e9 * t[0] / per);
}

}  // namespace

int main(int argc, char** argv) {
  // A zero, negative or non-numeric argument becomes 1 run.
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int nx = 256, ny = 256, nz = 64, N = nx * ny * nz;
  std::vector<int> offsets;
  // Keeping only positive linear offsets takes one of each opposite pair of the 26 neighbours. For
  // example, (dx, dy) = (-1, 1) gives -1 + 256 = 255 and is kept, while (1, -1) gives -255 and is
  // dropped. That leaves 1 + 3 + 9 = 13 offsets.
  for (int dz = 0; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int o = dx + nx * dy + nx * ny * dz;
        if (o > 0) offsets.push_back(o);
      }
  const int K = int(offsets.size());
  // The fixed seed gives the same random image on every run.
  std::mt19937 rng(1);
  std::normal_distribution<float> g;
  const size_t n = static_cast<size_t>(N), nk = n * static_cast<size_t>(K);
  std::vector<float> x(n), d(nk), back(n), mask(n, 0.0f), wk(nk);
  for (auto& v : x) v = g(rng);
  // The mask is 1 in the interior and 0 on every border face of the volume.
  for (int z = 1; z < nz - 1; ++z)
    for (int y = 1; y < ny - 1; ++y)
      for (int i = 1; i < nx - 1; ++i) mask[size_t(i + nx * (y + ny * z))] = 1;
  const int dims[3] = {nx, ny, nz};
  // 256 * 256 * 64 voxels times 13 offsets gives 54,525,952 voxel-offset pairs.
  const double per = double(N) * K;
  std::printf("regdiff: %d x %d x %d image, %d offsets, %d runs\n", nx, ny, nz, K, reps);
  for (auto [order, power] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, -1}}) {
    char name[64];
    std::snprintf(name, sizeof name, "forw order %d power %2d", order, power);
    report(name, reps, per, [&] { return penalty_diff_forw(d.data(), x.data(), N, offsets.data(), K, 1, order, power); });
    std::snprintf(name, sizeof name, "back order %d power %2d", order, power);
    // The back call reads `d`, which the forward call just above filled with the same order and
    // power.
    report(name, reps, per, [&] { return penalty_diff_back(back.data(), d.data(), N, offsets.data(), K, 1, order, power); });
  }
  for (int order : {1, 2}) {
    char name[64];
    std::snprintf(name, sizeof name, "wk tight order %d", order);
    report(name, reps, per, [&] { return penalty_diff_wk_tight(wk.data(), mask.data(), dims, 3, offsets.data(), K, 1, order); });
    std::snprintf(name, sizeof name, "wk leak order %d", order);
    report(name, reps, per, [&] { return penalty_diff_wk_leak(wk.data(), mask.data(), dims, 3, offsets.data(), K, 1, order); });
  }
  return 0;
}
