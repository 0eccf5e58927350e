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
