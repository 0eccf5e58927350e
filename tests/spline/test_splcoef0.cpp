// splcoef0 and its core: the coefficients must interpolate the samples with
// the zero continuation beyond the edges, checked against the B-spline
// sampled from its definition; exact messages, shapes and poles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

#include "host/host.h"
#include "spline/bspline_zero.h"

using host::Array;

namespace {

std::mt19937 rng(2024);

// Draws n independent standard-normal values from the shared generator above, so each call moves
// that generator on and later draws depend on how many came before.
std::vector<double> randn(size_t n) {
  std::vector<double> v(n);
  for (auto& x : v) x = std::normal_distribution<double>()(rng);
  return v;
}

// Centred B-spline of degree n at x, from the truncated-power definition.
double bspline(int n, double x) {
  // Sums (-1)^k C(n+1,k) (x+(n+1)/2-k)^n over k = 0..n+1, keeping only the terms with a positive
  // base, then divides by n!. For degree 3 at x = 0 the bases are 2, 1, 0, -1, -2, so the sum is 8
  // - 4·1 = 4 and the result is 4/6 = 2/3.
  double sum = 0, binom = 1, fact = 1;
  // fact ends as n!, and stays 1 for degrees 0 and 1.
  for (int i = 2; i <= n; ++i) fact *= i;
  for (int k = 0; k <= n + 1; ++k) {
    double t = x + (n + 1) / 2.0 - k;
    if (t > 0) sum += (k % 2 ? -1 : 1) * binom * std::pow(t, n);
    // Steps C(n+1,k) to C(n+1,k+1) by multiplying by (n+1-k)/(k+1), so no factorials are formed:
    // 1, 4, 6, 4, 1 for degree 3.
    binom = binom * (n + 1 - k) / (k + 1);
  }
  return sum / fact;
}

// The B-spline at the integers -h..h (h = degree/2 rounded down).
std::vector<double> kernel(int degree) {
  // Returns 2h+1 values, three for degrees 2 and 3 and five for degrees 4 and 5. Degree 3 gives
  // 1/6, 2/3, 1/6 and degree 2 gives 1/8, 3/4, 1/8.
  std::vector<double> b;
  for (int k = -degree / 2; k <= degree / 2; ++k) b.push_back(bspline(degree, k));
  return b;
}

// Separable convolution of a volume with the sampled B-spline, the volume
// taken as zero outside. Dimensions of one sample are not filtered (the
// conversion leaves them alone), so they get the identity.
std::vector<double> convolve(const std::vector<double>& c, const std::vector<long>& dims, int degree) {
  // The kernel is symmetric, so indexing it by k is the same as a true convolution.
  const std::vector<double> b = kernel(degree);
  const long h = degree / 2;
  std::vector<double> v = c;
  // Dimensions are laid out first-fastest, so stride is the step between neighbours along the
  // current dimension.
  long stride = 1;
  for (long n : dims) {
    if (n > 1) {
      std::vector<double> w(v.size(), 0.0);
      for (size_t i = 0; i < v.size(); ++i) {
        // pos is the position of element i along the current dimension. Neighbours at pos+k
        // outside 0..n-1 are skipped, which is what makes the volume zero outside.
        long pos = (long(i) / stride) % n;
        for (long k = -h; k <= h; ++k)
          if (pos + k >= 0 && pos + k < n) w[i] += b[size_t(k + h)] * v[size_t(long(i) + k * stride)];
      }
      v.swap(w);
    }
    // A dimension of one is left unfiltered, but it still enters the stride so that later
    // dimensions stay correct.
    stride *= n;
  }
  return v;
}

// Places `v` (dims) in the middle of a zero volume padded by `pad` samples on
// both sides of every dimension longer than one.
std::vector<double> pad_volume(const std::vector<double>& v, const std::vector<long>& dims, long pad,
                               std::vector<long>& pdims, std::vector<size_t>& where) {
  // pdims is an output: each dimension longer than one grows by 2·pad. where is also an output and
  // maps each input linear index to its place in the padded volume. For dims {3} with pad 2, pdims
  // is {7} and where is {2, 3, 4}.
  pdims.clear();
  for (long n : dims) pdims.push_back(n > 1 ? n + 2 * pad : n);
  long total = 1;
  for (long n : pdims) total *= n;
  std::vector<double> p(size_t(total), 0.0);
  where.assign(v.size(), 0);
  for (size_t i = 0; i < v.size(); ++i) {
    // Splits the linear index i into coordinates of dims, shifts each coordinate by pad where that
    // dimension was padded, and rebuilds the index with the padded strides.
    long rest = long(i), idx = 0, stride = 1;
    for (size_t d = 0; d < dims.size(); ++d) {
      long x = rest % dims[d] + (dims[d] > 1 ? pad : 0);
      rest /= dims[d];
      idx += x * stride;
      stride *= pdims[d];
    }
    where[i] = size_t(idx);
    p[size_t(idx)] = v[i];
  }
  return p;
}

// Serves as the scale of the tolerances below; an empty vector gives 0.
double max_abs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Moves the arrays into one argument list.
template <class... A>
std::vector<Array> args(A&&... a) {
  // The comma fold moves the arrays in argument order, so the first array is the first input of
  // the call.
  std::vector<Array> v;
  (v.push_back(std::move(a)), ...);
  return v;
}

std::vector<double> to_double(const std::vector<float>& v) { return {v.begin(), v.end()}; }
std::vector<float> to_float(const std::vector<double>& v) {
  std::vector<float> f(v.size());
  for (size_t i = 0; i < v.size(); ++i) f[i] = float(v[i]);
  return f;
}

// Fills the missing dimensions with ones. Zero, one or two dims make a 2-D array, and three dims
// make a 3-D one.
Array single_of(const std::vector<long>& dims, const std::vector<float>& v) {
  mwSize d[3] = {1, 1, 1};
  for (size_t i = 0; i < dims.size(); ++i) d[i] = dims[i];
  if (dims.size() == 3) return host::single({d[0], d[1], d[2]}, v);
  return host::single({d[0], d[1]}, v);
}

// Runs splcoef0(v, degree) in the host; fails the test on an error.
std::vector<double> coefficients(const std::vector<long>& dims, const std::vector<float>& v, int degree) {
  // The Array temporaries live until the end of this full expression, so their raw pointers stay
  // valid for the whole call.
  auto r = host::call("splcoef0", 1, {single_of(dims, v).get(), host::scalar(degree).get()});
  EXPECT_FALSE(r.raised) << r.error;
  // On an error an empty vector is returned, so the size assertions in the callers fail instead of
  // indexing out of range.
  if (r.raised || !r.out.at(0)) return {};
  return to_double(host::singles(r.out[0].get()));
}

TEST(SplinePoles, ClosedFormsGiveTheTabulatedDigitsAndAreRootsOfTheKernel) {
  struct Case {
    int degree;
    std::vector<double> poles;
  };
  // Each pole is compared for exact equality with its tabulated value. Degrees 2 and 3 have one
  // pole, degrees 4 and 5 have two.
  const Case cases[] = {{2, {-0.1715728752538097}},
                        {3, {-0.2679491924311228}},
                        {4, {-0.3613412259002118, -0.013725429297341663}},
                        {5, {-0.43057534709997825, -0.04309628820326328}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degree);
    double z[2] = {0, 0};
    ASSERT_EQ(SplinePoles(c.degree, z), int(c.poles.size()));
    const std::vector<double> b = kernel(c.degree);
    for (size_t k = 0; k < c.poles.size(); ++k) {
      EXPECT_EQ(z[k], c.poles[k]);
      // Root of sum_j b(j) z^j, the symbol of the sampled B-spline.
      double p = 0, size = 0;
      // The kernel runs over -h..h but is indexed from 0 here. The polynomial is therefore the
      // symbol times z^h, which has the same nonzero roots.
      for (size_t j = 0; j < b.size(); ++j) {
        const double term = b[j] * std::pow(z[k], double(j));
        p += term;
        size += std::fabs(term);
      }
      // The residual is judged relative to the sum of the term magnitudes, so rounding in the
      // terms does not fail the test.
      EXPECT_LT(std::fabs(p), 1e-12 * size);
    }
  }
  double z[2];
  // Degrees outside 2..5 report no poles.
  for (int bad : {-1, 0, 1, 6, 7}) EXPECT_EQ(SplinePoles(bad, z), 0);
}

// The 1-D core in double: the coefficients of a line must interpolate its
// samples and continue as those of the zero-padded line.
TEST(SplineCore, LineCoefficientsInterpolateWithZeroContinuation) {
  // Sixty zeros on each side hold the ends of the padded line's coefficients. The convolution
  // check below covers that padding as well, so it also tests what the coefficients do beyond the
  // edges.
  const long pad = 60;
  for (int degree = 2; degree <= 5; ++degree)
    for (long N : {2L, 3L, 5L, 17L}) {
      SCOPED_TRACE(::testing::Message() << "degree " << degree << " N " << N);
      double z[2];
      const int np = SplinePoles(degree, z);
      for (int trial = 0; trial < 8; ++trial) {
        std::vector<double> s = randn(size_t(N)), c = s;
        // The conversion works in place: c goes in holding the samples and comes out holding the
        // coefficients.
        ConvertToInterpolationCoefficientsZero(c.data(), N, z, np, kSplineTolerance);
        std::vector<long> pd;
        std::vector<size_t> where;
        std::vector<double> sp = pad_volume(s, {N}, pad, pd, where), cp = sp;
        ConvertToInterpolationCoefficientsZero(cp.data(), long(cp.size()), z, np, kSplineTolerance);
        const double scale = max_abs(cp);
        // The unpadded line's coefficients must match the middle of the padded line's coefficients
        // to 1e-13 of the largest coefficient.
        for (size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], cp[where[i]], 1e-13 * scale) << i;
        std::vector<double> back = convolve(cp, pd, degree);
        // Convolving with the sampled B-spline must reproduce every padded sample, including the
        // zeros beyond the original line.
        for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], sp[i], 1e-13 * scale) << i;
      }
    }
}

TEST(SplineCore, ShortLinesAndDegenerateValues) {
  double z[2];
  const int np = SplinePoles(3, z);
  double one[1] = {5.0};
  // A line of one sample comes back unchanged.
  ConvertToInterpolationCoefficientsZero(one, 1, z, np, kSplineTolerance);
  EXPECT_EQ(one[0], 5.0);
  ConvertToInterpolationCoefficientsZero(nullptr, 0, z, np, kSplineTolerance);  // reads nothing

  // A non-positive tolerance uses ln(tol) = -15 and still converts.
  double a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4};
  // A zero tolerance and the default tolerance must agree to 1e-5 on this short line.
  ConvertToInterpolationCoefficientsZero(a, 4, z, np, 0.0);
  ConvertToInterpolationCoefficientsZero(b, 4, z, np, kSplineTolerance);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-5);

  // Infinite and NaN samples give non-finite coefficients but stay in bounds.
  double inf[3] = {1, 2, HUGE_VAL}, nan[3] = {NAN, 1, 2};
  // Only non-finite propagation is asserted here; no other values are checked.
  ConvertToInterpolationCoefficientsZero(inf, 3, z, np, kSplineTolerance);
  ConvertToInterpolationCoefficientsZero(nan, 3, z, np, kSplineTolerance);
  EXPECT_FALSE(std::isfinite(inf[2]));
  EXPECT_TRUE(std::isnan(nan[0]));
}

// The image passes convert several lines side by side; every line must get
// exactly what converting it alone with the line helpers gives.
TEST(SplineCore, ImagePassesEqualLineByLineConversion) {
  // Three different lengths, so mixing up two axes would change the result. The line buffer is
  // sized to the longest of them.
  const long nx = 11, ny = 9, nz = 13;
  const std::vector<float> s = to_float(randn(size_t(nx * ny * nz)));
  for (int degree = 2; degree <= 5; ++degree) {
    SCOPED_TRACE(degree);
    double z[2];
    const int np = SplinePoles(degree, z);
    std::vector<float> want = s, got = s;
    std::vector<double> line(size_t(std::max({nx, ny, nz})));
    // The expected result is built as rows along x, then columns along y, then slices along z,
    // each converted in double and stored back in float.
    for (long k = 0; k < nz; ++k)
      for (long j = 0; j < ny; ++j) {
        GetRow(want.data(), nx, ny, j, k, line.data());
        ConvertToInterpolationCoefficientsZero(line.data(), nx, z, np, kSplineTolerance);
        PutRow(want.data(), nx, ny, j, k, line.data());
      }
    for (long k = 0; k < nz; ++k)
      for (long i = 0; i < nx; ++i) {
        GetColumn(want.data(), nx, ny, i, k, line.data());
        ConvertToInterpolationCoefficientsZero(line.data(), ny, z, np, kSplineTolerance);
        PutColumn(want.data(), nx, ny, i, k, line.data());
      }
    for (long j = 0; j < ny; ++j)
      for (long i = 0; i < nx; ++i) {
        GetSlice(want.data(), nx, ny, nz, i, j, line.data());
        ConvertToInterpolationCoefficientsZero(line.data(), nz, z, np, kSplineTolerance);
        PutSlice(want.data(), nx, ny, nz, i, j, line.data());
      }
    ASSERT_EQ(SamplesToCoefficientsZero(got.data(), nx, ny, nz, degree), 0);
    // Exact equality holds only if the image passes do the same arithmetic, in the same order, as
    // these line-by-line steps.
    EXPECT_EQ(got, want);
  }
}

// The dimension list is wrapped in a struct so it can serve as a test parameter.
struct Shape {
  std::vector<long> dims;
};

class SplinePlugin : public ::testing::TestWithParam<Shape> {};

// The whole image through the plug-in, every degree: the coefficients of the
// image equal the middle of those of the zero-padded image, and those
// convolved with the B-spline give back the padded samples everywhere.
TEST_P(SplinePlugin, CoefficientsInterpolateWithZeroContinuation) {
  const std::vector<long> dims = GetParam().dims;
  long n = 1;
  for (long d : dims) n *= d;
  const std::vector<float> s = to_float(randn(size_t(n)));
  std::vector<long> pd;
  std::vector<size_t> where;
  // Pads by 20 zeros on each side. The padded samples are exact floats, so converting them back
  // with to_float at the call below loses nothing.
  const std::vector<double> sp = pad_volume(to_double(s), dims, 20, pd, where);
  for (int degree = 2; degree <= 5; ++degree) {
    SCOPED_TRACE(degree);
    const std::vector<double> c = coefficients(dims, s, degree);
    const std::vector<double> cp = coefficients(pd, to_float(sp), degree);
    ASSERT_EQ(c.size(), s.size());
    ASSERT_EQ(cp.size(), sp.size());
    const double scale = max_abs(cp);
    // The tolerances are looser here because the plug-in works in single precision.
    for (size_t i = 0; i < c.size(); ++i) ASSERT_NEAR(c[i], cp[where[i]], 1e-5 * scale) << i;
    const std::vector<double> back = convolve(cp, pd, degree);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], sp[i], 2e-5 * scale) << i;
  }
}

// The shapes put dimensions of one first, last and in the middle, and include lengths of two, so
// the unfiltered-dimension handling is exercised.
INSTANTIATE_TEST_SUITE_P(Shapes, SplinePlugin,
                         ::testing::Values(Shape{{7, 5}}, Shape{{5, 4, 6}}, Shape{{2, 3, 2}}, Shape{{1, 9}},
                                           Shape{{9, 1}}, Shape{{4, 1, 5}}, Shape{{1, 1, 6}}));

TEST(SplinePlugin, ResultIsOutputShapedAndLinear) {
  // Negating the samples negates the coefficients exactly, including the
  // lines whose last causal value is negative.
  const std::vector<long> dims = {6, 5, 3};
  const std::vector<float> s = to_float(randn(90));
  std::vector<float> minus(s);
  for (auto& x : minus) x = -x;
  for (int degree = 2; degree <= 5; ++degree) {
    auto a = coefficients(dims, s, degree), b = coefficients(dims, minus, degree);
    ASSERT_EQ(a.size(), b.size());
    // Exact negation means the conversion is odd-symmetric bit for bit, not merely linear within
    // rounding.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], -b[i]) << degree << " " << i;
  }
  // Called with the image alone, the degree defaults to 3. The check at the end of this test
  // compares against an explicit degree of 3.
  auto r = host::call("splcoef0", 1, {single_of(dims, s).get()});
  EXPECT_EQ(host::dims(r.out.at(0).get()), (std::vector<mwSize>{6, 5, 3}));
  EXPECT_EQ(mxIsSingle(r.out[0].get()), true);
  EXPECT_EQ(mxIsComplex(r.out[0].get()), false);
  EXPECT_EQ(to_double(host::singles(r.out[0].get())), coefficients(dims, s, 3));  // default degree
}

TEST(SplinePlugin, ConstantImageFeelsTheZeroBoundary) {
  const std::vector<float> ones(21, 1.0f);
  // The cubic pole is about -0.268. Its tenth power is about 1.9e-6, so the middle sample, ten
  // steps from either zero edge, is within 1e-5 of the constant while the ends are not.
  auto c = coefficients({21, 1}, ones, 3);
  ASSERT_EQ(c.size(), 21u);
  EXPECT_NEAR(c[10], 1.0, 1e-5);   // the middle is the constant
  EXPECT_GT(std::fabs(c[0] - 1.0), 0.1);  // the ends are not
  EXPECT_NEAR(c[0], c[20], 1e-6);  // and are symmetric
}

// The same numbers as the Octave build gives for the same input (the
// Octave test holds the same table).
TEST(SplinePlugin, FixtureSharedWithOctave) {
  std::vector<float> v(24);
  // The sample values run over -5..5: i = 0 gives -5, i = 1 gives 2, i = 2 gives -2.
  for (int i = 0; i < 24; ++i) v[size_t(i)] = float((i * 7) % 11 - 5);
  const std::vector<float> want4 = {
      -107.451508f, 108.097649f, -100.410011f, 67.8371811f, 100.780159f, -116.293144f, 84.1741486f, -13.1772804f,
      -93.039505f,  82.1035004f, -21.1837978f, -45.4152908f, 89.7839584f, -98.0126648f, 85.251709f,  -20.7769585f,
      -98.476265f,  101.631355f, -37.5417671f, -34.1621971f, 78.1766129f, -52.0638123f, -29.9063339f, 60.3548164f};
  const std::vector<float> want3 = {-20.037365f,  17.0497971f, -16.7849808f, 17.4209404f,
                                    14.7578249f,  -19.6231594f, 18.6348495f, -4.99319315f,
                                    -17.2632637f, 16.3428783f,  -7.08523893f, -11.0249348f};
  auto r = host::call("splcoef0", 1, {host::single({4, 3, 2}, v).get(), host::scalar(4).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_EQ(host::singles(r.out.at(0).get()), want4);
  // These are the first twelve samples as a 4 x 3 image with no degree, so the default degree is
  // used.
  r = host::call("splcoef0", 1, {host::single({4, 3}, std::vector<float>(v.begin(), v.begin() + 12)).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_EQ(host::singles(r.out.at(0).get()), want3);
}

TEST(SplinePlugin, DegreeArgument) {
  const std::vector<long> dims = {5, 4};
  const std::vector<float> s = to_float(randn(20));
  const Array v = single_of(dims, s);
  // Each degree argument, of whatever class, must give the same coefficients as the integer degree
  // in as.
  auto same = [&](const Array& deg, int as) {
    auto r = host::call("splcoef0", 1, {v.get(), deg.get()});
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_EQ(to_double(host::singles(r.out.at(0).get())), coefficients(dims, s, as));
  };
  // Non-integer degrees are truncated: 3.9 acts as 3, 2.5 as 2 and a single 5.2 as 5. An int32 is
  // accepted as well.
  same(host::scalar(3.9), 3);
  same(host::scalar(2.5), 2);
  same(host::int32(4), 4);
  same(host::single({1, 1}, {5.2f}), 5);
}

TEST(SplinePlugin, Messages) {
  struct Case {
    const char* what;
    std::function<std::vector<Array>()> args;
    std::string console, error;
  };
  auto img = [] { return host::single({3, 2}, {1, 2, 3, 4, 5, 6}); };
  const std::string bad_degree = "Invalid spline degree\n";
  // Type and rank errors raise at once with nothing printed. Every bad degree first prints the
  // degree message on the console and then raises the generic failure. An empty image still has
  // its degree checked.
  const Case cases[] = {
      {"double", [] { return args(host::real({2, 2}, {1, 2, 3, 4})); }, "",
       "First argument must be of single type\n"},
      {"double before degree", [] { return args(host::real({2, 2}, {1, 2, 3, 4}), host::scalar(0)); },
       "", "First argument must be of single type\n"},
      {"int32", [] { return args(host::int32(3)); }, "", "First argument must be of single type\n"},
      {"4-D", [] { return args(host::single({2, 1, 2, 2}, std::vector<float>(8, 1.f))); }, "",
       "First argument must be 2D or 3D\n"},
      {"degree 0", [&] { return args(img(), host::scalar(0)); }, bad_degree, "Change of basis failed"},
      {"degree 1", [&] { return args(img(), host::scalar(1)); }, bad_degree, "Change of basis failed"},
      {"degree 6", [&] { return args(img(), host::scalar(6)); }, bad_degree, "Change of basis failed"},
      {"degree -3", [&] { return args(img(), host::scalar(-3)); }, bad_degree,
       "Change of basis failed"},
      {"degree NaN", [&] { return args(img(), host::scalar(NAN)); }, bad_degree,
       "Change of basis failed"},
      {"degree 1e300", [&] { return args(img(), host::scalar(1e300)); }, bad_degree,
       "Change of basis failed"},
      {"degree 2^32+3", [&] { return args(img(), host::scalar(4294967299.0)); }, bad_degree,
       "Change of basis failed"},
      {"degree []", [&] { return args(img(), host::empty()); }, bad_degree, "Change of basis failed"},
      {"degree cell", [&] { return args(img(), Array(mxCreateCellMatrix(1, 1))); }, bad_degree,
       "Change of basis failed"},
      {"empty image, bad degree", [] { return args(host::single({0, 0}), host::scalar(7)); },
       bad_degree, "Change of basis failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // owned keeps the arrays alive while the call uses their raw pointers.
    std::vector<Array> owned = c.args();
    std::vector<const mxArray*> in;
    for (auto& a : owned) in.push_back(a.get());
    auto r = host::call("splcoef0", 1, in);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.console, c.console);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(SplinePlugin, UsageTextForOtherArgumentCounts) {
  const std::string usage =
      "COEFF = splcoef0(Val, deg);\n[in]\n\tVal    : original values - single type\n"
      "\tdeg    : (opt) degree of spline basis {default:3}\n[out]\n\tCOEFF  : bspline coefficients array\n";
  auto v = host::single({2, 2}, {1, 2, 3, 4});
  // With no inputs, or with three, the usage text is printed and nothing is raised, and the first
  // output stays null.
  auto r = host::call("splcoef0", 0, {});
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(r.console, usage);
  r = host::call("splcoef0", 1, {v.get(), host::scalar(3).get(), host::scalar(3).get()});
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(r.console, usage);
  EXPECT_EQ(r.out.at(0), nullptr);
  EXPECT_STREQ(host::version("splcoef0"), "MATLAB R14 native");
}

TEST(SplinePlugin, EmptyDimensionsAndComplexInput) {
  // An image with any zero dimension comes back with the same shape and without an error.
  for (auto dims : {std::vector<long>{0, 0}, std::vector<long>{0, 5}, std::vector<long>{3, 0, 2},
                    std::vector<long>{3, 2, 0}}) {
    auto r = host::call("splcoef0", 1, {single_of(dims, {}).get()});
    ASSERT_FALSE(r.raised) << r.error;
    std::vector<mwSize> want(dims.begin(), dims.end());
    EXPECT_EQ(host::dims(r.out.at(0).get()), want);
  }
  // The imaginary part is ignored.
  const std::vector<float> re = to_float(randn(12)), im = to_float(randn(12));
  std::vector<std::complex<float>> z(12);
  for (size_t i = 0; i < 12; ++i) z[i] = {re[i], im[i]};
  // The complex input's real part alone must give the coefficients of the real samples, and the
  // output is real.
  auto r = host::call("splcoef0", 1, {host::csingle({4, 3}, z).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_FALSE(mxIsComplex(r.out.at(0).get()));
  EXPECT_EQ(to_double(host::singles(r.out[0].get())), coefficients({4, 3}, re, 3));
}

}  // namespace
