// fmg_forward / fmg_adjoint through our test host: a direct loop over the
// kernel weights, the transpose identity, the J = 1 neighbourhood with its
// periodic wrap, empty sample sets and every refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>

#include "common/adjoint.h"
#include "host/host.h"

using cd = std::complex<double>;
using host::Array;

namespace {

// Fixed seed, so the problems and data are the same on every run.
std::mt19937 rng(4711);
double gauss() { return std::normal_distribution<double>()(rng); }
// A new uniform distribution on [lo, hi) is built for each call.
double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
std::vector<cd> crandn(size_t n) {
  std::vector<cd> v(n);
  for (auto& x : v) x = {gauss(), gauss()};
  return v;
}

// A K x K periodic grid, M samples with locations kx, ky and per-sample factors px, py, and the
// J+1 kernel weights s[0..J].
struct Problem {
  int J, K, M;
  std::vector<double> kx, ky, px, py, s;
};

// Random locations over several periods, down to the lowest allowed value
// J-1-K, one sample at K - 0.5 (wraps) and one duplicated sample.
Problem make_problem(int J, int K, int M) {
  Problem p{J, K, M, {}, {}, {}, {}, {}};
  for (int i = 0; i < M; ++i) {
    // The lower bound J-1-K is the smallest location that RefusedInputs shows both gateways
    // accept; values up to 3K cover several periods of the grid.
    p.kx.push_back(uniform(J - 1 - K, 3.0 * K));
    p.ky.push_back(uniform(J - 1 - K, 3.0 * K));
    // Factors in [0.5, 1.5) with a random sign keep the powers up to J moderate and test negative
    // bases.
    p.px.push_back((gauss() < 0 ? -1 : 1) * uniform(0.5, 1.5));
    p.py.push_back((gauss() < 0 ? -1 : 1) * uniform(0.5, 1.5));
  }
  // These fixed overrides write to indices 0 to 4, so M must be at least 5; every instantiation
  // below uses M >= 12.
  p.kx[0] = J - 1 - K;
  p.ky[1] = J - 1 - K;
  p.kx[2] = K - 0.5;
  // Sample 4 copies sample 3 completely, so two samples hit the same cells with the same weights.
  p.kx[4] = p.kx[3], p.ky[4] = p.ky[3], p.px[4] = p.px[3], p.py[4] = p.py[3];
  for (int j = 0; j <= J; ++j) p.s.push_back(gauss());
  return p;
}

// Dense M x K*K matrix of the operator written straight from its definition:
// offsets -(J-1) .. J from floor(k), weights s[|j|] f^j by the power function.
std::vector<std::vector<double>> dense(const Problem& p) {
  std::vector<std::vector<double>> A(size_t(p.M), std::vector<double>(size_t(p.K * p.K)));
  // Maps floor(k) + j into [0, K); C++ % truncates toward zero, hence the + K and second % K. For
  // K = 4, k = -0.5, j = 0: floor is -1, -1 % 4 = -1, then (-1 + 4) % 4 = 3.
  auto wrap = [&](double k, int j) { return ((long(std::floor(k)) + j) % p.K + p.K) % p.K; };
  for (int i = 0; i < p.M; ++i)
    for (int jy = 1 - p.J; jy <= p.J; ++jy)
      for (int jx = 1 - p.J; jx <= p.J; ++jx) {
        // The weight is separable, s[|jx|] px^jx times s[|jy|] py^jy; negative offsets give
        // reciprocal powers of px and py.
        double w = p.s[size_t(std::abs(jx))] * std::pow(p.px[size_t(i)], jx) * p.s[size_t(std::abs(jy))] *
                   std::pow(p.py[size_t(i)], jy);
        // The grid index is x + K*y in column-major order; += lets taps that wrap onto the same
        // cell add up, which happens when 2J > K.
        A[size_t(i)][size_t(wrap(p.kx[size_t(i)], jx) + p.K * wrap(p.ky[size_t(i)], jy))] += w;
      }
  return A;
}

// Real double column vector, v.size() x 1.
Array col(const std::vector<double>& v) { return host::real({mwSize(v.size()), 1}, v); }

// Passes the nine inputs in the order the gateways expect: data, J, kx, ky, K, px, py, s, M, with
// J, K and M as double scalars.
host::Result call(const char* name, const Array& data, const Problem& p, int nlhs = 1) {
  return host::call(name, nlhs,
                    {data.get(), host::scalar(p.J).get(), col(p.kx).get(), col(p.ky).get(), host::scalar(p.K).get(),
                     col(p.px).get(), col(p.py).get(), col(p.s).get(), host::scalar(p.M).get()});
}

void expect_close(const std::vector<cd>& got, const std::vector<cd>& want) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 0;
  for (auto w : want) scale = std::max(scale, std::abs(w));
  // Absolute bound scaled by the largest expected magnitude, so small entries are not held to a
  // relative tolerance.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - want[i]), 1e-12 * (1 + scale)) << "at " << i;
}

class Fmg : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(Fmg, MatchesDirectLoopAndIsTransposed) {
  auto [J, K, M] = GetParam();
  Problem p = make_problem(J, K, M);
  auto A = dense(p);
  auto grid = crandn(size_t(K * K));
  auto v = crandn(size_t(M));

  // Forward maps the K x K grid to M samples, and adjoint maps M samples back to a K x K grid.
  auto rf = call("fmg_forward", host::cplx({K, K}, grid), p);
  auto ra = call("fmg_adjoint", host::cplx({M, 1}, v), p);
  ASSERT_FALSE(rf.raised) << rf.error;
  ASSERT_FALSE(ra.raised) << ra.error;
  EXPECT_EQ(host::dims(rf.out[0].get()), (std::vector<mwSize>{M, 1}));
  EXPECT_EQ(host::dims(ra.out[0].get()), (std::vector<mwSize>{K, K}));

  std::vector<cd> want_f(static_cast<size_t>(M)), want_a(static_cast<size_t>(K * K));
  for (size_t i = 0; i < size_t(M); ++i)
    for (size_t g = 0; g < size_t(K * K); ++g) {
      // A is real, so the adjoint reference is its plain transpose applied to v.
      want_f[i] += A[i][g] * grid[g];
      want_a[g] += A[i][g] * v[i];
    }
  auto got_f = host::complexes(rf.out[0].get()), got_a = host::complexes(ra.out[0].get());
  expect_close(got_f, want_f);
  expect_close(got_a, want_a);
  // Dot-product test of the two gateways' own outputs, independent of the dense reference.
  EXPECT_LT(testing_util::adjoint_mismatch(got_f, v, grid, got_a), 1e-12);
}

// J = 1 is the smallest neighbourhood; (3,5,25) and (6,6,20) have 2J > K, so taps wrap onto cells
// already hit.
INSTANTIATE_TEST_SUITE_P(Sizes, Fmg,
                         ::testing::Values(std::make_tuple(1, 4, 12), std::make_tuple(2, 8, 30),
                                           std::make_tuple(3, 5, 25), std::make_tuple(4, 16, 40),
                                           std::make_tuple(6, 6, 20)));

// J = 1: a sample touches (r0, c0), (r0+1, c0), (r0, c0+1), (r0+1, c0+1) with
// weights s0 s0, s1 px s0, s0 s1 py, s1 px s1 py; kx = K - 0.5 puts r0+1 at
// row 0. J and K arrive as 1.9 and int32(4): both are truncated.
TEST(FmgFixture, J1NeighbourhoodWrapsAtLastRow) {
  const int K = 4;
  const double s0 = 0.75, s1 = 0.25, px = 2, py = -0.5;
  // kx = 3.5 has floor 3, so offsets 0 and 1 land on rows 3 and 0; ky = 1.0 gives columns 1 and 2.
  Array kx = host::real({1, 1}, {K - 0.5}), ky = host::real({1, 1}, {1.0}), s = host::real({2, 1}, {s0, s1});
  // J = 1.9 must act as 1 and the int32 K must be accepted as 4.
  Array pxa = host::scalar(px), pya = host::scalar(py), J = host::scalar(1.9), Ka = host::int32(K),
        M = host::scalar(1);
  auto ra = host::call("fmg_adjoint", 1,
                       {host::cplx({1, 1}, {cd(1, -2)}).get(), J.get(), kx.get(), ky.get(), Ka.get(), pxa.get(),
                        pya.get(), s.get(), M.get()});
  ASSERT_FALSE(ra.raised) << ra.error;
  std::vector<cd> want(size_t(K * K));
  // With these numbers the weights are 0.5625, 0.375, -0.09375 and -0.0625, all exact in double,
  // so the grid is compared with EXPECT_EQ.
  want[3 + K * 1] = s0 * s0 * cd(1, -2);
  want[0 + K * 1] = s1 * px * s0 * cd(1, -2);
  want[3 + K * 2] = s0 * s1 * py * cd(1, -2);
  want[0 + K * 2] = s1 * px * s1 * py * cd(1, -2);
  EXPECT_EQ(host::complexes(ra.out[0].get()), want);

  std::vector<cd> grid(size_t(K * K));
  // Each cell gets distinct real and imaginary parts, so a tap on the wrong cell changes the
  // result.
  for (size_t g = 0; g < grid.size(); ++g) grid[g] = cd(double(g), 100.0 - double(g));
  auto rf = host::call("fmg_forward", 1,
                       {host::cplx({K, K}, grid).get(), J.get(), kx.get(), ky.get(), Ka.get(), pxa.get(), pya.get(),
                        s.get(), M.get()});
  ASSERT_FALSE(rf.raised) << rf.error;
  // Forward applies the same four weights to the same four cells.
  cd y = s0 * s0 * grid[3 + K] + s1 * px * s0 * grid[0 + K] + s0 * s1 * py * grid[3 + 2 * K] +
         s1 * px * s1 * py * grid[0 + 2 * K];
  EXPECT_EQ(host::complexes(rf.out[0].get()), std::vector<cd>{y});
}

// M = 0: forward gives 0 x 1, adjoint the all-zero grid.
TEST(FmgFixture, NoSamples) {
  // J = 2, K = 3, M = 0, with empty location and factor vectors but the required J+1 = 3 weights.
  Problem p{2, 3, 0, {}, {}, {}, {}, {1, 0.5, 0.25}};
  auto rf = call("fmg_forward", host::cplx({3, 3}, crandn(9)), p);
  ASSERT_FALSE(rf.raised) << rf.error;
  EXPECT_EQ(host::dims(rf.out[0].get()), (std::vector<mwSize>{0, 1}));
  // The adjoint input is 0 x 1, and the output must be the 3 x 3 grid of zeros.
  auto ra = call("fmg_adjoint", host::cplx({0, 1}, {}), p);
  ASSERT_FALSE(ra.raised) << ra.error;
  EXPECT_EQ(host::complexes(ra.out[0].get()), std::vector<cd>(9));
}

TEST(FmgFixture, VersionTags) {
  // Both gateways must report this same version tag through the host.
  EXPECT_STREQ(host::version("fmg_forward"), "MATLAB R14 native");
  EXPECT_STREQ(host::version("fmg_adjoint"), "MATLAB R14 native");
}

// Every refused call, with its exact message, in both gateways. Each case
// changes one input of a valid call (J = 2, K = 4, M = 3).
TEST(FmgFixture, RefusedInputs) {
  using Make = std::function<Array()>;
  // Makers that wrap a column vector or a scalar into a factory for one input.
  auto dbl = [](std::vector<double> v) { return Make([v] { return col(v); }); };
  auto num = [](double x) { return Make([x] { return host::scalar(x); }); };
  // The first input depends on the gateway: a 4 x 4 grid for forward, 3 samples for adjoint.
  const Make grid = [] { return host::cplx({4, 4}, std::vector<cd>(16, cd(1, 1))); };
  const Make samples = [] { return host::cplx({3, 1}, std::vector<cd>(3, cd(1, 1))); };
  // Slot 0 is null because the loop below fills it per gateway. The other slots give J = 2, K = 4,
  // M = 3, s with J+1 = 3 values, and ky down to -2.75, which is above J-1-K = -3.
  const std::vector<Make> valid = {nullptr,      num(2), dbl({0.5, 1, 2}), dbl({0, 3.5, -2.75}), num(4),
                                   dbl({1, 2, 3}), dbl({1, 1, 1}), dbl({1, 0.5, 0.25}), num(3)};
  struct Case {
    // Position -2 matches no slot, so all nine valid inputs are passed and only nlhs differs.
    int position;  // -1: call with the first `nin` inputs only
    Make value;
    std::string forward, adjoint;
    int nlhs = 1;
  };
  const double inf = INFINITY, nan = NAN;
  // An empty expected text skips that gateway. With M = 4, forward reports kx first while adjoint
  // reports its 3 samples first. 2147483642 equals 2^31 - K - J = 2147483648 - 6, the excluded
  // upper bound; -3.01 lies just below J-1-K = -3.
  std::vector<Case> cases = {
      {-1, nullptr, "Nine input arguments required.", "Nine input arguments required."},
      {-2, nullptr, "Too many output arguments.", "Too many output arguments.", 2},
      {0, [] { return host::real({4, 4}); }, "fmintau must be complex.", "V0 must be complex."},
      {0, [] { return host::csingle({16, 1}, std::vector<std::complex<float>>(16, {1, 1})); },
       "fmintau must be complex double.", "V0 must be complex double."},
      {0, [] { return host::cplx({3, 5}, std::vector<cd>(15, cd(1, 1))); }, "fmintau must hold K*K values.", ""},
      {0, [] { return host::cplx({2, 1}, {cd(1, 1), cd(1, 1)}); }, "fmintau must hold K*K values.",
       "V0 must hold M values."},
      {1, num(0.9), "J must be at least 1.", "J must be at least 1."},
      {1, num(nan), "J must be a finite number.", "J must be a finite number."},
      {1, [] { return host::empty(); }, "J must be a finite number.", "J must be a finite number."},
      {1, [] { return host::text("2"); }, "J must be a finite number.", "J must be a finite number."},
      {4, num(0), "K must be at least 1.", "K must be at least 1."},
      {4, num(inf), "K must be a finite number.", "K must be a finite number."},
      {4, num(3e9), "K is too large.", "K is too large."},
      {1, num(3e9), "J is too large.", "J is too large."},
      {8, num(3e9), "M is too large.", "M is too large."},
      {8, num(-1), "M must be non-negative.", "M must be non-negative."},
      {8, num(4), "kx must hold M values.", "V0 must hold M values."},
      {2, dbl({0.5, 1}), "kx must hold M values.", "kx must hold M values."},
      {3, dbl({0.5, 1}), "ky must hold M values.", "ky must hold M values."},
      {5, dbl({1, 2}), "px must hold M values.", "px must hold M values."},
      {6, dbl({1}), "py must hold M values.", "py must hold M values."},
      {7, dbl({1, 0.5}), "s must hold J+1 values.", "s must hold J+1 values."},
      {2, [] { return host::single({3, 1}, {0.5, 1, 2}); }, "kx must be real double.", "kx must be real double."},
      {6, [] { return host::cplx({3, 1}, {1, 1, cd(1, 1)}); }, "py must be real double.", "py must be real double."},
      {7, [] { return host::int32({3, 1}, {1, 1, 1}); }, "s must be real double.", "s must be real double."},
      // K + kx - (J-1) < 0 would index below the grid; NaN and huge values
      // cannot be truncated to a grid index.
      {2, dbl({0.5, -3.01, 2}), "kx out of range: need J-1-K <= kx < 2^31-K-J.",
       "kx out of range: need J-1-K <= kx < 2^31-K-J."},
      {2, dbl({0.5, nan, 2}), "kx out of range: need J-1-K <= kx < 2^31-K-J.",
       "kx out of range: need J-1-K <= kx < 2^31-K-J."},
      {3, dbl({0.5, 1, 2147483642.0}), "ky out of range: need J-1-K <= ky < 2^31-K-J.",
       "ky out of range: need J-1-K <= ky < 2^31-K-J."},
      {3, dbl({-inf, 1, 2}), "ky out of range: need J-1-K <= ky < 2^31-K-J.",
       "ky out of range: need J-1-K <= ky < 2^31-K-J."},
  };
  for (const char* name : {"fmg_forward", "fmg_adjoint"}) {
    const bool fwd = std::string(name) == "fmg_forward";
    for (auto& c : cases) {
      const std::string& want = fwd ? c.forward : c.adjoint;
      if (want.empty()) continue;
      std::vector<Array> owned;
      for (size_t a = 0; a < valid.size(); ++a) {
        if (int(a) == c.position) {
          owned.push_back(c.value());
        } else {
          // Every slot not under test gets a freshly built valid input.
          owned.push_back(a == 0 ? (fwd ? grid() : samples()) : valid[a]());
        }
      }
      std::vector<const mxArray*> in;
      for (auto& a : owned) in.push_back(a.get());
      // Dropping the last input (M) gives the eight-input call for the count error.
      if (c.position == -1) in.pop_back();
      testing::internal::CaptureStderr();
      auto r = host::call(name, c.nlhs, in);
      std::string err = testing::internal::GetCapturedStderr();
      SCOPED_TRACE(std::string(name) + ": " + want);
      EXPECT_TRUE(r.raised);
      EXPECT_EQ(r.error, want);
      // Out-of-range locations must also write a FAIL line naming the grid check to stderr; stderr
      // is not checked for the other cases.
      if (want.find("out of range") != std::string::npos) {
        EXPECT_NE(err.find("FAIL fmg,grid "), std::string::npos) << err;
      }
    }
  }
}

// The boundary itself is accepted: kx = J-1-K makes the lowest offset land
// exactly on row 0.
TEST(FmgFixture, LowestLocationIsAccepted) {
  // J = 3, K = 5, so J-1-K = -3; with all factors and weights 1, every tap adds exactly 1.
  Problem p{3, 5, 1, {-3}, {-3}, {1}, {1}, {1, 1, 1, 1}};
  auto ra = call("fmg_adjoint", host::cplx({1, 1}, {cd(1, 0)}), p);
  ASSERT_FALSE(ra.raised) << ra.error;
  // Offsets -2 .. 3 from floor(-3) = -3 wrap to rows 0..4 and 0 again.
  auto g = host::complexes(ra.out[0].get());
  // Both axes hit index 0 twice, from offsets -5 and 0, so cell (0,0) gets 2 * 2 = 4.
  EXPECT_EQ(g[0], cd(2 * 2, 0));
  // Cell (1,1) is hit once per axis.
  EXPECT_EQ(g[1 + 5 * 1], cd(1, 0));
}

}  // namespace
