// The fan-beam models against direct geometry. Models 13 to 18: the pixel
// corners projected from a source point onto a flat or arc detector in world
// coordinates, the trapezoid through them integrated numerically over each
// strip; and the exact chord of each ray through the pixel, averaged over
// the strip, which every model must approach when the source is far. Model
// 8: the parallel footprint at the ray's angle, averaged numerically over the
// strip's span at the pixel. Then scale rules, orbits, refusals, pixels off
// the source-detector span, generated matrices in every grouping, and
// records copied to several threads.
#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

#include "gen_fixture.h"
#include "gensys/sys_fan.h"
#include "io/univ/io_mem.h"

using namespace gent;

namespace {

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(double k, V a) { return {k * a.x, k * a.y}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double norm(V a) { return std::hypot(a.x, a.y); }

// Length of the line through p along dir inside the unit square centred at c.
double chord_through(V c, V p, V dir) {
  double lo = -INFINITY, hi = INFINITY;
  for (auto [pc, d, cc] : {std::tuple{p.x, dir.x, c.x}, std::tuple{p.y, dir.y, c.y}}) {
    if (d == 0) {
      if (std::fabs(pc - cc) >= 0.5) return 0;
      continue;
    }
    double a = (cc - 0.5 - pc) / d, b = (cc + 0.5 - pc) / d;
    lo = std::fmax(lo, std::fmin(a, b));
    hi = std::fmin(hi, std::fmax(a, b));
  }
  return hi > lo ? (hi - lo) * norm(dir) : 0;
}

// Chord of the unit pixel through its centre along dir.
double chord_dir(V dir) { return norm(dir) / std::fmax(std::fabs(dir.x), std::fabs(dir.y)); }

// Mean of f over [a, b] by midpoints.
template <class F>
double mean_of(F f, double a, double b, int n = 4000) {
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += f(a + (k + 0.5) * (b - a) / n);
  return sum / n;
}

// Mean over [a, b] of a function that is linear between the given break
// points: exact by the trapezoid rule on them.
template <class F>
double mean_piecewise(F f, double a, double b, std::vector<double> breaks) {
  breaks.push_back(a), breaks.push_back(b);
  std::sort(breaks.begin(), breaks.end());
  double sum = 0, prev = a;
  for (double x : breaks) {
    if (x <= prev || x > b) continue;
    sum += (x - prev) * (f(prev) + f(x)) / 2;
    prev = x;
  }
  return sum / (b - a);
}

// A fan-beam scanner in the text's units, and the lines that describe it to
// model `sys`. Models 15 and 17 have no channel offset, centre or flips.
struct Fan {
  int sys = 13;
  int nx = 7, ny = 6, nb = 24, na = 5;
  double ps = 1.5, rs = 2.1, sw = 1.8, orbit = 360, start = 17;
  std::string scale = "scale 0";  // left out when empty
  double sdd = 60, ox = 24, oy = 21, so = 0.6, co = 0.3, cx = 0.4, cy = -0.3;
  int fx = -1, fy = 1;

  bool fixed_bins() const { return sys == 15 || sys == 17; }
  bool arc() const { return sys == 14 || sys == 16 || sys == 18; }
  std::vector<std::string> lines(const std::vector<std::string>& extra = {}) const {
    auto f = [](const char* k, double v) { return std::string(k) + " " + std::to_string(v); };
    std::vector<std::string> t = extra;
    for (auto& s : {f("nx", nx), f("ny", ny), f("nb", nb), f("na", na), f("pixel_size", ps), f("ray_spacing", rs),
                    f("strip_width", sw), f("orbit", orbit), f("orbit_start", start), f("src_det_dis", sdd),
                    f("obj2det_x", ox), f("obj2det_y", oy), "system " + std::to_string(sys)})
      t.push_back(s);
    if (!scale.empty()) t.push_back(scale);
    if (sys == 8) return t;
    t.push_back(f("source_offset", so));
    if (!fixed_bins())
      for (auto& s : {f("channel_offset", co), f("center_x", cx), f("center_y", cy), "flip_x " + std::to_string(fx),
                      "flip_y " + std::to_string(fy)})
        t.push_back(s);
    return t;
  }
  // Without the keys a model does not read, their values are the defaults.
  Fan normalised() const {
    Fan f = *this;
    if (fixed_bins()) f.co = f.cx = f.cy = 0, f.fx = f.fy = 1;
    return f;
  }
};

// The scene of models 13 to 18 at one angle, in pixel units: the image is
// flipped, x to the right and y upward from the rotation centre; the central
// ray runs along ed from the source, the detector is perpendicular to it
// (flat) or an arc about the source.
struct Scene {
  Fan f;
  double th, ds, hw, sdd, so, camrad, D, wb, wbp;
  V et, ed, S;
  Scene(const Fan& fan, int ia) : f(fan.normalised()) {
    th = (ia * f.orbit / f.na + f.start) * M_PI / 180;
    ds = f.rs / f.ps, hw = f.sw / f.rs / 2, sdd = f.sdd / f.ps, so = f.so / f.ps;
    const double ox = f.ox / f.ps, oy = f.oy / f.ps;
    camrad = 1 / std::hypot(std::cos(th) / ox, std::sin(th) / oy);
    D = sdd - camrad;
    et = {std::cos(th), std::sin(th)};
    ed = {std::sin(th), -std::cos(th)};
    S = so * et - D * ed;
    wb = (f.nb - 1) / 2.0;
    wbp = f.fixed_bins() ? wb + so / ds : wb + f.co;
  }
  V centre(int ix, int iy) const {
    return {(ix - ((f.nx - 1) / 2.0 + f.cx)) * f.fx, (((f.ny - 1) / 2.0 + f.cy) - iy) * f.fy};
  }
  // Detector position of the ray from the source through p, bins from wbp.
  double position(V p) const {
    const V v = p - S;
    if (f.arc()) return sdd * std::atan2(dot(v, et), dot(v, ed)) / ds;
    const V hit = S + (sdd / dot(v, ed)) * v;  // on the line p.ed = camrad
    return (dot(hit, et) - so) / ds;
  }
  // Direction from the source to detector position u (bins from wbp).
  V ray(double u) const {
    if (f.arc()) return std::sin(u * ds / sdd) * et + std::cos(u * ds / sdd) * ed;
    return (u * ds) * et + sdd * ed;
  }
};

// Weight of every bin for pixel (ix, iy) at angle ia by models 13 to 18,
// built from the scene: the sorted corner positions, the heights of the
// model, the trapezoid integrated by midpoints (or its value at the bin
// centre, with the same heights, when line is set).
std::vector<double> corner_reference(const Fan& fan, int ix, int iy, int ia, bool line) {
  const Scene sc(fan, ia);
  const V P = sc.centre(ix, iy);
  std::vector<std::pair<double, V>> corners;
  for (V o : {V{0.5, 0.5}, V{0.5, -0.5}, V{-0.5, 0.5}, V{-0.5, -0.5}}) corners.push_back({sc.position(P + o), P + o});
  std::sort(corners.begin(), corners.end(), [](auto& a, auto& b) { return a.first < b.first; });
  const double t1 = corners[0].first, t2 = corners[1].first, t3 = corners[2].first, t4 = corners[3].first;
  double ha = 1, hb = 1;
  const int sys = fan.sys;
  if (sys == 13 || sys == 14) ha = hb = chord_dir(P - sc.S);
  if (sys == 17 || sys == 18) ha = chord_dir(corners[1].second - sc.S), hb = chord_dir(corners[2].second - sc.S);
  auto trap = [&](double u, double a, double b) {
    if (u <= t1 || u >= t4) return 0.0;
    if (u < t2) return a * (u - t1) / (t2 - t1);
    if (u < t3) return a + (b - a) * (u - t2) / (t3 - t2);
    return b * (t4 - u) / (t4 - t3);
  };
  std::vector<double> w(size_t(fan.nb));
  for (int ib = 0; ib < fan.nb; ++ib) {
    const double u = ib - sc.wbp;
    if (sys == 15 || sys == 16) ha = hb = chord_dir(sc.ray(u));
    if (line) {  // the same heights as the strips
      w[size_t(ib)] = trap(u, ha, hb);
      continue;
    }
    w[size_t(ib)] = mean_of([&](double v) { return trap(v, ha, hb); }, u - sc.hw, u + sc.hw) * 2 * sc.hw;
  }
  return w;
}

// The strip of bin ib averaged over the exact chords of its rays through
// the pixel (pixel units), for models 13 to 18.
double physical_corner(const Scene& sc, int ix, int iy, int ib, bool line) {
  const V P = sc.centre(ix, iy);
  const double u = ib - sc.wbp;
  auto chord_at = [&](double v) { return chord_through(P, sc.S, sc.ray(v)); };
  return line ? chord_at(u) : mean_of(chord_at, u - sc.hw, u + sc.hw, 400);
}

// Every bin's weight, 0 outside the model's range.
std::vector<double> all_bins(Model& m, int ix, int iy, int ia) {
  std::vector<double> w(size_t(m.g->nb), 0.0);
  for (auto [ib, v] : m.bins(ix, iy, ia)) w[size_t(ib)] = v;
  return w;
}

const int kCorner[] = {13, 14, 15, 16, 17, 18};

const char* corner_model_scale_text(int sys) {
  return sys % 2 ? "fix: emission scaling not implemented - zelk!"
                 : "emission scaling meaningless for arc, use scale=0";
}

}  // namespace

TEST(FanCorner, WeightsFollowTheProjectedCornersOnFlatAndArcDetectors) {
  for (int sys : kCorner)
    for (bool line : {false, true}) {
      Fan f;
      f.sys = sys;
      if (line) f.sw = 0;
      Model m(sys, f.lines());
      ASSERT_TRUE(m.ok) << sys;
      const Fan n = f.normalised();
      EXPECT_DOUBLE_EQ(m.g->scale, line ? n.ps : n.ps * n.rs / n.sw) << sys;
      int nonzero = 0;
      for (int ia = 0; ia < f.na; ++ia)
        for (auto [ix, iy] : {std::pair{0, 0}, {3, 2}, {6, 5}, {1, 4}, {5, 1}}) {
          auto got = all_bins(m, ix, iy, ia);
          auto want = corner_reference(f, ix, iy, ia, line);
          for (int ib = 0; ib < f.nb; ++ib) {
            EXPECT_NEAR(got[size_t(ib)], want[size_t(ib)], 2e-6)
                << "sys " << sys << (line ? " line" : " strip") << " ia=" << ia << " ix=" << ix << " iy=" << iy
                << " ib=" << ib;
            nonzero += got[size_t(ib)] != 0;
          }
        }
      EXPECT_GE(nonzero, 5 * 5) << sys;  // at least a bin per pixel and angle
    }
}

TEST(FanCorner, StripMeansApproachTheExactChordsOfAFarSource) {
  // Source 300 pixels away, a few bins per pixel: the trapezoid of each model
  // is then within about a percent of the chords of the strip's own rays.
  for (int sys : kCorner)
    for (bool line : {false, true}) {
      Fan f;
      f.sys = sys, f.nb = 40, f.ps = 2, f.rs = 0.9, f.sw = line ? 0 : 0.8, f.sdd = 800, f.ox = 200, f.oy = 170;
      Model m(sys, f.lines());
      ASSERT_TRUE(m.ok) << sys;
      double worst = 0;
      for (int ia = 0; ia < f.na; ++ia) {
        const Scene sc(f, ia);
        for (int iy = 0; iy < f.ny; iy += 2)
          for (int ix = 0; ix < f.nx; ix += 3) {
            auto got = all_bins(m, ix, iy, ia);
            for (int ib = 0; ib < f.nb; ++ib) {
              const double want = physical_corner(sc, ix, iy, ib, line) * sc.f.ps;
              worst = std::fmax(worst, std::fabs(got[size_t(ib)] * m.g->scale - want));
            }
          }
      }
      EXPECT_LT(worst, 0.01 * f.ps) << "sys " << sys << (line ? " line" : " strip");
    }
}

TEST(FanCorner, PixelAtTheRotationCentreIsSymmetricAboutTheBinReference) {
  for (int sys : kCorner)
    for (const char* sw : {"strip_width 0.7", "strip_width 0"}) {
      Model m(sys, {"nx 5", "ny 5", "nb 15", "na 4", "orbit 360", "src_det_dis 40", "obj2det_x 12", "ray_spacing 0.6",
                    sw, "scale 0", "system " + std::to_string(sys)});
      ASSERT_TRUE(m.ok) << sys;
      for (int ia = 0; ia < 4; ++ia) {
        auto w = all_bins(m, 2, 2, ia);
        EXPECT_GT(w[7], 0) << sys << " " << ia;
        for (int k = 1; k <= 7; ++k)
          EXPECT_NEAR(w[size_t(7 - k)], w[size_t(7 + k)], 2e-7) << sys << " " << ia << " " << k;
      }
    }
}

TEST(FanCorner, FlipsMirrorTheImage) {
  // flip_y -1 with the centre at 0 sees the image upside down; flip_x -1
  // mirrors it left to right.
  for (int sys : {13, 14, 16, 18})
    for (const char* flip : {"flip_y -1", "flip_x -1"}) {
      Fan f;
      f.sys = sys, f.cx = f.cy = 0, f.fx = f.fy = 1;
      Model plain(sys, f.lines()), flipped(sys, f.lines({flip}));
      ASSERT_TRUE(plain.ok && flipped.ok) << sys;
      bool differs = false;
      for (int ia = 0; ia < f.na; ++ia)
        for (int iy = 0; iy < f.ny; ++iy)
          for (int ix = 0; ix < f.nx; ++ix) {
            const int mx = flip[5] == 'x' ? f.nx - 1 - ix : ix, my = flip[5] == 'y' ? f.ny - 1 - iy : iy;
            auto a = flipped.bins(ix, iy, ia);
            EXPECT_EQ(a, plain.bins(mx, my, ia)) << sys << " " << flip << " " << ix << " " << iy << " " << ia;
            differs = differs || a != plain.bins(ix, iy, ia);
          }
      EXPECT_TRUE(differs) << sys << " " << flip;
    }
}

TEST(FanCorner, ScaleRulesAndLineIntegralSlot) {
  struct Case {
    int sys;
    std::vector<std::string> keys;
    double scale;
    bool line;
    const char* warn;  // WARN text or null
  } cases[] = {
      {13, {"strip_width 1", "scale 0"}, 1.5 * 2 / 1, false, nullptr},
      {16, {"strip_width 0.5", "scale 0"}, 1.5 * 2 / 0.5, false, nullptr},
      {14, {"strip_width 0", "scale 0"}, 1.5, true, nullptr},
      {13, {"strip_width 0", "scale 5"}, 1.5, true, "strip_width=0 so scale 5 ignored"},
      {17, {"strip_width 0"}, 1.5, true, "strip_width=0 so scale 1 ignored"},
  };
  gen_weight_value_fn lines[] = {weight_value13_line, weight_value14_line, weight_value15_line,
                                 weight_value16_line, weight_value17_line, weight_value18_line};
  for (auto& c : cases) {
    auto keys = c.keys;
    for (const char* s : {"nx 4", "nb 6", "na 3", "pixel_size 1.5", "ray_spacing 2", "src_det_dis 50"})
      keys.push_back(s);
    keys.push_back("system " + std::to_string(c.sys));
    Text t = text(keys);
    gen_geom g{};
    ASSERT_EQ(gen_geom_method(&g, c.sys), 1);
    int ok = 0;
    std::string err, out;
    out = stdout_of([&] { err = stderr_of([&] { ok = g.parse(&g, t.get(), 1); }); });
    ASSERT_EQ(ok, 1) << err;
    const std::string unit = "sys" + std::to_string(c.sys);
    EXPECT_DOUBLE_EQ(g.scale, c.scale) << c.sys;
    EXPECT_EQ(g.weight_value, c.line ? lines[c.sys - 13] : gen_models[c.sys].weight_value) << c.sys;
    EXPECT_EQ(has_line(out, "Note", unit, "using " + unit + " with line integrals"), c.line) << out;
    if (c.warn)
      EXPECT_TRUE(has_line(err, "WARN", unit, c.warn)) << err;
    else
      EXPECT_EQ(err.find("WARN " + unit), std::string::npos) << err;  // defaults are announced by sp,arg
    g.preset(&g, 1, nullptr, 0);
  }
}

TEST(FanCorner, OrbitRadiiFromTheEllipseOrTheCaller) {
  // Through the weights: radii given by the caller equal the orbit they
  // describe, and a circular orbit puts every detector R/pixel_size away.
  auto setup = [](int sys, const std::vector<std::string>& keys, const double* camrad, std::string* out) {
    auto g = std::make_unique<gen_geom>();
    Text t = text(keys);
    EXPECT_EQ(gen_geom_method(g.get(), sys), 1);
    EXPECT_EQ(g->parse(g.get(), t.get(), 0), 1);
    *out = stdout_of([&] { EXPECT_EQ(g->preset(g.get(), 0, camrad, 1), 1); });
    return g;
  };
  for (int sys : {8, 13, 14, 15, 16, 17, 18}) {
    Fan f;
    f.sys = sys, f.ox = f.oy = 21;
    std::string note, none;
    auto circ = setup(sys, f.lines(), nullptr, &note);
    const std::string unit = sys == 8 ? "sys08" : "sys" + std::to_string(sys);
    EXPECT_TRUE(has_line(note, "Note", unit, sys == 8 ? "elliptical orbit with 14 14" : "circular orbit: 14")) << note;
    std::vector<double> radii(size_t(f.na), 14.0);
    auto given = setup(sys, f.lines(), radii.data(), &none);
    EXPECT_EQ(none.find("orbit"), std::string::npos) << none;
    for (int ia = 0; ia < f.na; ++ia)
      for (auto [ix, iy] : {std::pair{0, 0}, {4, 3}, {6, 1}}) {
        circ->bin_support(ix, iy, ia, circ.get());
        given->bin_support(ix, iy, ia, given.get());
        ASSERT_EQ(circ->bmin, given->bmin);
        ASSERT_EQ(circ->bmax, given->bmax);
        for (int ib = circ->bmin; ib < circ->bmax; ++ib)
          EXPECT_FLOAT_EQ(circ->weight_value(ib, circ.get()), given->weight_value(ib, given.get())) << sys;
      }
    circ->preset(circ.get(), 1, nullptr, 0);
    given->preset(given.get(), 1, nullptr, 0);
  }
  std::string note;
  Fan f;
  auto ell = setup(16, f.lines(), nullptr, &note);
  EXPECT_TRUE(has_line(note, "Note", "sys16", "elliptical orbit: 16 14")) << note;
  ell->preset(ell.get(), 1, nullptr, 0);
}

TEST(FanCorner, PixelsOffTheSourceDetectorSpan) {
  // A source 5.3 pixels from the centre and a detector 4 pixels away: in a
  // 15 x 15 image some pixels lie behind the source, some beyond the
  // detector, and one holds the source.
  auto lines = [](int sys) {
    return std::vector<std::string>{
        "nx 15",           "ny 15",       "nb 40",         "na 1",    "orbit_start 0",
        "src_det_dis 9.3", "obj2det_x 4", "strip_width 0", "scale 0", "system " + std::to_string(sys)};
  };
  // Angle 0: the pixel centre is d = D - y from the source along the
  // central ray, D = 5.3; pixel (7, iy) has y = 7 - iy.
  struct Case {
    int iy;
    const char* fail;  // models 15 and 17; the others give no bins
  } cases[] = {
      {0, "pixel outside source path: tperp=7 >= src_obj=5.3"},      // d = -1.7: behind the source
      {1, "pixel outside source path: tperp=6 >= src_obj=5.3"},      // d = -0.7
      {2, "pixel reaches the source: tperp=5 src_obj=5.3"},          // d = 0.3: the source inside it
      {14, "pixel on wrong side of detector -tperp=-7 > camrad=4"},  // d = 12.3 > sdd = 9.3
  };
  for (int sys : kCorner) {
    Model m(sys, lines(sys));
    ASSERT_TRUE(m.ok);
    for (auto& c : cases) {
      int ok = -1;
      std::string err = stderr_of([&] { ok = m.g->bin_support(7, c.iy, 0, m.g.get()); });
      if (sys == 15 || sys == 17) {
        EXPECT_EQ(ok, 0) << sys << " " << c.iy;
        EXPECT_TRUE(has_line(err, "FAIL", "sys" + std::to_string(sys), c.fail)) << err;
      } else {
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(m.g->bmin, 0);
        EXPECT_EQ(m.g->bmax, 0);
        EXPECT_EQ(err, "");
      }
    }
    // Between them: bins as usual.
    EXPECT_FALSE(m.bins(7, 7, 0).empty());

    // Generation stops for 15 and 17, with the chain up to the entry and
    // nothing left allocated; the others leave those pixels out.
    const long live = io_mem_get_stats().live;
    {
      auto desc = lines(sys);
      desc.push_back("support all");
      Text t = text(desc);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      Matrix sp(gen_sp_arg(t.get(), "col", nullptr, nullptr, nullptr, 0));
      std::string err = testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
      if (sys == 15 || sys == 17) {
        EXPECT_FALSE(sp);
        for (auto [unit, msg] : {std::pair{"gen-count", "bin_support"}, {"gen-wt", "gen_count"}, {"gen-sp", "gen_wt"}})
          EXPECT_TRUE(has_line(err, "FAIL", unit, msg)) << err;
      } else {
        ASSERT_TRUE(sp) << err;
        EXPECT_EQ(sp->length[7], 0);            // behind the source
        EXPECT_EQ(sp->length[7 + 14 * 15], 0);  // beyond the detector
        EXPECT_GT(sp->length[7 + 7 * 15], 0);
      }
    }
    EXPECT_EQ(io_mem_get_stats().live, live) << sys;
  }
}

TEST(FanCorner, RefusedDescriptions) {
  struct Case {
    int sys;
    std::vector<std::string> extra;
    const char* fail;
  } cases[] = {
      {13, {"strip_width 1", "scale 2"}, "fix: emission scaling not implemented - zelk!"},
      {15, {"scale 1"}, "fix: emission scaling not implemented - zelk!"},
      {17, {"scale -1"}, "fix: emission scaling not implemented - zelk!"},
      {14, {"scale 1"}, "emission scaling meaningless for arc, use scale=0"},
      {16, {"scale 3"}, "emission scaling meaningless for arc, use scale=0"},
      {18, {"scale 0.5"}, "emission scaling meaningless for arc, use scale=0"},
      {13, {"bin_min -1"}, "bin_min -1"},
      {14, {"bin_min 25"}, "bin_min 25"},
      {15, {"bin_max 25"}, "bin_max 25"},
      {16, {"bin_min 5", "bin_max 4"}, "bin_max 4"},
      {17, {"pixel_size 0"}, "pixel_size=0 ray_spacing=2.1 must be positive"},
      {18, {"ray_spacing -2"}, "pixel_size=1.5 ray_spacing=-2 must be positive"},
      {13, {"strip_width -1"}, "strip_width=-1 negative"},
      {14, {"na 0"}, "bad size nx=7 ny=6 nb=24 na=0"},
      {15, {"nb 65536", "na 65536"}, "bad size nx=7 ny=6 nb=65536 na=65536"},
      {16, {"flip_x left"}, "get int flip_x"},
      {13, {"obj2det_x nan"}, "get double obj2det_x"},
  };
  for (auto& c : cases) {
    Fan f;
    f.sys = c.sys;
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(c.sys, f.lines(c.extra)).ok; });
    EXPECT_FALSE(ok) << c.fail;
    EXPECT_TRUE(has_line(err, "FAIL", "sys" + std::to_string(c.sys), c.fail)) << c.fail << "\n" << err;
  }
  // Strip integrals without a "scale" key: it defaults to 1, which they refuse.
  for (int sys : kCorner) {
    Fan f;
    f.sys = sys, f.scale = "";
    std::string err = stderr_of([&] { EXPECT_FALSE(Model(sys, f.lines()).ok); });
    EXPECT_TRUE(has_line(err, "FAIL", "sys" + std::to_string(sys), corner_model_scale_text(sys))) << err;
  }
  for (int sys : kCorner) {
    std::string err = stderr_of([&] {
      EXPECT_FALSE(Model(sys, {"nx 4", "nb 6", "na 2", "system " + std::to_string(sys)}).ok);
    });
    EXPECT_TRUE(has_line(err, "FAIL", "sys" + std::to_string(sys), "get double src_det_dis")) << err;
  }
}

TEST(FanCorner, OrbitChecksInPreset) {
  const long live = io_mem_get_stats().live;
  struct Case {
    int sys;
    std::vector<std::string> extra;
    const char* fail;
  } cases[] = {
      // The source inside the orbit, at angle 0 first.
      {13, {"src_det_dis 30", "obj2det_x 30", "orbit_start 0"}, "camrad[0]=20 >= dis_src_det=20"},
      {18, {"src_det_dis 20", "obj2det_x 24", "orbit_start 0"}, "camrad[0]=16 >= dis_src_det=13.3333"},
      // A zero half axis has no radius at 90 degrees (0/0).
      {15, {"obj2det_x 0", "orbit 360", "orbit_start 0", "na 4"}, "camrad[1]=-nan >= dis_src_det=40"},
  };
  for (auto& c : cases) {
    Fan f;
    f.sys = c.sys;
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(c.sys, f.lines(c.extra)).ok; });
    EXPECT_FALSE(ok);
    const bool nan_ok =
        has_line(err, "FAIL", "sys" + std::to_string(c.sys), c.fail) ||
        has_line(err, "FAIL", "sys" + std::to_string(c.sys), std::regex_replace(c.fail, std::regex("-nan"), "nan"));
    EXPECT_TRUE(nan_ok) << c.fail << "\n" << err;
  }
  // A caller's radius that is not a number.
  for (int sys : {8, 14}) {
    Fan f;
    f.sys = sys;
    Text t = text(f.lines());
    gen_geom g{};
    ASSERT_EQ(gen_geom_method(&g, sys), 1);
    ASSERT_EQ(g.parse(&g, t.get(), 0), 1);
    std::vector<double> radii(size_t(f.na), 14.0);
    radii[2] = NAN;
    std::string err = stderr_of([&] { EXPECT_EQ(g.preset(&g, 0, radii.data(), 0), 0); });
    EXPECT_NE(err.find("camrad[2]="), std::string::npos) << err;
    EXPECT_EQ(g.preset(&g, 1, nullptr, 0), 1);
  }
  EXPECT_EQ(io_mem_get_stats().live, live);
}

TEST(FanCorner, SourceOffsetWarning) {
  // Models 13, 14, 16, 18 ask whether a source offset is meant; in 15 and 17
  // it is the way to move the source along a fixed detector.
  for (int sys : kCorner) {
    Fan f;
    f.sys = sys;
    std::string err = stderr_of([&] { EXPECT_TRUE(Model(sys, f.lines()).ok); });
    EXPECT_EQ(has_line(err, "WARN", "sys" + std::to_string(sys), "Are you sure you want nonzero source offset?"),
              sys != 15 && sys != 17)
        << err;
  }
}

TEST(Fan08, StripMeansOfTheTiltedFootprint) {
  for (double fan_sign : {1.0, -1.0})
    for (bool line : {false, true}) {
      Fan f;
      f.sys = 8, f.sw = line ? 0 : 1.8, f.scale = "scale 2";
      auto lines = f.lines({"fan_sign " + std::to_string(fan_sign)});
      Model m(8, lines);
      ASSERT_TRUE(m.ok);
      EXPECT_DOUBLE_EQ(m.g->scale, 2 * f.ps);
      const double ds = f.rs / f.ps, hw = f.sw / f.rs / 2, sdd = f.sdd / f.ps, wb = (f.nb - 1) / 2.0;
      int nonzero = 0;
      for (int ia = 0; ia < f.na; ++ia) {
        const double th = (ia * f.orbit / f.na + f.start) * M_PI / 180, c = std::cos(th), s = std::sin(th);
        const double camrad = 1 / std::hypot(c / (f.ox / f.ps), s / (f.oy / f.ps)), D = sdd - camrad;
        for (int iy = 0; iy < f.ny; ++iy)
          for (int ix = 0; ix < f.nx; ++ix) {
            const double x = ix - 3, y = 2.5 - iy, t = x * c + y * s, e = y * c - x * s;
            const double mag = sdd / (e + D), psi = th - fan_sign * std::atan(mag * t / sdd);
            // Chord of the unit pixel cut by the ray at lateral offset r (at
            // the pixel's depth) tilted to psi.
            const V n{std::cos(psi), std::sin(psi)}, along{-std::sin(psi), std::cos(psi)};
            auto chord_at = [&](double r) { return chord_through({0, 0}, (r - t) * n, along); };
            std::vector<double> kinks;  // where the ray passes a corner
            for (V o : {V{0.5, 0.5}, V{0.5, -0.5}, V{-0.5, 0.5}, V{-0.5, -0.5}}) kinks.push_back(t + dot(o, n));
            const double dmax = (std::fabs(n.x) + std::fabs(n.y)) / 2;
            auto got = all_bins(m, ix, iy, ia);
            for (int ib = 0; ib < f.nb; ++ib) {
              const double a = (ib - wb - hw) * ds / mag, b = (ib - wb + hw) * ds / mag;
              const double want = line ? chord_at((ib - wb) * ds / mag) : mean_piecewise(chord_at, a, b, kinks);
              const std::string at = std::to_string(fan_sign) + " ia=" + std::to_string(ia) +
                                     " ix=" + std::to_string(ix) + " iy=" + std::to_string(iy) +
                                     " ib=" + std::to_string(ib);
              if (got[size_t(ib)] != 0) {
                ++nonzero;
                EXPECT_NEAR(got[size_t(ib)], want, 1e-5) << at;
              } else if (line) {  // left out: the bin centre is off the footprint or within 0.02 bin of its end
                EXPECT_TRUE(want == 0 || std::fabs((ib - wb) * ds / mag - t) > dmax - 0.02 * ds / mag) << at;
              } else {  // left out: the strip reaches the footprint by less than 0.02 bin
                EXPECT_LT(want, 0.02 / (2 * hw) * 1.5) << at;
              }
            }
          }
      }
      EXPECT_GT(nonzero, 100);
    }
}

TEST(Fan08, ApproachesTheExactChordsOfAFarSource) {
  Fan f;
  f.sys = 8, f.nb = 40, f.ps = 2, f.rs = 0.9, f.sw = 0.8, f.sdd = 800, f.ox = 200, f.oy = 170;
  f.scale = "scale 1";
  Model m(8, f.lines());
  ASSERT_TRUE(m.ok);
  const double ds = f.rs / f.ps, hw = f.sw / f.rs / 2, sdd = f.sdd / f.ps, wb = (f.nb - 1) / 2.0;
  double worst = 0;
  for (int ia = 0; ia < f.na; ++ia) {
    const double th = (ia * f.orbit / f.na + f.start) * M_PI / 180;
    const V et{std::cos(th), std::sin(th)}, ee{-std::sin(th), std::cos(th)};  // ee: towards the detector
    const double camrad = 1 / std::hypot(et.x / (f.ox / f.ps), et.y / (f.oy / f.ps)), D = sdd - camrad;
    const V S = -D * ee;
    for (int iy = 0; iy < f.ny; ++iy)
      for (int ix = 0; ix < f.nx; ++ix) {
        const V P{ix - 3.0, 2.5 - iy};
        auto got = all_bins(m, ix, iy, ia);
        for (int ib = 0; ib < f.nb; ++ib) {
          auto chord_at = [&](double u) { return chord_through(P, S, (u * ds) * et + camrad * ee - S); };
          const double want = mean_of(chord_at, ib - wb - hw, ib - wb + hw, 400) * f.ps;
          worst = std::fmax(worst, std::fabs(got[size_t(ib)] * m.g->scale - want));
        }
      }
  }
  EXPECT_LT(worst, 0.01 * f.ps);
}

TEST(Fan08, BinsTouchedByLessThanTwoHundredthsAreDropped) {
  // Angle 0, no magnification to speak of: a pixel's footprint spans
  // (t -+ 0.5) m bins; with sdd huge, m -> 1. ds = 1, strip width 1 (hw 0.5).
  // Pixel ix sits at t = ix - wx; with nx 4 the centres are at -1.5, -0.5, ...
  // and center shifts come from nb: wb = (nb - 1)/2.
  auto bins_of = [](const char* nb, int ix) {
    Model m(
        8, {"nx 4", "ny 1", nb, "na 1", "orbit_start 0", "pixel_size 1", "src_det_dis 1e9", "obj2det_x 4", "system 8"});
    EXPECT_TRUE(m.ok);
    std::vector<int> out;
    for (auto [ib, w] : m.bins(ix, 0, 0)) out.push_back(ib);
    return out;
  };
  // nb 4: pixel 1 (t = -0.5) covers [-1, 0] m/ds + wb - hw .. = lo = 0.5 - 0.5 = 0 up to hi = 2:
  // bins 0..2 by the rounding; bin 0 touches by 0 (< 0.02) and goes, bin 2 likewise.
  EXPECT_EQ(bins_of("nb 4", 1), (std::vector<int>{1}));
  // nb 5: wb = 2, lo = 0.5, hi = 2.5: bins 1 and 2, each half covered: both stay.
  EXPECT_EQ(bins_of("nb 5", 1), (std::vector<int>{1, 2}));
  // Line integrals, bins 1/1.01 pixel apart: pixel 2 (t = 0.5) spans bins
  // 2 .. 3.01 of nb 5. Both ends touch by less than 0.02; the first goes,
  // the second stays as the last one left.
  Model m(8, {"nx 4", "ny 1", "nb 5", "na 1", "orbit_start 0", "pixel_size 1", "ray_spacing 0.990099", "strip_width 0",
              "src_det_dis 1e9", "obj2det_x 4", "system 8"});
  ASSERT_TRUE(m.ok);
  auto last = m.bins(2, 0, 0);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].first, 3);
  EXPECT_GT(last[0].second, 0);
}

TEST(Fan08, PixelsOutsideTheOrbitWarnEveryTime) {
  // Detector 3 pixels from the centre: the top rows of a 9 x 9 image are
  // beyond it at angle 0 (e = y > camrad).
  Model m(8, {"nx 9", "nb 30", "na 1", "orbit_start 0", "pixel_size 1", "src_det_dis 20", "obj2det_x 3", "system 8"});
  ASSERT_TRUE(m.ok);
  std::string err = stderr_of([&] {
    EXPECT_TRUE(m.bins(4, 0, 0).empty());
    EXPECT_TRUE(m.bins(4, 0, 0).empty());
  });
  EXPECT_EQ(count_of(err, "pixel outside of orbit, camrad=3, disproj=4 obj_src=17, ignoring!!!!!!!!!"), 2) << err;
  EXPECT_FALSE(m.bins(4, 4, 0).empty());
  // Source on the pixel: e = -D exactly.
  Model on(8, {"nx 9", "nb 30", "na 1", "orbit_start 0", "pixel_size 1", "src_det_dis 5", "obj2det_x 1", "system 8"});
  ASSERT_TRUE(on.ok);
  err = stderr_of([&] { EXPECT_TRUE(on.bins(4, 8, 0).empty()); });
  EXPECT_TRUE(
      has_line(err, "WARN", "sys08", "pixel outside of orbit, camrad=1, disproj=-4 obj_src=4, ignoring!!!!!!!!!"))
      << err;
}

TEST(Fan08, ParseRulesAndRefusals) {
  // nx defaults to 128; scale 0 takes pixel_size^2/strip_width.
  Model d(8, {"nb 10", "na 2", "pixel_size 2", "strip_width 0.5", "scale 0", "src_det_dis 900", "system 8"});
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.g->nx, 128);
  EXPECT_EQ(d.g->ny, 128);
  EXPECT_DOUBLE_EQ(d.g->scale, 2 * 2 / 0.5);
  struct Case {
    std::vector<std::string> extra;
    const char* fail;
  } cases[] = {
      {{"scale 0", "strip_width 0"}, "scale 0 needs a nonzero strip_width"},
      {{"bin_max 25"}, "bin_max 25"},
      {{"bin_min -2"}, "bin_min -2"},
      {{"ray_spacing 0"}, "pixel_size=1.5 ray_spacing=0 must be positive"},
      {{"strip_width -0.1"}, "strip_width=-0.1 negative"},
      {{"na -3"}, "bad size nx=7 ny=6 nb=24 na=-3"},
  };
  for (auto& c : cases) {
    Fan f;
    f.sys = 8;
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(8, f.lines(c.extra)).ok; });
    EXPECT_FALSE(ok) << c.fail;
    EXPECT_TRUE(has_line(err, "FAIL", "sys08", c.fail)) << c.fail << "\n" << err;
  }
  for (const char* key : {"pixel_size", "src_det_dis"}) {
    std::vector<std::string> lines;
    Fan f;
    f.sys = 8;
    for (auto& l : f.lines())
      if (l.rfind(std::string(key) + " ", 0) != 0) lines.push_back(l);
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(8, lines).ok; });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(has_line(err, "FAIL", "sys08", std::string("get double ") + key)) << err;
  }
  std::string out = stdout_of([&] {
    Fan f;
    f.sys = 8;
    Text t = text(f.lines({"fan_sign -1"}));
    gen_geom g{};
    gen_geom_method(&g, 8);
    EXPECT_EQ(g.parse(&g, t.get(), 1), 1);
  });
  EXPECT_TRUE(has_line(out, "Note", "sys08", "fan_sign = -1")) << out;
}

TEST(FanModels, WildGeometryNeverLeavesTheDetector) {
  // Far-off centres and offsets, extreme spacings: every range stays inside
  // 0..nb (Model::bins checks it); pixels thrown off the detector get none.
  struct Case {
    int sys;
    const char* wild;
    bool empty;
  } cases[] = {
      {13, "center_x 1e300", true},      {14, "channel_offset -1e300", true}, {16, "center_y 1e15", true},
      {18, "channel_offset 1e9", true},  {15, "source_offset 1e300", true},   {17, "source_offset -1e300", true},
      {13, "ray_spacing 1e-300", false}, {16, "ray_spacing 1e300", false},    {8, "ray_spacing 1e-300", false},
      {8, "ray_spacing 1e300", false},   {17, "pixel_size 1e-300", false},    {14, "src_det_dis 1e300", false},
  };
  for (auto& c : cases) {
    Fan f;
    f.sys = c.sys;
    std::string err = stderr_of([&] {
      Model m(c.sys, f.lines({c.wild}));
      if (!m.ok) {  // a refusal is fine for the extreme spacings
        EXPECT_FALSE(c.empty) << c.sys << " " << c.wild;
        return;
      }
      for (int ia = 0; ia < f.na; ++ia)
        for (auto [ix, iy] : {std::pair{3, 3}, {0, 5}})
          if (auto b = m.bins(ix, iy, ia); c.empty) {
            EXPECT_TRUE(b.empty()) << c.sys << " " << c.wild;
          }
    });
  }
}

TEST(FanModels, GeneratedMatricesInEveryGrouping) {
  std::vector<uint8_t> mask(7 * 6, 1);
  for (size_t j = 0; j < mask.size(); j += 4) mask[j] = 0;
  for (int sys : {8, 13, 14, 15, 16, 17, 18})
    for (bool line : {false, true}) {
      Fan f;
      f.sys = sys;
      if (line) f.sw = 0;
      if (sys == 8) f.scale = "scale 1";
      const auto lines = f.lines();
      Model ref(sys, lines);
      ASSERT_TRUE(ref.ok);
      const auto want = ref.dense(mask);
      size_t nonzero = 0;
      for (auto& row : want)
        for (float v : row) nonzero += v != 0;
      ASSERT_GT(nonzero, 0u);
      for (const char* group : {"col", "row", "bump"}) {
        Text t = text(lines);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Matrix sp(gen_sp_arg(t.get(), group, "support array", nullptr, mask.data(), 0, long(mask.size())));
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(sp) << sys << " " << group << "\n" << err;
        EXPECT_EQ(err.find("extra arguments"), std::string::npos) << sys << " " << err;
        EXPECT_EQ(dense(sp.get()), want) << sys << " " << group << (line ? " line" : "");
        if (sp->group_type != sp_group_bump) {
          EXPECT_EQ(size_t(sp->nwt), nonzero) << sys << " " << group;
        }
      }
    }
}

TEST(FanModels, RecordCopiesOnThreadsGiveTheSameWeights) {
  for (int sys : {8, 13, 14, 15, 16, 17, 18}) {
    Fan f;
    f.sys = sys;
    Model m(sys, f.lines());
    ASSERT_TRUE(m.ok);
    const auto want = m.dense();
    // Four threads, each on its own copy, each taking every fourth angle.
    std::vector<std::vector<std::vector<float>>> got(
        4, std::vector<std::vector<float>>(want.size(), std::vector<float>(want[0].size())));
    std::vector<gen_geom> copies(4, *m.g);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
      threads.emplace_back([&, k] {
        gen_geom& g = copies[size_t(k)];
        for (int ia = k; ia < g.na; ia += 4)
          for (int iy = 0; iy < g.ny; ++iy)
            for (int ix = 0; ix < g.nx; ++ix) {
              g.bin_support(ix, iy, ia, &g);
              for (int ib = g.bmin; ib < g.bmax; ++ib)
                got[size_t(k)][size_t(ia * g.nb + ib)][size_t(ix + iy * g.nx)] =
                    static_cast<float>(double(g.weight_value(ib, &g)) * g.scale);
            }
      });
    for (auto& t : threads) t.join();
    for (size_t r = 0; r < want.size(); ++r)
      for (size_t j = 0; j < want[r].size(); ++j)
        EXPECT_EQ(got[size_t(r / size_t(f.nb) % 4)][r][j], want[r][j]) << sys << " row " << r << " col " << j;
  }
}
