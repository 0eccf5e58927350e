// exactexp and cexpprod through our test host: bit-for-bit agreement with the
// plain column-by-column loop, direct complex evaluation of the formulas in
// both precisions, the adjoint identity between the two plug-ins, the edge
// cases, and exact messages.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <math.h>  // sincos
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/adjoint.h"
#include "host/host.h"
#include "mri/cexpprod_core.h"

using cd = std::complex<double>;
using cf = std::complex<float>;
using host::Array;

namespace {

// Fixed seed, so every run draws the same inputs; all helpers in this file share this one
// generator, so a test's values also depend on how many draws the tests before it made.
std::mt19937 rng(2024);
// A fresh standard normal distribution is built on each call, so no state is kept between draws
// apart from rng itself.
double gauss() { return std::normal_distribution<double>()(rng); }

// Gaussian complex values with separate scales for the real and imaginary
// parts (large imaginary exponents reach the argument reduction of cos/sin).
std::vector<cd> crandn(size_t n, double re_scale = 1, double im_scale = 1) {
  std::vector<cd> v(n);
  // Real and imaginary parts get independent scales; a scale of 0 gives values whose imaginary
  // parts are exactly zero, which the cexpprod and adjoint tests use to build real vectors.
  for (auto& x : v) x = {re_scale * gauss(), im_scale * gauss()};
  return v;
}

// Converts element by element through the converting constructor of std::complex; for float each
// part is rounded once, and the tests hand these rounded values to both the plug-in and the
// reference.
template <class T>
std::vector<std::complex<T>> as(const std::vector<cd>& v) {
  return std::vector<std::complex<T>>(v.begin(), v.end());
}
// Chooses the single or double complex host array from T, so one test template covers both
// precisions; v is taken in column-major order as an m x n matrix.
template <class T>
Array carray(mwSize m, mwSize n, const std::vector<std::complex<T>>& v) {
  if constexpr (std::is_same_v<T, float>)
    return host::csingle({m, n}, v);
  else
    return host::cplx({m, n}, v);
}
// Output counterpart of carray: reads a complex single or double result into std::complex<T>.
template <class T>
std::vector<std::complex<T>> read(const mxArray* a) {
  if constexpr (std::is_same_v<T, float>)
    return host::csingles(a);
  else
    return host::complexes(a);
}

template <class T>
bool same_bits(T a, T b) {
  // Compares object representations instead of using ==, so +0 and -0 count as different and two
  // NaNs with the same bits count as equal; the bit-for-bit tests rely on this.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The transform exactly as defined: column l outermost, the exponent
// recomputed for every column, products in the input precision, everything
// else in double.
template <class T>
std::vector<std::complex<T>> column_loop(const std::vector<std::complex<T>>& x, const std::vector<std::complex<T>>& u,
                                         const std::vector<std::complex<T>>& v, int N, int L, int D, int M) {
  // y is M x L in column-major order, so entry (m, l) sits at m + M * l; x, u and v use the same
  // layout with N, D and D rows.
  std::vector<std::complex<T>> y(size_t(M) * size_t(L));
  for (int l = 0; l < L; ++l)
    for (int m = 0; m < M; ++m) {
      // The accumulators are double even when T is float; only the products of u and v below are
      // formed in T.
      double y_re = 0, y_im = 0;
      for (int n = 0; n < N; ++n) {
        double s_re = 0, s_im = 0;
        for (int d = 0; d < D; ++d) {
          T ur = u[size_t(d + D * n)].real(), ui = u[size_t(d + D * n)].imag();
          T vr = v[size_t(d + D * m)].real(), vi = v[size_t(d + D * m)].imag();
          // Each product is rounded in T before it joins the double sum, so for float inputs every
          // u*v term carries a float rounding.
          T pr = ur * vr - ui * vi, pi = ui * vr + vi * ur;
          s_re += pr;
          s_im += pi;
        }
        // exp(-s) is split as mag * (cos(s_im) + i sin(-s_im)); sin(-s_im) is computed on its own
        // here, and the first test checks that this gives the same bits as negating the sine from
        // sincos. For s = 0 this yields mag = 1, c = 1, sn = 0, so the term is x itself.
        double mag = std::exp(-s_re), c = std::cos(s_im), sn = std::sin(-s_im);
        double xr = x[size_t(n + N * l)].real(), xi = x[size_t(n + N * l)].imag();
        // Complex multiply of x by (c*mag + i*sn*mag); the grouping of each product and the order
        // of the operands fix the rounding, and changing them can change the low bits that
        // BitIdenticalToColumnLoop compares.
        y_im += xr * (sn * mag) + xi * (c * mag);
        y_re += (c * mag) * xr - (sn * mag) * xi;
      }
      // The double sums are rounded to T only once, at the end of each output entry.
      y[size_t(m + M * l)] = {T(y_re), T(y_im)};
    }
  return y;
}

// exp(-(v.'*u))*x with complex<double> arithmetic, and the size of the terms
// of each output entry (sum_n |x(n,l) exp(-s)|) for tolerances.
void direct_exactexp(const std::vector<cd>& x, const std::vector<cd>& u, const std::vector<cd>& v, int N, int L, int D,
                     int M, std::vector<cd>& y, std::vector<double>& scale) {
  // The output is zeroed as M x L; entries with N = 0 stay exactly 0.
  y.assign(size_t(M) * size_t(L), 0);
  scale.assign(y.size(), 0);
  for (int l = 0; l < L; ++l)
    for (int m = 0; m < M; ++m)
      for (int n = 0; n < N; ++n) {
        cd s = 0;
        // s = sum_d u(d,n) v(d,m), computed wholly in complex<double>.
        for (int d = 0; d < D; ++d) s += u[size_t(d + D * n)] * v[size_t(d + D * m)];
        cd t = x[size_t(n + N * l)] * std::exp(-s);
        y[size_t(m + M * l)] += t;
        // The error of exp(-s) grows with |s| because of argument rounding, so each term counts
        // |t| * (1 + |s|); for |t| = 1 and |s| = 10 it adds 11 to the entry's scale.
        scale[size_t(m + M * l)] += std::abs(t) * (1 + std::abs(s));
      }
}

// A' * exp(-u * v.') directly.
std::vector<cd> direct_cexpprod(const std::vector<cd>& A, const std::vector<cd>& u, const std::vector<cd>& v, int N,
                                int L, int M, std::vector<double>& scale) {
  // D is L x M in column-major order, so entry (l, m) sits at l + L * m.
  std::vector<cd> D(size_t(L) * size_t(M));
  scale.assign(D.size(), 0);
  for (int m = 0; m < M; ++m)
    for (int l = 0; l < L; ++l)
      for (int n = 0; n < N; ++n) {
        // u and v are plain vectors here, of lengths N and M, so the exponent is a single product
        // with no sum over D.
        cd s = u[size_t(n)] * v[size_t(m)];
        // The conjugate comes from A' being the conjugate transpose of A.
        cd t = std::conj(A[size_t(n + N * l)]) * std::exp(-s);
        D[size_t(l + L * m)] += t;
        scale[size_t(l + L * m)] += std::abs(t) * (1 + std::abs(s));
      }
  return D;
}

template <class T>
void expect_near_scaled(const std::vector<std::complex<T>>& got, const std::vector<cd>& want,
                        const std::vector<double>& scale, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_LE(std::abs(cd(got[i]) - want[i]), tol * (scale[i] + 1e-300)) << "entry " << i;
}

// ---------------------------------------------------------------- exactexp

// The cores take cos and sin from one combined call and sin(-s) as -sin(s);
// the plain loop they must match bit for bit calls cos, sin and sin(-s)
// separately. Check that the math library agrees with itself on this, over
// the whole range of magnitudes (tiny, the polynomial ranges, reduced
// arguments, huge).
TEST(Exactexp, CombinedSineCosineGivesTheSeparateBits) {
  // Exponents from -40 to 1020 with a mantissa in [0.5, 1) give magnitudes from about 2^-41 up to
  // near the largest finite double.
  std::uniform_int_distribution<int> exponent(-40, 1020);
  std::uniform_real_distribution<double> unit(0.5, 1);
  size_t mismatches = 0;
  for (int i = 0; i < 400000; ++i) {
    // Odd i gives positive values and even i negative ones, so both signs are covered across the
    // whole range.
    double s = std::ldexp(unit(rng), exponent(rng)) * (i % 2 ? 1 : -1);
    // Every fourth sample is replaced by a value in [-4, 4), which gives a dense sampling of small
    // arguments.
    if (i % 4 == 0) s = unit(rng) * 8 - 4;  // dense where the polynomial ranges meet
    double sn, c;
    ::sincos(s, &sn, &c);
    // Three bit checks per sample: sin, cos, and that negating the sine from sincos reproduces
    // sin(-s) exactly.
    mismatches += !same_bits(sn, std::sin(s)) || !same_bits(c, std::cos(s)) || !same_bits(-sn, std::sin(-s));
  }
  // Mismatches are only counted, so a failing library reports one number instead of up to 400000
  // messages.
  EXPECT_EQ(mismatches, 0u);
}

// N is the number of columns of u and rows of x, L the columns of x, D the rows of u and v, and M
// the columns of v and rows of the output.
struct Sizes {
  int N, L, D, M;
  double im_scale;  // size of the imaginary parts of u
};

// Through the plug-in, both precisions: the result equals the column loop
// bit for bit. L = 17 and L = 40 cross the column blocks of the kernel.
TEST(Exactexp, BitIdenticalToColumnLoop) {
  // {6,2,0,3,1} has D = 0, so every exponent is 0, and {0,3,2,4,1} has N = 0, so every sum is
  // empty; im_scale values up to 1e4 push cos and sin far from zero.
  const Sizes cases[] = {{7, 1, 1, 5, 1},  {9, 3, 2, 6, 30}, {5, 17, 3, 4, 1}, {4, 40, 1, 3, 300},
                         {6, 2, 0, 3, 1},  {0, 3, 2, 4, 1},  {11, 16, 2, 2, 1e4}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "N=" << c.N << " L=" << c.L << " D=" << c.D << " M=" << c.M);
    // A real scale of 0.5 on u keeps exp(-s_re) moderate, while im_scale sets how far the
    // arguments of cos and sin reach.
    auto x = crandn(size_t(c.N * c.L)), u = crandn(size_t(c.D * c.N), 0.5, c.im_scale), v = crandn(size_t(c.D * c.M));
    {
      // Shapes follow the usage text: x is N x L, u is D x N and v is D x M.
      auto r = host::call("exactexp", 1, {carray(c.N, c.L, x).get(), carray(c.D, c.N, u).get(),
                                          carray(c.D, c.M, v).get()});
      ASSERT_FALSE(r.raised) << r.error;
      auto got = host::complexes(r.out[0].get());
      auto want = column_loop(x, u, v, c.N, c.L, c.D, c.M);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(same_bits(got[i].real(), want[i].real()) && same_bits(got[i].imag(), want[i].imag())) << i;
    }
    {
      // Single path: the inputs are rounded to float first, and column_loop gets the same rounded
      // vectors, so both sides start from identical values.
      auto xs = as<float>(x), us = as<float>(u), vs = as<float>(v);
      auto r = host::call("exactexp", 1, {carray(c.N, c.L, xs).get(), carray(c.D, c.N, us).get(),
                                          carray(c.D, c.M, vs).get()});
      ASSERT_FALSE(r.raised) << r.error;
      auto got = host::csingles(r.out[0].get());
      auto want = column_loop(xs, us, vs, c.N, c.L, c.D, c.M);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(same_bits(got[i].real(), want[i].real()) && same_bits(got[i].imag(), want[i].imag())) << i;
    }
  }
}

// Against exp(-(v.'*u))*x evaluated with complex arithmetic; output shape
// and class follow the inputs.
template <class T>
void check_exactexp_direct(double tol) {
  const int N = 30, L = 3, D = 2, M = 20;
  // An imaginary scale of 10 on u gives phase arguments well outside [-pi, pi].
  auto x = as<T>(crandn(size_t(N * L))), u = as<T>(crandn(size_t(D * N), 0.5, 10)), v = as<T>(crandn(size_t(D * M)));
  auto r = host::call("exactexp", 1, {carray(N, L, x).get(), carray(D, N, u).get(), carray(D, M, v).get()});
  ASSERT_FALSE(r.raised) << r.error;
  // Besides the values, the output must be M x L, of the same class as the inputs, and complex.
  EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{M, L}));
  EXPECT_EQ(mxIsSingle(r.out[0].get()), (std::is_same_v<T, float>));
  EXPECT_TRUE(mxIsComplex(r.out[0].get()));
  std::vector<cd> want;
  std::vector<double> scale;
  // The reference is fed the exact T values widened to double, so only the arithmetic of the
  // plug-in is measured and the rounding of the inputs is not.
  direct_exactexp(std::vector<cd>(x.begin(), x.end()), std::vector<cd>(u.begin(), u.end()),
                  std::vector<cd>(v.begin(), v.end()), N, L, D, M, want, scale);
  expect_near_scaled(read<T>(r.out[0].get()), want, scale, tol);
}

TEST(Exactexp, MatchesDirectEvaluationDouble) { check_exactexp_direct<double>(1e-14); }
TEST(Exactexp, MatchesDirectEvaluationSingle) { check_exactexp_direct<float>(1e-6); }

TEST(Exactexp, EmptySumsAndZeroExponent) {
  // Six values, used as a 3 x 2 v (D = 3, M = 2).
  auto v = crandn(6);
  // N = 0: y = 0, M x L.
  auto r = host::call("exactexp", 1, {host::cplx({0, 2}, {}).get(), host::cplx({3, 0}, {}).get(),
                                      host::cplx({3, 2}, v).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{2, 2}));
  for (cd y : host::complexes(r.out[0].get())) EXPECT_EQ(y, cd(0));
  // D = 0: s = 0, so every row is the column sum of x.
  std::vector<cd> x{{1, 2}, {3, -1}, {0.5, 0.25}, {-2, 0}, {1, 1}, {4, -3}};
  // x is 3 x 2, u is 0 x 3 and v is 0 x 4, so M = 4. Column 0 of x sums to (1,2)+(3,-1)+(0.5,0.25)
  // = (4.5, 1.25), and that sum is exact in double, so EXPECT_EQ can be used.
  r = host::call("exactexp", 1, {host::cplx({3, 2}, x).get(), host::cplx({0, 3}, {}).get(),
                                 host::cplx({0, 4}, {}).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{4, 2}));
  auto y = host::complexes(r.out[0].get());
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(y[size_t(m)], x[0] + x[1] + x[2]);
    EXPECT_EQ(y[size_t(m + 4)], x[3] + x[4] + x[5]);
  }
  // M = 0 and L = 0 give empty outputs of the right shape.
  r = host::call("exactexp", 1, {host::cplx({2, 1}, {1, 2}).get(), host::cplx({1, 2}, {1, 2}).get(),
                                 host::cplx({1, 0}, {}).get()});
  EXPECT_EQ(host::dims(r.out.at(0).get()), (std::vector<mwSize>{0, 1}));
  // x is 2 x 0, so L = 0 with M = 3; the empty output must still be 3 x 0 and single.
  r = host::call("exactexp", 1, {host::csingle({2, 0}, {}).get(), host::csingle({1, 2}, {1, 2}).get(),
                                 host::csingle({1, 3}, {1, 2, 3}).get()});
  EXPECT_EQ(host::dims(r.out.at(0).get()), (std::vector<mwSize>{3, 0}));
  EXPECT_TRUE(mxIsSingle(r.out[0].get()));
}

// ---------------------------------------------------------------- cexpprod

// Against A' * exp(-u * v.') for both placements of the complex vector.
template <class T>
void check_cexpprod_direct(double tol) {
  // D is always 1 here: u has length N and v has length M.
  const int N = 40, L = 3, M = 7;
  auto A = as<T>(crandn(size_t(N * L)));
  for (bool u_complex : {true, false}) {
    SCOPED_TRACE(u_complex ? "u complex" : "v complex");
    // The vector meant to be real gets an imaginary scale of 0, so its complex copy used by the
    // reference has zero imaginary parts and equals the real array given to the plug-in.
    auto u = as<T>(crandn(size_t(N), 0.3, u_complex ? 20 : 0));
    auto v = as<T>(crandn(size_t(M), 1, u_complex ? 0 : 20));
    // The array for the real vector stays empty here and is built from the real parts in the
    // branch below.
    Array ua = u_complex ? carray(N, 1, u) : Array(), va = u_complex ? Array() : carray(M, 1, v);
    if (!u_complex) {
      std::vector<T> r;
      for (auto z : u) r.push_back(z.real());
      if constexpr (std::is_same_v<T, float>) ua = host::single({N, 1}, r);
      else ua = host::real({N, 1}, r);
    } else {
      std::vector<T> r;
      for (auto z : v) r.push_back(z.real());
      if constexpr (std::is_same_v<T, float>) va = host::single({M, 1}, r);
      else va = host::real({M, 1}, r);
    }
    // A is N x L and both vectors are columns; the output must be L x M.
    auto r = host::call("cexpprod", 1, {carray(N, L, A).get(), ua.get(), va.get()});
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{L, M}));
    EXPECT_EQ(mxIsSingle(r.out[0].get()), (std::is_same_v<T, float>));
    std::vector<double> scale;
    auto want = direct_cexpprod(std::vector<cd>(A.begin(), A.end()), std::vector<cd>(u.begin(), u.end()),
                                std::vector<cd>(v.begin(), v.end()), N, L, M, scale);
    expect_near_scaled(read<T>(r.out[0].get()), want, scale, tol);
  }
}

TEST(Cexpprod, MatchesDirectEvaluationDouble) { check_cexpprod_direct<double>(1e-14); }
// The single bound is tighter than exactexp's 1e-6.
TEST(Cexpprod, MatchesDirectEvaluationSingle) { check_cexpprod_direct<float>(1e-7); }

// With u = 0 every column of D is sum_n conj(A(n, l)). In single precision
// the sum runs in double and is rounded once: a float accumulator over this
// many terms would miss the correctly rounded value by many units.
TEST(Cexpprod, ZeroExponentSumsInDouble) {
  // 20000 terms per column is enough that rounding in a float accumulator would show.
  const int N = 20000, L = 3, M = 2;
  auto A = as<float>(crandn(size_t(N * L)));
  // With u = 0 every exponent is 0 whatever v holds, so both columns of D must equal the same
  // conjugated column sum.
  auto r = host::call("cexpprod", 1, {carray(N, L, A).get(), host::single({N, 1}, std::vector<float>(N, 0.f)).get(),
                                      host::csingle({M, 1}, {{1.5f, -2.f}, {-0.25f, 7.f}}).get()});
  ASSERT_FALSE(r.raised) << r.error;
  auto D = host::csingles(r.out[0].get());
  for (int l = 0; l < L; ++l) {
    cd sum = 0;
    // Every float value of A is exact in double, so this sum differs from the exact one only by
    // double rounding; it is then rounded to float once and compared with EXPECT_EQ.
    for (int n = 0; n < N; ++n) sum += std::conj(cd(A[size_t(n + N * l)]));
    const cf want(float(sum.real()), float(sum.imag()));
    for (int m = 0; m < M; ++m) EXPECT_EQ(D[size_t(l + L * m)], want) << "l=" << l << " m=" << m;
  }
}

TEST(Cexpprod, EmptyShapes) {
  // M = 0: L x 0.
  auto r = host::call("cexpprod", 1, {host::cplx({2, 3}, crandn(6)).get(), host::real({2, 1}, {1, 2}).get(),
                                      host::cplx({0, 1}, {}).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{3, 0}));
  // N = 0: all zero, L x M.
  r = host::call("cexpprod", 1, {host::cplx({0, 2}, {}).get(), host::cplx({0, 1}, {}).get(),
                                 host::real({3, 1}, {1, 2, 3}).get()});
  ASSERT_FALSE(r.raised) << r.error;
  EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{2, 3}));
  for (cd d : host::complexes(r.out[0].get())) EXPECT_EQ(d, cd(0));
}

// The core refuses anything but exactly one complex vector.
TEST(Cexpprod, CoreGuardsBothOrNeitherComplex) {
  // One-element buffers; the core is called directly and not through the plug-in, so the plug-in's
  // own argument checks are bypassed.
  double dr[1], di[1], wr[1], wi[1], a[1] = {1}, one[1] = {1};
  for (bool both : {true, false}) {
    testing::internal::CaptureStderr();
    // With both set, the two optional pointer arguments both receive `one`; otherwise both are
    // null. The core must refuse either pattern.
    bool ok = mri_exp_mult_double(dr, di, wr, wi, a, a, one, both ? one : nullptr, one, both ? one : nullptr, 1, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    // The message must be exactly one FAIL line, with any number in the middle.
    EXPECT_TRUE(std::regex_match(err, std::regex("FAIL mri_exp_mult_template [0-9]+: bug\n"))) << err;
  }
}

// ------------------------------------------------ the two plug-ins together

// With F(n, m) = exp(-u(n) v(m)), exactexp(x, v.', u.') = F x and
// cexpprod(A, u, v)' = F' A: a dot-product test of the pair.
template <class T>
void check_adjoint_pair(double bound) {
  const int N = 25, M = 18, L = 2;
  // u is real (imaginary scale 0) and v complex with imaginary parts of scale 8, which matches
  // cexpprod's rule of exactly one complex vector.
  auto u = as<T>(crandn(size_t(N), 0.3, 0)), v = as<T>(crandn(size_t(M), 0.5, 8));
  std::vector<T> ur;
  for (auto z : u) ur.push_back(z.real());
  auto x = as<T>(crandn(size_t(M * L))), A = as<T>(crandn(size_t(N * L)));
  // With v as 1 x M and u as 1 x N, exactexp sees D = 1, its N as M and its M as N, so y(n,l) =
  // sum_m exp(-u(n) v(m)) x(m,l) = (F x)(n,l), an N x L result.
  auto fwd = host::call("exactexp", 1, {carray(M, L, x).get(), carray(1, M, v).get(), carray(1, N, u).get()});
  Array ua;
  if constexpr (std::is_same_v<T, float>) ua = host::single({N, 1}, ur);
  else ua = host::real({N, 1}, ur);
  // cexpprod gives D(l,m) = sum_n conj(A(n,l)) F(n,m), so its conjugate transpose is F' A.
  auto adj = host::call("cexpprod", 1, {carray(N, L, A).get(), ua.get(), carray(M, 1, v).get()});
  ASSERT_FALSE(fwd.raised || adj.raised) << fwd.error << adj.error;
  auto Fx = read<T>(fwd.out[0].get());  // N x L
  auto D = read<T>(adj.out[0].get());   // L x M; F'A is its conjugate transpose, M x L
  std::vector<std::complex<T>> FhA(size_t(M * L));
  for (int l = 0; l < L; ++l)
    for (int m = 0; m < M; ++m) FhA[size_t(m + M * l)] = std::conj(D[size_t(l + L * m)]);
  // The arguments are passed in order: forward output, the vector it is paired with, the forward
  // input, and the adjoint output; the bound depends on precision.
  EXPECT_LT(testing_util::adjoint_mismatch(Fx, A, x, FhA), bound);
}

TEST(ExpPair, AdjointDouble) { check_adjoint_pair<double>(1e-12); }
TEST(ExpPair, AdjointSingle) { check_adjoint_pair<float>(1e-5); }

// ---------------------------------------------------------------- messages

const char kExactexpUsage[] =
    "Usage: y = function(x, u, v);\nin:\n\tx\t[N L]\tcomplex vector(s)\n\tu\t[D N]\tcomplex vectors\n\tv\t[D "
    "M]\tcomplex vectors\nout:\n\ty\t[M L]\tcomplex vector\n\ty(m,l) = sum_n x(n,l) exp(-sum(u(:,n) .* "
    "v(:,m)))\n\tThis is the 'slow' 'exact' transform model for MRI.\n\n\tAll 3 inputs must be the same type "
    "(single or double).\n\tOutput type will be same as input.\n\n";
// Expected usage texts, compared byte for byte with what the plug-ins print to stderr after a
// count error and with the console output of an empty call.
const char kCexpprodUsage[] =
    "Usage: D = function(A, u, v);\nin:\n\tA\t[N L]\tcomplex matrix\n\tu\t[N 1]\tvector\n\tv\t[M "
    "1]\tvector\n\t\t\tone (and only one) of u and v must be complex!\nout:\n\tD\t[L M]\tcomplex vector, D = A' * "
    "exp(-u * v.')\n\t\t\tD_lm = sum_n A_nl^* exp(-u_n v_m)\n\n This function is a memory efficient and fast "
    "implementation\n of AA matrix computation in hvbasis function in NUFFT package.\n\n";

// One refused call: the plug-in, its inputs, the number of outputs requested, and the three texts
// it must produce.
struct MessageCase {
  std::string plugin;
  // Factories rather than arrays, so each case builds fresh inputs when it runs.
  std::vector<std::function<Array()>> args;
  int nlhs;
  std::string error;    // interpreter error text
  std::string check;    // text of the FAIL line; empty for the count errors
  std::string console;  // what mexPrintf showed
};

TEST(ExpMessages, ExactTexts) {
  // Each factory maker returns a lambda that builds an m x n array of one class: complex double,
  // complex single, real double, real single, int32 or uint8 filled with 1, or complex sparse.
  auto cx = [](mwSize m, mwSize n) { return [m, n] { return host::cplx({m, n}, crandn(size_t(m * n))); }; };
  auto sx = [](mwSize m, mwSize n) { return [m, n] { return host::csingle({m, n}, as<float>(crandn(size_t(m * n)))); }; };
  auto rx = [](mwSize m, mwSize n) { return [m, n] { return host::real({m, n}); }; };
  auto rs = [](mwSize m, mwSize n) { return [m, n] { return host::single({m, n}); }; };
  auto i32 = [](mwSize m, mwSize n) { return [m, n] { return host::int32({m, n}, std::vector<int32_t>(m * n, 1)); }; };
  auto u8 = [](mwSize m, mwSize n) { return [m, n] { return host::uint8({m, n}, std::vector<uint8_t>(m * n, 1)); }; };
  auto sparse = [](mwSize m, mwSize n) { return [m, n] { return Array(mxCreateSparse(m, n, 1, mxCOMPLEX)); }; };
  auto txt = [] { return host::text("abc"); };
  // The interpreter error text raised after any failed argument check; the specific reason goes to
  // stderr as a FAIL line.
  const std::string E = "exactexp() failed", C = "cexpprod() failed";
  const std::string one_out = "One output argument required.", three_in = "Three input arguments required";
  // Case order shows the order of the checks: the output count comes before the input count (2
  // inputs with nlhs 2 give one_out), and the full single or double check comes before type
  // equality (an int32 x gives the full-array message, not a type mismatch), which in turn comes
  // before the complex check.
  std::vector<MessageCase> cases = {
      {"exactexp", {cx(4, 2), cx(1, 4), cx(1, 3)}, 2, one_out, "", ""},
      {"exactexp", {cx(4, 2), cx(1, 4)}, 2, one_out, "", ""},
      {"exactexp", {cx(4, 2), cx(1, 4)}, 1, three_in, "", ""},
      {"exactexp", {cx(4, 2), cx(1, 4), cx(1, 3), cx(1, 1)}, 0, three_in, "", ""},
      {"exactexp", {txt}, 1, three_in, "", ""},
      {"exactexp", {sx(4, 2), rx(1, 4), rx(1, 3)}, 1, E, "x & u type differ", ""},
      {"exactexp", {cx(4, 2), cx(1, 4), sx(1, 3)}, 1, E, "x & v type differ", ""},
      {"exactexp", {i32(4, 2), cx(1, 4), cx(1, 3)}, 1, E, "x must be a full single or double array", ""},
      {"exactexp", {cx(4, 2), txt, cx(1, 3)}, 1, E, "u must be a full single or double array", ""},
      {"exactexp", {cx(4, 2), cx(1, 4), sparse(1, 3)}, 1, E, "v must be a full single or double array", ""},
      {"exactexp", {sparse(4, 2), cx(1, 4), cx(1, 3)}, 1, E, "x must be a full single or double array", ""},
      {"exactexp", {rx(4, 2), cx(1, 4), cx(1, 3)}, 1, E, "x must be complex", ""},
      {"exactexp", {sx(4, 2), rs(1, 4), sx(1, 3)}, 1, E, "u must be complex", ""},
      {"exactexp", {cx(4, 2), cx(1, 4), rx(1, 3)}, 1, E, "v must be complex", ""},
      {"exactexp", {cx(4, 2), cx(2, 3), cx(2, 3)}, 1, E, "ncol of 2nd input != 1st dim of 1st input",
       "NN=4 size(u,2)=3\n"},
      {"exactexp", {cx(4, 2), cx(2, 4), cx(3, 5)}, 1, E, "2nd & 3rd inputs must have same # of rows!",
       "DD=2 size(v,1)=3\n"},
      // Counts are 32-bit: an empty x with 2^31 columns would ask for an
      // output of 2^31 columns.
      {"exactexp", {cx(0, mwSize(1) << 31), cx(1, 0), cx(1, 1)}, 1, E, "array dimensions must be below 2^31", ""},
      {"cexpprod", {cx(4, 2), rx(4, 1), cx(3, 1)}, 2, one_out, "", ""},
      {"cexpprod", {cx(4, 2)}, 1, three_in, "", ""},
      {"cexpprod", {sx(4, 2), rx(4, 1), cx(3, 1)}, 1, C, "A & u type differ", ""},
      {"cexpprod", {cx(4, 2), rx(4, 1), sx(3, 1)}, 1, C, "A & v type differ", ""},
      {"cexpprod", {u8(4, 2), rx(4, 1), cx(3, 1)}, 1, C, "A must be a full single or double array", ""},
      {"cexpprod", {cx(4, 2), i32(4, 1), cx(3, 1)}, 1, C, "u must be a full single or double array", ""},
      {"cexpprod", {cx(4, 2), rx(4, 1), sparse(3, 1)}, 1, C, "v must be a full single or double array", ""},
      {"cexpprod", {rx(4, 2), rx(4, 1), cx(3, 1)}, 1, C, "A must be complex", ""},
      {"cexpprod", {cx(4, 2), rx(4, 1), rx(3, 1)}, 1, C, "need exactly one of u and v to be complex", ""},
      {"cexpprod", {sx(4, 2), sx(4, 1), sx(3, 1)}, 1, C, "need exactly one of u and v to be complex", ""},
      {"cexpprod", {cx(4, 2), rx(3, 1), cx(3, 1)}, 1, C, "size of 2nd input != 1st dim of 1st input", ""},
      {"cexpprod", {cx(4, 2), rx(4, 2), cx(3, 1)}, 1, C, "2nd input argument must be a column vector!", ""},
      {"cexpprod", {cx(4, 2), cx(4, 1), rx(1, 3)}, 1, C, "3rd input argument must be a column vector!", ""},
      {"cexpprod", {cx(0, mwSize(1) << 31), rx(0, 1), cx(1, 1)}, 1, C, "array dimensions must be below 2^31", ""},
  };
  // Every case must raise, with the exact interpreter text, console text, and stderr text.
  for (auto& c : cases) {
    SCOPED_TRACE(c.plugin + ": " + (c.check.empty() ? c.error : c.check));
    std::vector<Array> owned;
    std::vector<const mxArray*> in;
    // The Array owners are kept in `owned` so the raw pointers in `in` stay valid during the call.
    for (auto& a : c.args) owned.push_back(a()), in.push_back(owned.back().get());
    testing::internal::CaptureStderr();
    auto r = host::call(c.plugin, c.nlhs, in);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.console, c.console);
    // Count errors print the whole usage text to stderr, while check errors print a single FAIL
    // line naming the plug-in.
    if (c.check.empty())
      EXPECT_EQ(err, c.plugin == "exactexp" ? kExactexpUsage : kCexpprodUsage);
    else
      EXPECT_TRUE(std::regex_match(err, std::regex("FAIL " + c.plugin + " [0-9]+: " +
                                                   std::regex_replace(c.check, std::regex(R"([.*+?^${}()|\[\]\\])"),
                                                                      R"(\$&)") +
                                                   "\n")))
          << err;
  }
}

TEST(ExpMessages, UsageAndTextProbe) {
  // Two calls with nlhs 0: one with no inputs, which prints the usage to the console, and one with
  // a single text input, which prints nothing; neither raises, writes to stderr, or returns
  // outputs.
  for (auto [name, usage] : {std::pair{"exactexp", kExactexpUsage}, std::pair{"cexpprod", kCexpprodUsage}}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    auto r = host::call(name, 0, {});
    auto probe = host::call(name, 0, {host::text("x").get()});
    // The capture spans both calls, so neither may write anything to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(r.console, usage);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(probe.raised);
    EXPECT_EQ(probe.console, "");
    EXPECT_TRUE(probe.out.empty());
  }
}

}  // namespace
