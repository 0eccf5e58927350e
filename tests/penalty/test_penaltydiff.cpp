// penaltydiff through our test host: the library's numbers bit for bit,
// output shapes, the worked example that the Octave test checks too, empty
// masks, and the failure lines.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/host.h"
#include "penalty/regdiff.h"

using host::Array;
using Vec = std::vector<float>;

namespace {

struct Call {
  host::Result r;
  std::string err;
};

Call run(int nlhs, const std::vector<const mxArray*>& in) {
  testing::internal::CaptureStderr();
  Call c{host::call("penaltydiff", nlhs, in), ""};
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

Vec randn(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Vec v(n);
  for (auto& x : v) x = std::normal_distribution<float>()(rng);
  return v;
}

// The worked example shared with the Octave test: x = (1, 2, 4, 8),
// offsets (1, 2), second order, C itself.
TEST(Penaltydiff, WorkedExample) {
  auto x = host::single({4, 1}, {1, 2, 4, 8});
  auto off = host::int32({1, 2}, {1, 2});
  auto two = host::scalar(2), one = host::scalar(1);
  auto c = run(1, {host::text("forw").get(), x.get(), off.get(), two.get(), one.get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  EXPECT_EQ(host::dims(c.r.out[0].get()), (std::vector<mwSize>{4, 2}));
  EXPECT_EQ(host::singles(c.r.out[0].get()), (Vec{0, -1, -2, 0, 0, 0, 0, 0}));
}

// Forward, back and weights equal the library's own results for the same
// arrays, for each order and power, with a stack of three images.
TEST(Penaltydiff, SameNumbersAsTheLibrary) {
  const int nx = 9, ny = 7, N = nx * ny, L = 3;
  const std::vector<int32_t> offs{0, 1, nx, nx + 1, nx - 1};
  const int K = int(offs.size());
  auto off = host::int32({1, mwSize(K)}, offs);
  const Vec xv = randn(size_t(N * L), 3), dv = randn(size_t(N * K * L), 4);
  auto x = host::single({mwSize(N), mwSize(L)}, xv);
  auto d = host::single({mwSize(N), mwSize(K), mwSize(L)}, dv);
  for (auto [order, power] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, -1}, {2, 1}, {2, 2}, {2, -1}}) {
    auto o = host::int32(order), p = host::int32(power);
    auto f = run(1, {host::text("forw").get(), x.get(), off.get(), o.get(), p.get()});
    ASSERT_FALSE(f.r.raised) << f.err;
    EXPECT_EQ(host::dims(f.r.out[0].get()), (std::vector<mwSize>{mwSize(N), mwSize(K), mwSize(L)}));
    Vec want(size_t(N * K * L));
    ASSERT_EQ(penalty_diff_forw(want.data(), xv.data(), N, offs.data(), K, L, order, power), 1);
    EXPECT_EQ(host::singles(f.r.out[0].get()), want) << order << " " << power;

    auto b = run(1, {host::text("back").get(), d.get(), off.get(), o.get(), p.get()});
    ASSERT_FALSE(b.r.raised) << b.err;
    EXPECT_EQ(host::dims(b.r.out[0].get()), (std::vector<mwSize>{mwSize(N), mwSize(L)}));
    Vec wantb(size_t(N * L));
    ASSERT_EQ(penalty_diff_back(wantb.data(), dv.data(), N, offs.data(), K, L, order, power), 1);
    EXPECT_EQ(host::singles(b.r.out[0].get()), wantb) << order << " " << power;
  }

  Vec mask(size_t(N), 0);
  for (int y = 1; y < ny - 1; ++y)
    for (int i = 1; i < nx - 1; ++i) mask[size_t(i + nx * y)] = 1 + 0.1f * float(i);
  auto m = host::single({mwSize(nx), mwSize(ny)}, mask);
  const std::vector<int32_t> offs8{1, nx, nx + 1, nx - 1};
  auto off8 = host::int32({4, 1}, offs8);
  const int dims[2] = {nx, ny};
  for (int order : {1, 2}) {
    auto o = host::int32(order);
    auto dp = host::scalar(1.5);
    for (bool leak : {false, true}) {
      auto w = run(1, {host::text(leak ? "wk,leak" : "wk,tight").get(), m.get(), off8.get(), dp.get(), o.get()});
      ASSERT_FALSE(w.r.raised) << w.err;
      EXPECT_EQ(host::dims(w.r.out[0].get()), (std::vector<mwSize>{mwSize(N), 4}));
      Vec want(size_t(N * 4));
      auto fn = leak ? penalty_diff_wk_leak : penalty_diff_wk_tight;
      ASSERT_EQ(fn(want.data(), mask.data(), dims, 2, offs8.data(), 4, 1.5, order), 1);
      EXPECT_EQ(host::singles(w.r.out[0].get()), want);
    }
  }
}

// An empty mask (a zero dimension) gives an empty result without a word;
// refusals name their reason and end the call with "penaltydiff".
TEST(Penaltydiff, EmptyMasksAndRefusals) {
  auto off = host::int32({1, 2}, {1, 64});
  auto one = host::scalar(1);
  auto m = host::single({0, 64});
  auto w = run(1, {host::text("wk,tight").get(), m.get(), off.get(), one.get(), one.get()});
  ASSERT_FALSE(w.r.raised) << w.err;
  EXPECT_EQ(w.err, "");
  EXPECT_EQ(host::dims(w.r.out[0].get()), (std::vector<mwSize>{0, 2}));

  auto xd = host::real({4, 1}, {1, 2, 3, 4});
  auto bad = run(1, {host::text("forw").get(), xd.get(), off.get(), one.get(), one.get()});
  EXPECT_TRUE(bad.r.raised);
  EXPECT_NE(bad.err.find("FAIL penaltydiff "), std::string::npos);
  EXPECT_NE(bad.err.find(": x must be real single\n"), std::string::npos) << bad.err;

  auto x = host::single({4, 1}, {1, 2, 3, 4});
  auto three = host::scalar(3);
  bad = run(1, {host::text("forw").get(), x.get(), off.get(), three.get(), one.get()});
  EXPECT_TRUE(bad.r.raised);
  EXPECT_NE(bad.err.find(": unknown order=3 power=1 combination\n"), std::string::npos) << bad.err;
}

}  // namespace
