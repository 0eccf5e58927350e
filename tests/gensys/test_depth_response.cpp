// The depth-dependent detector responses against direct geometry: the
// collimator hole's aperture angle (model 4), the cut Gaussian read from its
// table (model 10) and the Gaussian integrated over each bin (model 12);
// their orbits, bin ranges, scale rules, notes and refusals.
#include <algorithm>
#include <cmath>

#include "gen_fixture.h"

using namespace gent;
using Bins = std::vector<std::pair<int, float>>;

namespace {

// Every bin's weight, 0 outside the model's range.
std::vector<double> all_bins(Model& m, int ix, int iy, int ia) {
  std::vector<double> w(size_t(m.g->nb), 0.0);
  for (auto [ib, v] : m.bins(ix, iy, ia)) w[size_t(ib)] = v;
  return w;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pixel centre relative to the rotation centre (x right, y up, pixels), and
// its components along the detector (e) and toward it (n) at angle theta.
struct Place {
  double e, n;
};
Place place(int ix, int iy, double wx, double wy, double cx, double cy, double theta) {
  const double x = ix - wx - cx, y = wy - iy - cy, c = std::cos(theta), s = std::sin(theta);
  return {x * c + y * s, -x * s + y * c};
}

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// Parse and preset at a chat level, with the notes and warnings they print.
struct Chatty {
  gen_geom g{};
  int ok = 0;
  std::string out, err;
  Chatty(int sys, const std::vector<std::string>& lines, int chat) {
    Text t = text(lines);
    err = stderr_of([&] {
      out = stdout_of([&] {
        ok = gen_geom_method(&g, sys) && g.parse(&g, t.get(), chat) && g.preset(&g, 0, nullptr, chat);
      });
    });
  }
  ~Chatty() { g.preset(&g, 1, nullptr, 0); }
};

const std::vector<std::string> kCollimator = {
    "nx 6", "ny 5", "nb 24", "na 5", "orbit 360", "orbit_start 17", "pixel_size 2", "ray_size 1.6",
    "hole_length 20", "rot_rad_x 30", "rot_rad_y 24", "scale 3"};

}  // namespace

TEST(Sys04, ApertureAnglesOfTheHolesOnAnEllipticalOrbit) {
  Model m(4, kCollimator);
  ASSERT_TRUE(m.ok);
  EXPECT_DOUBLE_EQ(m.g->scale, 3 / (2 * M_PI * 5));
  // Pixel units: holes 0.8 wide and 10 long; orbit half axes 15 (x), 12 (y).
  const double a = 0.8, L = 10, rx = 15, ry = 12, wb = 11.5;
  int reached = 0;
  for (int ia = 0; ia < 5; ++ia) {
    const double th = (17 + 72.0 * ia) * M_PI / 180;
    // Near ends of the holes: the ellipse point in the direction toward
    // the camera, (-sin, cos).
    const double R = 1 / std::hypot(std::sin(th) / rx, std::cos(th) / ry);
    for (int iy = 0; iy < 5; ++iy)
      for (int ix = 0; ix < 6; ++ix) {
        const Place p = place(ix, iy, 2.5, 2, 0, 0, th);
        const double dn = R - p.n, df = R + L - p.n;  // to the near and far openings
        auto w = all_bins(m, ix, iy, ia);
        for (int ib = 0; ib < 24; ++ib) {
          // Slopes (lateral/normal) of the directions through each opening.
          const double d = (ib - wb) * a - p.e;
          const double lo = std::max((d - a / 2) / dn, (d - a / 2) / df);
          const double hi = std::min((d + a / 2) / dn, (d + a / 2) / df);
          const double ref = hi > lo ? std::atan(hi) - std::atan(lo) : 0;
          EXPECT_NEAR(w[size_t(ib)], ref, 1e-6) << ia << " " << ix << " " << iy << " " << ib;
          reached += ref > 0;
        }
      }
  }
  EXPECT_GT(reached, 5 * 30 * 3);
}

TEST(Sys04, TinyDropsBinsAtTheEndsButKeepsOne) {
  // One pixel at the centre (t = 0), angle 0; holes 1 wide, 4 long, near
  // ends 4 away: depth 8, visible half width h = 1.5, so bins 3, 4, 5 of 9,
  // each end bin's centre 0.5 inside the region's edge.
  const std::vector<std::string> base = {"nx 1", "ny 1", "nb 9", "na 1", "orbit 360", "orbit_start 0",
                                         "pixel_size 1", "ray_size 1", "hole_length 4", "rot_rad_x 4",
                                         "rot_rad_y 4"};
  auto range = [&](const char* tiny, int nx, int ix) {
    auto lines = join({tiny, "nx " + std::to_string(nx)}, base);
    Model m(4, lines);
    EXPECT_TRUE(m.ok);
    std::vector<int> out;
    for (auto [ib, w] : m.bins(ix, 0, 0)) out.push_back(ib);
    return out;
  };
  EXPECT_EQ(range("tiny 0.4", 1, 0), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(range("tiny 0.6", 1, 0), (std::vector<int>{4}));
  // Pixel at x = 0.5 of two: bins 4 and 5, the first 1 inside the edge.
  EXPECT_EQ(range("tiny 0", 2, 1), (std::vector<int>{4, 5}));
  EXPECT_EQ(range("tiny 10", 2, 1), (std::vector<int>{5}));
}

TEST(Sys04, DepthAgainstTheHoleLength) {
  // Angle 0, near ends 1 from the centre, holes 4 long: the far ends lie 5
  // above the centre. A column of 12 pixels, y = 5.5 - iy, at the centre of
  // bin 10.
  Model m(4, {"nx 1", "ny 12", "nb 21", "na 1", "orbit 360", "orbit_start 0", "pixel_size 1", "ray_size 1",
              "hole_length 4", "rot_rad_x 1", "rot_rad_y 1"});
  ASSERT_TRUE(m.ok);
  struct Case {
    int iy;
    const char* fail;  // or null: a range
  } cases[] = {
      {0, "Orbital radius too small"},  // depth -0.5
      {1, "bad bmin,bmax"},             // depth 0.5, below half the hole length: h < 0
      {2, "bad bmin,bmax"},             // depth 1.5, h = -0.125
      {3, nullptr},                     // depth 2.5, h = 0.125
      {11, nullptr},
  };
  for (auto& c : cases) {
    int ok = 1;
    std::string err = stderr_of([&] { ok = m.g->bin_support(0, c.iy, 0, m.g.get()); });
    EXPECT_EQ(ok, c.fail ? 0 : 1) << c.iy;
    if (c.fail) {
      EXPECT_TRUE(has_line(err, "FAIL", "sys04", c.fail)) << err;
    } else {
      EXPECT_LT(m.g->bmin, m.g->bmax) << c.iy;
    }
  }
}

TEST(Sys04, PixelsBesideTheDetectorWarnEveryTime) {
  // A row of 40 pixels before a camera of 4 holes: the outer ones see none.
  Model m(4, {"nx 40", "ny 1", "nb 4", "na 1", "orbit 360", "orbit_start 0", "pixel_size 1", "ray_size 1",
              "hole_length 4", "rot_rad_x 30", "rot_rad_y 30"});
  ASSERT_TRUE(m.ok);
  Bins got = {{0, 1}};
  std::string err = stderr_of([&] {
    got = m.bins(0, 0, 0);
    m.bins(0, 0, 0);
    m.bins(39, 0, 0);
  });
  EXPECT_EQ(got, Bins{});
  EXPECT_EQ(count_of(err, "WARN sys04"), 3) << err;
  EXPECT_TRUE(has_line(err, "WARN", "sys04", "Pixel outside FOV ix,y=0,0 ia=0 ibmin=0 - IGNORING.")) << err;
}

TEST(Sys10, CutGaussianOfDepthDependentWidth) {
  Model m(10, {"nx 6", "ny 5", "nb 40", "na 4", "orbit 360", "orbit_start 10", "center_x 0.4", "center_y -0.3",
               "pixel_size 1.5", "ray_spacing 1.2", "obj2det_x 30", "obj2det_y 20", "scale 2", "system 10"});
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.g->scale, 2);
  const double ds = 0.8, wb = 19.5, a = 0.0568, b = 1.76 / 1.5, c = 3.2 / 1.5;
  for (int ia = 0; ia < 4; ++ia) {
    const double th = (10 + 90.0 * ia) * M_PI / 180;
    // This model pairs obj2det_x with the cosine.
    const double camrad = 1 / std::hypot(std::cos(th) / 30, std::sin(th) / 20);
    for (auto [ix, iy] : {std::pair{0, 0}, {5, 4}, {2, 3}, {4, 1}}) {
      const Place p = place(ix, iy, 2.5, 2, 0.4, -0.3, th);
      const double tau = p.e / ds + wb, depth = camrad - p.n / ds;
      const double w = std::hypot(a * depth + b, c);  // two standard deviations
      auto got = all_bins(m, ix, iy, ia);
      double sum = 0;
      for (int ib = 0; ib < 40; ++ib) {
        // Mass of the normal density cut at +-w over [ib, ib + 1].
        const double x0 = std::max<double>(ib, tau - w), x1 = std::min<double>(ib + 1, tau + w);
        const double ref = x1 > x0 ? (Phi(2 * (x1 - tau) / w) - Phi(2 * (x0 - tau) / w)) / (Phi(2) - Phi(-2)) : 0;
        // The table resolves the density in steps of w/100.
        EXPECT_NEAR(got[size_t(ib)], ref, 0.0085) << ia << " " << ix << " " << iy << " " << ib;
        sum += got[size_t(ib)];
      }
      EXPECT_NEAR(sum, 1, 1e-6);
    }
  }
}

TEST(Sys10, TableIsZeroHalfAndOneAtItsStartMiddleAndEnd) {
  // The centre pixel projects onto the boundary of bins 6 and 7 at every
  // angle: the bins below hold cdf[100] - cdf[0], all bins cdf[200] - cdf[0].
  Model m(10, {"nx 5", "ny 5", "nb 15", "na 6", "system 10"});
  ASSERT_TRUE(m.ok);
  for (int ia = 0; ia < 6; ++ia) {
    double below = 0, all = 0;
    for (auto [ib, w] : m.bins(2, 2, ia)) (ib < 7 ? below : all) += w;
    all += below;
    EXPECT_NEAR(below, 0.5, 1e-6) << ia;
    EXPECT_NEAR(all, 1, 1e-6) << ia;
  }
}

TEST(Sys10, NarrowResponsesAndTheBinsInUse) {
  // Large pixels and a camera close by: half width 0.195 bins, centred at
  // 1.5, inside bin 1 = [1, 2): the whole response there.
  Model narrow(10, {"nx 1", "ny 1", "nb 5", "na 1", "pixel_size 32", "obj2det_x 2", "center_x 0.5"});
  ASSERT_TRUE(narrow.ok);
  EXPECT_EQ(narrow.bins(0, 0, 0), (Bins{{1, 1.0f}}));

  // Centre 7, half width 3.8: [3.2, 10.8]. From bin 10 on only bin 10's
  // part [10, 10.8]; from bin 12 on nothing.
  for (auto [bin_min, want] : {std::pair{"bin_min 10", 1}, {"bin_min 12", 0}}) {
    Model m(10, {"nx 5", "ny 5", "nb 15", "na 1", bin_min});
    ASSERT_TRUE(m.ok);
    auto b = m.bins(2, 2, 0);
    ASSERT_EQ(int(b.size()), want) << bin_min;
    if (want) {
      EXPECT_EQ(b[0].first, 10);
      EXPECT_NEAR(b[0].second, (Phi(2) - Phi(2 * 3 / 3.8)) / (Phi(2) - Phi(-2)), 0.0085);
    }
  }
}

TEST(DepthModels, CallersRadiiReplaceTheEllipse) {
  // Radii of 7 at every angle give the weights of the circular orbit of
  // radius 7; a radius that is not a number is refused.
  for (int sys : {10, 12}) {
    auto lines = std::vector<std::string>{"nx 5", "ny 4", "nb 30", "na 3", "fwhm_detector 2", "fwhm_slope 0.1",
                                          "orbit 360"};
    const auto ellipse_lines = join({"obj2det_x 30", "obj2det_y 20"}, lines);
    Model circle(sys, join({"obj2det_x 7"}, lines)), given(sys, ellipse_lines), ellipse(sys, ellipse_lines);
    ASSERT_TRUE(circle.ok && given.ok && ellipse.ok);
    const std::vector<double> radii(3, 7.0);
    ASSERT_EQ(given.g->preset(given.g.get(), 1, nullptr, 0), 1);
    ASSERT_EQ(given.g->preset(given.g.get(), 0, radii.data(), 0), 1);
    bool differs = false;
    for (int ia = 0; ia < 3; ++ia)
      for (int iy = 0; iy < 4; ++iy)
        for (int ix = 0; ix < 5; ++ix) {
          auto b = given.bins(ix, iy, ia);
          EXPECT_EQ(b, circle.bins(ix, iy, ia)) << sys << " " << ia << " " << ix << " " << iy;
          differs = differs || b != ellipse.bins(ix, iy, ia);
        }
    EXPECT_TRUE(differs) << sys;
    const std::vector<double> bad = {7, NAN, 7};
    ASSERT_EQ(given.g->preset(given.g.get(), 1, nullptr, 0), 1);
    std::string err = stderr_of([&] { EXPECT_EQ(given.g->preset(given.g.get(), 0, bad.data(), 0), 0); });
    EXPECT_TRUE(has_line(err, "FAIL", sys == 10 ? "sys10" : "sys12", "camrad[1]=nan")) << err;
  }
}

TEST(Sys12, GaussianBinMassesNormalisedToTheBinsKept) {
  const std::vector<std::string> lines = {
      "nx 6", "ny 5", "nb 30", "na 4", "orbit 360", "orbit_start 25", "center_x 0.3", "center_y 0.2",
      "pixel_size 2", "ray_spacing 1.5", "fwhm_detector 3", "fwhm_collimator0 2", "fwhm_slope 0.05",
      "fwhm_factor 1.5", "obj2det_x 40", "obj2det_y 30", "scale 3"};
  for (auto [bins, bin_min] : {std::pair{"bin_min 0", 0}, {"bin_min 13", 13}}) {  // 13 cuts many pixels short
    Model m(12, join({bins}, lines));
    ASSERT_TRUE(m.ok);
    EXPECT_DOUBLE_EQ(m.g->scale, 3.0 / 4);
    for (int ia = 0; ia < 4; ++ia) {
      const double th = (25 + 90.0 * ia) * M_PI / 180;
      // This model pairs obj2det_y with the cosine.
      const double camrad = 1 / std::hypot(std::cos(th) / 30, std::sin(th) / 40);
      for (int iy = 0; iy < 5; ++iy)
        for (int ix = 0; ix < 6; ++ix) {
          const Place p = place(ix, iy, 2.5, 2, 0.3, 0.2, th);
          const double centre = p.e * 2 / 1.5 + 14.5;
          const double depth = std::max(0.0, camrad - p.n * 2);
          const double fwhm = std::hypot(depth * 0.05 + 2, 3) / 1.5;
          const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
          const int lo = std::max<int>(int(std::floor(centre - 1.5 * fwhm)), bin_min);
          const int hi = std::min<int>(int(std::floor(centre + 1.5 * fwhm)) + 1, 30);
          std::vector<double> ref(30, 0.0);
          double kept = 0;
          for (int ib = lo; ib < hi; ++ib)
            kept += ref[size_t(ib)] = Phi((ib + 0.5 - centre) / sigma) - Phi((ib - 0.5 - centre) / sigma);
          auto got = all_bins(m, ix, iy, ia);
          for (int ib = 0; ib < 30; ++ib)
            EXPECT_NEAR(got[size_t(ib)], kept ? ref[size_t(ib)] / kept : 0, 1e-6) << bins << " " << ia << " " << ix << " " << iy;
        }
    }
  }
}

TEST(Sys12, WeightsSumToOneAndTheNotesTellTheCoverage) {
  Chatty c(12, {"nx 6", "ny 5", "nb 20", "na 4", "fwhm_detector 1", "fwhm_collimator0 1", "fwhm_slope 0",
                "fwhm_factor 1"},
           1);
  ASSERT_EQ(c.ok, 1) << c.err;
  char coverage[80];
  std::snprintf(coverage, sizeof coverage, "For fwhm_factor=1, coverage is %g", std::erf(1.6651092223154));
  for (std::string note : {std::string("FWHM minimum = 1.41421"), std::string("FWHM at center for angle 0: 1.41421"),
                           std::string(coverage)})
    EXPECT_TRUE(has_line(c.out, "Note", "sys12", note)) << c.out;
  EXPECT_NE(std::string(coverage).find("0.98"), std::string::npos);
  EXPECT_EQ(c.err.find("Significant"), std::string::npos);
  EXPECT_DOUBLE_EQ(c.g.scale, 0.25);
  for (int ia = 0; ia < 4; ++ia)
    for (int iy = 0; iy < 5; ++iy)
      for (int ix = 0; ix < 6; ++ix) {
        ASSERT_EQ(c.g.bin_support(ix, iy, ia, &c.g), 1);
        double sum = 0;
        for (int ib = c.g.bmin; ib < c.g.bmax; ++ib) sum += c.g.weight_value(ib, &c.g);
        EXPECT_NEAR(sum, 1, 1e-6);
      }

  // A factor below 1 loses counts, which the notes say.
  Chatty loss(12, {"nx 6", "nb 20", "na 4", "fwhm_detector 2", "fwhm_factor 0.5"}, 1);
  ASSERT_EQ(loss.ok, 1);
  EXPECT_TRUE(has_line(loss.err, "WARN", "sys12", "Significant loss of counts!")) << loss.err;
  Chatty quiet(12, {"nx 6", "nb 20", "na 4", "fwhm_detector 2", "fwhm_factor 0.5"}, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(Sys12, DegenerateWidthsGiveFiniteWeights) {
  // No blur at all (every FWHM key at its default 0): one bin of weight 1,
  // wherever the centre falls inside it.
  Model sharp(12, {"nx 6", "ny 5", "nb 12", "na 7", "orbit_start 3", "ray_spacing 0.7"});
  ASSERT_TRUE(sharp.ok);
  for (int ia = 0; ia < 7; ++ia)
    for (int iy = 0; iy < 5; ++iy)
      for (int ix = 0; ix < 6; ++ix) {
        auto b = sharp.bins(ix, iy, ia);
        ASSERT_EQ(b.size(), 1u) << ia << " " << ix << " " << iy;
        EXPECT_EQ(b[0].second, 1.0f);
      }

  // Bins kept far out in one tail (a wide factor, cut by bin_min): the
  // plain erf difference of the kept bins is 0 there.
  struct Case {
    const char* fwhm;
    const char* factor;
    const char* bin_min;
  } cases[] = {
      {"fwhm_detector 1.5", "fwhm_factor 10", "bin_min 29"},  // 10 to 16 widths out
      {"fwhm_detector 0.9", "fwhm_factor 25", "bin_min 39"},  // beyond what erfc resolves
  };
  for (auto& c : cases) {
    Model m(12, {"nx 1", "ny 1", "nb 40", "na 1", c.fwhm, c.factor, c.bin_min});
    ASSERT_TRUE(m.ok);
    Bins b;
    stderr_of([&] { b = m.bins(0, 0, 0); });
    ASSERT_FALSE(b.empty()) << c.bin_min;
    double sum = 0;
    for (size_t k = 0; k < b.size(); ++k) {
      EXPECT_TRUE(std::isfinite(b[k].second) && b[k].second >= 0);
      if (k) {
        EXPECT_LE(b[k].second, b[k - 1].second);  // falling away from the centre
      }
      sum += b[k].second;
    }
    EXPECT_NEAR(sum, 1, 1e-6) << c.bin_min;
    EXPECT_GT(b[0].second, 0.99f);
  }
}

TEST(DepthModels, RefusedDescriptions) {
  struct Case {
    int sys;
    std::vector<std::string> lines;
    const char* unit;
    const char* fail;
  } cases[] = {
      {12, {"scale 0"}, "sys12", "scale<=0? it probably should be '1' or 4=na"},
      {12, {"scale -2"}, "sys12", "scale<=0? it probably should be '1' or 4=na"},
      {12, {"fwhm_factor -1"}, "sys12", "fwhm_factor=-1 negative"},
      {12, {"ray_spacing 0"}, "sys12", "pixel_size=1 ray_spacing=0 must be positive"},
      {10, {"pixel_size -1"}, "sys10", "pixel_size=-1 ray_spacing=-1 must be positive"},
      {10, {"obj2det_x 0"}, "sys10", "obj2det_x=0 obj2det_y=0 must be positive"},
      {12, {"obj2det_y -5"}, "sys12", "obj2det_x=6 obj2det_y=-5 must be positive"},
      {10, {"bin_max 21"}, "sys10", "bin_max 21"},
      {12, {"bin_min 5", "bin_max 4"}, "sys12", "bin_max 4"},
      {10, {"bin_min -1"}, "sys10", "bin_min -1"},
      {10, {"na 0"}, "sys10", "bad size nx=6 ny=6 nb=20 na=0"},
      {12, {"nb 70000", "na 70000"}, "sys12", "bad size nx=6 ny=6 nb=70000 na=70000"},
      {10, {"orbit 1e308", "orbit_start 1.7e308"}, "sys10", "preset_angles"},
      {4, {"hole_length 0"}, "sys04", "pixel_size=1 ray_size=1 hole_length=0 rot_rad_x=30 rot_rad_y=30 must be positive"},
      {4, {"rot_rad_y -30"}, "sys04", "pixel_size=1 ray_size=1 hole_length=4 rot_rad_x=30 rot_rad_y=-30 must be positive"},
      {4, {"ray_size 0"}, "sys04", "pixel_size=1 ray_size=0 hole_length=4 rot_rad_x=30 rot_rad_y=30 must be positive"},
  };
  const std::vector<std::string> collimator = {"ray_size 1", "hole_length 4", "rot_rad_x 30", "rot_rad_y 30",
                                               "orbit 360", "orbit_start 0", "pixel_size 1", "ny 6"};
  for (auto& c : cases) {
    auto lines = join(c.lines, {"nx 6", "nb 20", "na 4"});
    if (c.sys == 4) lines = join(lines, collimator);
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(c.sys, lines).ok; });
    EXPECT_FALSE(ok) << c.fail;
    EXPECT_TRUE(has_line(err, "FAIL", c.unit, c.fail)) << c.fail << "\n" << err;
  }
  // Model 4's required keys.
  for (const char* key : {"ny", "nb", "na", "orbit", "orbit_start", "pixel_size", "ray_size", "hole_length",
                          "rot_rad_x", "rot_rad_y"}) {
    std::vector<std::string> lines;
    for (auto& l : kCollimator)
      if (l.rfind(std::string(key) + " ", 0) != 0) lines.push_back(l);
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(4, lines).ok; });
    EXPECT_FALSE(ok) << key;
    const bool is_int = key[0] == 'n';
    EXPECT_TRUE(has_line(err, "FAIL", "sys04", std::string(is_int ? "get int " : "get double ") + key)) << err;
  }
}
