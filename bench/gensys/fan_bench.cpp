// Generation with the fan-beam models: a 128 x 128 image, 192 bins x 180
// angles over a full turn, source 400 pixels from the detector on a circular
// orbit of radius 128, column grouping (model 13 also in row grouping).
// Prints the minimum and the median wall time of the given number of
// repeats, the minimum CPU time (user + system, which other builds on the
// machine do not inflate) and weights per second at the minimum wall time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


#include "arg/arg.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"
#include "gen_timing.h"

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  struct Case {
    int system;
    const char* group;
    const char* width;
  } cases[] = {{8, "col", "strip_width 1"},  {13, "col", "strip_width 1"}, {13, "row", "strip_width 1"},
               {13, "col", "strip_width 0"}, {14, "col", "strip_width 1"}, {15, "col", "strip_width 1"},
               {16, "col", "strip_width 1"}, {17, "col", "strip_width 1"}, {18, "col", "strip_width 1"}};

  for (const Case& c : cases) {
    const std::string sys = "system " + std::to_string(c.system);
    const char* scale = c.system == 8 ? "scale 1" : "scale 0";
    const char* lines[] = {"nx 128",          "ny 128",      "nb 192",   "na 180",      "orbit 360", "pixel_size 1",
                           "src_det_dis 400", "support all", c.width,    scale,         sys.c_str()};
    arg_list* ap = arg_create(lines, int(sizeof lines / sizeof *lines), 0);
    const gen_timing g = time_generation(ap, c.group, repeats);
    arg_free(ap);
    if (!g.ok) return std::fprintf(stderr, "generation failed\n"), 1;
    const long nwt = g.nwt;
    const std::vector<double>& t = g.wall;
    const std::vector<double>& cpu = g.cpu;
    std::printf("model %2d %s %-15s %9ld weights  min %6.3f s  median %6.3f s  (cpu min %6.3f s)  %6.1f M weights/s\n",
                c.system, c.group, c.width, nwt, t.front(), t[t.size() / 2], cpu.front(), nwt / t.front() / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
