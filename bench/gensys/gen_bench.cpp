// Generation of a 256 x 256 image, 256 bins x 180 angles system matrix with
// model 9 (linear interpolation, about 22 million weights) and model 2
// (strip integrals), in column and row grouping. Prints the minimum and the
// median wall time of the given number of repeats, the minimum CPU time
// (user + system, which the other builds on this machine do not inflate),
// and weights per second at the minimum wall time.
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

// Usage: bench_gensys [repeats] [threads]; threads (of both passes)
// default to the generator's own choice.
int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  if (argc > 2) gen_set_threads(std::atoi(argv[2]));
  struct Case {
    const char* name;
    int system;
    const char* group;
  } cases[] = {{"model 9, col", 9, "col"}, {"model 9, row", 9, "row"},
               {"model 2, col", 2, "col"}, {"model 2, row", 2, "row"}};

  for (const Case& c : cases) {
    const std::string sys = "system " + std::to_string(c.system);
    const char* lines[] = {"nx 256", "ny 256", "nb 256", "na 180", "support all", sys.c_str()};
    arg_list* ap = arg_create(lines, 6, 0);
    const gen_timing g = time_generation(ap, c.group, repeats);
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
