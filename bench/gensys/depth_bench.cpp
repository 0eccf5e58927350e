// Generation time of models 0, 4, 10 and 12 at sizes of everyday use, in
// column and row grouping: median of five runs each, with the weights per
// second. Run by hand (target bench_gensys_depth); never by the tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "arg/arg.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"

namespace {

// A label for the printout and the argument lines of one geometry.
struct Case {
  const char* name;
  std::vector<std::string> lines;
};

// A "psf n n" line, then n rows of weights from 1 to 5, from (px * 7 + py * 3) % 5 + 1. For
// example, px 1, py 0 gives 3.
std::vector<std::string> kernel(int n) {
  std::vector<std::string> t = {"psf " + std::to_string(n) + " " + std::to_string(n)};
  for (int py = 0; py < n; ++py) {
    std::string row;
    for (int px = 0; px < n; ++px) row += std::to_string(1 + (px * 7 + py * 3) % 5) + " ";
    t.push_back(row);
  }
  return t;
}

}  // namespace

int main() {
  std::vector<Case> cases = {
      {"model 0, 256x256, 7x7 kernel", {"nx 256", "ny 256", "system 0", "support all"}},
      {"model 4, 128x128, nb 128, na 120",
       {"nx 128", "ny 128", "nb 128", "na 120", "orbit 360", "orbit_start 0", "pixel_size 1", "ray_size 1",
        "hole_length 20", "rot_rad_x 120", "rot_rad_y 100", "system 4", "support all"}},
      {"model 10, 128x128, nb 128, na 120",
       {"nx 128", "ny 128", "nb 128", "na 120", "orbit 360", "pixel_size 4", "obj2det_x 40", "system 10",
        "support all"}},
      {"model 12, 128x128, nb 128, na 120",
       {"nx 128", "ny 128", "nb 128", "na 120", "orbit 360", "pixel_size 4", "fwhm_detector 3",
        "fwhm_collimator0 1", "fwhm_slope 0.03", "obj2det_x 300", "system 12", "support all"}},
  };
  // Only model 0 gets the 7 x 7 kernel lines.
  for (auto& s : kernel(7)) cases[0].lines.push_back(s);

  // The generator's warnings and notes go nowhere while timing.
  const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
  // Each case is generated five times in each grouping.
  for (auto& c : cases) {
    std::vector<const char*> p;
    for (auto& s : c.lines) p.push_back(s.c_str());
    arg_list* ap = arg_create(p.data(), int(p.size()), 0);
    for (const char* group : {"col", "row"}) {
      std::vector<double> secs;
      long nwt = 0;
      for (int rep = 0; rep < 5; ++rep) {
        // stdout and stderr go to /dev/null only while the generator runs.
        dup2(null, 1), dup2(null, 2);
        const auto t0 = std::chrono::steady_clock::now();
        sp_matrix* sp = gen_sp_arg(ap, group, nullptr, nullptr, nullptr, 0);
        const auto t1 = std::chrono::steady_clock::now();
        // Flushed before restoring, so buffered generator output still goes to /dev/null.
        std::fflush(stdout), std::fflush(stderr);
        dup2(out, 1), dup2(err, 2);
        // Output is already restored here, so the failure message reaches the terminal.
        if (!sp) {
          std::printf("%s: generation failed\n", c.name);
          std::fflush(stdout);
          return 1;
        }
        // Every repeat gives the same count; the last one is kept.
        nwt = sp->nwt;
        sp_free(sp);
        // Only the generation call is timed, not the redirection or the free.
        secs.push_back(std::chrono::duration<double>(t1 - t0).count());
      }
      std::sort(secs.begin(), secs.end());
      // With five sorted times, secs[2] is the median and secs[0] the minimum. Rate = nwt / median
      // / 1e6; for example, 10e6 weights in 0.5 s prints 20.0.
      std::printf("%-36s %-4s %10ld weights  median %8.3f s  (min %.3f)  %6.1f M weights/s\n", c.name, group, nwt,
                  secs[2], secs[0], nwt / secs[2] / 1e6);
      std::fflush(stdout);
    }
    // The list is freed after both groupings have used it.
    arg_free(ap);
  }
  return 0;
}
