// lagadd1 through our test host: a worked example, a direct double sum in
// both directions, the transpose identity, the thread-count warning, shapes
// and the exact failure lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "common/adjoint.h"
#include "host/host.h"

using host::Array;
using Vec = std::vector<float>;

namespace {

// One generator with a fixed seed serves randn and delays, so every run draws the same values;
// each draw advances it, so what a test receives depends on the draws made before it.
std::mt19937 rng(77);
Vec randn(size_t n) {
  Vec v(n);
  for (auto& x : v) x = std::normal_distribution<float>()(rng);
  return v;
}

// The host's result of one call together with everything the call wrote to standard error.
struct Call {
  host::Result r;
  std::string err;
};

// Standard error is captured around the call itself, so the FAIL and WARN lines it prints land in
// err rather than in the test log.
Call run(int nlhs, const std::vector<const mxArray*>& in) {
  testing::internal::CaptureStderr();
  Call c{host::call("lagadd1", nlhs, in), ""};
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

Array cmd(const char* s) { return host::text(s); }

// Delays of every kind: inside, beyond either end, fractional of both signs,
// and ones that are not finite or out of any integer range.
Vec delays(size_t n, int Ny, int Nh) {
  // Random picks run from -Nh-2 to Ny+2, two past either end of the range that keeps terms.
  Vec d(n);
  std::uniform_int_distribution<int> pick(-Nh - 2, Ny + 2);
  for (auto& v : d) v = float(pick(rng));
  const Vec special{0, -2, float(Ny), float(-Nh), 1.9f, -1.9f, 3.5e9f, -1e30f, INFINITY, -INFINITY, NAN};
  // The special values overwrite the first min(n, 11) entries. Here ±1.9 truncate to ±1, 3.5e9 and
  // -1e30 exceed the 1e9 bound in term, and the infinities and NaN are not finite.
  for (size_t i = 0; i < special.size() && i < n; ++i) d[i] = special[i];
  return d;
}

// The delay of one term as the operator takes it; terms whose delay is not
// a usable integer contribute nothing.
bool term(float dv, long long n, int Nh, long long* j) {
  // Delays that are not finite or exceed 1e9 in size give no term, so the cast below never sees
  // them. For example, dv = -1.9 truncates to -1, giving j = n + 1.
  if (!std::isfinite(dv) || std::fabs(dv) > 1e9) return false;
  *j = n - static_cast<long long>(std::trunc(dv));
  // A term exists only when the shifted index falls inside h, 0 <= j < Nh. So Nh = 0 gives none.
  return *j >= 0 && *j < Nh;
}

TEST(Lagadd1, WorkedExample) {
  // h = (1, 2, 3, 4); column 0 delays (0, -2), column 1 delays (1, 5).
  auto h = host::single({4, 1}, {1, 2, 3, 4});
  auto d = host::single({2, 2}, {0, -2, 1, 5});
  auto x = host::single({2, 1}, {1, 10});
  auto c = run(1, {cmd("delaysum1,forw").get(), h.get(), d.get(), host::int32(1).get(), x.get(), host::int32(3).get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(host::dims(c.r.out[0].get()), (std::vector<mwSize>{6, 1}));
  // With m = 0, n = 0 gives 1*h[0] + 10*h[2] = 31, n = 1 gives 2 + 10*4 = 42, and n = 2 gives 3,
  // since 10*h[4] is past the end. Column m = 1 gives 0, 1, 2 from delay 1, because delay 5
  // reaches nothing. The output is one column of Ny*Nm values.
  EXPECT_EQ(host::singles(c.r.out[0].get()), (Vec{31, 42, 3, 0, 1, 2}));

  auto y = host::single({3, 2}, {1, 0, 0, 0, 0, 1});
  c = run(1, {cmd("delaysum1,back").get(), h.get(), d.get(), host::int32(1).get(), y.get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  // x[0] = h[0] + h[2 - 1]; x[1] = h[0 + 2] (the second column's delay is past the end)
  EXPECT_EQ(host::singles(c.r.out[0].get()), (Vec{3, 3}));

  // The back sums, within a column and over columns, are held in double:
  // (2^24 + 1) + (-2^24) keeps its 1.
  c = run(1, {cmd("delaysum1,back").get(), host::single({3, 1}, {1, 1, 1}).get(), host::single({1, 2}, {0, 1}).get(),
              host::int32(1).get(), host::single({3, 2}, {16777216.f, 1, 0, 0, -16777216.f, 0}).get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  // Column 0 alone sums to 2^24 + 1, which rounds to 2^24 in single precision and would leave 0
  // after adding column 1's -2^24.
  EXPECT_EQ(host::singles(c.r.out[0].get()), (Vec{1}));
}

// Field order matches the structured binding in ForwardBackAndTranspose.
struct Sizes {
  int Nh, Nx, Nm, Ny;
};

class DirectSum : public ::testing::TestWithParam<Sizes> {};

TEST_P(DirectSum, ForwardBackAndTranspose) {
  const auto [Nh, Nx, Nm, Ny] = GetParam();
  const Vec h = randn(size_t(Nh)), x = randn(size_t(Nx)), y = randn(size_t(Ny) * size_t(Nm));
  const Vec d = delays(size_t(Nx) * size_t(Nm), Ny, Nh);
  // x goes in as a 1 x Nx row, and the call is expected to succeed.
  auto ha = host::single({Nh, 1}, h), da = host::single({Nx, Nm}, d), xa = host::single({1, Nx}, x);
  auto fw = run(1, {cmd("delaysum1,forw").get(), ha.get(), da.get(), host::int32(1).get(), xa.get(),
                    host::int32(Ny).get()});
  ASSERT_FALSE(fw.r.raised) << fw.err;
  auto ya = host::single({Ny, Nm}, y);
  auto bk = run(1, {cmd("delaysum1,back").get(), ha.get(), da.get(), host::int32(1).get(), ya.get()});
  ASSERT_FALSE(bk.r.raised) << bk.err;
  // Forward output is a column of Ny*Nm values, with column m of y at offset m*Ny. Back output is
  // a column of Nx.
  EXPECT_EQ(host::dims(fw.r.out[0].get()), (std::vector<mwSize>{mwSize(Ny) * Nm, 1}));
  EXPECT_EQ(host::dims(bk.r.out[0].get()), (std::vector<mwSize>{Nx, 1}));
  const Vec Ax = host::singles(fw.r.out[0].get()), Aty = host::singles(bk.r.out[0].get());

  // The reference applies term to every (m, k, n) in both directions, summing in double.
  std::vector<double> want_y(y.size()), want_x(x.size());
  double scale_y = 0, scale_x = 0;
  for (int m = 0; m < Nm; ++m)
    for (int k = 0; k < Nx; ++k)
      for (long long n = 0; n < Ny; ++n) {
        long long j;
        if (!term(d[size_t(k + m * Nx)], n, Nh, &j)) continue;
        want_y[size_t(n + m * Ny)] += double(x[size_t(k)]) * h[size_t(j)];
        want_x[size_t(k)] += double(h[size_t(j)]) * y[size_t(n + m * Ny)];
        // scale sums absolute term sizes, so the 1e-6 tolerance follows the magnitude of the terms
        // and still holds where they cancel in the result.
        scale_y += std::fabs(double(x[size_t(k)]) * h[size_t(j)]);
        scale_x += std::fabs(double(h[size_t(j)]) * y[size_t(n + m * Ny)]);
      }
  for (size_t i = 0; i < want_y.size(); ++i) EXPECT_NEAR(Ax[i], want_y[i], 1e-6 * (1 + scale_y)) << i;
  for (size_t i = 0; i < want_x.size(); ++i) EXPECT_NEAR(Aty[i], want_x[i], 1e-6 * (1 + scale_x)) << i;
  // Checks <A x, y> against <x, A^T y>, using the real vectors widened to complex by the shared
  // helper.
  EXPECT_LT(testing_util::adjoint_mismatch(Ax, y, x, Aty), 1e-5);
}

// Shapes include Nh = 1 and Nm = 1, and one with Ny = 3 much shorter than Nh = 30.
INSTANTIATE_TEST_SUITE_P(Shapes, DirectSum,
                         ::testing::Values(Sizes{16, 12, 3, 20}, Sizes{40, 20, 5, 25}, Sizes{5, 11, 2, 30},
                                           Sizes{30, 11, 4, 3}, Sizes{1, 11, 1, 12}));

// nthread other than 1 prints the warning and changes nothing; y of any
// shape with Ny*Nm elements gives the same x.
TEST(Lagadd1, ThreadCountAndShapesOfY) {
  const int Nh = 9, Nx = 14, Nm = 3, Ny = 11;
  // h is passed as a 3 x 3 matrix holding its Nh = 9 values.
  auto h = host::single({3, 3}, randn(Nh));
  auto d = host::single({Nx, Nm}, delays(Nx * Nm, Ny, Nh));
  auto x = host::single({Nx, 1}, randn(Nx));
  const Vec yv = randn(Ny * Nm);

  auto one = run(1, {cmd("delaysum1,forw").get(), h.get(), d.get(), host::int32(1).get(), x.get(),
                     host::int32(Ny).get()});
  EXPECT_EQ(one.err, "");
  // Any count other than 1, including zero and negative ones, must warn and still return the
  // single-thread result.
  for (int nthread : {4, 0, -3}) {
    auto many = run(1, {cmd("delaysum1,forw").get(), h.get(), d.get(), host::int32(nthread).get(), x.get(),
                        host::int32(Ny).get()});
    ASSERT_FALSE(many.r.raised);
    EXPECT_EQ(host::singles(many.r.out[0].get()), host::singles(one.r.out[0].get()));
    EXPECT_TRUE(many.err.rfind("WARN lagadd1 ", 0) == 0 && many.err.find(": only 1 thread done\n") != std::string::npos)
        << many.err;
  }

  std::vector<float> first;
  // The same Ny*Nm values in four shapes, including the transposed [Nm Ny]. Every back result must
  // equal the first bit for bit.
  for (auto shape : {std::vector<mwSize>{Ny, Nm}, {Ny * Nm, 1}, {1, Ny * Nm}, {Nm, Ny}}) {
    auto y = host::single({shape[0], shape[1]}, yv);
    for (int nthread : {1, 2}) {
      auto c = run(1, {cmd("delaysum1,back").get(), h.get(), d.get(), host::int32(nthread).get(), y.get()});
      ASSERT_FALSE(c.r.raised) << c.err;
      // The warning appears exactly when nthread differs from 1.
      EXPECT_EQ(c.err.find("only 1 thread done") != std::string::npos, nthread != 1);
      EXPECT_EQ(host::dims(c.r.out[0].get()), (std::vector<mwSize>{Nx, 1}));
      if (first.empty()) first = host::singles(c.r.out[0].get());
      EXPECT_EQ(host::singles(c.r.out[0].get()), first);
    }
  }
}

TEST(Lagadd1, EmptySizes) {
  auto h = host::single({4, 1}, {1, 2, 3, 4});
  auto x = host::single({3, 1}, {1, 2, 3});
  // Ny = 0 gives an empty output; back with no columns in d gives zeros.
  auto c = run(1, {cmd("delaysum1,forw").get(), h.get(), host::single({3, 2}, Vec(6, 1)).get(),
                   host::int32(1).get(), x.get(), host::int32(0).get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  EXPECT_EQ(host::dims(c.r.out[0].get()), (std::vector<mwSize>{0, 1}));
  // d of 3 x 0 means Nx = 3 and Nm = 0, so y must be empty. The result is Nx zeros.
  c = run(1, {cmd("delaysum1,back").get(), h.get(), host::single({3, 0}, {}).get(), host::int32(1).get(),
              host::single({0, 0}, {}).get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  EXPECT_EQ(host::singles(c.r.out[0].get()), Vec(3, 0));
  // An empty h contributes nothing.
  c = run(1, {cmd("delaysum1,forw").get(), host::single({0, 1}, {}).get(), host::single({3, 1}, {0, 1, -1}).get(),
              host::int32(1).get(), x.get(), host::int32(4).get()});
  ASSERT_FALSE(c.r.raised) << c.err;
  EXPECT_EQ(host::singles(c.r.out[0].get()), Vec(4, 0));
}

// Each refused call ends with the error "lagadd1" after the FAIL line of the
// check and, for a failed operation, the line naming it.
TEST(Lagadd1, FailureLines) {
  using Make = std::function<Array()>;
  // Factories rather than arrays, so each case builds fresh inputs. s fills an m x n single matrix
  // with ones.
  auto s = [](mwSize m, mwSize n) { return [m, n] { return host::single({m, n}, Vec(size_t(m * n), 1)); }; };
  auto i32 = [](int v) { return [v] { return host::int32(v); }; };
  auto text = [](const char* t) { return [t] { return host::text(t); }; };
  // Together the defaults form a valid call. d is 4 x 2, so Nx = 4 and Nm = 2; x has 4 values; Ny
  // = 6, and y's 3 x 4 holds the Ny*Nm = 12 values that back accepts in any shape.
  const Make h = s(5, 1), d = s(4, 2), x = s(4, 1), y = s(3, 4), nt = i32(1), ny = i32(6);
  const Make forw = text("delaysum1,forw"), back = text("delaysum1,back");
  struct Case {
    std::vector<Make> args;
    int nlhs;
    std::vector<std::string> lines;  // texts of the FAIL lines, in order
  };
  // Each case changes one argument, the count of outputs or the command text. lines lists the
  // failing check first, then for a failed operation the operation's name.
  const std::vector<Case> cases = {
      {{forw, [] { return host::real({5, 1}); }, d, nt, x, ny}, 1, {"mxIsRealSingle", "lagadd1_forw"}},
      {{forw, [] { return host::csingle({1, 1}, {{1, 1}}); }, d, nt, x, ny}, 1, {"mxIsRealSingle", "lagadd1_forw"}},
      {{forw, h, [] { return host::int32({4, 2}, std::vector<int32_t>(8, 1)); }, nt, x, ny},
       1,
       {"mxIsRealSingle", "lagadd1_forw"}},
      {{forw, h, d, [] { return host::scalar(1); }, x, ny}, 1, {"mxIsScalarInt32", "lagadd1_forw"}},
      {{forw, h, d, [] { return host::int32({1, 2}, {1, 1}); }, x, ny}, 1, {"mxIsScalarInt32", "lagadd1_forw"}},
      {{forw, h, d, nt, [] { return host::real({4, 1}); }, ny}, 1, {"mxIsRealSingle", "lagadd1_forw"}},
      {{forw, h, d, nt, s(3, 1), ny}, 1, {"d 4 2 and x 3 size mismatch", "lagadd1_forw"}},
      {{forw, h, d, nt, x, [] { return host::scalar(6); }}, 1, {"mxIsScalarInt32", "lagadd1_forw"}},
      {{forw, h, d, nt, x, i32(-1)}, 1, {"Ny=-1 must not be negative", "lagadd1_forw"}},
      {{back, h, d, nt, s(7, 1)}, 1, {"d 4 2 and y 7 size mismatch", "lagadd1_back"}},
      {{back, h, s(4, 0), nt, s(7, 1)}, 1, {"d 4 0 and y 7 size mismatch", "lagadd1_back"}},
      {{back, h, d, nt, [] { return host::int32(3); }}, 1, {"mxIsRealSingle", "lagadd1_back"}},
      {{back, h, d, [] { return host::int32({0, 0}, {}); }, y}, 1, {"mxIsScalarInt32", "lagadd1_back"}},
      {{forw, h, d, nt, x, ny}, 0, {"usage error. see above"}},
      {{forw, h, d, nt, x}, 1, {"usage error. see above"}},
      {{back, h, d, nt, y, ny}, 1, {"usage error. see above"}},
      {{text("DelaySum1,forw"), h, d, nt, x, ny}, 1, {"command 'DelaySum1,forw' unknown"}},
      {{text("delaysum1,forw "), h}, 1, {"command 'delaysum1,forw ' unknown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // owned keeps every array alive while in holds the raw pointers passed to the call.
    std::vector<Array> owned;
    std::vector<const mxArray*> in;
    for (auto& a : c.args) owned.push_back(a()), in.push_back(owned.back().get());
    auto r = run(c.nlhs, in);
    EXPECT_TRUE(r.r.raised);
    EXPECT_EQ(r.r.error, "lagadd1");
    std::string rest = r.err;
    // Each expected line must begin "FAIL lagadd1 ", and its text after the first ": " up to the
    // newline must match. Matched lines are removed from rest.
    for (const auto& text : c.lines) {
      ASSERT_EQ(rest.rfind("FAIL lagadd1 ", 0), 0u) << r.err;
      size_t colon = rest.find(": ");
      size_t eol = rest.find('\n');
      ASSERT_NE(eol, std::string::npos);
      EXPECT_EQ(rest.substr(colon + 2, eol - colon - 2), text);
      rest = rest.substr(eol + 1);
    }
    // No lines may follow the expected ones.
    EXPECT_EQ(rest, "");
  }
}

TEST(Lagadd1, UsageTextAndArgumentSummary) {
  const std::string usage =
      "\n\ny[n;m] = sum_{k=0}^{Nx-1} x[k] h[n - d[k;m]], n=0,...,Ny-1, m=0,...,Nm-1\nfor 0 <= n - d[k;m] <= Nh - "
      "1\n\ny = function('delaysum1,forw', h, d, nthread, x, Ny)\n\ty: (single) [Ny Nm]\n\n\th: (single) [Nh 1] "
      "function to be delayed\n\td: (int32) [Nx Nm] delays (positive or negative)\n\tx: (single) [Nx 1] "
      "coefficients\n\tnthread: (int32) # of threads\n\tNy: (int32) output size\n\nx = function('delaysum1,back', "
      "h, d, nthread, y)\n\tx: (single) [Nx 1]\n\ty: (single) [Ny Nm] or [Ny*Nm 1]\n\n";
  // No arguments and no outputs: the usage goes to the host console and nothing is raised.
  auto c = run(0, {});
  EXPECT_FALSE(c.r.raised);
  EXPECT_EQ(c.r.console, usage);
  EXPECT_EQ(c.err, "");

  // Anything but a command: the usage, then a line per argument, then the error.
  auto num = host::single({2, 3}, Vec(6, 2.5f));
  // A number where the command should be gives the usage, a summary line for each argument and
  // then the error.
  c = run(1, {num.get(), host::text("delaysum1,forw").get()});
  EXPECT_TRUE(c.r.raised);
  EXPECT_EQ(c.r.error, "lagadd1");
  EXPECT_EQ(c.r.console.rfind(usage, 0), 0u);
  EXPECT_NE(c.r.console.find("arg 0"), std::string::npos) << c.r.console;
  EXPECT_NE(c.r.console.find("arg 1"), std::string::npos) << c.r.console;
  EXPECT_NE(c.err.find(": usage error. see above\n"), std::string::npos) << c.err;

  // The host reports the version string the module registers under its name.
  EXPECT_STREQ(host::version("lagadd1"), "MATLAB R14 native");
}

}  // namespace
