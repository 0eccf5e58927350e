// The once-only warnings of the models: printed by exactly one of several
// threads, and never again while the module stays loaded. The flags are
// process-wide, so this runs as its own program, in one ordered test.
#include <thread>

#include "gen_fixture.h"

using namespace gent;

TEST(GenOnce, OutsidePixelWarningsPrintOnceAcrossThreadsAndGenerations) {
  // Model 11 with bins from 4 on: many pixels fall short. Eight threads,
  // each on its own copy of the record, all reach the warning at once.
  Model m(11, parallel(11, {"bin_min 4"}));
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
  EXPECT_EQ(count_of(err, "Pixel outside FOV"), 1) << err;
  EXPECT_EQ(count_of(err, "LAST Warning!"), 1) << err;
  EXPECT_EQ(count_of(generate_err(parallel(11, {"bin_min 4"})), "Pixel outside FOV"), 0);

  // The other models: the first generation warns once, the second not at all.
  struct Case {
    int sys;
    std::vector<std::string> keys;
    std::vector<std::string> raw;  // plain text on standard error
    std::vector<std::pair<const char*, std::string>> warns;  // unit, WARN text
  } cases[] = {
      {2, {"bin_min 3", "bin_max 11"}, {"\nNote! Pixel outside FOV, ix=0 iy=0 ia=0 bb=2 bmin=2 - IGNORING.\n"},
       {{"sys02", "LAST Warning!"}}},
      {9, {"bin_min 4"}, {},
       {{"sys09", "Pixel outside FOV, ix,y=0,0 ia=0"}, {"sys09", "bb=3 bmin=3 - IGNORING"}, {"sys09", "Last message!"}}},
      {5, {"bin_min 6", "bin_max 7"}, {}, {{"sys05", "bmin > bmax => fix this bug later! (last warning)"}}},
  };
  for (auto& c : cases) {
    std::string first = generate_err(parallel(c.sys, c.keys));
    for (auto& r : c.raw) EXPECT_EQ(count_of(first, r), 1) << first;
    for (auto& [unit, w] : c.warns) EXPECT_TRUE(has_line(first, "WARN", unit, w)) << first;
    EXPECT_EQ(count_of(first, "WARN sys"), int(c.warns.size())) << first;
    std::string second = generate_err(parallel(c.sys, c.keys));
    EXPECT_EQ(second.find("WARN sys"), std::string::npos) << second;
    EXPECT_EQ(second.find("Pixel outside"), std::string::npos) << second;
  }
}
