// Model 12's four once-only warnings: each printed by exactly one of several
// threads, and never again while the module stays loaded. The flags are
// process-wide, so this runs as its own program, in one ordered test.
#include <thread>

#include "gen_fixture.h"

using namespace gent;

namespace {

// Centres 14.5 +- 4.5 bins, FWHM 2 bins: each pixel's bins lie in 8 .. 21.
std::vector<std::string> gaussian(const std::vector<std::string>& extra) {
  std::vector<std::string> t = extra;
  for (const char* s : {"nx 8", "ny 6", "nb 30", "na 4", "orbit 360", "fwhm_detector 2", "support all", "system 12"})
    t.push_back(s);
  return t;
}

}  // namespace

TEST(DepthOnce, GaussianWarningsPrintOnceAcrossThreadsAndGenerations) {
  // A camera 2 from the centre: the pixels beyond it have negative depths.
  // Eight threads, each on its own copy of the record, reach the warning.
  Model m(12, gaussian({"obj2det_x 2"}));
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
  EXPECT_EQ(count_of(err, "WARN sys12"), 1) << err;
  EXPECT_EQ(count_of(err, "pixel hits detector!? zeroed"), 1) << err;
  EXPECT_EQ(generate_err(gaussian({"obj2det_x 2"})).find("WARN sys12"), std::string::npos);

  // The others, in an order where each geometry meets only flags still set.
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> warns;
  } cases[] = {
      {{"bin_min 10"}, {"pixel projects outside FOV bmin=", "using bin_min=10. last warning!"}},
      {{"bin_max 20"}, {"pixel projects outside FOV bmax=", "using bin_max=20. last warning!"}},
      {{"bin_min 20"}, {"Truncated Gaussian at( "}},
  };
  for (auto& c : cases) {
    std::string first = generate_err(gaussian(c.keys));
    EXPECT_EQ(count_of(first, "WARN sys12"), int(c.warns.size())) << first;
    for (auto& w : c.warns) EXPECT_NE(first.find(": " + w), std::string::npos) << w << "\n" << first;
    std::string second = generate_err(gaussian(c.keys));
    EXPECT_EQ(second.find("WARN sys12"), std::string::npos) << second;
  }
}
