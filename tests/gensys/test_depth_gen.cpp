// Generated matrices of models 0, 1, 4, 10 and 12 in column, row and bump
// grouping against the models evaluated directly, on a support with holes;
// the blur by a unit kernel as the identity on the support.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "gen_fixture.h"

using namespace gent;

namespace {

// A generated matrix, freed by sp_free, together with everything printed on both streams while it
// was made.
struct Gen {
  Matrix sp;
  std::string out, err;
};

// Generates with the given grouping and the mask passed as a "support array" of mask-length bytes;
// sp is null if generation fails.
Gen generate(const std::vector<std::string>& lines, const char* group, const std::vector<uint8_t>& support) {
  Text t = text(lines);
  Gen g;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  g.sp.reset(gen_sp_arg(t.get(), group, "support array", nullptr, support.data(), 0, long(support.size())));
  g.err = testing::internal::GetCapturedStderr();
  g.out = testing::internal::GetCapturedStdout();
  return g;
}

// Every pixel but every fifth, the first included.
std::vector<uint8_t> holes(int n) {
  // For example, n=10 gives zeros at pixels 0 and 5.
  std::vector<uint8_t> m(size_t(n), 1);
  for (size_t j = 0; j < m.size(); j += 5) m[j] = 0;
  return m;
}

struct Scratch {
  // The directory is named after the process id, so concurrent runs do not collide; it is removed
  // at static destruction.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("depth_gen_" + std::to_string(getpid()));
  Scratch() { std::filesystem::create_directories(dir); }
  ~Scratch() { std::filesystem::remove_all(dir); }
};
Scratch scratch;

}  // namespace

TEST(DepthGen, EveryGroupingStoresTheModelsWeights) {
  const std::string file = (scratch.dir / "resp.txt").string();
  std::ofstream(file) << "0 2 0.5 0.5\n(3)\n# pixel 4\n5 3 0.2 0.3 0.4\n1 1 2\n(2)\n";
  struct Geom {
    int sys;
    std::vector<std::string> lines;
  } geoms[] = {
      {0, {"nx 8", "ny 6", "scale 2", "psf 3 3", "0.1 0.3 0", "0.2 1 0.4", "0.05 0.6 0.7"}},
      {0, {"nx 8", "ny 6", "xperiodic 1", "psf 5 1", "0.1 0.2 1 0.3 0.4"}},
      {1, {"nx 8", "ny 1", "nb 10", "scale 1.5", "file " + file}},
      {4, {"nx 8", "ny 6", "nb 20", "na 7", "orbit 360", "orbit_start 5", "pixel_size 1", "ray_size 1",
           "hole_length 6", "rot_rad_x 12", "rot_rad_y 10", "tiny 0.1"}},
      {10, {"nx 8", "ny 6", "nb 24", "na 7", "center_x 0.3", "obj2det_x 20", "obj2det_y 15", "bin_max 22"}},
      {12, {"nx 8", "ny 6", "nb 24", "na 7", "orbit 360", "pixel_size 1.5", "ray_spacing 1.2",
            "fwhm_detector 1.5", "fwhm_collimator0 1", "fwhm_slope 0.05", "fwhm_factor 1.3", "bin_min 4"}},
  };
  for (auto& geom : geoms) {
    auto lines = geom.lines;
    lines.push_back("system " + std::to_string(geom.sys));
    // The model evaluated directly gives the expected dense image, with the masked pixels' columns
    // left at zero.
    Model ref(geom.sys, lines);
    ASSERT_TRUE(ref.ok) << geom.sys;
    const auto mask = holes(ref.g->nx * ref.g->ny);
    std::vector<std::vector<float>> want;
    stderr_of([&] { want = ref.dense(mask); });
    size_t nonzero = 0;
    for (auto& row : want) nonzero += size_t(std::count_if(row.begin(), row.end(), [](float v) { return v != 0; }));
    // More nonzero weights than pixels rules out a case that is trivially empty or diagonal.
    ASSERT_GT(nonzero, mask.size()) << geom.sys;

    for (const char* group : {"col", "row", "bump"}) {
      Gen g = generate(lines, group, mask);
      const std::string what = std::to_string(geom.sys) + " " + group;
      ASSERT_TRUE(g.sp) << what << "\n" << g.err;
      EXPECT_EQ(g.err.find("extra arguments"), std::string::npos) << what << "\n" << g.err;
      // Column, row and bump storage must all decode to the same dense image, bit for bit.
      EXPECT_EQ(dense(g.sp.get()), want) << what;
      if (g.sp->group_type != sp_group_bump) {
        EXPECT_EQ(size_t(g.sp->nwt), nonzero) << what;  // zero weights removed
      }
    }
  }
}

TEST(DepthGen, UnitKernelIsTheIdentityOnTheSupport) {
  // A 3x3 kernel whose centre alone is 1, which makes the blur the identity.
  const std::vector<std::string> lines = {"nx 7", "ny 5", "system 0", "psf 3 3", "0 0 0", "0 1 0", "0 0 0"};
  const auto mask = holes(35);
  for (const char* group : {"col", "row"}) {
    Gen g = generate(lines, group, mask);
    ASSERT_TRUE(g.sp) << g.err;
    auto d = dense(g.sp.get());
    for (size_t i = 0; i < 35; ++i)
      for (size_t j = 0; j < 35; ++j) EXPECT_EQ(d[i][j], i == j && mask[j] ? 1.0f : 0.0f) << i << " " << j;
    // 35 pixels less the 7 holes at 0, 5, ..., 30 leave 28 weights.
    EXPECT_EQ(g.sp->nwt, 28);
    // The in-image neighbours were stored as zero weights, then removed.
    EXPECT_EQ(count_of(g.err, "WARNING: weight 0:"), 4) << g.err;
    // Only four zero-weight warnings appear, then a "last warning!" line; no further warnings
    // follow it.
    EXPECT_TRUE(has_line(g.err, "WARN", "gen-col", "last warning!")) << g.err;
  }
}
