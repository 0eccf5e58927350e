// The once-only warnings of the fan-beam models 8, 15 and 17: printed by
// exactly one of several threads, and never again while the module stays
// loaded. The flags are process-wide, so this runs as its own program, in
// one ordered test.
#include <thread>

#include "gen_fixture.h"

using namespace gent;

namespace {

// An 8 x 8 image on a detector of 4 bins: the outer pixels miss it.
std::vector<std::string> narrow(int sys) {
  std::vector<std::string> t = {"nx 8", "ny 8", "nb 4", "na 3", "orbit_start 0", "pixel_size 1", "src_det_dis 100",
                                "obj2det_x 20", "support all", "system " + std::to_string(sys)};
  t.push_back(sys == 8 ? "scale 1" : "scale 0");
  return t;
}

}  // namespace

TEST(FanOnce, OutsidePixelWarningsPrintOnceAcrossThreadsAndGenerations) {
  // Model 17: eight threads, each on its own copy of the record, all reach
  // the warning at once.
  Model m(17, narrow(17));
  ASSERT_TRUE(m.ok);
  std::vector<gen_geom> copies(8, *m.g);
  std::string err = stderr_of([&] {
    std::vector<std::thread> threads;
    for (auto& g : copies)
      threads.emplace_back([&g] {
        for (int ia = 0; ia < g.na; ++ia)
          for (int iy = 0; iy < g.ny; ++iy)
            for (int ix = 0; ix < g.nx; ++ix) g.bin_support(ix, iy, ia, &g);
      });
    for (auto& t : threads) t.join();
  });
  EXPECT_EQ(count_of(err, "PIXEL OUTSIDE FOV"), 1) << err;
  EXPECT_EQ(count_of(err, "IGNORING THIS TRUNCATION! bmin="), 1) << err;
  EXPECT_EQ(count_of(err, "THIS IS THE LAST WARNING!"), 1) << err;
  EXPECT_EQ(generate_err(narrow(17)).find("WARN sys17"), std::string::npos);

  // Models 8 and 15: the first generation warns once, at the first pixel
  // (the corner at ix = iy = 0, angle 0), the second not at all.
  struct Case {
    int sys;
    std::vector<std::string> warns;
  } cases[] = {
      {8, {"PIXEL OUTSIDE FOV, ix,y=0,0 ia=0", "IGNORING THIS TRUNCATION!", "THIS IS THE LAST WARNING!"}},
      {15, {"\nPIXEL OUTSIDE FOV, ix=0 iy=0 ia=0", "THIS IS THE LAST WARNING!"}},
  };
  for (auto& c : cases) {
    const std::string unit = c.sys == 8 ? "sys08" : "sys15";
    std::string first = generate_err(narrow(c.sys));
    for (auto& w : c.warns) EXPECT_TRUE(has_line(first, "WARN", unit, w)) << first;
    EXPECT_EQ(count_of(first, "WARN " + unit), c.sys == 8 ? 4 : 3) << first;
    EXPECT_EQ(count_of(first, c.sys == 8 ? "ibmin,max=" : "IGNORING THIS TRUNCATION! bmin="), 1) << first;
    std::string second = generate_err(narrow(c.sys));
    EXPECT_EQ(second.find("WARN " + unit), std::string::npos) << second;
  }
}
