// Generation of a 128 x 128 image, 128 bins x 256 angles system matrix on a
// ring of 100 pixels with the ring models: 3 (angle of view averaged over
// 1, 2 and 4 x 4 points of each pixel), 6 (angle of view at the centre) and
// 7 (footprint over each bin), column grouping, support the ellipse of radius 62.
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
    const char* name;
    std::vector<std::string> keys;
  } cases[] = {
      {"model 3, subdivide 1", {"system 3", "subdivide 1", "ring_radius 100"}},
      {"model 3, subdivide 2", {"system 3", "subdivide 2", "ring_radius 100"}},
      {"model 3, subdivide 4", {"system 3", "subdivide 4", "ring_radius 100"}},
      {"model 6", {"system 6", "ring_rad 100"}},
      {"model 7", {"system 7", "ring_radius 100"}},
  };

  for (const Case& c : cases) {
    std::vector<std::string> text = {"nx 128",       "ny 128", "nb 128", "na 256",
                                     "pixel_size 1", "support ellipse 0 0 62 62"};
    text.insert(text.end(), c.keys.begin(), c.keys.end());
    std::vector<const char*> lines;
    for (auto& s : text) lines.push_back(s.c_str());
    arg_list* ap = arg_create(lines.data(), int(lines.size()), 0);
    const gen_timing g = time_generation(ap, "col", repeats);
    arg_free(ap);
    if (!g.ok) return std::fprintf(stderr, "generation failed\n"), 1;
    const long nwt = g.nwt;
    const std::vector<double>& t = g.wall;
    const std::vector<double>& cpu = g.cpu;
    std::printf("%-22s %9ld weights  min %6.3f s  median %6.3f s  (cpu min %6.3f s)  %6.1f M weights/s\n", c.name,
                nwt, t.front(), t[t.size() / 2], cpu.front(), nwt / t.front() / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
