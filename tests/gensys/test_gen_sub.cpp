// The model framework: the registration table and lookup, angle lists and
// tables, and the square pixel's footprint against direct geometry.
#include <cmath>
#include <cstdio>

#include "gen_fixture.h"
#include "io/univ/io_mem.h"

using namespace gent;

namespace {

// Length of the chord that the line {p : p.n = d}, n = (cos th, sin th),
// cuts from the unit square centred at the origin, by fine sampling.
double chord(double th, double d) {
  const double c = std::cos(th), s = std::sin(th), step = 1e-5;
  int in = 0;
  for (double u = -1 + step / 2; u < 1; u += step) {
    double x = d * c - u * s, y = d * s + u * c;
    in += std::fabs(x) < 0.5 && std::fabs(y) < 0.5;
  }
  return in * step;
}

}  // namespace

TEST(GenModels, TableRegistersAllNineteenAndLookupNamesTheModel) {
  ASSERT_EQ(gen_model_count, 19);
  for (const gen_model& m : gen_models) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "sys%02d", m.number);
    EXPECT_EQ(&m - gen_models, m.number);
    EXPECT_STREQ(m.unit, unit);
    gen_geom g{};
    std::string err = stderr_of([&] { EXPECT_EQ(gen_geom_method(&g, m.number), m.bin_support ? 1 : 0); });
    if (m.bin_support) {
      EXPECT_EQ(g.parse, m.parse);
      EXPECT_EQ(g.preset, m.preset);
      EXPECT_EQ(g.bin_support, m.bin_support);
      EXPECT_EQ(g.weight_value, m.weight_value);
      EXPECT_NE(m.weight_value, nullptr);
      EXPECT_EQ(err, "");
    } else {
      // A model of a later version fails by name; it never hands out weights.
      EXPECT_TRUE(has_line(err, "FAIL", "gen-wt",
                           "geometry model " + std::to_string(m.number) + " (" + unit + ": " + m.kind +
                               ") is not available in this version"))
          << err;
      EXPECT_EQ(g.bin_support, nullptr);
    }
  }
  for (int bad : {19, -1}) {
    gen_geom g{};
    std::string err = stderr_of([&] { EXPECT_EQ(gen_geom_method(&g, bad), 0); });
    EXPECT_TRUE(has_line(err, "FAIL", "gen-wt", "Not implemented " + std::to_string(bad))) << err;
  }
  for (int built : {2, 5, 9, 11}) EXPECT_NE(gen_models[built].bin_support, nullptr);
}

TEST(GenSub, PresetAnglesExactOnTheAxes) {
  double *a = nullptr, *c = nullptr, *s = nullptr;
  ASSERT_EQ(preset_angles(&a, &c, &s, 4, 360, 0), 1);
  const double ce[] = {1, 0, -1, 0}, se[] = {0, 1, 0, -1};
  for (int ia = 0; ia < 4; ++ia) {
    EXPECT_EQ(c[ia], ce[ia]) << ia;  // exact, not 6e-17
    EXPECT_EQ(s[ia], se[ia]) << ia;
    EXPECT_DOUBLE_EQ(a[ia], ia * M_PI / 2);
  }
  for (double** p : {&a, &c, &s}) gen_free_table(p, "t");

  // Angles given in degrees are converted in place; off the axes the library
  // cosine and sine are used.
  a = static_cast<double*>(io_mem_alloc(3, sizeof(double), "test", 0, "a"));
  a[0] = 270, a[1] = 30, a[2] = -90;
  ASSERT_EQ(preset_angles(&a, &c, &s, 3, 999, 999), 1);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(s[0], -1);
  EXPECT_DOUBLE_EQ(a[1], M_PI / 6);
  EXPECT_DOUBLE_EQ(c[1], std::sqrt(3.0) / 2);
  EXPECT_DOUBLE_EQ(s[1], 0.5);
  EXPECT_DOUBLE_EQ(s[2], -1);
  for (double** p : {&a, &c, &s}) gen_free_table(p, "t");
}

TEST(GenSub, GetAnglesFromListOrOrbit) {
  auto run = [](std::vector<std::string> lines, int na, std::vector<double>* out) {
    Text t = text(lines);
    double* a = nullptr;
    std::string err = stderr_of([&] { a = get_angles(t.get(), na, 0); });
    if (a) out->assign(a, a + na), gen_free_table(&a, "angles");
    return err;
  };
  std::vector<double> a;
  EXPECT_EQ(run({"nx 4", "angles  0 12.5\t-30 400"}, 4, &a), "");
  EXPECT_EQ(a, (std::vector<double>{0, 12.5, -30, 400}));
  EXPECT_EQ(run({"orbit 360", "orbit_start 10"}, 3, &a), "");
  EXPECT_EQ(a, (std::vector<double>{10, 130, 250}));
  EXPECT_EQ(run({"nx 4"}, 4, &a), "");
  EXPECT_EQ(a, (std::vector<double>{0, 45, 90, 135}));

  a.clear();
  std::string err = run({"angles 0 10 20"}, 4, &a);
  EXPECT_TRUE(has_line(err, "FAIL", "gen-sub", "can't read angle 3 from ''")) << err;
  err = run({"angles 0 x 20"}, 3, &a);
  EXPECT_TRUE(has_line(err, "FAIL", "gen-sub", "can't read angle 1 from 'x 20'")) << err;
  err = run({"angles 0 nan 20"}, 3, &a);
  EXPECT_TRUE(has_line(err, "FAIL", "gen-sub", "can't read angle 1 from 'nan 20'")) << err;
  EXPECT_TRUE(a.empty());
}

TEST(GenSub, FootprintMatchesTheSquaresChordsAndArea) {
  for (double deg : {0.0, 90.0, 17.0, 45.0, 128.0, 251.0}) {
    const double th = deg * M_PI / 180;
    double len, dmax, dcrit;
    ray_setup(&len, &dmax, &dcrit, th);
    if (dmax > dcrit) {
      EXPECT_EQ(ray_length(dcrit, len, dmax, dcrit), len);
      EXPECT_EQ(ray_length(dmax, len, dmax, dcrit), 0);
    } else {  // on the axes the box has no slope: its edge is shared, half each
      EXPECT_EQ(ray_length(dmax, len, dmax, dcrit), len / 2);
    }
    for (double d : {0.0, 0.1, 0.3, 0.45, 0.6, 0.69, 0.8})
      EXPECT_NEAR(ray_length(d, len, dmax, dcrit), chord(th, d), 1e-4) << deg << " " << d;

    // Over the whole line: the trapezoid's area, which is the pixel's, 1.
    EXPECT_DOUBLE_EQ(ray_int(-1e9, 1e9, len, dmax, dcrit), len * (dmax + dcrit));
    EXPECT_NEAR(ray_int(-1e9, 1e9, len, dmax, dcrit), 1, 1e-14);
    // Pieces against a midpoint sum of the height (whose error is one step
    // where the box of the axis angles jumps).
    for (auto [a, b] : {std::pair{-0.9, -0.2}, {-0.3, 0.05}, {0.1, 0.65}, {0.2, 0.3}, {0.5, 2.0}}) {
      double sum = 0, h = (b - a) / 20000;
      for (int k = 0; k < 20000; ++k) sum += ray_length(std::fabs(a + (k + 0.5) * h), len, dmax, dcrit) * h;
      EXPECT_NEAR(ray_int(a, b, len, dmax, dcrit), sum, 2 * h) << deg << " [" << a << "," << b << "]";
    }
  }
  // At 0 degrees the footprint is the unit box.
  double len, dmax, dcrit;
  ray_setup(&len, &dmax, &dcrit, 0);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(dmax, 0.5);
  EXPECT_EQ(dcrit, 0.5);
  EXPECT_EQ(ray_int(-0.2, 0.7, len, dmax, dcrit), 0.7);
  EXPECT_EQ(ray_int(0.5, 1.5, len, dmax, dcrit), 0);
}

// Every multiple of 90 degrees, converted to radians as the angle tables do,
// gives the exact box (the library's cos(pi/2) and sin(pi) are 1e-16, not
// 0); its edge at r = 1/2 is shared with the neighbouring pixel, so a ray
// there gets half the height; just inside and outside, all or nothing.
TEST(GenSub, FootprintOnTheAxesIsTheExactBox) {
  for (double deg : {0.0, 90.0, 180.0, 270.0, -90.0, 360.0, 450.0, -540.0, 3600.0}) {
    double len, dmax, dcrit;
    ray_setup(&len, &dmax, &dcrit, deg * M_PI / 180);
    EXPECT_EQ(len, 1) << deg;
    EXPECT_EQ(dmax, 0.5) << deg;
    EXPECT_EQ(dcrit, 0.5) << deg;
    EXPECT_EQ(ray_length(0.5, len, dmax, dcrit), 0.5) << deg;
    EXPECT_EQ(ray_length(std::nextafter(0.5, 0.0), len, dmax, dcrit), 1) << deg;
    EXPECT_EQ(ray_length(std::nextafter(0.5, 1.0), len, dmax, dcrit), 0) << deg;
  }
  // Near the axes the library values stand: a footprint with slopes.
  double len, dmax, dcrit;
  ray_setup(&len, &dmax, &dcrit, 90.001 * M_PI / 180);
  EXPECT_LT(dcrit, 0.5);
  EXPECT_GT(dmax, 0.5);
}

TEST(GenSub, PresetBoxesTabulatesRaySetup) {
  const double ang[] = {0, 0.3, M_PI / 4};
  double *l = nullptr, *dm = nullptr, *dc = nullptr;
  ASSERT_EQ(preset_boxes(&l, &dm, &dc, ang, 3), 1);
  for (int ia = 0; ia < 3; ++ia) {
    double len, dmax, dcrit;
    ray_setup(&len, &dmax, &dcrit, ang[ia]);
    EXPECT_EQ(l[ia], len);
    EXPECT_EQ(dm[ia], dmax);
    EXPECT_EQ(dc[ia], dcrit);
  }
  for (double** p : {&l, &dm, &dc}) gen_free_table(p, "t");
}
