// The four table-interpolation plug-ins, called through our test host: a
// dense slow reference, the adjoint identity, exact messages and shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>

#include "bench/nufft/lut_reference.h"
#include "common/adjoint.h"
#include "host/host.h"
#include "nufft/table/interp_table.h"

using cd = std::complex<double>;
using host::Array;

namespace {

// Fixed seed, so every run draws the same locations and data. The generator is shared by all tests
// in this file, so what one test draws depends on how many draws the tests before it made.
std::mt19937 rng(12345);
double gauss() { return std::normal_distribution<double>()(rng); }
// Returns n complex values whose real and imaginary parts are independent standard normal draws.
std::vector<cd> crandn(size_t n) {
  std::vector<cd> v(n);
  for (auto& x : v) x = {gauss(), gauss()};
  return v;
}
// Returns n values drawn uniformly from [lo, hi) with the shared generator.
std::vector<double> uniform(size_t n, double lo, double hi) {
  std::vector<double> v(n);
  for (auto& x : v) x = std::uniform_real_distribution<double>(lo, hi)(rng);
  return v;
}

// A smooth kernel sampled into a (J*L+1)-entry table; complex tables get a
// phase so that conjugation errors show.
std::vector<cd> table(int J, int L, bool complex) {
  // Entry i stands for the offset u = (i - c)/L from the kernel centre. For J = 6, L = 64 the
  // table has 385 entries, c = 192, and u runs from -3 to 3, that is, from -J/2 to J/2.
  std::vector<cd> h(static_cast<size_t>(J * L + 1));
  // Integer division: when J*L is odd the centre falls half a step low. For example, 7*9 = 63
  // gives c = 31, so that table is not symmetric about its middle.
  int c = J * L / 2;
  for (int i = 0; i <= J * L; ++i) {
    double u = double(i - c) / L;
    // The real part is the Gaussian exp(-u^2). The imaginary part 0.3u is odd in u, so a forward
    // or adjoint that conjugates the table where it should not gives a different answer.
    h[size_t(i)] = {std::exp(-u * u), complex ? 0.3 * u : 0.0};
  }
  return h;
}

// Weight of grid neighbour at distance d = t - k, straight from the definition.
cd weight(const std::vector<cd>& h, int J, int L, double d, int order) {
  // The distance d is scaled by L and measured from the centre entry c. dense1 only passes d in
  // [-J/2, J/2), which keeps both indices below inside the table.
  int c = J * L / 2;
  // Order 0 takes the entry nearest to d*L. A tie rounds up through floor(x + 0.5).
  if (order == 0) return h[size_t(c + int(std::floor(d * L + 0.5)))];
  // Order 1 interpolates linearly between the two entries around p. For L = 64 and d = 0.3: p =
  // 19.2, n = 19, a = 0.2, and the weight is 0.8 h[c+19] + 0.2 h[c+20].
  double p = d * L, n = std::floor(p), a = p - n;
  return (1 - a) * h[size_t(c + int(n))] + a * h[size_t(c + int(n) + 1)];
}
// In C++ the % result takes the sign of k, so K is added and % is taken again. For example, k =
// -3, K = 16 gives (-3 + 16) % 16 = 13.
int wrap(long k, long K) { return int(((k % K) + K) % K); }

// Dense M x K interpolation matrix of one dimension: neighbours are the
// integers k with t - J/2 < k <= t + J/2.
std::vector<std::vector<cd>> dense1(const std::vector<double>& t, int K, const std::vector<cd>& h, int J, int L,
                                    int order) {
  // M rows of K zeros. Entries are accumulated, not assigned, because with J > K several
  // neighbours wrap onto the same grid column.
  std::vector<std::vector<cd>> A(t.size(), std::vector<cd>(size_t(K)));
  // The loop starts one below ceil(t - J/2) as a margin, and the test k > t - J/2 then drops any
  // extra. For t = 3, J = 6 the loop runs k = -1..6 and keeps k = 1..6, which is six neighbours.
  for (size_t m = 0; m < t.size(); ++m)
    for (long k = long(std::ceil(t[m] - J / 2.0 - 1)); k <= long(std::floor(t[m] + J / 2.0)); ++k)
      if (k > t[m] - J / 2.0) A[m][size_t(wrap(k, K))] += weight(h, J, L, t[m] - double(k), order);
  return A;
}

// Packs a complex vector into an m x n host array, for grids and sample data.
Array ca(const std::vector<cd>& v, mwSize m, mwSize n) {
  return host::cplx({m, n}, v);
}
// A complex table goes in as a complex column. Otherwise only the real parts are sent as a real
// column, so the plug-ins also get tested on the real-table route.
Array table_array(const std::vector<cd>& h, bool complex) {
  if (complex) return ca(h, mwSize(h.size()), 1);
  std::vector<double> r;
  for (auto x : h) r.push_back(x.real());
  return host::real({mwSize(h.size()), 1}, r);
}

// The tolerance scales with 1 + the largest |want|. Large results are compared relatively, and
// all-zero or tiny ones are compared absolutely.
void expect_close(const std::vector<cd>& got, const std::vector<cd>& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 0;
  for (auto w : want) scale = std::max(scale, std::abs(w));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - want[i]), tol * (1 + scale)) << "at " << i;
}

// One table setup: J neighbours per dimension, L table entries per grid unit, order 0 for nearest
// entry or 1 for linear, and whether the table is complex.
struct Case {
  int J, L, order;
  bool complex_table;
};

class Lut1d : public ::testing::TestWithParam<Case> {};

TEST_P(Lut1d, MatchesDenseReferenceAndAdjoint) {
  auto [J, L, order, cplx] = GetParam();
  // K grid points, M sample locations, N columns, each column transformed independently.
  const int K = 16, M = 40, N = 3;
  auto h = table(J, L, cplx);
  // Locations run from -40 to 40 on a 16-point grid, so they wrap round the grid more than once on
  // either side.
  auto t = uniform(M, -2.5 * K, 2.5 * K);  // below 0 and beyond K
  // Exactly on grid point 3, where the neighbour window is at its edge: k = 0 is excluded and k =
  // 6 is included.
  t[0] = 3;                                 // on a grid point
  // Halfway between 15 and 16. Grid point 16 wraps to 0, and order 0 rounds up to it.
  t[1] = 15.5;                              // halfway, next to the wrap
  auto A = dense1(t, K, h, J, L, order);
  auto ck = crandn(size_t(K * N));
  auto f = crandn(size_t(M * N));

  // Forward call with order but no flips. Output is M x N values taken from the K x N grid.
  auto rf = host::call("lut1d_forw", 1,
                       {ca(ck, K, N).get(), table_array(h, cplx).get(), host::int32(J).get(), host::int32(L).get(),
                        host::real({M, 1}, t).get(), host::int32(order).get()});
  // A non-empty evals means the plug-in handed the host a failure expression. That text is
  // streamed to show why.
  ASSERT_TRUE(rf.evals.empty()) << rf.evals[0];
  // The adjoint takes the grid size K as an input, since its K x N output size cannot be read from
  // f.
  auto ra = host::call("lut1d_adj", 1,
                       {ca(f, M, N).get(), table_array(h, cplx).get(), host::int32(J).get(), host::int32(L).get(),
                        host::real({M, 1}, t).get(), host::int32(K).get(), host::int32(order).get()});
  ASSERT_TRUE(ra.evals.empty()) << ra.evals[0];
  EXPECT_EQ(host::dims(rf.out[0].get()), (std::vector<mwSize>{M, N}));
  EXPECT_EQ(host::dims(ra.out[0].get()), (std::vector<mwSize>{K, N}));

  // Reference results in column-major order, index m + n*M. Forward is A times ck, and adjoint is
  // the conjugate transpose of A times f.
  std::vector<cd> want_f(size_t(M * N)), want_a(size_t(K * N));
  for (int n = 0; n < N; ++n)
    for (int m = 0; m < M; ++m)
      for (int k = 0; k < K; ++k) {
        want_f[size_t(m + n * M)] += A[size_t(m)][size_t(k)] * ck[size_t(k + n * K)];
        want_a[size_t(k + n * K)] += std::conj(A[size_t(m)][size_t(k)]) * f[size_t(m + n * M)];
      }
  auto got_f = host::complexes(rf.out[0].get());
  auto got_a = host::complexes(ra.out[0].get());
  expect_close(got_f, want_f);
  expect_close(got_a, want_a);
  // Beyond the element-wise match, the forward and adjoint outputs must also satisfy the adjoint
  // identity, measured by adjoint_mismatch, to 1e-12.
  EXPECT_LT(testing_util::adjoint_mismatch(got_f, f, ck, got_a), 1e-12);
}

// The cases cover J = 1 (one neighbour), an odd J*L with an off-centre table (7*9), complex
// tables, and order 1 with both even and odd J.
INSTANTIATE_TEST_SUITE_P(Tables, Lut1d,
                         ::testing::Values(Case{6, 64, 0, false}, Case{6, 64, 1, false}, Case{5, 32, 1, false},
                                           Case{4, 16, 0, true}, Case{1, 8, 0, false}, Case{7, 9, 0, true}));

// Separable 2-D reference built from two dense 1-D matrices.
class Lut2d : public ::testing::TestWithParam<Case> {};

TEST_P(Lut2d, MatchesDenseReferenceAndAdjoint) {
  auto [J, L, order, cplx] = GetParam();
  // The second dimension gets an odd J and half the L. J = 6 gives J2 = 5 and L2 = 32, J = 4 gives
  // J2 = 3, J = 66 gives J2 = 65, and J = 1 stays 1.
  const int K1 = 8, K2 = 6, M = 30, N = 2, J2 = J > 1 ? J - 1 + (J % 2) : 1, L2 = L / 2;
  auto h1 = table(J, L, cplx), h2 = table(J2, L2, cplx);
  // First coordinates lie in [-8, 16) on an 8-point grid, and second coordinates in [-6, 12) on a
  // 6-point grid.
  auto t1 = uniform(M, -K1, 2 * K1), t2 = uniform(M, -K2, 2 * K2);
  t1[0] = 2.5;
  // 5.5 lies halfway between grid points 5 and 6, and 6 wraps to 0 when K2 = 6. 2.5 in the first
  // dimension stays inside the 8-point grid.
  t2[0] = 5.5;  // wraps in the second dimension only
  auto A1 = dense1(t1, K1, h1, J, L, order), A2 = dense1(t2, K2, h2, J2, L2, order);
  // The M x 2 location array in column-major order: the t1 column first, then the t2 column.
  std::vector<double> tm(t1);
  tm.insert(tm.end(), t2.begin(), t2.end());
  auto ck = crandn(size_t(K1 * K2 * N));
  auto f = crandn(size_t(M * N));

  // The forward call passes the grid as K1 x K2 x N, with order and a flips pair of zeros.
  auto rf = host::call("lut2d_forw", 1,
                       {host::cplx({K1, K2, N}, ck).get(), table_array(h1, cplx).get(), table_array(h2, cplx).get(),
                        host::int32({1, 2}, {J, J2}).get(), host::int32({1, 2}, {L, L2}).get(),
                        host::real({M, 2}, tm).get(), host::int32(order).get(), host::int32({1, 2}, {0, 0}).get()});
  ASSERT_TRUE(rf.evals.empty()) << rf.evals[0];
  auto ra = host::call("lut2d_adj", 1,
                       {ca(f, M, N).get(), table_array(h1, cplx).get(), table_array(h2, cplx).get(),
                        host::int32({1, 2}, {J, J2}).get(), host::int32({1, 2}, {L, L2}).get(),
                        host::real({M, 2}, tm).get(), host::int32({1, 2}, {K1, K2}).get(), host::int32(order).get()});
  ASSERT_TRUE(ra.evals.empty()) << ra.evals[0];
  // The adjoint returns the grid flattened to K1*K2 rows, one column per data column.
  EXPECT_EQ(host::dims(ra.out[0].get()), (std::vector<mwSize>{K1 * K2, N}));

  std::vector<cd> want_f(size_t(M * N)), want_a(size_t(K1 * K2 * N));
  for (int n = 0; n < N; ++n)
    for (int m = 0; m < M; ++m)
      for (int k2 = 0; k2 < K2; ++k2)
        for (int k1 = 0; k1 < K1; ++k1) {
          // The 2-D weight is the product of the two 1-D weights. The grid index runs k1 fastest,
          // matching the K1 x K2 layout.
          cd a = A1[size_t(m)][size_t(k1)] * A2[size_t(m)][size_t(k2)];
          // Forward and adjoint use the same weight. The adjoint uses its conjugate, so complex
          // tables also test that conjugation.
          size_t g = size_t(k1 + K1 * k2 + n * K1 * K2);
          want_f[size_t(m + n * M)] += a * ck[g];
          want_a[g] += std::conj(a) * f[size_t(m + n * M)];
        }
  auto got_f = host::complexes(rf.out[0].get());
  auto got_a = host::complexes(ra.out[0].get());
  expect_close(got_f, want_f);
  expect_close(got_a, want_a);
  EXPECT_LT(testing_util::adjoint_mismatch(got_f, f, ck, got_a), 1e-12);
}

// Same table settings as the 1-D suite. J = 66 on grids of 8 and 6 points makes each sample's
// neighbours wrap many times onto the same grid points.
INSTANTIATE_TEST_SUITE_P(Tables, Lut2d,
                         ::testing::Values(Case{6, 64, 0, false}, Case{6, 64, 1, false}, Case{4, 16, 0, true},
                                           Case{1, 4, 0, false},
                                           // more neighbours than the kernels keep at hand, and than grid points
                                           Case{66, 4, 0, true}, Case{66, 4, 1, false}));

// With J = 1 each sample reads the nearest grid value; halfway takes the upper.
TEST(Lut, NearestNeighbourHalfwayTakesUpper) {
  std::vector<cd> ck;
  // Grid value k - ik, so each output shows which grid point was read.
  for (int k = 0; k < 8; ++k) ck.push_back({double(k), -double(k)});
  // Three ones form a table for J = 1, L = 2 (J*L + 1 = 3 entries). Its flat weight makes the
  // output equal the chosen grid value.
  auto h = host::real({3, 1}, {1, 1, 1});  // J = 1, L = 2
  auto r = host::call("lut1d_forw", 1,
                      {ca(ck, 8, 1).get(), h.get(), host::int32(1).get(), host::int32(2).get(),
                       host::real({5, 1}, {2.5, 2.4, -1, 8, 7.5}).get()});
  ASSERT_TRUE(r.evals.empty());
  auto got = host::complexes(r.out[0].get());
  // The expected values trace the rule: 2.5 reads 3 (upper), 2.4 reads 2, -1 wraps to 7, 8 wraps
  // to 0, and 7.5 rounds up to 8, which wraps to 0.
  std::vector<cd> want{{3, -3}, {2, -2}, {7, -7}, {0, 0}, {0, 0}};
  EXPECT_EQ(got, want);
}

// Linear interpolation reproduced exactly: J = 2, order 1, hat table.
TEST(Lut, Order1HatTableIsLinearInterpolation) {
  const int K = 10, L = 4;
  std::vector<double> hat;
  // A triangle over 2L + 1 = 9 entries: 1 at the centre, falling to 0 at offsets of plus and minus
  // one grid unit. With J = 2 this is linear interpolation.
  for (int i = 0; i <= 2 * L; ++i) hat.push_back(1 - std::abs(double(i - L)) / L);
  std::vector<cd> ck;
  for (int k = 0; k < K; ++k) ck.push_back({std::sin(k), std::cos(3.0 * k)});
  // Locations include a point past the last grid point (9.5), a negative point (-0.25) and one
  // beyond K (13.1).
  std::vector<double> t{0.3, 4.77, 9.5, -0.25, 13.1};
  auto r = host::call("lut1d_forw", 1,
                      {ca(ck, K, 1).get(), host::real({2 * L + 1, 1}, hat).get(), host::int32(2).get(),
                       host::int32(L).get(), host::real({5, 1}, t).get(), host::int32(1).get()});
  auto got = host::complexes(r.out[0].get());
  for (size_t m = 0; m < t.size(); ++m) {
    double fl = std::floor(t[m]), a = t[m] - fl;
    // The expectation is the two-point blend with wrap. For t = 9.5 it is 0.5 ck[9] + 0.5 ck[0].
    // For t = -0.25, fl = -1 and a = 0.75, giving 0.25 ck[9] + 0.75 ck[0].
    cd want = (1 - a) * ck[size_t(wrap(long(fl), K))] + a * ck[size_t(wrap(long(fl) + 1, K))];
    EXPECT_NEAR(std::abs(got[m] - want), 0, 1e-14) << t[m];
  }
}

// Exact messages. Count failures show only the fail expression; value
// failures also print a FAIL line and then name the failed worker.
struct MessageCase {
  std::string plugin;
  // Argument factories, so each case builds fresh arrays that it owns for the length of its call.
  std::vector<std::function<Array()>> args;
  int nlhs;
  std::string reason;      // expected text inside fail: "..."
  // True when the plug-in had already made its output before refusing, and left it zero-filled.
  bool output_assigned;    // zero-filled output left as the result
};

// Builds the exact expression a plug-in hands the host on failure. For example, "lut1d_forw()
// failed" becomes sprintf('fail: "lut1d_forw() failed"').
std::string fail_expr(const std::string& reason) { return "sprintf('fail: \"" + reason + "\"')"; }

TEST(Lut, ExactFailureMessages) {
  auto ck = [] { return host::cplx({4, 1}, {1, 2, 3, 4}); };
  // A real grid where a complex one is required, which is a value failure.
  auto rck = [] { return host::real({4, 1}, {1, 2, 3, 4}); };
  // Five entries match J = 2, L = 2 (2*2 + 1). The case with L = 3 therefore mismatches the table
  // length.
  auto h = [] { return host::real({5, 1}, {0, .5, 1, .5, 0}); };  // J = 2, L = 2
  auto hc = [] { return host::cplx({5, 1}, {0, .5, 1, .5, 0}); };
  auto i32 = [](int v) { return [v] { return host::int32(v); }; };
  auto t = [] { return host::real({2, 1}, {0.2, 1.7}); };
  auto nan_t = [] { return host::real({2, 1}, {0.2, NAN}); };
  auto f = [] { return host::cplx({2, 1}, {1, 2}); };
  // A double scalar where an int32 J is expected.
  auto d = [] { return host::scalar(2); };
  std::vector<MessageCase> cases = {
      {"lut1d_forw", {ck, h, i32(2), i32(2)}, 1, "7 inputs needed: (ck, h, J, L, tm, [order, flips])", false},
      {"lut1d_forw", {ck, h, i32(2), i32(2), t}, 2, "Too many output arguments.", false},
      {"lut1d_forw", {rck, h, i32(2), i32(2), t}, 1, "lut1d_forw() failed", false},
      {"lut1d_forw", {ck, h, d, i32(2), t}, 1, "lut1d_forw() failed", false},
      {"lut1d_forw", {ck, h, i32(2), i32(3), t}, 1, "lut1d_forw() failed", false},
      {"lut1d_forw", {ck, h, i32(2), i32(2), nan_t}, 1, "lut1d_forw() failed", false},
      {"lut1d_forw", {ck, hc, i32(2), i32(2), t, i32(1)}, 1, "lut1d_forw() failed", true},
      {"lut1d_forw", {ck, h, i32(2), i32(2), t, i32(2)}, 1, "lut1d_forw() failed", true},
      {"lut1d_forw", {ck, h, i32(2), i32(2), t, i32(0), i32(1)}, 1, "lut1d_forw() failed", true},
      {"lut1d_adj", {f, h, i32(2), i32(2), t}, 1, "8 inputs needed: (f, h, J, L, t, K, [order, flips])", false},
      {"lut1d_adj", {f, h, i32(2), i32(2), t, i32(4)}, 2, "Less than one output arguments.", false},
      {"lut1d_adj", {f, h, i32(2), i32(2), t, i32(0)}, 1, "lut1d_adj() failed", false},
      {"lut1d_adj", {f, h, i32(2), i32(2), t, i32(4), i32(5)}, 1, "lut1d_adj() failed", true},
      {"lut2d_forw", {ck, h, h, i32(2)}, 1, "8 inputs required: (ck, h1, h2, J, L, tm, [order, flips])", false},
      {"lut2d_adj", {f, h, h, i32(2)}, 1, "9 inputs needed: (f, h1, h2, J, L, t, K, [order, flips])", false},
  };
  // Count failures, such as too few inputs or too many outputs, give only the failure expression.
  // Value failures, whose reasons contain "failed", must also print a FAIL line.
  for (auto& c : cases) {
    std::vector<Array> owned;
    std::vector<const mxArray*> in;
    // The Array objects stay in owned until the loop iteration ends, so the raw pointers passed to
    // the host stay valid.
    for (auto& a : c.args) owned.push_back(a()), in.push_back(owned.back().get());
    testing::internal::CaptureStderr();
    auto r = host::call(c.plugin, c.nlhs, in);
    std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.plugin + " " + c.reason);
    // Failures come back as an expression to evaluate, not as a raised error.
    EXPECT_FALSE(r.raised);
    ASSERT_EQ(r.evals.size(), 1u);
    EXPECT_EQ(r.evals[0], fail_expr(c.reason));
    bool value_failure = c.reason.find("failed") != std::string::npos;
    EXPECT_EQ(err.find("FAIL ") != std::string::npos, value_failure) << err;
    // Output slots are checked only for one-output calls. A case refused for asking for two
    // outputs has nothing to compare.
    if (c.nlhs == 1) {
      ASSERT_EQ(r.out.size(), 1u);
      EXPECT_EQ(r.out[0] != nullptr, c.output_assigned);
    }
  }
}

// Inputs the kernels must never see: sparse arrays (whose data is not the
// column-major array the kernels read), J beyond the table (only with L < 1;
// the kernels would walk J neighbours per location), and adjoint outputs
// larger than any machine holds. Each is refused with its FAIL line.
TEST(Lut, SparseHugeAndUnboundedInputsAreRefused) {
  auto sparse = [](mwSize m, mwSize n, bool complex) {
    // A sparse m x n array with room for one nonzero element. Its storage is not a plain
    // column-major block.
    return [=] { return Array(mxCreateSparse(m, n, 1, complex ? mxCOMPLEX : mxREAL)); };
  };
  auto ck = [] { return host::cplx({4, 1}, {1, 2, 3, 4}); };
  auto h = [] { return host::real({5, 1}, {0, .5, 1, .5, 0}); };  // J = 2, L = 2
  // A one-entry table: J*L = 0, so with L = 0 any J > 0 asks for more neighbours than the table
  // has.
  auto h1 = [] { return host::real({1, 1}, {1}); };                // J*L = 0
  auto i32 = [](int v) { return [v] { return host::int32(v); }; };
  auto i32x2 = [](int a, int b) { return [a, b] { return host::int32({1, 2}, {a, b}); }; };
  auto t = [] { return host::real({2, 1}, {0.2, 1.7}); };
  auto t2 = [] { return host::real({2, 2}, {0.2, 1.7, 0.4, 2.5}); };
  auto f = [] { return host::cplx({2, 1}, {1, 2}); };
  // A 4 x 4 grid of ones for the 2-D calls.
  auto c2 = [] { return host::cplx({4, 4}, std::vector<cd>(16, 1.0)); };
  struct Case {
    std::string plugin;
    std::vector<std::function<Array()>> args;
    std::string fail;      // text of the FAIL line
    bool output_assigned;  // zero-filled output left as the result
  } cases[] = {
      {"lut1d_forw", {sparse(4, 1, true), h, i32(2), i32(2), t}, "mxIsComplexDouble", false},
      {"lut1d_forw", {ck, h, i32(2), i32(2), sparse(2, 1, false)}, "mxIsRealDouble", false},
      {"lut1d_forw", {ck, sparse(5, 1, false), i32(2), i32(2), t},
       "h must be real or complex double (preferably real)", true},
      {"lut1d_forw", {ck, sparse(5, 1, true), i32(2), i32(2), t},
       "h must be real or complex double (preferably real)", true},
      {"lut1d_adj", {sparse(2, 1, true), h, i32(2), i32(2), t, i32(4)}, "mxIsComplexDouble", false},
      {"lut1d_adj", {f, h, i32(2), i32(2), sparse(2, 1, false), i32(4)}, "mxIsRealDouble", false},
      {"lut1d_adj", {f, sparse(5, 1, false), i32(2), i32(2), t, i32(4)},
       "h must be real or complex double (preferably real)", true},
      {"lut2d_forw", {sparse(4, 4, true), h, h, i32x2(2, 2), i32x2(2, 2), t2}, "mxIsComplexDouble", false},
      {"lut2d_forw", {c2, h, h, i32x2(2, 2), i32x2(2, 2), sparse(2, 2, false)}, "mxIsRealDouble", false},
      {"lut2d_forw", {c2, h, sparse(5, 1, false), i32x2(2, 2), i32x2(2, 2), t2},
       "h must be real or complex double (preferably real)", true},
      {"lut2d_adj", {sparse(2, 1, true), h, h, i32x2(2, 2), i32x2(2, 2), t2, i32x2(4, 4)}, "mxIsComplexDouble",
       false},
      {"lut2d_adj", {f, h, h, i32x2(2, 2), i32x2(2, 2), sparse(2, 2, false), i32x2(4, 4)}, "mxIsRealDouble", false},
      {"lut2d_adj", {f, sparse(5, 1, false), h, i32x2(2, 2), i32x2(2, 2), t2, i32x2(4, 4)},
       "h must be real or complex double (preferably real)", true},
      // J of 2^28 with L = 0: a one-entry table cannot serve 2^28 neighbours.
      {"lut1d_forw", {ck, h1, i32(1 << 28), i32(0), t}, "J must not exceed the table length", false},
      {"lut1d_adj", {f, h1, i32(1 << 28), i32(0), t, i32(4)}, "J must not exceed the table length", false},
      {"lut1d_adj", {f, [] { return host::real({0, 1}); }, i32(1), i32(-1), t, i32(4)},
       "J must not exceed the table length", false},
      {"lut2d_forw", {c2, h, h1, i32x2(2, 1 << 28), i32x2(2, 0), t2}, "J must not exceed the table length", false},
      {"lut2d_adj", {f, h1, h, i32x2(1 << 28, 2), i32x2(0, 2), t2, i32x2(4, 4)},
       "J must not exceed the table length", false},
      // 2^31-1 grid points of 16 bytes: 32 GiB, refused before anything is made.
      {"lut1d_adj", {f, h, i32(2), i32(2), t, i32(INT32_MAX)},
       "output of 2147483647 x 1 complex values too large for this machine", false},
      {"lut2d_adj", {f, h, h, i32x2(2, 2), i32x2(2, 2), t2, i32x2(65536, 32767)},
       "output of 2147418112 x 1 complex values too large for this machine", false},
  };
  for (auto& c : cases) {
    // Each refusal must print a FAIL line naming the plug-in's source file and ending in the
    // failed check, and must hand back a failure expression naming the plug-in.
    SCOPED_TRACE(c.plugin + " " + c.fail);
    std::vector<Array> owned;
    std::vector<const mxArray*> in;
    for (auto& a : c.args) owned.push_back(a()), in.push_back(owned.back().get());
    testing::internal::CaptureStderr();
    auto r = host::call(c.plugin, 1, in);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.raised);
    // Matching "FAIL <plugin>.cpp " together with ": <check>\n" pins down the file and the check
    // text without depending on the text between them.
    EXPECT_NE(err.find("FAIL " + c.plugin + ".cpp "), std::string::npos) << err;
    EXPECT_NE(err.find(": " + c.fail + "\n"), std::string::npos) << err;
    ASSERT_EQ(r.evals.size(), 1u);
    EXPECT_NE(r.evals[0].find("fail: \"" + c.plugin), std::string::npos) << r.evals[0];
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(r.out[0] != nullptr, c.output_assigned);
    // An output that was already made must be left all zeros, not holding partial results.
    if (r.out[0]) {
      for (auto v : host::complexes(r.out[0].get())) EXPECT_EQ(v, cd(0));
    }
  }
}

TEST(Lut, FailLinesNameTheCheck) {
  testing::internal::CaptureStderr();
  // The table has four entries where J = 2, L = 2 needs five.
  auto r = host::call("lut1d_forw", 1,
                      {host::cplx({4, 1}, {1, 2, 3, 4}).get(), host::real({4, 1}).get(), host::int32(2).get(),
                       host::int32(2).get(), host::real({1, 1}, {0.5}).get()});
  std::string err = testing::internal::GetCapturedStderr();
  // Before the FAIL line the plug-in prints the J, L and table length it checked.
  EXPECT_NE(err.find("J=2 L=2 tablelength=4\nFAIL lut1d_forw.cpp "), std::string::npos) << err;
  EXPECT_NE(err.find(": h size problem\n"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  // The first table has the right five entries and the second has four. The report names the
  // second dimension as J2 and L2.
  r = host::call("lut2d_adj", 1,
                 {host::cplx({1, 1}, {1}).get(), host::real({5, 1}).get(), host::real({4, 1}).get(),
                  host::int32({1, 2}, {2, 2}).get(), host::int32({1, 2}, {2, 2}).get(),
                  host::real({1, 2}, {0, 0}).get(), host::int32({1, 2}, {4, 4}).get()});
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("J2=2 L2=2 tablelength=4\nFAIL lut2d_adj.cpp "), std::string::npos) << err;
  EXPECT_EQ(r.evals.at(0), fail_expr("lut2d_adj() failed"));
}

TEST(Lut, EmptyAndTextCalls) {
  // No outputs and one text input: nothing at all.
  auto r = host::call("lut2d_forw", 0, {host::text("help").get()});
  EXPECT_TRUE(r.evals.empty());
  EXPECT_TRUE(r.out.empty());
  // N = 0 columns.
  auto h = host::real({5, 1}, {0, .5, 1, .5, 0});
  auto t = host::real({3, 1}, {0.1, 0.2, 0.3});
  // A grid with zero columns gives an M x 0 result (3 x 0). The adjoint of 3 x 0 data gives K x 0
  // (4 x 0).
  r = host::call("lut1d_forw", 1,
                 {host::cplx({4, 0}, {}).get(), h.get(), host::int32(2).get(), host::int32(2).get(), t.get()});
  EXPECT_EQ(host::dims(r.out.at(0).get()), (std::vector<mwSize>{3, 0}));
  r = host::call("lut1d_adj", 1,
                 {host::cplx({3, 0}, {}).get(), h.get(), host::int32(2).get(), host::int32(2).get(), t.get(),
                  host::int32(4).get()});
  EXPECT_EQ(host::dims(r.out.at(0).get()), (std::vector<mwSize>{4, 0}));
}

// ---- thread counts ----

// Bits of a complex result (std::complex == treats -0 and 0 alike).
bool same_bits(const std::vector<cd>& a, const std::vector<cd>& b) {
  // Compares raw bytes, so -0 and 0 count as different. std::complex<double> is laid out as two
  // doubles, so the byte count is exact.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(cd)) == 0;
}

// Every plug-in on 2, 3, 5 and 8 threads (as int32 and as double) gives the
// bits of the call without a thread count, for real tables of order 0 and 1
// (the fixed-J and the run-time-J kernels), complex tables, neighbours
// wrapping several times round a small grid, and several columns. Enough
// samples and grid rows that every thread count really starts its threads
// and the adjoint spreads over several bands, each sample meeting one or two.
TEST(LutThreads, AnyThreadCountGivesTheOneThreadBits) {
  // Grid sizes per dimension, with one L for both tables. The case with K1 = 5, K2 = 6 and J = 7
  // makes each sample's neighbours cover the whole grid and wrap.
  struct TCase {
    int J1, J2, L, order;
    bool cplx;
    int K1, K2;
  } cases[] = {{6, 6, 64, 1, false, 40, 96}, {6, 6, 32, 0, false, 40, 96}, {5, 3, 16, 1, false, 24, 64},
               {4, 4, 16, 0, true, 24, 64},  {7, 7, 8, 0, false, 5, 6},    {1, 1, 4, 0, false, 16, 32}};
  // 9000 samples give every tested thread count enough work. Two columns check the threads across
  // columns.
  const int M = 9000, N = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE("J " + std::to_string(c.J1) + "," + std::to_string(c.J2) + " order " + std::to_string(c.order) +
                 (c.cplx ? " complex" : " real"));
    auto h1 = table_array(table(c.J1, c.L, c.cplx), c.cplx), h2 = table_array(table(c.J2, c.L, c.cplx), c.cplx);
    // Locations span -1.5K to 2.5K in each dimension, wrapping on both sides.
    auto t1 = uniform(M, -1.5 * c.K1, 2.5 * c.K1), t2 = uniform(M, -1.5 * c.K2, 2.5 * c.K2);
    std::vector<double> tm(t1);
    tm.insert(tm.end(), t2.begin(), t2.end());
    // The 1-D calls use only the first-coordinate locations.
    auto t2d = host::real({M, 2}, tm), t1d = host::real({M, 1}, t1);
    auto ck2 = host::cplx({mwSize(c.K1), mwSize(c.K2), N}, crandn(size_t(c.K1 * c.K2 * N)));
    auto ck1 = ca(crandn(size_t(c.K1 * N)), mwSize(c.K1), N);
    auto f = ca(crandn(size_t(M * N)), M, N);
    auto J2v = host::int32({1, 2}, {c.J1, c.J2}), L2v = host::int32({1, 2}, {c.L, c.L}),
         K2v = host::int32({1, 2}, {c.K1, c.K2}), J1v = host::int32(c.J1), L1v = host::int32(c.L),
         K1v = host::int32(c.K1), order = host::int32(c.order), flips2 = host::int32({1, 2}, {0, 0}),
         flips1 = host::int32(0);
    // The four calls without a thread count, and with `nt` appended.
    auto run = [&](int which, const mxArray* nt) {
      // Order and flips are always passed explicitly, so an appended thread count lands in its own
      // position.
      std::vector<const mxArray*> in;
      const char* name = "";
      switch (which) {
        case 0: name = "lut2d_forw", in = {ck2.get(), h1.get(), h2.get(), J2v.get(), L2v.get(), t2d.get(), order.get(), flips2.get()}; break;
        case 1: name = "lut2d_adj", in = {f.get(), h1.get(), h2.get(), J2v.get(), L2v.get(), t2d.get(), K2v.get(), order.get(), flips2.get()}; break;
        case 2: name = "lut1d_forw", in = {ck1.get(), h1.get(), J1v.get(), L1v.get(), t1d.get(), order.get(), flips1.get()}; break;
        default: name = "lut1d_adj", in = {f.get(), h1.get(), J1v.get(), L1v.get(), t1d.get(), K1v.get(), order.get(), flips1.get()}; break;
      }
      // A null nt gives the call without a thread count, which is the reference for the
      // comparison.
      if (nt) in.push_back(nt);
      testing::internal::CaptureStderr();
      auto r = host::call(name, 1, in);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(r.evals.empty()) << name << " " << r.evals.at(0);
      // No text on stderr is allowed. Counts up to 8 are far below 9000 samples, so no lowering
      // warning is expected.
      EXPECT_EQ(err, "") << name;
      return host::complexes(r.out.at(0).get());
    };
    for (int which = 0; which < 4; ++which) {
      SCOPED_TRACE(which);
      const auto one = run(which, nullptr);
      // An explicit count of 1 must equal the call with no count.
      EXPECT_TRUE(same_bits(run(which, host::int32(1).get()), one));
      for (int nt : {2, 3, 5, 8}) {
        // The count is accepted both as int32 and as a double holding a whole number, and both
        // must reproduce the bits exactly.
        EXPECT_TRUE(same_bits(run(which, host::int32(nt).get()), one)) << nt << " threads (int32)";
        EXPECT_TRUE(same_bits(run(which, host::scalar(nt).get()), one)) << nt << " threads (double)";
      }
    }
  }
}

// order and flips given as [] take their defaults, so that the thread count
// can be reached without them; the result is that of the shorter call.
TEST(LutThreads, EmptyOrderAndFlipsTakeTheirDefaults) {
  const int K = 16, M = 50;
  auto h = table_array(table(6, 32, false), false);
  auto t = host::real({M, 1}, uniform(M, -K, 2 * K));
  auto ck = ca(crandn(K), K, 1);
  auto f = ca(crandn(M), M, 1);
  auto e = host::empty();
  // The reference call has only five arguments. The call after it gives [] for order and flips and
  // then 2 threads as a double.
  auto a = host::call("lut1d_forw", 1, {ck.get(), h.get(), host::int32(6).get(), host::int32(32).get(), t.get()});
  auto b = host::call("lut1d_forw", 1,
                      {ck.get(), h.get(), host::int32(6).get(), host::int32(32).get(), t.get(), e.get(), e.get(),
                       host::scalar(2).get()});
  ASSERT_TRUE(b.evals.empty()) << b.evals[0];
  EXPECT_TRUE(same_bits(host::complexes(a.out[0].get()), host::complexes(b.out[0].get())));
  // The adjoint checks the same with an int32 count of 3.
  a = host::call("lut1d_adj", 1,
                 {f.get(), h.get(), host::int32(6).get(), host::int32(32).get(), t.get(), host::int32(K).get()});
  b = host::call("lut1d_adj", 1,
                 {f.get(), h.get(), host::int32(6).get(), host::int32(32).get(), t.get(), host::int32(K).get(),
                  e.get(), e.get(), host::int32(3).get()});
  ASSERT_TRUE(b.evals.empty()) << b.evals[0];
  EXPECT_TRUE(same_bits(host::complexes(a.out[0].get()), host::complexes(b.out[0].get())));
}

// A thread count that is not a positive whole number is refused with its
// FAIL line, before any output is made; a count above the samples is
// lowered with a warning and gives the one-thread result.
TEST(LutThreads, BadThreadCountsAreRefused) {
  auto ck = [] { return host::cplx({4, 1}, {1, 2, 3, 4}); };
  auto c2 = [] { return host::cplx({4, 4}, std::vector<cd>(16, 1.0)); };
  auto h = [] { return host::real({5, 1}, {0, .5, 1, .5, 0}); };  // J = 2, L = 2
  auto i32 = [](int v) { return [v] { return host::int32(v); }; };
  auto i32x2 = [](int a, int b) { return [a, b] { return host::int32({1, 2}, {a, b}); }; };
  auto t = [] { return host::real({2, 1}, {0.2, 1.7}); };
  auto t2 = [] { return host::real({2, 2}, {0.2, 1.7, 0.4, 2.5}); };
  auto f = [] { return host::cplx({2, 1}, {1, 2}); };
  auto e = [] { return host::empty(); };
  using Make = std::function<Array()>;
  // Each entry is a count that is not a positive whole number scalar of class int32 or double:
  // zero, negative, fractional, NaN, Inf, empty, two elements, text, single, or complex.
  const std::vector<std::pair<std::string, Make>> bad = {
      {"0", i32(0)},
      {"-2", [] { return host::scalar(-2); }},
      {"2.5", [] { return host::scalar(2.5); }},
      {"NaN", [] { return host::scalar(NAN); }},
      {"Inf", [] { return host::scalar(INFINITY); }},
      {"[]", e},
      {"[2 2]", [] { return host::real({1, 2}, {2, 2}); }},
      {"'2'", [] { return host::text("2"); }},
      {"single 2", [] { return host::single({1, 1}, {2}); }},
      {"complex 2", [] { return host::cplx({1, 1}, {cd(2, 0)}); }},
  };
  // Each base list ends just before the thread-count position, with order and flips given as [] or
  // as values, so the bad count is appended in that position.
  const std::vector<std::pair<std::string, std::vector<Make>>> calls = {
      {"lut1d_forw", {ck, h, i32(2), i32(2), t, e, e}},
      {"lut1d_adj", {f, h, i32(2), i32(2), t, i32(4), i32(0), i32(0)}},
      {"lut2d_forw", {c2, h, h, i32x2(2, 2), i32x2(2, 2), t2, i32(0), e}},
      {"lut2d_adj", {f, h, h, i32x2(2, 2), i32x2(2, 2), t2, i32x2(4, 4), e, e}},
  };
  for (auto& [plugin, args] : calls)
    for (auto& [label, make] : bad) {
      SCOPED_TRACE(plugin + " nthread " + label);
      std::vector<Array> owned;
      std::vector<const mxArray*> in;
      for (auto& a : args) owned.push_back(a()), in.push_back(owned.back().get());
      owned.push_back(make());
      in.push_back(owned.back().get());
      testing::internal::CaptureStderr();
      auto r = host::call(plugin, 1, in);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(r.raised);
      // rfind(..., 0) == 0 means stderr starts with the FAIL line, so nothing was printed before
      // the refusal.
      EXPECT_EQ(err.rfind("FAIL " + plugin + ".cpp ", 0), 0u) << err;
      EXPECT_NE(err.find(": nthread must be a positive whole number (int32 or double scalar)\n"), std::string::npos)
          << err;
      ASSERT_EQ(r.evals.size(), 1u);
      // The lut2d_forw failure text has no parentheses, unlike the other three plug-ins.
      EXPECT_EQ(r.evals[0], fail_expr(plugin == "lut2d_forw" ? "lut2d_forw failed" : plugin + "() failed"));
      ASSERT_EQ(r.out.size(), 1u);
      // The count is refused before any output is made, so the output slot stays empty.
      EXPECT_EQ(r.out[0], nullptr);
    }

  // 1000 threads for 2 samples: two threads, a warning, the same bits.
  auto plain = host::call("lut2d_adj", 1,
                          {f().get(), h().get(), h().get(), i32x2(2, 2)().get(), i32x2(2, 2)().get(), t2().get(),
                           i32x2(4, 4)().get()});
  testing::internal::CaptureStderr();
  auto many = host::call("lut2d_adj", 1,
                         {f().get(), h().get(), h().get(), i32x2(2, 2)().get(), i32x2(2, 2)().get(), t2().get(),
                          i32x2(4, 4)().get(), e().get(), e().get(), host::scalar(1000).get()});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("WARN lut2d_adj.cpp ", 0), 0u) << err;
  // The warning reports the requested and lowered counts. With 2 samples, 1000 threads become 2.
  EXPECT_NE(err.find(": 1000 threads lowered to 2 (2 samples; at most "), std::string::npos) << err;
  EXPECT_TRUE(many.evals.empty());
  EXPECT_TRUE(same_bits(host::complexes(plain.out[0].get()), host::complexes(many.out[0].get())));
}

}  // namespace

// Linear lookups take one floor per sample where every neighbour's offset is
// exact (L a power of two, |t| >= J + 2) and the per-neighbour rule
// elsewhere. Both must give the bits of the kernels written one neighbour at
// a time: locations near 0 (the rule), far from it, negative, and wrapping;
// J odd and even; L a power of two and not; 1-D and 2-D, forward and adjoint.
TEST(Lut, OneFloorPerSampleGivesThePerNeighbourBits) {
  // Power-of-two L (1024, 512, 64) against L = 1000, with odd and even J.
  struct C {
    int J, L;
  } cases[] = {{6, 1024}, {5, 512}, {6, 1000}, {8, 64}};
  const int K = 64, M = 4000;
  for (const auto& c : cases) {
    SCOPED_TRACE("J " + std::to_string(c.J) + " L " + std::to_string(c.L));
    // A real table over J*L + 1 entries. The factor (1 + 0.1u) makes it asymmetric, so a neighbour
    // taken from the wrong side changes the bits.
    std::vector<double> h(static_cast<size_t>(c.J * c.L + 1));
    for (size_t i = 0; i < h.size(); ++i) {
      const double u = (double(i) - c.J * c.L / 2) / c.L;
      h[i] = std::exp(-u * u / 3) * (1 + 0.1 * u);
    }
    // 2M locations: the first M are the first coordinate and the next M the second. They span plus
    // and minus 2.2K, wrapping about twice on each side.
    auto t = uniform(2 * M, -2.2 * K, 2.2 * K);
    // ldexp by -6 is an exact divide by 64. It brings the first quarter within about plus and
    // minus 2.2 of zero, under the |t| >= J + 2 bound, so the per-neighbour rule runs there.
    for (int m = 0; m < M / 4; ++m) t[size_t(m)] = std::ldexp(t[size_t(m)], -6);  // near 0
    std::vector<double> ck_r(K * K), ck_i(K * K), f_r(M), f_i(M);
    for (auto* v : {&ck_r, &ck_i, &f_r, &f_i})
      for (auto& x : *v) x = gauss();
    // Both axes share one real table with the same J, L and grid size K.
    const lut_axis ax[2] = {{h.data(), nullptr, c.J, c.L, K}, {h.data(), nullptr, c.J, c.L, K}};
    auto bits = [](const std::vector<double>& a, const std::vector<double>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    std::vector<double> fr(M), fi(M), fr0(M), fi0(M), gr(K * K), gi(K * K), gr0(K * K), gi0(K * K);
    // Each call must return 1 before its bits are compared with the reference written one
    // neighbour at a time.
    ASSERT_EQ(lut_forward(2, ax, 1, t.data(), M, ck_r.data(), ck_i.data(), 1, fr.data(), fi.data(), 2), 1);
    lut_ref::interp2_table1_real_per(ck_r.data(), ck_i.data(), K, K, h.data(), h.data(), c.J, c.J, c.L, c.L, t.data(),
                                     M, fr0.data(), fi0.data());
    EXPECT_TRUE(bits(fr, fr0) && bits(fi, fi0)) << "2-D forward";
    // gr, gi, gr0 and gi0 all start as K*K zeros from their construction, so the 2-D adjoint and
    // its reference begin from the same state.
    ASSERT_EQ(lut_adjoint(2, ax, 1, t.data(), M, f_r.data(), f_i.data(), 1, gr.data(), gi.data(), 2), 1);
    lut_ref::interp2_table1_real_per_adj(gr0.data(), gi0.data(), K, K, h.data(), h.data(), c.J, c.J, c.L, c.L,
                                         t.data(), M, f_r.data(), f_i.data());
    EXPECT_TRUE(bits(gr, gr0) && bits(gi, gi0)) << "2-D adjoint";
    // The 1-D forward reuses the first M locations and the first K grid values, and overwrites fr
    // and fi in full.
    ASSERT_EQ(lut_forward(1, ax, 1, t.data(), M, ck_r.data(), ck_i.data(), 1, fr.data(), fi.data(), 1), 1);
    lut_ref::interp1_table1_real_per(ck_r.data(), ck_i.data(), K, h.data(), c.J, c.L, t.data(), M, fr0.data(),
                                     fi0.data());
    EXPECT_TRUE(bits(fr, fr0) && bits(fi, fi0)) << "1-D forward";
    // Resized to K zeros so both 1-D adjoints start from zeroed outputs of the 1-D size, not the
    // K*K values left by the 2-D run.
    gr.assign(K, 0), gi.assign(K, 0), gr0.assign(K, 0), gi0.assign(K, 0);
    ASSERT_EQ(lut_adjoint(1, ax, 1, t.data(), M, f_r.data(), f_i.data(), 1, gr.data(), gi.data(), 1), 1);
    lut_ref::interp1_table1_real_per_adj(gr0.data(), gi0.data(), K, h.data(), c.J, c.L, t.data(), M, f_r.data(),
                                         f_i.data());
    EXPECT_TRUE(bits(gr, gr0) && bits(gi, gi0)) << "1-D adjoint";
  }
}
