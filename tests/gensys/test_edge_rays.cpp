// Line integrals of rays that run exactly along the edges between pixels
// (angles on the axes, bin centres on pixel edges): each such ray counts
// once, half in each of the two pixels. Generated matrices against the
// analytic line integrals of a square and the chords of a disk, for the
// parallel beam (model 2) and the fan beams (8, 13 to 18).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gen_fixture.h"
#include "sparse/sp_project.h"

using namespace gent;

namespace {

// The column-grouped matrix of a geometry text (support all pixels).
Matrix generate(std::vector<std::string> lines) {
  lines.push_back("support all");
  Text t = text(lines);
  Matrix sp;
  stderr_of([&] { sp.reset(gen_sp_arg(t.get(), "col", nullptr, nullptr, nullptr, 0)); });
  return sp;
}

std::vector<float> project(const sp_matrix* sp, const std::vector<float>& x) {
  std::vector<float> y(size_t(sp->nb) * sp->na);
  EXPECT_EQ(sp_project(y.data(), x.data(), sp, 0), 1);
  return y;
}

// Length of the line {p : p.(c, s) = u} inside the square |x|, |y| <= h.
double chord_in_square(double u, double c, double s, double h) {
  double lo = -1e300, hi = 1e300;
  // the line is u (c, s) + v (-s, c); keep the v where both coordinates fit
  for (auto [p0, dp] : {std::pair{u * c, -s}, {u * s, c}}) {
    if (dp == 0) {
      if (std::fabs(p0) > h) return 0;
      continue;
    }
    double a = (-h - p0) / dp, b = (h - p0) / dp;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a), hi = std::min(hi, b);
  }
  return std::max(0.0, hi - lo);
}

// Line integral of the square's indicator; on its boundary, where the
// integral jumps, the mean of the two sides.
double square_integral(double u, double c, double s, double h) {
  return (chord_in_square(u - 1e-9, c, s, h) + chord_in_square(u + 1e-9, c, s, h)) / 2;
}

// Cosine and sine of an angle in degrees, exact on the axes as in the
// models' angle tables.
std::pair<double, double> cos_sin(double deg) {
  if (deg == 0) return {1, 0};
  if (deg == 90) return {0, 1};
  if (deg == 180) return {-1, 0};
  if (deg == 270) return {0, -1};
  return {std::cos(deg * M_PI / 180), std::sin(deg * M_PI / 180)};
}

std::string key(const char* k, double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%s %.17g", k, v);
  return s;
}

}  // namespace

// Model 2, strip_width 0, projecting ones(n): each bin's ray, in pixel units
// from the image centre, is x c + y s = (ib - wb - offset) dr + cx c, and the
// weights are lengths in the text's unit (scale = pixel_size).
TEST(EdgeRays, ParallelLinesThroughASquare) {
  struct Case {
    int n, nb;
    std::vector<double> angles;
    double offset_even, offset_odd, pixel_size, ray_spacing, center_x;
  } cases[] = {
      {8, 9, {0, 90}, 0, 0, 1, 1, 0},  // every bin on a pixel edge
      {8, 9, {0, 90, 180, 270}, 0, 0, 1, 1, 0},
      {8, 9, {0, 45, 90, 135}, 0, 0, 1, 1, 0},
      {8, 9, {0, 90}, 0.5, 1, 1, 1, 0},     // centres, then edges
      {8, 9, {0, 90}, 1.5, 1.5, 1, 1, 0},   // centres
      {8, 17, {0, 90}, 0, 0, 2, 1, 0},      // every other bin on an edge
      {8, 17, {0, 90, 180, 270}, 1.5, 1.5, 2, 1, 0},
      {8, 9, {0, 90}, 0, 0, 1, 1, 0.5},     // rotation centre moved half a pixel
      {7, 12, {-90, 0, 30, 90, 180, 270, 360}, 0.5, 0.5, 1, 1, 0},
      {10, 21, {0, 90, 180, 270}, 0, 0, 1.5, 0.75, 0},
  };
  for (const Case& c : cases) {
    const int na = int(c.angles.size());
    std::string angles = "angles";
    for (double a : c.angles) angles += " " + key("", a).substr(1);
    SCOPED_TRACE(angles + " " + key("offset_even", c.offset_even) + " " + key("pixel_size", c.pixel_size) + " " +
                 key("center_x", c.center_x));
    Matrix sp = generate({"system 2", key("nx", c.n), key("nb", c.nb), key("na", na), angles, "strip_width 0",
                          key("offset_even", c.offset_even), key("offset_odd", c.offset_odd),
                          key("pixel_size", c.pixel_size), key("ray_spacing", c.ray_spacing),
                          key("center_x", c.center_x)});
    ASSERT_TRUE(sp);
    const auto y = project(sp.get(), std::vector<float>(size_t(c.n) * c.n, 1.0f));
    const double dr = c.ray_spacing / c.pixel_size, wb = (c.nb - 1) / 2.0;
    for (int ia = 0; ia < na; ++ia) {
      const auto [cs, sn] = cos_sin(c.angles[size_t(ia)]);
      const double offset = ia % 2 ? c.offset_odd : c.offset_even;
      for (int ib = 0; ib < c.nb; ++ib) {
        const double u = (ib - wb - offset) * dr + c.center_x * cs;
        const double want = square_integral(u, cs, sn, c.n / 2.0) * c.pixel_size;
        EXPECT_NEAR(y[size_t(ib + ia * c.nb)], want, 2e-6 * c.n * c.pixel_size) << "ia=" << ia << " ib=" << ib;
      }
    }
  }
}

// A disk of radius R pixels (each pixel its covered area, sampled 16 x 16)
// against the analytic chords 2 sqrt(R^2 - u^2), away from the rim where the
// pixel grid shows. Rays on pixel edges used to count twice or not at all;
// now they see the mean of the two columns beside them, or, a rounding off
// the edge, one of them: within 2 per cent of the chord.
TEST(EdgeRays, ParallelLinesThroughADisk) {
  const int n = 48;
  const double R = 18;
  std::vector<float> disk(size_t(n) * n);
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) {
      int in = 0;
      for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
          const double x = ix - (n - 1) / 2.0 + (a + 0.5) / 16 - 0.5, y = iy - (n - 1) / 2.0 + (b + 0.5) / 16 - 0.5;
          in += x * x + y * y < R * R;
        }
      disk[size_t(ix + iy * n)] = float(in / 256.0);
    }
  struct Case {
    int nb;
    double pixel_size, ray_spacing, offset;
  } cases[] = {{49, 1, 1, 0}, {97, 2, 1, 0}, {97, 2, 1, 1}, {60, 1, 0.8, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(key("pixel_size", c.pixel_size) + " " + key("ray_spacing", c.ray_spacing) + " " +
                 key("offset_even", c.offset));
    Matrix sp = generate({"system 2", key("nx", n), key("nb", c.nb), "na 6", "orbit 360", "strip_width 0",
                          key("offset_even", c.offset), key("pixel_size", c.pixel_size),
                          key("ray_spacing", c.ray_spacing)});
    ASSERT_TRUE(sp);
    const auto y = project(sp.get(), disk);
    const double dr = c.ray_spacing / c.pixel_size, wb = (c.nb - 1) / 2.0;
    double worst = 0;
    for (int ia = 0; ia < 6; ++ia)
      for (int ib = 0; ib < c.nb; ++ib) {
        const double u = (ib - wb - c.offset) * dr;
        if (std::fabs(u) > 0.7 * R) continue;
        const double want = 2 * std::sqrt(R * R - u * u) * c.pixel_size;
        worst = std::max(worst, std::fabs(y[size_t(ib + ia * c.nb)] - want) / want);
      }
    EXPECT_LT(worst, 0.025);
  }
}

// Fan beams with line integrals at angles on the axes, an even image and an
// odd number of bins: the central ray runs along the edge between the two
// middle columns (rows at 90 and 270 degrees). Its integral through ones(8)
// is 8: the chord of the square. The heights of models 13 and 14 come from
// the ray through each pixel's centre, 1 + O(1/d^2) here.
TEST(EdgeRays, FanCentralRayAlongAPixelEdge) {
  for (int sys : {13, 14, 15, 16, 17, 18}) {
    SCOPED_TRACE("system " + std::to_string(sys));
    Matrix sp = generate({"system " + std::to_string(sys), "nx 8", "nb 25", "na 4", "orbit 360", "strip_width 0",
                          "scale 0", "src_det_dis 60", "obj2det_x 30"});
    ASSERT_TRUE(sp);
    const auto y = project(sp.get(), std::vector<float>(64, 1.0f));
    for (int ia = 0; ia < 4; ++ia) {
      const float got = y[size_t(12 + ia * 25)];
      if (sys == 13 || sys == 14) {
        EXPECT_NEAR(got, 8, 8e-3) << ia;
      } else {
        EXPECT_FLOAT_EQ(got, 8) << ia;
      }
    }
  }
}

// Model 8: the pixel at the centre of an odd image, magnified 2 onto bins
// of 2 pixels, has its edges on the centres of bins 9 and 10 at every angle
// on the axes; half the height in each, as the neighbours have the rest.
TEST(EdgeRays, FanModel8BoxEdgesOnBinCentres) {
  Model m(8, {"nx 15", "nb 20", "na 4", "orbit 360", "pixel_size 1", "ray_spacing 2", "strip_width 0",
              "src_det_dis 60", "obj2det_x 30"});
  ASSERT_TRUE(m.ok);
  for (int ia = 0; ia < 4; ++ia)
    EXPECT_EQ(m.bins(7, 7, ia), (std::vector<std::pair<int, float>>{{9, 0.5f}, {10, 0.5f}})) << ia;
}

namespace {

// A centred disk of radius R pixels in an n x n image, each pixel its
// covered area (sampled 16 x 16).
std::vector<float> disk_image(int n, double R) {
  std::vector<float> disk(size_t(n) * n);
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) {
      int in = 0;
      for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
          const double x = ix - (n - 1) / 2.0 + (a + 0.5) / 16 - 0.5, y = iy - (n - 1) / 2.0 + (b + 0.5) / 16 - 0.5;
          in += x * x + y * y < R * R;
        }
      disk[size_t(ix + iy * n)] = float(in / 256.0);
    }
  return disk;
}

// FNV-1a over bytes.
uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  return h;
}

// Hash of a column-grouped matrix: its group lengths, indices and weights.
uint64_t matrix_hash(const sp_matrix* sp) {
  uint64_t h = 1469598103934665603ull;
  const int64_t ngroup = sp_ngroup(sp);
  h = fnv(h, sp->length, size_t(ngroup) * sizeof(int32_t));
  h = fnv(h, sp->index, size_t(sp->nwt) * sizeof(uint32_t));
  return fnv(h, sp->value, size_t(sp->nwt) * sizeof(float));
}

}  // namespace

// Line integrals of the fan models through a centred disk of radius 50
// pixels: every ray's integral is its chord 2 sqrt(R^2 - p^2), p the ray's
// distance from the centre, at oblique views as on the axes. The ray through
// the centre (100) at 0, 45, 90 and 135 degrees, and every ray that keeps
// clear of the rim, within 2 per cent (the disk is a pixel image).
TEST(EdgeRays, FanLineIntegralsOfADiskAtObliqueViews) {
  const int n = 128, nb = 257;
  const double R = 50, sdd = 600, orbit_radius = 300, ds = 1;  // source 300 pixels from the centre
  const auto disk = disk_image(n, R);
  for (int sys : {13, 14, 15, 16, 17, 18}) {
    SCOPED_TRACE("system " + std::to_string(sys));
    Matrix sp = generate({"system " + std::to_string(sys), key("nx", n), key("nb", nb), "na 8", "orbit 360",
                          "strip_width 0", "scale 0", key("src_det_dis", sdd), key("obj2det_x", orbit_radius)});
    ASSERT_TRUE(sp);
    const auto y = project(sp.get(), disk);
    const bool arc = sys % 2 == 0;
    const double D = sdd - orbit_radius, wb = (nb - 1) / 2.0;
    double worst = 0;
    for (int ia = 0; ia < 8; ++ia) {
      EXPECT_NEAR(y[size_t(nb / 2 + ia * nb)], 100, 2) << "ia=" << ia;
      for (int ib = 0; ib < nb; ++ib) {
        const double u = (ib - wb) * ds, gamma = arc ? u / sdd : std::atan(u / sdd);
        const double p = D * std::sin(gamma);
        if (std::fabs(p) > 0.7 * R) continue;
        const double want = 2 * std::sqrt(R * R - p * p);
        worst = std::max(worst, std::fabs(y[size_t(ib + ia * nb)] - want) / want);
      }
    }
    EXPECT_LT(worst, 0.02);
  }
}

// The strip integrals of the fan models are the same bytes as before the
// line weights took their heights: hashes of whole matrices (made by this
// build, -ffp-contract=off, before that change).
TEST(EdgeRays, FanStripIntegralsKeepTheirBytes) {
  struct Case {
    int sys;
    const char* extra;
    uint64_t hash;
  } cases[] = {
      {13, "orbit 360", 0xda7948bb64979f8eull},
      {14, "orbit 360", 0xcb2cc41fba25a7bdull},
      {15, "orbit 360", 0x7dadaa9c7de8583aull},
      {16, "orbit 360", 0xedf04387b61cfc5dull},
      {17, "orbit 360", 0x9450566a1643d77eull},
      {18, "orbit 360", 0x4f665506ba5602f1ull},
      {13, "orbit 200", 0xd31e874d21ee8d35ull},
      {14, "orbit 200", 0xefb789324baeb641ull},
      {15, "orbit 200", 0x469c03f7b3169b6cull},
      {16, "orbit 200", 0xf93d0c32b6a37b3cull},
      {17, "orbit 200", 0x2a68ed682aec3f37ull},
      {18, "orbit 200", 0x934288ca53af776eull},
  };
  for (const Case& c : cases) {
    const bool second = std::string(c.extra) == "orbit 200";
    Matrix sp = generate({"system " + std::to_string(c.sys), c.extra, "nx 20", "ny 17", "nb 37", "na 13",
                          second ? "orbit_start 7" : "orbit_start 0", second ? "strip_width 0.8" : "strip_width 1",
                          second ? "ray_spacing 1.3" : "ray_spacing 1", second ? "pixel_size 1.1" : "pixel_size 1",
                          "scale 0", "src_det_dis 90", second ? "obj2det_x 40" : "obj2det_x 35"});
    ASSERT_TRUE(sp) << c.sys;
    EXPECT_EQ(matrix_hash(sp.get()), c.hash) << "system " << c.sys << " " << c.extra;
  }
}

// "tiny" keeps the halves of the rays that run along pixel edges: model 2,
// line integrals, ones(16): the central bin lies on the edge between the two
// middle columns (rows) at 0 and 90 degrees and on the diagonal at 45 and
// 135. With tiny 0.01 as with tiny 0, and every ray of the axes views the
// same with either.
TEST(EdgeRays, TinyKeepsRaysAlongPixelEdges) {
  const int n = 16, nb = 23;
  std::vector<float> y[2];
  for (int k = 0; k < 2; ++k) {
    Matrix sp = generate({"system 2", key("nx", n), key("nb", nb), "na 4", "strip_width 0",
                          k ? "tiny 0.01" : "tiny 0"});
    ASSERT_TRUE(sp);
    y[k] = project(sp.get(), std::vector<float>(size_t(n) * n, 1.0f));
    const float want[] = {16, float(16 * M_SQRT2), 16, float(16 * M_SQRT2)};
    for (int ia = 0; ia < 4; ++ia) EXPECT_NEAR(y[k][size_t(nb / 2 + ia * nb)], want[ia], 1e-4) << k << " " << ia;
  }
  for (int ia : {0, 2})
    for (int ib = 0; ib < nb; ++ib) EXPECT_EQ(y[1][size_t(ib + ia * nb)], y[0][size_t(ib + ia * nb)]) << ia << " " << ib;
}

// Strip integrals with tiny: bins that barely reach the footprint are still
// left out (a pixel centred on a bin, at angle 0, has that bin alone).
TEST(EdgeRays, TinyStillDropsBinsThatBarelyTouch) {
  for (const char* tiny : {"tiny 0", "tiny 0.01"}) {
    Model m(2, {"nx 5", "nb 5", "na 4", "ray_spacing 1", "strip_width 1", tiny});
    ASSERT_TRUE(m.ok);
    const auto b = m.bins(2, 2, 0);
    if (std::string(tiny) == "tiny 0")
      EXPECT_EQ(b, (std::vector<std::pair<int, float>>{{1, 0.0f}, {2, 1.0f}, {3, 0.0f}}));
    else
      EXPECT_EQ(b, (std::vector<std::pair<int, float>>{{2, 1.0f}}));
  }
}
