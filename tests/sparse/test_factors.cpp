// Certainty factors and the coordinate-descent sweep on small matrices with
// hand-computed results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sparse/proj_fixture.h"
#include "sparse/sp_factors.h"

using namespace projt;
using spt::stderr_of;

namespace {

const float kInf = std::numeric_limits<float>::infinity();

// 3 pixels (the last outside the support), 3 bins × 4 angles. Pixel 0 is
// seen only at angle 2, pixel 1 at angles 0 and 3.
Dense factor_case() {
  return Dense{3, 1, 3, 4,
               {{{6, 0.5f}, {7, 2.0f}, {8, 1.0f}}, {{1, 1.5f}, {10, 0.25f}, {11, 3.0f}}, {}},
               {1, 1, 0}};
}

}  // namespace

TEST(Factors, StaymanAndNuyts) {
  Dense d = factor_case();
  Matrix col = col_matrix(d);
  std::vector<float> wi(12, 1.0f), out(4, -1.0f);
  std::vector<double> num(4), den(4);
  // wi ≡ 1: Stayman is 1 where the pixel is seen and 0 elsewhere; Nuyts is
  // the squared column norm per angle.
  ASSERT_EQ(sp_stayman_factors(out.data(), num.data(), den.data(), col.get(), 0, wi.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 0}));
  ASSERT_EQ(sp_stayman_factors(out.data(), num.data(), den.data(), col.get(), 1, wi.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{1, 0, 0, 1}));
  ASSERT_EQ(sp_nuyts_factors(out.data(), col.get(), 0, wi.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 5.25f, 0}));
  ASSERT_EQ(sp_nuyts_factors(out.data(), col.get(), 1, wi.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{2.25f, 0, 0, 9.0625f}));

  // All rays of pixel 0 at one angle: the g²-weighted mean of wi there.
  wi[6] = 1, wi[7] = 2, wi[8] = 4;
  ASSERT_EQ(sp_stayman_factors(out.data(), num.data(), den.data(), col.get(), 0, wi.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{0, 0, float(12.25 / 5.25), 0}));
  ASSERT_EQ(sp_nuyts_factors(out.data(), col.get(), 0, wi.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 12.25f, 0}));
  // Stayman's products wi·g² are double: with the single ray of pixel 1 at
  // angle 0 (g² = 2.25) the factor is wi itself, which a product rounded to
  // single would miss for wi = 1/17.
  wi[1] = 1.0f / 17;
  ASSERT_EQ(sp_stayman_factors(out.data(), num.data(), den.data(), col.get(), 1, wi.data()), 1);
  EXPECT_EQ(out[0], 1.0f / 17);
  EXPECT_NE(float(double(wi[1] * 2.25f) / 2.25), 1.0f / 17);

  // Outside the support: zeros and a warning, still a success.
  out.assign(4, -1.0f);
  std::string err = stderr_of([&] {
    EXPECT_EQ(sp_stayman_factors(out.data(), num.data(), den.data(), col.get(), 2, wi.data()), 1);
  });
  EXPECT_EQ(out, std::vector<float>(4, 0.0f));
  EXPECT_NE(err.find("WARN sp,stayman"), std::string::npos);
  EXPECT_NE(err.find(": bug: out of support\n"), std::string::npos) << err;
}

TEST(Factors, RefuseOtherGroupingsAndTypes) {
  Dense d = factor_case();
  Matrix row = row_matrix(d), col = col_matrix(d);
  std::vector<float> wi(12, 1.0f), out(4), x(3), dqi(12), dj(3, 1.0f);
  std::vector<double> num(4), den(4);
  std::string err = stderr_of([&] {
    EXPECT_EQ(sp_stayman_factors(out.data(), num.data(), den.data(), row.get(), 0, wi.data()), 0);
    EXPECT_EQ(sp_nuyts_factors(out.data(), row.get(), 0, wi.data()), 0);
    EXPECT_EQ(sp_pscd_sweep(x.data(), x.data(), dqi.data(), wi.data(), dj.data(), row.get()), 0);
  });
  size_t at = 0, n = 0;
  while ((at = err.find(": need col groupig\n", at)) != std::string::npos) ++n, ++at;
  EXPECT_EQ(n, 3u) << err;
  col->group_type = sp_group_bump;
  err = stderr_of([&] { EXPECT_EQ(sp_nuyts_factors(out.data(), col.get(), 0, wi.data()), 0); });
  EXPECT_NE(err.find(": non-standard type\n"), std::string::npos) << err;
  col->group_type = sp_group_col;
  err = stderr_of([&] { EXPECT_EQ(sp_nuyts_factors(out.data(), col.get(), 3, wi.data()), 0); });
  EXPECT_NE(err.find(": bad pixel 3\n"), std::string::npos) << err;
}

// Pixels 0 and 1 share ray 1; pixel 2 is outside the support.
TEST(Pscd, SequentialSweep) {
  Dense d{3, 1, 2, 1, {{{0, 1.0f}, {1, 2.0f}}, {{1, 1.0f}}, {}}, {1, 1, 0}};
  Matrix col = col_matrix(d);
  const std::vector<float> x{1, 2, 5}, wi{1, 2};
  struct Case {
    const char* what;
    std::vector<float> dj, xnew, dqi;
  } cases[] = {
      // s0 = 2.5 → x0 = 0.375; dqi = (−0.125, −1.5); pixel 1 then sees
      // s1 = −1.5 → x1 = 2.75 and brings dqi[1] back to 0.
      {"sequential", {4, 2, 1}, {0.375f, 2.75f, 0}, {-0.125f, 0}},
      // x0 − 2.5/0.5 < 0 → 0; dqi moves by g·wi·(0 − 1); then s1 = −3 → x1 = 3.5.
      {"clipped at 0", {0.5f, 2, 1}, {0, 3.5f, 0}, {-0.5f, 0}},
  };
  for (auto& c : cases) {
    std::vector<float> xnew(3, 0.0f), dqi{0.5f, 1}, xin(x);
    ASSERT_EQ(sp_pscd_sweep(xnew.data(), xin.data(), dqi.data(), wi.data(), c.dj.data(), col.get()), 1);
    EXPECT_EQ(xnew, c.xnew) << c.what;
    EXPECT_EQ(dqi, c.dqi) << c.what;
    EXPECT_EQ(xin, x) << c.what;
  }
}

TEST(Pscd, ZeroCurvature) {
  // One pixel, one ray, dj = 0: s > 0 gives −∞ → 0, s < 0 gives +∞ (kept),
  // s = 0 gives NaN → 0.
  Dense d{1, 1, 1, 1, {{{0, 1.0f}}}, {1}};
  Matrix col = col_matrix(d);
  struct Case {
    float s, xnew, dqi;
  } cases[] = {{2, 0, 1}, {-2, kInf, kInf}, {0, 0, -1}};
  for (auto c : cases) {
    float x = 1, wi = 1, dj = 0, xnew = -7, dqi = c.s;
    ASSERT_EQ(sp_pscd_sweep(&xnew, &x, &dqi, &wi, &dj, col.get()), 1);
    EXPECT_EQ(xnew, c.xnew) << c.s;
    EXPECT_EQ(dqi, c.dqi) << c.s;
  }
}
