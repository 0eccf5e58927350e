// On-the-fly projection against the stored matrix of the same geometry:
// forward and back projection of one 128 x 128 slice with 1 and 2 threads,
// beside the generator's matrix applied by the sparse library. Prints the
// minimum and median of several repeats. Not a test.
//
//   build/bench/bench_dsc [system] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "dsc/dsc_proj.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

namespace {

// These must match the nx, ny, nb and na lines given to the argument list below.
constexpr int NX = 128, NY = 128, NB = 160, NA = 180;

// Runs f the given number of times and sorts the times. The median is t[size / 2]: index 2 of 5,
// or the upper middle of an even count.
void report(const char* what, const std::function<void()>& f, int repeats) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  std::printf("%-34s min %9.2f ms  median %9.2f ms  (%d runs)\n", what, t.front(), t[t.size() / 2], repeats);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for a non-number, which selects model 0.
  const int system = argc > 1 ? std::atoi(argv[1]) : 2;
  // At least one repeat, so t.front() in report always exists.
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> lines = {"system " + std::to_string(system), "nx 128", "ny 128", "nb 160", "na 180",
                                    "orbit 180", "orbit_start 0", "pixel_size 1", "ray_spacing 1", "support all"};
  // Model 5 gets one extra line, tri_width 1.5.
  if (system == 5) lines.push_back("tri_width 1.5");
  std::vector<const char*> p;
  // The pointers stay valid while lines lives; arg_create copies the strings.
  for (auto& s : lines) p.push_back(s.c_str());
  arg_list* ap = arg_create(p.data(), int(p.size()), 0);

  // Fixed seed 1, so every run uses the same image and sinogram.
  std::mt19937 rng(1);
  std::vector<float> x(NX * NY), y(NB * NA), out_s(NB * NA), out_i(NX * NY);
  for (auto& v : x) v = std::normal_distribution<float>()(rng);
  for (auto& v : y) v = std::normal_distribution<float>()(rng);
  // Every pixel is in the mask.
  std::vector<unsigned char> mask(NX * NY, 1);

  std::printf("model %d, %dx%d image, %dx%d sinogram\n", system, NX, NY, NB, NA);
  for (int nthread : {1, 2}) {
    const std::string n = std::to_string(nthread);
    report(("dsc,proj  nthread " + n).c_str(), [&] {
      // The output is cleared before every timed forward run; the back projection output is not.
      std::fill(out_s.begin(), out_s.end(), 0.0f);
      dsc_proj_top(out_s.data(), x.data(), mask.data(), ap, NX, NY, NB, NA, 1, 0, 1, nthread, 0);
    }, repeats);
    report(("dsc,back  nthread " + n).c_str(), [&] {
      dsc_back_top(out_i.data(), y.data(), mask.data(), ap, NX, NY, NB, NA, 1, 0, 1, nthread, 0);
    }, repeats);
  }

  sp_matrix* sp = nullptr;
  // Timed once; the lambda frees any earlier matrix before generating the next.
  report("generate row-grouped matrix", [&] {
    if (sp) sp_free(sp);
    sp = gen_sp_arg(ap, "row", nullptr, nullptr, nullptr, 0);
  }, 1);
  // The benchmark exits with status 1 when generation failed.
  if (!sp) return 1;
  std::printf("stored matrix: %d weights\n", sp->nwt);
  for (int nthread : {1, 2}) {
    const std::string n = std::to_string(nthread);
    // Same inputs and thread counts as the on-the-fly runs above, so the times compare directly.
    report(("stored forward  nthread " + n).c_str(),
           [&] { sp3_proj(out_s.data(), x.data(), sp, 1, 0, 1, nthread, 0); }, repeats);
    report(("stored back  nthread " + n).c_str(),
           [&] { sp3_back(out_i.data(), y.data(), nullptr, sp, nullptr, 1, 0, 1, nthread, 0); }, repeats);
  }
  // The matrix is freed before the argument list it was generated from.
  sp_free(sp);
  arg_free(ap);
  return 0;
}
