// spiralvd through our test host and its design core: a plain re-evaluation
// of the design, the physical limits (first acceleration gamma S, gradient
// amplitude, field-of-view limit, slew rate), the stopping rules and every
// refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "host/host.h"
#include "mri/spiral_design.h"

using cd = std::complex<double>;
using host::Array;

namespace {

const double gam = 4258, gam_inv = 0.00023485204321277596;

struct Design {
  double S, Gmax, Tg, Td;
  double N;
  std::vector<double> fov;
  double krmax, ngmax;
};

host::Result run(const Design& d, int nlhs = 1) {
  return host::call("spiralvd", nlhs,
                    {host::scalar(d.S).get(), host::scalar(d.Gmax).get(), host::scalar(d.Tg).get(),
                     host::scalar(d.Td).get(), host::scalar(d.N).get(),
                     host::real({1, mwSize(d.fov.size())}, d.fov).get(), host::scalar(d.krmax).get(),
                     host::scalar(d.ngmax).get()});
}

std::vector<cd> waveform(const Design& d) {
  auto r = run(d);
  EXPECT_FALSE(r.raised) << r.error;
  if (r.raised) return {};
  auto dims = host::dims(r.out[0].get());
  EXPECT_EQ(dims.size(), 2u);
  EXPECT_EQ(dims[1], 1);
  return host::complexes(r.out[0].get());
}

// The design written out plainly, one sample at a time, with the slew-limit
// quadratic solved in its textbook form.
std::vector<cd> reference(const Design& d) {
  const int N = int(d.N), ngmax = int(d.ngmax);
  double r = 0, rd = 0, th = 0, thd = 0;
  cd kprev = 0;
  std::vector<cd> g;
  while (r < d.krmax && int(g.size()) < ngmax) {
    double F = 0, dF = 0;
    for (size_t i = 0; i < d.fov.size(); ++i) {
      F += d.fov[i] * std::pow(r, double(i));
      if (i > 0) dF += double(i) * d.fov[i] * std::pow(r, double(i) - 1);
    }
    const double G = std::min(d.Gmax, 1 / gam / F / d.Td);
    const double A = 6.283184 * F / N, q = dF / F;
    const double vmax = gam * G / std::sqrt(1 + A * A * r * r);
    double rdd;
    if (rd > vmax) {
      rdd = (vmax - rd) / d.Tg;
    } else {
      const double a = 1 + A * A * r * r;
      const double b = 2 * A * A * r * rd * rd + 2 * A * A * q * r * r * rd * rd;
      const double c = std::pow(A * A * r * rd * rd, 2) + 4 * A * A * std::pow(rd, 4) + std::pow(A * q * r * rd * rd, 2) +
                       4 * A * A * q * r * std::pow(rd, 4) - std::pow(gam * d.S, 2);
      const double disc = b * b - 4 * a * c;
      rdd = disc < 0 ? -b / (2 * a) : (-b + std::sqrt(disc)) / (2 * a);
    }
    const double thdd = A * q * rd * rd + A * rdd;
    thd += d.Tg * thdd;
    th += d.Tg * thd;
    rd += d.Tg * rdd;
    r += d.Tg * rd;
    const cd k = std::polar(r, th);
    g.push_back((k - kprev) / (gam * d.Tg));
    kprev = k;
  }
  return g;
}

// Typical designs: uniform density (one coefficient), a field of view
// falling with radius, one limited by the readout bandwidth (long Td), one by
// ngmax before krmax.
const Design uniform{15000, 4, 4e-6, 4e-6, 16, {24}, 5, 100000};
const Design falling{15000, 4, 4e-6, 4e-6, 24, {30, -4, 0.2}, 6, 100000};
const Design bandwidth{15000, 4, 4e-6, 16e-6, 8, {24, 1}, 4, 100000};
const Design capped{15000, 4, 4e-6, 4e-6, 16, {24}, 5, 700};

TEST(Spiralvd, MatchesPlainDesign) {
  for (const Design& d : {uniform, falling, bandwidth, capped}) {
    auto g = waveform(d);
    auto want = reference(d);
    ASSERT_EQ(g.size(), want.size());
    ASSERT_GT(g.size(), 100u);
    double scale = 0;
    for (auto w : want) scale = std::max(scale, std::abs(w));
    for (size_t n = 0; n < g.size(); ++n) ASSERT_LE(std::abs(g[n] - want[n]), 1e-9 * scale) << "sample " << n;
  }
}

// Gradient amplitude within min(Gmax, (1/gamma)/(F Td)) and slew within S.
// The speed limit is enforced on the sample after it is passed, so the
// amplitude may exceed it by one slew step, S Tg. The slew limit holds for the
// continuous trajectory at the start of each step; the forward integration
// overshoots it by up to 8% in the first few samples, where the turn rate
// changes fastest, and by well under 1% once the spiral is under way.
TEST(Spiralvd, StaysWithinAmplitudeFovAndSlewLimits) {
  for (const Design& d : {uniform, falling, bandwidth}) {
    auto g = waveform(d);
    ASSERT_GT(g.size(), 100u);
    const double step = d.S * d.Tg;
    cd k = 0, prev = 0;
    double gmax_seen = 0;
    for (size_t n = 0; n < g.size(); ++n) {
      k += g[n] * gam * d.Tg;
      const double r = std::abs(k);
      double F = 0;
      for (size_t i = 0; i < d.fov.size(); ++i) F += d.fov[i] * std::pow(r, double(i));
      const double limit = std::min(d.Gmax, gam_inv / (F * d.Td));
      EXPECT_LE(std::abs(g[n]), limit + 1.01 * step) << "sample " << n;
      EXPECT_LE(std::abs(g[n] - prev) / d.Tg, (n < 50 ? 1.1 : 1.01) * d.S) << "sample " << n;
      gmax_seen = std::max(gmax_seen, std::abs(g[n]) / limit);
      prev = g[n];
    }
    EXPECT_GT(gmax_seen, 0.99);  // the design does reach its amplitude limit
    // It ends on the first sample at or beyond krmax.
    EXPECT_GE(std::abs(k), d.krmax * (1 - 1e-12));
    EXPECT_LT(std::abs(k - g.back() * gam * d.Tg), d.krmax);
  }
  // The bandwidth design is held by the field-of-view limit, well below Gmax.
  const double fov_limit = gam_inv / (bandwidth.fov[0] * bandwidth.Td);
  ASSERT_LT(fov_limit, bandwidth.Gmax / 2);
  double top = 0;
  for (auto x : waveform(bandwidth)) top = std::max(top, std::abs(x));
  EXPECT_LT(top, fov_limit + 1.01 * bandwidth.S * bandwidth.Tg);
}

// At the start qa = 1, qb = 0, qc = -(gamma S)^2: the radial acceleration is
// gamma S, so the first k-space step is gamma S Tg^2 and the first gradient
// sample has magnitude S Tg, at angle A gamma S Tg^2.
TEST(Spiralvd, FirstSampleIsSetBySlewRate) {
  auto g = waveform(uniform);
  ASSERT_FALSE(g.empty());
  const double A = 6.283184 * 24 / 16;
  EXPECT_NEAR(std::abs(g[0]), uniform.S * uniform.Tg, 1e-12 * uniform.S * uniform.Tg);
  EXPECT_NEAR(std::arg(g[0]), A * gam * uniform.S * uniform.Tg * uniform.Tg, 1e-12);

  double thetadotdot = 0, rdotdot = 0;
  ASSERT_EQ(calcthetadotdot(15000, 4, 0, 0, 4e-6, 4e-6, 16, uniform.fov.data(), 1, thetadotdot, rdotdot), 1);
  EXPECT_DOUBLE_EQ(rdotdot, gam * 15000);
  EXPECT_DOUBLE_EQ(thetadotdot, A * gam * 15000);
}

// A constant field of view gives theta = A r: the trajectory turns by 2 pi
// every N / F cycles/cm of radius.
TEST(Spiralvd, UniformDensityTurnsWithRadius) {
  auto g = waveform(uniform);
  const double A = 6.283184 * 24 / 16;
  cd k = 0;
  for (size_t n = 0; n < g.size(); ++n) {
    k += g[n] * gam * uniform.Tg;
    const double turn = std::remainder(std::arg(k) - A * std::abs(k), 2 * M_PI);
    ASSERT_LT(std::abs(turn), 1e-6) << "sample " << n;
  }
}

TEST(Spiralvd, StoppingRules) {
  EXPECT_EQ(waveform(capped).size(), 700u);
  Design d = uniform;
  d.ngmax = 700.9;  // truncated
  EXPECT_EQ(waveform(d).size(), 700u);
  for (double krmax : {0.0, -1.0}) {
    d = uniform;
    d.krmax = krmax;
    auto r = run(d);
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_EQ(host::dims(r.out[0].get()), (std::vector<mwSize>{0, 1}));
  }
  d = uniform;
  d.ngmax = -5;
  EXPECT_EQ(waveform(d).size(), 0u);
  EXPECT_STREQ(host::version("spiralvd"), "MATLAB R13 native");
}

TEST(Spiralvd, RefusedInputs) {
  struct Case {
    std::function<void(Design&)> change;
    std::string message;
    bool fail_line = false;  // the design itself failed and printed a trace
  };
  const double nan = NAN, inf = INFINITY;
  std::vector<Case> cases = {
      {[](Design& d) { d.N = 0.9; }, "N must be a positive integer"},
      {[](Design& d) { d.N = -3; }, "N must be a positive integer"},
      {[=](Design& d) { d.N = nan; }, "N must be a positive integer"},
      {[](Design& d) { d.N = 3e9; }, "N is too large"},
      {[](Design& d) { d.Tg = 0; }, "Tg must be positive and finite"},
      {[=](Design& d) { d.Tg = inf; }, "Tg must be positive and finite"},
      {[](Design& d) { d.Td = -4e-6; }, "Td must be positive and finite"},
      {[=](Design& d) { d.Td = nan; }, "Td must be positive and finite"},
      {[=](Design& d) { d.ngmax = inf; }, "ngmax must be finite and below 2^31"},
      {[](Design& d) { d.ngmax = 3e9; }, "ngmax must be finite and below 2^31"},
      // The field of view reaches zero at r = 2.4 (before krmax = 5), is
      // negative from the start, or is missing.
      {[](Design& d) { d.fov = {24, -10}; }, "Waveform design failed (field of view not positive, or out of memory)",
       true},
      {[](Design& d) { d.fov = {-24}; }, "Waveform design failed (field of view not positive, or out of memory)",
       true},
      {[=](Design& d) { d.fov = {24, nan}; }, "Waveform design failed (field of view not positive, or out of memory)",
       true},
      {[](Design& d) { d.fov = {}; }, "Waveform design failed (field of view not positive, or out of memory)", true},
  };
  for (auto& c : cases) {
    Design d = uniform;
    c.change(d);
    testing::internal::CaptureStderr();
    auto r = run(d);
    std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.message);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, c.message);
    EXPECT_EQ(err.find("FAIL spiralvd,design ") != std::string::npos, c.fail_line) << err;
  }
  // A field of view that only falls to zero beyond krmax is fine.
  Design d = uniform;
  d.fov = {24, -4};
  EXPECT_FALSE(waveform(d).empty());

  // Count checks and argument classes.
  auto s = host::scalar(1);
  auto r = host::call("spiralvd", 1, {s.get(), s.get()});
  EXPECT_EQ(r.error, "Incorrect Input Argument List");
  for (int nlhs : {0, 2}) {
    r = host::call("spiralvd", nlhs, std::vector<const mxArray*>(8, s.get()));
    EXPECT_EQ(r.error, "Function has only one output");
  }
  auto args = [&](int position, const mxArray* value) {
    std::vector<const mxArray*> in(8, s.get());
    in[size_t(position)] = value;
    return host::call("spiralvd", 1, in);
  };
  auto empty = host::empty();
  auto single = host::single({1, 1}, {1});
  EXPECT_EQ(args(0, empty.get()).error, "S must be a double scalar");
  EXPECT_EQ(args(2, single.get()).error, "Tg must be a double scalar");
  EXPECT_EQ(args(5, host::int32(24).get()).error, "fov must be a double array");
  EXPECT_EQ(args(7, empty.get()).error, "ngmax must be a double scalar");
}

// The core refuses what the gateway checks, for callers that use it directly.
TEST(Spiralvd, CoreRefusesBadParameters) {
  std::vector<double> gx, gy;
  int numgrad = -1;
  const double fov = 24;
  testing::internal::CaptureStderr();
  EXPECT_EQ(calc_vds(15000, 4, 4e-6, 4e-6, 0, &fov, 1, 5, 100, gx, gy, numgrad), 0);
  EXPECT_EQ(calc_vds(15000, 4, 0, 4e-6, 16, &fov, 1, 5, 100, gx, gy, numgrad), 0);
  EXPECT_EQ(calc_vds(15000, 4, 4e-6, NAN, 16, &fov, 1, 5, 100, gx, gy, numgrad), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(numgrad, 0);
  EXPECT_NE(err.find("N = 0 interleaves"), std::string::npos) << err;
  EXPECT_EQ(calc_vds(15000, 4, 4e-6, 4e-6, 16, &fov, 1, 5, 100, gx, gy, numgrad), 1);
  EXPECT_EQ(numgrad, 100);
  EXPECT_EQ(gx.size(), 100u);
}

}  // namespace
