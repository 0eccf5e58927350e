// The ring models against direct ring geometry: the angle of view of each
// bin's two detector arcs from the points of a pixel, and the exact area of
// the pixel square over each bin's lateral extent; the bin tables; scale
// rules, refusals and the pixels the models cannot place; the generated
// matrix in every grouping; record copies on threads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "gen_fixture.h"
#include "gensys/sys_ring.h"
#include "io/univ/io_mem.h"

using namespace gent;

namespace {

// ---- the ring, computed afresh from its definition ----

// Ring positions (radians from the ray direction) of the arc of bin b at
// angle parity q: the bins of one angle tile the ring in steps of 2 pi/na,
// the first starting at -nb/2 steps, odd angles half a step later.
struct Arc {
  double th_m, th_p;
};
Arc arc_of(int b, int q, int nb, int na) {
  const double step = 2 * M_PI / na, lo = (b - nb / 2.0 + q / 2.0) * step;
  return {lo, lo + step};
}

// Bin whose arc holds the lateral position x, or -1.
int bin_at(double x, int q, int nb, int na, double R) {
  const int b = int(std::floor(std::asin(x / R) / (2 * M_PI / na) + nb / 2.0 - q / 2.0));
  return 0 <= b && b < nb ? b : -1;
}

// Angle of view of the detector pair of an arc from the point at lateral
// position t and position e along the rays: the measure of the directions of
// the lines through the point that meet the ring on the arc (side e > 0) and
// on its mirror image (side e < 0). Seen from inside the ring each arc fills
// the interval of directions between its two ends, so the answer is the
// overlap of two intervals (directions measured from the e axis).
double view_ref(double R, Arc a, double t, double e) {
  auto up = [&](double th) { return std::atan2(R * std::sin(th) - t, R * std::cos(th) - e); };
  auto down = [&](double th) { return std::atan2(t - R * std::sin(th), e + R * std::cos(th)); };
  const double u1 = up(a.th_m), u2 = up(a.th_p), d1 = down(a.th_m), d2 = down(a.th_p);
  const double lo = std::max(std::min(u1, u2), std::min(d1, d2)), hi = std::min(std::max(u1, u2), std::max(d1, d2));
  return std::max(0.0, hi - lo);
}

// The same measure by sampling the directions and intersecting each line
// with the ring (checks view_ref's interval argument).
double view_sampled(double R, Arc a, double t, double e) {
  const int N = 400000;
  int hit = 0;
  auto on_arc = [&](double th) { return a.th_m <= th && th <= a.th_p; };
  for (int k = 0; k < N; ++k) {
    const double psi = -M_PI / 2 + (k + 0.5) * M_PI / N, ut = std::sin(psi), ue = std::cos(psi);
    const double pu = t * ut + e * ue, disc = std::sqrt(pu * pu - (t * t + e * e - R * R));
    const double s1 = -pu + disc, s2 = -pu - disc;  // forward (upper side) and backward
    const double xt = t + s1 * ut, xe = e + s1 * ue, yt = t + s2 * ut, ye = e + s2 * ue;
    hit += on_arc(std::atan2(xt, xe)) && on_arc(std::atan2(yt, -ye));
  }
  return hit * M_PI / N;
}

// Area of the unit square centred at (x0, y0) whose projection
// x cos + y sin lies in [lo, hi]: the square clipped by two half planes.
double strip_area(double x0, double y0, double c, double s, double lo, double hi) {
  std::vector<std::pair<double, double>> poly = {
      {x0 - 0.5, y0 - 0.5}, {x0 + 0.5, y0 - 0.5}, {x0 + 0.5, y0 + 0.5}, {x0 - 0.5, y0 + 0.5}};
  auto clip = [&](double sign, double bound) {
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      auto p = poly[i], q = poly[(i + 1) % poly.size()];
      const double fp = sign * (p.first * c + p.second * s - bound), fq = sign * (q.first * c + q.second * s - bound);
      if (fp >= 0) out.push_back(p);
      if ((fp >= 0) != (fq >= 0)) {
        const double u = fp / (fp - fq);
        out.push_back({p.first + u * (q.first - p.first), p.second + u * (q.second - p.second)});
      }
    }
    poly = out;
  };
  clip(1, lo);
  clip(-1, hi);
  double a = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    auto p = poly[i], q = poly[(i + 1) % poly.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return std::fabs(a) / 2;
}

// Every bin's weight, 0 outside the model's range.
std::vector<double> all_bins(Model& m, int ix, int iy, int ia) {
  std::vector<double> w(size_t(m.g->nb), 0.0);
  for (auto [ib, v] : m.bins(ix, iy, ia)) w[size_t(ib)] = v;
  return w;
}

// A small ring around an 8 x 6 image: R = 5.65/0.5 = 11.3 pixels, 24
// angles, 10 bins reaching 75 degrees around the ring either way. The
// extra lines replace those with the same key or are added.
std::vector<std::string> scanner(int system, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> t = {"nx 8", "ny 6", "nb 10", "na 24", "pixel_size 0.5", "support all"};
  if (system == 3) t.push_back("subdivide 2");
  t.push_back(system == 6 ? "ring_rad 5.65" : "ring_radius 5.65");
  t.push_back("system " + std::to_string(system));
  auto key = [](const std::string& l) { return l.substr(0, l.find(' ')); };
  for (auto& x : extra) {
    auto at = std::find_if(t.begin(), t.end(), [&](auto& l) { return key(l) == key(x); });
    if (at != t.end())
      *at = x;
    else
      t.push_back(x);
  }
  return t;
}

// Model 3 with 3 x 3 points per pixel; the others as they are.
std::vector<std::string> finer(int sys) {
  if (sys == 3) return {"subdivide 3"};
  return {};
}

long live_blocks() { return io_mem_get_stats().live; }

}  // namespace

TEST(RingTables, EvenAndOddBinEdgesAndTheBinLookupList) {
  for (auto [nb, na] : {std::pair{8, 20}, {8, 10}}) {  // the second reaches past the ring's edge
    const long live = live_blocks();
    gen_geom g{};
    g.nx = 5, g.ny = 4, g.nb = nb, g.na = na;
    ring::common c{};
    c.R = 7.3;
    ASSERT_EQ(ring::preset_tables("sys03", &g, c, true), 1);
    const double dt = 2 * M_PI / na;
    EXPECT_EQ(c.dtheta, dt);
    EXPECT_EQ(c.wb, 3.5);
    for (int q = 0; q < 2; ++q) {
      const ring::tables& t = q ? c.odd : c.even;
      for (int b = 0; b < nb; ++b) {
        const Arc a = arc_of(b, q, nb, na);
        EXPECT_NEAR(t.theta_m[b], a.th_m, 1e-14);
        EXPECT_NEAR(t.theta_p[b], a.th_p, 1e-14);
        EXPECT_NEAR(t.tau_m[b], 7.3 * std::sin(a.th_m), 1e-13);
        EXPECT_NEAR(t.tau_p[b], 7.3 * std::sin(a.th_p), 1e-13);
        EXPECT_NEAR(t.rad1[b], 7.3 * std::max(std::cos(a.th_m), std::cos(a.th_p)), 1e-13);
        EXPECT_NEAR(t.rad2[b], 7.3 * std::min(std::cos(a.th_m), std::cos(a.th_p)), 1e-13);
        // The straddling odd bin keeps its inner end on the other side.
        const bool straddle = q == 1 && b == nb / 2 - 1;
        const double in = std::min(std::fabs(t.tau_m[b]), std::fabs(t.tau_p[b]));
        EXPECT_EQ(t.tau1[b], straddle ? -in : in);
        EXPECT_EQ(t.tau2[b], std::max(std::fabs(t.tau_m[b]), std::fabs(t.tau_p[b])));
      }
      // Entry i: the last bin b with tau_m[b] < i - R, or -1. Of the 16
      // entries only those the 5 x 4 image's points reach are kept: the
      // points lie within hypot(2.5, 2) + 1/2 = 3.9 of the centre, so
      // indices (int)(tau + 7.3) run from 3 to 11.
      ASSERT_EQ(t.n_list, 16);
      EXPECT_LE(t.list_first, 3);
      EXPECT_GE(t.list_last, 11);
      EXPECT_LE(t.list_last - t.list_first + 1, 14);
      for (int i = t.list_first; i <= t.list_last; ++i) {
        int want = -1;
        for (int b = 0; b < nb; ++b)
          if (t.tau_m[b] < i - 7.3) want = b;
        EXPECT_EQ(t.ib_list[i - t.list_first], want) << "nb=" << nb << " na=" << na << " q=" << q << " i=" << i;
      }
    }
    // Odd bin nb/2 - 1 is centred on the centre line.
    const int mid = nb / 2 - 1;
    EXPECT_EQ(c.odd.theta[mid], 0);
    EXPECT_EQ(c.odd.tau_m[mid], -c.odd.tau_p[mid]);
    EXPECT_DOUBLE_EQ(c.odd.tau1[mid], -7.3 * std::sin(dt / 2));
    // The even bins mirror each other about the centre line.
    for (int b = 0; b < nb; ++b) EXPECT_DOUBLE_EQ(c.even.tau_m[b], -c.even.tau_p[nb - 1 - b]);

    ASSERT_EQ(ring::release(c), 1);
    EXPECT_EQ(c.even.tau1, nullptr);
    EXPECT_EQ(c.odd.ib_list, nullptr);
    EXPECT_EQ(live_blocks(), live);
  }
}

TEST(RingViewAngle, AgreesWithTheOverlapOfTheArcsInEveryCase) {
  // The reference first, against lines sampled through the ring.
  for (auto [t, e] : {std::pair{0.3, 0.0}, {2.2, 4.1}, {-1.7, -6.0}}) {
    const Arc a = arc_of(6, 1, 10, 24);
    const double R = 11.3, tb = R * std::sin(a.th_m) + 0.01, tt = R * std::sin(a.th_p) - 0.01;
    const double x = tb + (t + 2) / 5 * (tt - tb);  // inside the bin
    EXPECT_NEAR(view_ref(R, a, x, e), view_sampled(R, a, x, e), 3e-5) << t << " " << e;
  }

  gen_geom g{};
  g.nx = 8, g.ny = 6, g.nb = 10, g.na = 24;
  ring::common c{};
  c.R = 11.3;
  ASSERT_EQ(ring::preset_tables("sys06", &g, c, false), 1);
  int branch[3] = {0, 0, 0};
  for (int q = 0; q < 2; ++q) {
    const ring::tables& tb = q ? c.odd : c.even;
    for (int b = 0; b < 10; ++b)
      for (double f : {0.0, 0.03, 0.3, 0.5, 0.77, 0.98, 1.0})
        for (double h : {0.0, 0.4, 0.8, 0.97, 0.9999})
          for (int sign : {1, -1}) {
            const double t = (1 - f) * tb.tau_m[b] + f * tb.tau_p[b], e = sign * h * tb.rad2[b];
            double w = -1;
            ASSERT_EQ(ring::view_angle(tb, b, std::fabs(t), std::fabs(e), &w), 0) << q << " " << b << " " << f;
            EXPECT_NEAR(w, view_ref(c.R, arc_of(b, q, 10, 24), t, e), 1e-12) << q << " " << b << " " << f << " " << h;
            const double A = tb.rad1[b] + std::fabs(e), B = tb.rad2[b] + std::fabs(e), at = std::fabs(t);
            ++branch[at > A * tb.slope[b] + tb.tau1[b] ? 1 : at < tb.tau2[b] - tb.slope[b] * B ? 2 : 0];
          }
  }
  for (int k : {0, 1, 2}) EXPECT_GT(branch[k], 20) << "branch " << k;

  // A point beyond the detector face, a point beside the bin.
  double w = 1;
  EXPECT_EQ(ring::view_angle(c.even, 7, 3, c.even.rad2[7] + 1e-9, &w), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(ring::view_angle(c.even, 7, c.even.tau2[7] + 1e-9, 0, &w), 2);
  EXPECT_EQ(ring::view_angle(c.even, 7, std::nan(""), 0, &w), 2);
  EXPECT_EQ(ring::release(c), 1);
}

TEST(Sys03, WeightsAreViewAnglesAveragedOverThePixelsPoints) {
  const int nb = 10, na = 24;
  const double R = 11.3;
  for (int S : {1, 2, 3}) {
    Model m(3, scanner(3, {"subdivide " + std::to_string(S), "scale 2.5"}));
    ASSERT_TRUE(m.ok) << S;
    EXPECT_EQ(m.g->scale, 2.5);
    for (int ia = 0; ia < na; ++ia) {
      const double th = ia * M_PI / na, c = std::cos(th), s = std::sin(th);
      for (auto [ix, iy] : {std::pair{0, 0}, {3, 2}, {7, 5}, {5, 1}, {2, 4}}) {
        std::vector<double> want(nb, 0.0);
        for (int j = 0; j < S; ++j)
          for (int k = 0; k < S; ++k) {
            const double x = ix - 3.5 + (k + 0.5) / S - 0.5, y = 2.5 - iy - (j + 0.5) / S + 0.5;
            const double t = x * c + y * s, e = y * c - x * s;
            const int b = bin_at(t, ia % 2, nb, na, R);
            ASSERT_GE(b, 0);
            want[size_t(b)] += view_ref(R, arc_of(b, ia % 2, nb, na), t, e) / (S * S);
          }
        auto got = all_bins(m, ix, iy, ia);
        for (int ib = 0; ib < nb; ++ib)
          EXPECT_NEAR(got[size_t(ib)], want[size_t(ib)], 1e-7) << S << " ia=" << ia << " " << ix << "," << iy;
      }
    }
  }
}

// A ring of 777777777 pixels around an 8 x 6 image: the lookup list covers
// only the image (two lists of 2 ceil(R) entries would take 12 GB), and
// every point still lands in the bin that holds it.
TEST(Sys03, HugeRingBuildsOnlyTheListTheImageReaches) {
  const int nb = 10, na = 24, S = 2;
  const double R = 777777777;
  const long in_use = io_mem_get_stats().in_use;
  Model m(3, scanner(3, {"pixel_size 1", "ring_radius 777777777"}));
  ASSERT_TRUE(m.ok);
  EXPECT_LT(io_mem_get_stats().in_use - in_use, 1 << 16);
  for (int ia = 0; ia < na; ia += 5) {
    const double th = ia * M_PI / na, c = std::cos(th), s = std::sin(th);
    for (int iy = 0; iy < 6; ++iy)
      for (int ix = 0; ix < 8; ++ix) {
        std::vector<int> want;
        for (int j = 0; j < S; ++j)
          for (int k = 0; k < S; ++k) {
            const double x = ix - 3.5 + (k + 0.5) / S - 0.5, y = 2.5 - iy - (j + 0.5) / S + 0.5;
            want.push_back(bin_at(x * c + y * s, ia % 2, nb, na, R));
          }
        auto got = m.bins(ix, iy, ia);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front().first, *std::min_element(want.begin(), want.end())) << ix << "," << iy << " ia=" << ia;
        EXPECT_EQ(got.back().first, *std::max_element(want.begin(), want.end())) << ix << "," << iy << " ia=" << ia;
        for (auto& bw : got) EXPECT_TRUE(std::isfinite(bw.second) && bw.second >= 0);
      }
  }
}

TEST(Sys06, WeightIsTheViewAngleAtThePixelCentreInItsOneBin) {
  // The angles from an orbit, here a full turn from 10 degrees.
  std::string err;
  const int nb = 10, na = 24;
  const double R = 11.3;
  Model* mp = nullptr;
  err = stderr_of([&] { mp = new Model(6, scanner(6, {"orbit 360", "orbit_start 10", "scale 4"})); });
  std::unique_ptr<Model> m(mp);
  ASSERT_TRUE(m->ok) << err;
  EXPECT_TRUE(has_line(err, "WARN", "sys06",
                       "THIS FUNCTION HAS NOT BEEN TESTED IN AGES, IF EVER.\n\t\tIT PROBABLY WILL NOT WORK!"))
      << err;
  EXPECT_EQ(m->g->scale, 1 / M_PI);  // the given scale has no effect
  for (int ia = 0; ia < na; ++ia) {
    const double th = (ia * 360.0 / na + 10) * M_PI / 180, c = std::cos(th), s = std::sin(th);
    for (int iy = 0; iy < 6; ++iy)
      for (int ix = 0; ix < 8; ++ix) {
        const double x = ix - 3.5, y = 2.5 - iy, t = x * c + y * s, e = y * c - x * s;
        const int b = bin_at(t, ia % 2, nb, na, R);
        auto got = m->bins(ix, iy, ia);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, b) << ia << " " << ix << " " << iy;
        EXPECT_NEAR(got[0].second, view_ref(R, arc_of(b, ia % 2, nb, na), t, e), 1e-7) << ia << " " << ix << " " << iy;
      }
  }
}

TEST(Sys07, WeightsAreThePixelAreaOverEachBinsLateralExtent) {
  const int nb = 10, na = 24;
  const double R = 11.3;
  std::unique_ptr<Model> m;
  std::string err = stderr_of([&] { m = std::make_unique<Model>(7, scanner(7, {"scale 3"})); });
  ASSERT_TRUE(m->ok) << err;
  EXPECT_TRUE(has_line(err, "WARN", "sys07", "truncated projections!")) << err;
  EXPECT_DOUBLE_EQ(m->g->scale, 3 * 0.5 / (2 * 5.65 * std::sin(M_PI / 24)));
  for (int ia = 0; ia < na; ++ia) {
    const double th = ia * M_PI / na, c = std::cos(th), s = std::sin(th);
    const double length = 1 / std::max(std::fabs(c), std::fabs(s));
    for (int iy = 0; iy < 6; ++iy)
      for (int ix = 0; ix < 8; ++ix) {
        auto got = m->bins(ix, iy, ia);
        ASSERT_FALSE(got.empty());
        double inside = 0;
        for (int ib = 0; ib < nb; ++ib) {
          const Arc a = arc_of(ib, ia % 2, nb, na);
          const double area = strip_area(ix - 3.5, 2.5 - iy, c, s, R * std::sin(a.th_m), R * std::sin(a.th_p));
          auto it = std::find_if(got.begin(), got.end(), [&](auto& p) { return p.first == ib; });
          if (it != got.end()) {
            EXPECT_NEAR(it->second, area, 1e-6) << ia << " " << ix << " " << iy << " " << ib;
            inside += area;
          } else {  // only a sliver within 0.02 pixel of the footprint's end is left out
            EXPECT_LE(area, 0.02 * length + 1e-12) << ia << " " << ix << " " << iy << " " << ib;
          }
        }
        EXPECT_GE(inside, 1 - 0.04 * length);
      }
  }
}

TEST(Sys07, CentrePixelIsSymmetricAboutTheCentreLine) {
  std::unique_ptr<Model> m;
  stderr_of([&] {
    m = std::make_unique<Model>(7, std::vector<std::string>{"nx 5", "ny 5", "nb 8", "na 16", "pixel_size 1",
                                                           "ring_radius 6.2", "system 7"});
  });
  ASSERT_TRUE(m->ok);
  // Even angles: the centre line is the edge between bins 3 and 4; odd
  // angles: the middle of bin 3.
  for (int ia : {0, 1, 3, 4}) {
    auto w = all_bins(*m, 2, 2, ia);
    const int mirror = ia % 2 ? 6 : 7;
    for (int ib = 0; ib < 8; ++ib)
      if (mirror - ib >= 0 && mirror - ib < 8) {
        EXPECT_NEAR(w[size_t(ib)], w[size_t(mirror - ib)], 1e-7) << ia << " " << ib;
      }
    EXPECT_GT(w[3], 0.3);
  }
}

TEST(RingModels, ScaleRules) {
  struct Case {
    int sys;
    std::vector<std::string> keys;
    double scale;
  } cases[] = {
      {3, {}, 1},
      {3, {"scale 0.25"}, 0.25},
      {6, {"scale 7"}, 1 / M_PI},
      {6, {"pixel_size 3", "ring_rad 40"}, 1 / M_PI},
      {7, {}, 0.5 / (2 * 5.65 * std::sin(M_PI / 24))},
      {7, {"scale 2", "pixel_size 0.25", "ring_radius 8", "na 6"}, 2 * 0.25 / (2 * 8 * std::sin(M_PI / 6))},
  };
  for (auto& c : cases) {
    bool ok = false;
    double scale = 0;
    stderr_of([&] {
      Model m(c.sys, scanner(c.sys, c.keys));
      ok = m.ok, scale = m.g->scale;
    });
    ASSERT_TRUE(ok) << c.sys;
    EXPECT_DOUBLE_EQ(scale, c.scale) << c.sys << " " << c.keys.size();
  }
}

TEST(RingModels, RefusedDescriptions) {
  struct Case {
    int sys;
    std::vector<std::string> extra;
    const char* fail;
  } cases[] = {
      {3, {"nb 63"}, "need even nb"},
      {6, {"nb 63"}, "need even nb"},
      {7, {"nb 63"}, "odd nb"},
      {3, {"subdivide 9"}, "subdivide too large"},
      {3, {"subdivide 0"}, "subdivide=0 must be at least 1"},
      {3, {"pixel_size 0"}, "pixel_size=0 ring_radius=5.65 must be positive"},
      {7, {"ring_radius -2"}, "pixel_size=0.5 ring_radius=-2 must be positive"},
      {6, {"ring_rad 0"}, "pixel_size=0.5 ring_rad=0 must be positive"},
      {6, {"pixel_size 1e-300", "ring_rad 1e300"}, "ring radius of inf pixels"},
      {3, {"pixel_size 1e-9", "ring_radius 1e3"}, "ring radius of 1e+12 pixels is too large"},
      {7, {"na 0"}, "bad size nx=8 ny=6 nb=10 na=0"},
      {6, {"nx 65536", "ny 65536"}, "bad size nx=65536 ny=65536 nb=10 na=24"},
      {6, {"angles 0 10"}, "geom->angles = get_angles"},
  };
  for (auto& c : cases) {
    const long live = live_blocks();
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(c.sys, scanner(c.sys, c.extra)).ok; });
    EXPECT_FALSE(ok) << c.fail;
    EXPECT_TRUE(has_line(err, "FAIL", "sys0" + std::to_string(c.sys), c.fail)) << err;
    EXPECT_EQ(live_blocks(), live) << c.fail;  // whatever preset built is released
  }
  // Required keys.
  struct Req {
    int sys;
    const char* key;
    const char* fail;
  } reqs[] = {
      {3, "ny", "get int ny"},
      {3, "subdivide", "get int subdivide"},
      {3, "pixel_size", "get double pixel_size"},
      {3, "ring_radius", "get double ring_radius"},
      {6, "ring_rad", "get double ring_rad"},
      {6, "nb", "get int nb"},
      {7, "ny", "get int ny"},
      {7, "pixel_size", "get double pixel_size"},
      {7, "ring_radius", "get double ring_radius"},
      {7, "na", "get int na"},
  };
  for (auto& r : reqs) {
    std::vector<std::string> lines;
    for (auto& l : scanner(r.sys))
      if (l.rfind(std::string(r.key) + " ", 0) != 0) lines.push_back(l);
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(r.sys, lines).ok; });
    EXPECT_FALSE(ok) << r.fail;
    EXPECT_TRUE(has_line(err, "FAIL", "sys0" + std::to_string(r.sys), r.fail)) << err;
  }
  // Model 6 falls back to ny = nx.
  std::unique_ptr<Model> m;
  stderr_of([&] {
    std::vector<std::string> lines;
    for (auto& l : scanner(6))
      if (l != "ny 6") lines.push_back(l);
    m = std::make_unique<Model>(6, lines);
  });
  ASSERT_TRUE(m->ok);
  EXPECT_EQ(m->g->ny, 8);
}

TEST(RingModels, PixelsTheBinsOrTheRingDoNotReach) {
  // Two bins of 15 degrees each way on a ring of 20 pixels: they reach
  // 5.18 pixels either side of the centre line; a 13-pixel row reaches 6.
  std::vector<std::string> narrow = {"nx 13", "ny 1", "nb 2", "na 24", "pixel_size 1", "subdivide 1", "support all"};
  auto with = [&](int sys, const char* radius) {
    auto t = narrow;
    t.push_back(radius);
    t.push_back("system " + std::to_string(sys));
    return t;
  };
  {
    Model m(3, with(3, "ring_radius 20"));
    ASSERT_TRUE(m.ok);
    for (auto [ix0, fail] : {std::pair{0, "bad ib -1"}, {12, "bad tau"}}) {
      const int ix = ix0;  // a lambda may capture a variable, not a structured binding (C++17)
      int status = 1;
      std::string err = stderr_of([&] { status = m.g->bin_support(ix, 0, 0, m.g.get()); });
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(has_line(err, "FAIL", "sys03", fail)) << err;
    }
    EXPECT_EQ(m.bins(6, 0, 0), (std::vector<std::pair<int, float>>{{0, 0.0f}}));  // on the edge of bin 0
  }
  {
    // Bin 0 begins at -5.047, inside the lookup cell [-5.5, -4.5) of the
    // point at -5: the point still lands in bin 0.
    Model m(3, with(3, "ring_radius 19.5"));
    ASSERT_TRUE(m.ok);
    auto got = m.bins(1, 0, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0);
    EXPECT_NEAR(got[0].second, view_ref(19.5, arc_of(0, 0, 2, 24), -5, 0), 1e-7);
  }
  {
    Model m(3, with(3, "ring_radius 5.5"));  // the row's ends lie outside the ring
    ASSERT_TRUE(m.ok);
    int status = 1;
    std::string err = stderr_of([&] { status = m.g->bin_support(12, 0, 0, m.g.get()); });
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("FAIL sys03"), std::string::npos);
    EXPECT_NE(err.find("at tau=6 outside the ring (radius 5.5) at ia=0"), std::string::npos) << err;
  }
  {
    std::unique_ptr<Model> m;
    stderr_of([&] { m = std::make_unique<Model>(6, with(6, "ring_rad 20")); });
    ASSERT_TRUE(m->ok);
    int status = 1;
    std::string err = stderr_of([&] { status = m->g->bin_support(0, 0, 0, m->g.get()); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has_line(err, "FAIL", "sys06", "bug")) << err;
  }
  {
    // A point beyond the detector faces (e = 20 > 20 cos 15 deg): the bin
    // gets weight 0 with a FAIL line, and the pixel stays in.
    for (int sys : {3, 6}) {
      std::unique_ptr<Model> m;
      stderr_of([&] {
        m = std::make_unique<Model>(sys, std::vector<std::string>{"nx 1", "ny 41", "nb 2", "na 24", "pixel_size 1",
                                                                 "ring_radius 20", "ring_rad 20", "subdivide 1",
                                                                 "system " + std::to_string(sys)});
      });
      ASSERT_TRUE(m->ok);
      std::vector<std::pair<int, float>> got;
      std::string err = stderr_of([&] { got = m->bins(0, 0, 0); });
      EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{0, 0.0f}})) << sys;
      EXPECT_TRUE(has_line(err, "FAIL", "sys0" + std::to_string(sys), sys == 3 ? "bad dis" : "bug ?")) << err;
      EXPECT_GT(m->bins(0, 1, 2)[0].second, 0);  // 15 degrees on: e = 18.4, inside
    }
  }
  {
    // Model 7 drops the pixel, with a warning on every call.
    std::unique_ptr<Model> m;
    stderr_of([&] { m = std::make_unique<Model>(7, with(7, "ring_radius 20")); });
    ASSERT_TRUE(m->ok);
    std::string err = stderr_of([&] {
      EXPECT_TRUE(m->bins(0, 0, 0).empty());
      EXPECT_TRUE(m->bins(0, 0, 0).empty());
      EXPECT_TRUE(m->bins(11, 0, 0).empty());
    });
    EXPECT_EQ(count_of(err, "\nWarnING! Pixel outside FOV, ix=0 iy=0 ia=0 tmp=-6.48 bmin=-1 - IGNORING.\n"), 2) << err;
    EXPECT_EQ(count_of(err, "\nWarnING! Pixel outside FOV, ix=11 iy=0 ia=0 tmp=5.48 bmax=3 - IGNORING.\n"), 1) << err;
  }
  {
    // Bins that run past the ring's edge (6 bins of 45 degrees): at an odd
    // angle the first bin's edge R sin(-112.5 deg) lies inside the
    // footprint's end that the inverse sine puts into it.
    std::unique_ptr<Model> m;
    stderr_of([&] {
      m = std::make_unique<Model>(
          7, std::vector<std::string>{"nx 21", "ny 1", "nb 6", "na 8", "pixel_size 1", "ring_radius 10", "system 7"});
    });
    ASSERT_TRUE(m->ok);
    int status = 1;
    std::string err = stderr_of([&] { status = m->g->bin_support(0, 0, 1, m->g.get()); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has_line(err, "FAIL", "sys07", "bug for bmin")) << err;
    EXPECT_NE(err.find("bmin=0 tau_m=-9.2388 tau_p=-9.2388\n"), std::string::npos) << err;
  }
}

TEST(RingModels, GeneratedMatrixInEveryGrouping) {
  std::vector<uint8_t> mask(48, 1);
  for (size_t j = 0; j < mask.size(); j += 5) mask[j] = 0;
  for (int sys : {3, 6, 7}) {
    const long live = live_blocks();
    std::vector<std::vector<float>> want;
    stderr_of([&] {
      Model ref(sys, scanner(sys, finer(sys)));
      ASSERT_TRUE(ref.ok);
      want = ref.dense(mask);
    });
    size_t nonzero = 0;
    for (auto& row : want) nonzero += size_t(std::count_if(row.begin(), row.end(), [](float v) { return v != 0; }));
    ASSERT_GT(nonzero, 800u);
    for (const char* group : {"col", "row", "bump"}) {
      Text t = text(scanner(sys, {sys == 3 ? "subdivide 3" : "scale 1", "support array"}));
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      Matrix sp(gen_sp_arg(t.get(), group, nullptr, nullptr, mask.data(), 0, long(mask.size())));
      std::string err = testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
      ASSERT_TRUE(sp) << sys << " " << group << "\n" << err;
      EXPECT_EQ(dense(sp.get()), want) << sys << " " << group;
      if (sp->group_type != sp_group_bump) {
        EXPECT_EQ(size_t(sp->nwt), nonzero) << sys << " " << group;
      }
      EXPECT_EQ(err.find("FAIL"), std::string::npos) << err;
    }
    EXPECT_EQ(live_blocks(), live) << sys;
  }
  // A support pixel that model 3 cannot place stops generation with a trace.
  const long live = live_blocks();
  {
    Text t = text(scanner(3, {"ring_radius 1.5"}));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Matrix sp(gen_sp_arg(t.get(), "row", nullptr, nullptr, nullptr, 0));
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(sp);
    EXPECT_NE(err.find("outside the ring (radius 3)"), std::string::npos) << err;
    EXPECT_TRUE(has_line(err, "FAIL", "gen-count", "bin_support")) << err;
    EXPECT_TRUE(has_line(err, "FAIL", "gen-wt", "gen_count")) << err;
  }
  EXPECT_EQ(live_blocks(), live);  // the model's tables are released too
}

TEST(RingModels, RecordCopiesOnThreadsGiveTheSameWeights) {
  for (int sys : {3, 6, 7}) {
    std::unique_ptr<Model> m;
    stderr_of([&] { m = std::make_unique<Model>(sys, scanner(sys, finer(sys))); });
    ASSERT_TRUE(m->ok);
    const gen_geom& g = *m->g;
    auto weights = [](gen_geom& r, int ia0, int step) {
      std::vector<float> out;
      for (int ia = ia0; ia < r.na; ia += step)
        for (int iy = 0; iy < r.ny; ++iy)
          for (int ix = 0; ix < r.nx; ++ix) {
            r.bin_support(ix, iy, ia, &r);
            out.push_back(float(r.bmin + 100 * r.bmax));
            for (int ib = r.bmin; ib < r.bmax; ++ib) out.push_back(r.weight_value(ib, &r));
          }
      return out;
    };
    std::vector<std::vector<float>> one(4), many(4);
    for (int k = 0; k < 4; ++k) {
      gen_geom copy = g;
      one[size_t(k)] = weights(copy, k, 4);
    }
    // Four threads, each on its own copy, interleaving the same angles.
    std::vector<gen_geom> copies(4, g);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
      threads.emplace_back([&, k] { many[size_t(k)] = weights(copies[size_t(k)], k, 4); });
    for (auto& th : threads) th.join();
    EXPECT_EQ(many, one) << sys;
  }
}
