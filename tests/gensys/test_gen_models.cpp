// The parallel-beam models against direct geometry: strip areas of the
// pixel square, chords, the triangle response, the interpolation hat and
// the nearest bin; their edge cases, scale rules, flips and refusals.
#include <cmath>
#include <cstdio>

#include "gen_fixture.h"

using namespace gent;
using Bins = std::vector<std::pair<int, float>>;

namespace {

// Part of the unit pixel centred at (x, y) whose projection
// t = (x' - cx) c + (y' - cy) s + off lands in [lo, hi], by N x N midpoints.
double strip_area(double x, double y, double c, double s, double off, double lo, double hi) {
  // 700 × 700 midpoints: a strip edge crossing the pixel misclassifies roughly one row of samples,
  // an area error on the order of 1/700, inside the 4e-3 tolerance used below.
  const int N = 700;
  int in = 0;
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < N; ++k) {
      // Sample (i, k) lies in the pixel at offset (i + 0.5)/N - 0.5 from its centre; the half-open
      // test puts a sample on a shared strip edge in one strip only.
      double t = (x + (i + 0.5) / N - 0.5) * c + (y + (k + 0.5) / N - 0.5) * s + off;
      in += lo <= t && t < hi;
    }
  return double(in) / (double(N) * N);
}

// Chord of the unit square centred at the origin cut by {p : p.(c, s) = d}.
double chord(double c, double s, double d) {
  // Points d·(c, s) + u·(-s, c) walk along the line; u in [-1, 1] covers the square, whose half
  // diagonal is about 0.707. The result is within a few steps, 1e-5 each, of the true chord.
  const double step = 1e-5;
  int in = 0;
  for (double u = -1 + step / 2; u < 1; u += step)
    in += std::fabs(d * c - u * s) < 0.5 && std::fabs(d * s + u * c) < 0.5;
  return in * step;
}

// Every bin's weight, 0 outside the model's range.
std::vector<double> all_bins(Model& m, int ix, int iy, int ia) {
  // Bins the model leaves out stay 0, so they can be compared like any other. Each returned ib
  // must lie in [0, nb).
  std::vector<double> w(size_t(m.g->nb), 0.0);
  for (auto [ib, v] : m.bins(ix, iy, ia)) w[size_t(ib)] = v;
  return w;
}

// Must list the same angles, in the same order, as kAngleLine, since the tests index it by ia.
const std::vector<double> kAngles = {0, 30, 45, 90, 123.4, 200};
const char* kAngleLine = "angles 0 30 45 90 123.4 200";

}  // namespace

TEST(Sys02, StripWeightsAreTheAreasOfThePixelOverEachStrip) {
  // Lengths in a unit of 2 per pixel: bins 1.3 pixels apart, strips 0.9
  // pixel wide, 0.45 on each side of their centres.
  Model m(2, {"nx 5", "ny 4", "nb 12", "na 6", kAngleLine, "pixel_size 2", "ray_spacing 2.6", "strip_width 1.8",
              "center_x 0.3", "center_y -0.2", "offset_even 0.25", "offset_odd -0.4", "system 2"});
  ASSERT_TRUE(m.ok);
  // The given scale, 1 here, times ray_spacing / strip_width, divided by na: 1 · (2.6 / 1.8) / 6 ≈
  // 0.2407.
  EXPECT_DOUBLE_EQ(m.g->scale, 1 * (2.6 / 1.8) / 6);
  // Centres in pixel units: wb = (nb - 1)/2 = 5.5, wx = (nx - 1)/2 = 2, wy = (ny - 1)/2 = 1.5;
  // rows count downwards, so y is wy - iy.
  const double dr = 1.3, half = 0.45, wb = 5.5, wx = 2, wy = 1.5;
  for (int ia = 0; ia < 6; ++ia) {
    const double th = kAngles[size_t(ia)] * M_PI / 180, c = std::cos(th), s = std::sin(th);
    // The offset is in bins, hence times dr; the centre (0.3, -0.2) shifts the projection by
    // -(0.3c - 0.2s).
    const double off = (ia % 2 ? -0.4 : 0.25) * dr - 0.3 * c + 0.2 * s;
    for (auto [ix, iy] : {std::pair{0, 0}, {2, 1}, {4, 3}, {1, 2}}) {
      auto w = all_bins(m, ix, iy, ia);
      for (int ib = 0; ib < 12; ++ib) {
        // Bin 0 is centred at -5.5 · 1.3 = -7.15 pixels, bin 11 at +7.15.
        double ctr = (ib - wb) * dr;
        EXPECT_NEAR(w[size_t(ib)], strip_area(ix - wx, wy - iy, c, s, off, ctr - half, ctr + half), 4e-3)
            << "ia=" << ia << " ix=" << ix << " iy=" << iy << " ib=" << ib;
      }
    }
  }
}

TEST(Sys02, LineWeightsAreChordsAtTheBinCentres) {
  Model m(2, {"nx 4", "ny 4", "nb 9", "na 6", kAngleLine, "ray_spacing 0.7", "strip_width 0", "scale 5",
              "pixel_size 1", "offset_even 0.5", "system 2"});
  ASSERT_TRUE(m.ok);
  // strip_width 0 selects line integrals, whose scale comes from pixel_size alone.
  EXPECT_EQ(m.g->scale, 1);  // the pixel size; the given scale has no effect
  for (int ia = 0; ia < 6; ++ia) {
    const double th = kAngles[size_t(ia)] * M_PI / 180, c = std::cos(th), s = std::sin(th);
    for (auto [ix, iy] : {std::pair{0, 3}, {2, 1}, {3, 3}}) {
      auto w = all_bins(m, ix, iy, ia);
      // Projection of the pixel centre plus offset_even 0.5 bins of 0.7; bin ib is centred at (ib
      // - 4) · 0.7 with wb = 4, so the chord is cut at their difference.
      const double r = (ix - 1.5) * c + (1.5 - iy) * s + 0.5 * 0.7;
      for (int ib = 0; ib < 9; ++ib)
        EXPECT_NEAR(w[size_t(ib)], chord(c, s, (ib - 4) * 0.7 - r), 2e-4) << ia << " " << ix << " " << iy << " " << ib;
    }
  }
}

TEST(Sys02, AngleZeroPixelOnABinCentreWithAndWithoutTiny) {
  // Bins 1 and 3 only touch the pixel's edges: with tiny 0 they are still listed with weight 0,
  // with tiny 0.01 they are left out.
  for (auto [tiny, want] : {std::pair<const char*, Bins>{"tiny 0", {{1, 0}, {2, 1}, {3, 0}}},
                            {"tiny 0.01", {{2, 1}}}}) {
    Model m(2, {"nx 5", "ny 1", "nb 5", "na 1", "angles 0", tiny, "system 2"});
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.bins(2, 0, 0), want) << tiny;
  }
}

TEST(Sys02, ScaleRules) {
  struct Case {
    std::vector<std::string> keys;
    double scale;
  } cases[] = {
      {{"pixel_size 2", "ray_spacing 3", "strip_width 1.5", "scale 4"}, 4 * (3 / 1.5) / 5},
      {{"pixel_size 2", "ray_spacing 3", "strip_width 1.5", "scale 0"}, 2.0 * 2 / 1.5},
      {{"pixel_size 0.7", "strip_width 0", "scale 5"}, 0.7},
      {{}, 1.0 / 5},
  };
  for (auto& c : cases) {
    auto lines = c.keys;
    // Keys shared by every case; na 5 is the divisor in the first and last rows.
    for (const char* s : {"nx 4", "nb 6", "na 5", "system 2"}) lines.push_back(s);
    Model m(2, lines);
    ASSERT_TRUE(m.ok);
    EXPECT_DOUBLE_EQ(m.g->scale, c.scale) << c.keys.size();
  }
}

TEST(Sys05, TriangleIntegralsOverEachBin) {
  // Bins 0.8 apart, pixels 1.2 wide: dp = 1.5 bins per pixel; triangle half
  // width 1.4/0.8 = 1.75 bins.
  Model m(5, {"nx 4", "ny 3", "nb 16", "na 3", "orbit 180", "orbit_start 10", "pixel_size 1.2", "ray_spacing 0.8",
              "tri_width 1.4", "center_x 0.2", "scale 3", "system 5"});
  ASSERT_TRUE(m.ok);
  // The given scale over na and the squared pixel size: 3 / 3 / 1.44.
  EXPECT_DOUBLE_EQ(m.g->scale, 3.0 / 3 / (1.2 * 1.2));
  const double tw = 1.75, dp = 1.5, wb = 7.5;
  for (int ia = 0; ia < 3; ++ia) {
    // orbit 180 over 3 angles: 10, 70 and 130 degrees.
    const double th = (10 + 60.0 * ia) * M_PI / 180;
    for (auto [ix, iy] : {std::pair{0, 0}, {3, 2}, {1, 1}}) {
      // Pixel centre projected in pixel units (wx = 1.5, wy = 1, center_x 0.2), then times dp to
      // get bins from the middle bin, wb = 7.5.
      const double u = ((ix - 1.5 - 0.2) * std::cos(th) + (1 - iy) * std::sin(th)) * dp;
      auto w = all_bins(m, ix, iy, ia);
      double sum = 0;
      for (int ib = 0; ib < 16; ++ib) {
        // Unit-area triangle of half width tw at u, integrated over the bin.
        double ref = 0, h = 1e-4;
        // Midpoint sum over bin ib, which spans [ib - wb - 0.5, ib - wb + 0.5] in the same bin
        // coordinate as u.
        for (double v = ib - wb - 0.5 + h / 2; v < ib - wb + 0.5; v += h)
          ref += std::fmax(0, 1 - std::fabs(v - u) / tw) / tw * h;
        EXPECT_NEAR(w[size_t(ib)], ref, 1e-6) << ia << " " << ix << " " << iy << " " << ib;
        sum += w[size_t(ib)];
      }
      // |u| is at most about 2.96 bins, and 2.96 + 1.75 < 8, so no part of the triangle leaves the
      // 16 bins and the weights add to 1.
      EXPECT_NEAR(sum, 1, 1e-6);
    }
  }
}

TEST(Sys09, InterpolationHatAroundTheStretchedProjection) {
  Model m(9, {"nx 5", "ny 4", "nb 13", "na 4", "orbit 360", "orbit_start 15", "pixel_size 1.5",
              "ray_spacing 1.2", "stretch 1.2 0.8", "center_x -0.4", "center_y 0.3", "offset_even 0.3",
              "offset_odd -0.2", "system 9"});
  ASSERT_TRUE(m.ok);
  const double dr = 0.8;
  // dr is ray_spacing / pixel_size = 1.2 / 1.5; the scale is π / dr².
  EXPECT_DOUBLE_EQ(m.g->scale, M_PI / (dr * dr));
  for (int ia = 0; ia < 4; ++ia) {
    const double th = (15 + 90.0 * ia) * M_PI / 180;
    for (int iy = 0; iy < 4; ++iy)
      for (int ix = 0; ix < 5; ++ix) {
        // Offset by parity of ia, plus wb = 6, plus the stretched projection (x by 1.2, y by 0.8,
        // centre (-0.4, 0.3) subtracted) in bins.
        const double bb = (ia % 2 ? -0.2 : 0.3) + 6 +
                          ((ix - 2 + 0.4) * 1.2 * std::cos(th) + (1.5 - iy - 0.3) * 0.8 * std::sin(th)) / dr;
        auto w = all_bins(m, ix, iy, ia);
        for (int ib = 0; ib < 13; ++ib)
          EXPECT_NEAR(w[size_t(ib)], std::fmax(0, 1 - std::fabs(ib - bb)), 1e-6) << ia << " " << ix << " " << iy;
      }
  }
}

TEST(Sys09, OnABinCentreOrWithinTinyBelowItOneBinOfWeightOne) {
  // nb 5, angle 0: pixel ix sits at bb = 2 + (ix - 2) + center shift.
  Model exact(9, {"nx 5", "ny 1", "nb 5", "na 1", "system 9"});
  ASSERT_TRUE(exact.ok);
  EXPECT_EQ(exact.bins(3, 0, 0), (Bins{{3, 1}}));
  EXPECT_EQ(exact.bins(0, 0, 0), (Bins{{0, 1}}));
  // center_x 0.005 puts pixel 3 at bb = 2.995, within tiny below bin 3, so it snaps to bin 3
  // alone.
  Model below(9, {"nx 5", "ny 1", "nb 5", "na 1", "center_x 0.005", "tiny 0.01", "system 9"});
  ASSERT_TRUE(below.ok);
  EXPECT_EQ(below.bins(3, 0, 0), (Bins{{3, 1}}));
  // bb = 2.75: the hat splits as 0.25 on bin 2 and 0.75 on bin 3.
  Model no_tiny(9, {"nx 5", "ny 1", "nb 5", "na 1", "center_x 0.25", "system 9"});
  ASSERT_TRUE(no_tiny.ok);
  EXPECT_EQ(no_tiny.bins(3, 0, 0), (Bins{{2, 0.25f}, {3, 0.75f}}));
}

TEST(Sys11, NearestBinRoundsHalfAwayFromZeroAndDropsOutsidePixels) {
  // One pixel, nb 4 (wb 1.5), angle 0: bb = 1.5 - center_x.
  struct Case {
    const char* centre;
    Bins want;
  } cases[] = {
      {"center_x 2", {}},         // bb = -0.5 -> -1, below bin 0: dropped
      {"center_x 1.9", {{0, 1}}},  // bb = -0.4 -> 0
      {"center_x 1", {{1, 1}}},    // bb = 0.5 -> 1
      {"center_x -1", {{3, 1}}},   // bb = 2.5 -> 3
      {"center_x -2", {}},        // bb = 3.5 -> 4, past the last bin
  };
  for (auto& c : cases) {
    Model m(11, {"nx 1", "ny 1", "nb 4", "na 1", c.centre, "scale 2.5", "system 11"});
    ASSERT_TRUE(m.ok);
    // Unlike models 2 and 5, the given scale is kept unchanged.
    EXPECT_EQ(m.g->scale, 2.5);
    std::string err;
    Bins got;
    // A dropped pixel may print a warning; it is captured and not checked, since such warnings can
    // print only once.
    err = stderr_of([&] { got = m.bins(0, 0, 0); });
    EXPECT_EQ(got, c.want) << c.centre;
  }
}

TEST(ParallelModels, FlipYMirrorsTheImageRows) {
  for (int sys : {2, 5, 9, 11}) {
    std::vector<std::string> keys = {"center_x 0.3"};
    if (sys != 5) keys.push_back("offset_odd 0.2");  // model 5 has no offsets
    auto flipped = keys;
    flipped.push_back("flip_y -1");
    Model flip(sys, parallel(sys, flipped)), plain(sys, parallel(sys, keys));
    ASSERT_TRUE(flip.ok && plain.ok) << sys;
    const int ny = plain.g->ny;
    bool differs = false;
    for (int ia = 0; ia < plain.g->na; ++ia)
      for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < plain.g->nx; ++ix) {
          auto a = flip.bins(ix, iy, ia);
          EXPECT_EQ(a, plain.bins(ix, ny - 1 - iy, ia)) << sys << " " << ix << " " << iy << " " << ia;
          // One differing pair over all pixels and angles is enough.
          differs = differs || a != plain.bins(ix, iy, ia);
        }
    EXPECT_TRUE(differs) << sys;  // the mirror is not the identity here
  }
}

TEST(ParallelModels, RefusedDescriptions) {
  struct Case {
    int sys;
    std::vector<std::string> extra;
    const char* unit;
    const char* fail;
  } cases[] = {
      {2, {"flip_y 2"}, "sys02", "flip_y = 2 ?"},
      {9, {"flip_y 0"}, "sys09", "flip_y = 0 ?"},
      {5, {"offset_even 0.5"}, "sys05", "fix: offset not implemented"},
      {5, {"offset_odd -1"}, "sys05", "fix: offset not implemented"},
      {5, {"scale 0"}, "sys05", "not done"},
      {2, {"bin_max 15"}, "sys02", "bin_max 15"},
      {11, {"bin_min 3", "bin_max 2"}, "sys11", "bin_max 2"},
      {9, {"bin_min -1"}, "sys09", "bin_min -1"},
      {2, {"pixel_size 0"}, "sys02", "pixel_size=0 ray_spacing=1 must be positive"},
      {5, {"tri_width 0"}, "sys05", "tri_width=0 must be positive"},
      {2, {"strip_width -1"}, "sys02", "strip_width=-1 negative"},
      {9, {"stretch 1.5"}, "sys09", "get double stretch"},
      {11, {"na 0"}, "sys11", "bad size nx=8 ny=6 nb=14 na=0"},
      {2, {"nb 65536", "na 65536"}, "sys02", "bad size nx=8 ny=6 nb=65536 na=65536"},
      {2, {"angles 0 10"}, "sys02", "geom->angles = get_angles"},
  };
  for (auto& c : cases) {
    bool ok = true;
    // ok starts true, so a model that wrongly builds leaves it true and fails the check.
    std::string err = stderr_of([&] { ok = Model(c.sys, parallel(c.sys, c.extra)).ok; });
    EXPECT_FALSE(ok) << c.fail;
    EXPECT_TRUE(has_line(err, "FAIL", c.unit, c.fail)) << err;
  }
  // Required keys of model 5.
  for (const char* key : {"orbit", "orbit_start", "pixel_size", "ray_spacing", "tri_width", "ny"}) {
    std::vector<std::string> lines;
    for (auto& l : parallel(5))
      if (l.rfind(std::string(key) + " ", 0) != 0) lines.push_back(l);
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(5, lines).ok; });
    EXPECT_FALSE(ok);
    // ny is read as an integer and the rest as doubles; the failure names the getter used.
    EXPECT_TRUE(has_line(err, "FAIL", "sys05", std::string(key == std::string("ny") ? "get int " : "get double ") + key))
        << err;
  }
}
