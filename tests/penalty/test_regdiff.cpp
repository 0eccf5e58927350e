// Penalty differences: worked examples, forward and back as exact transposes
// (dense matrix and dot-product checks), nothing touched outside the arrays,
// offset splits and the tight and leak weights against a coordinate-wise
// reference.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/adjoint.h"
#include "penalty/regdiff.h"
#include "penalty/regdiff_offset.h"

namespace {

using Vec = std::vector<float>;

// Runs f with standard error captured; returns f's status and the text.
std::pair<int, std::string> captured(const std::function<int()>& f) {
  testing::internal::CaptureStderr();
  int status = f();
  return {status, testing::internal::GetCapturedStderr()};
}

std::mt19937 rng(2024);
Vec randn(size_t n) {
  Vec v(n);
  for (auto& x : v) x = std::normal_distribution<float>()(rng);
  return v;
}

struct OpCase {
  int order, power;
  std::vector<int> offsets;
  int N, L;
};

// Dense C (rows N*K*L, columns N*L) built column by column from the forward
// operator applied to unit vectors.
std::vector<Vec> dense_columns(const OpCase& c) {
  const int K = int(c.offsets.size());
  std::vector<Vec> cols;
  for (int j = 0; j < c.N * c.L; ++j) {
    Vec e(size_t(c.N * c.L)), col(size_t(c.N * K * c.L), NAN);
    e[size_t(j)] = 1;
    EXPECT_EQ(penalty_diff_forw(col.data(), e.data(), c.N, c.offsets.data(), K, c.L, c.order, c.power), 1);
    cols.push_back(col);
  }
  return cols;
}

class Operators : public ::testing::TestWithParam<OpCase> {};

// back(forw(e_j)) is column j of C'C, with C read off the forward operator:
// integer entries, so the match is exact. Random vectors then give the
// dot-product identity.
TEST_P(Operators, BackIsExactTransposeOfForward) {
  const OpCase c = GetParam();
  const int K = int(c.offsets.size()), n_in = c.N * c.L, n_out = c.N * K * c.L;
  auto C = dense_columns(c);
  for (int j = 0; j < n_in; ++j) {
    Vec back(size_t(n_in), NAN);
    ASSERT_EQ(penalty_diff_back(back.data(), C[size_t(j)].data(), c.N, c.offsets.data(), K, c.L, c.order, c.power), 1);
    for (int i = 0; i < n_in; ++i) {
      double ctc = 0;
      for (int r = 0; r < n_out; ++r) ctc += double(C[size_t(i)][size_t(r)]) * C[size_t(j)][size_t(r)];
      EXPECT_EQ(back[size_t(i)], ctc) << "row " << i << " column " << j;
    }
  }
  Vec x = randn(size_t(n_in)), y = randn(size_t(n_out));
  Vec Cx(static_cast<size_t>(n_out)), Cty(static_cast<size_t>(n_in));
  ASSERT_EQ(penalty_diff_forw(Cx.data(), x.data(), c.N, c.offsets.data(), K, c.L, c.order, c.power), 1);
  ASSERT_EQ(penalty_diff_back(Cty.data(), y.data(), c.N, c.offsets.data(), K, c.L, c.order, c.power), 1);
  EXPECT_LT(testing_util::adjoint_mismatch(Cx, y, x, Cty), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    AllOperators, Operators,
    ::testing::Values(OpCase{1, 1, {1, 3, 0}, 12, 2}, OpCase{1, 2, {2, 5}, 12, 1}, OpCase{1, -1, {0, 1}, 7, 3},
                      OpCase{2, 1, {1, 4, 0}, 12, 2}, OpCase{2, 2, {3, 1}, 10, 1}, OpCase{2, -1, {2, 0, 6}, 11, 2},
                      // offsets beyond the array: first order o > N, second order N < 2*o
                      OpCase{1, 1, {9, 2}, 6, 2}, OpCase{2, 1, {4, 1}, 7, 1}));

struct Example {
  int order, power;
  Vec want;
};

TEST(Regdiff, WorkedExamples) {
  const Vec x{1, 2, 4, 8};
  const int o = 1;
  for (const auto& e : std::vector<Example>{{1, 1, {0, 1, 2, 4}},
                                            {1, 2, {0, 3, 6, 12}},
                                            {1, -1, {0, 3, 6, 12}},
                                            {2, 1, {0, -1, -2, 0}},
                                            {2, 2, {0, 13, 26, 0}},
                                            {2, -1, {0, 9, 18, 0}}}) {
    Vec d(4, NAN);
    ASSERT_EQ(penalty_diff_forw(d.data(), x.data(), 4, &o, 1, 1, e.order, e.power), 1);
    EXPECT_EQ(d, e.want) << "order " << e.order << " power " << e.power;
  }
}

TEST(Regdiff, OffsetListWithIdentityStacksImages) {
  const Vec x{1, 2, 4, 8, -1, 0, 3, 3};
  const std::vector<int> offsets{0, 1};
  Vec d(16, NAN);
  ASSERT_EQ(penalty_diff_forw(d.data(), x.data(), 4, offsets.data(), 2, 2, 1, 1), 1);
  EXPECT_EQ(d, (Vec{1, 2, 4, 8, 0, 1, 2, 4, -1, 0, 3, 3, 0, 1, 3, 0}));
}

// Offsets with no valid position: the forward output is all zero, back adds
// nothing, and not one element beyond the N given is read or written.
TEST(Regdiff, OffsetsBeyondTheArrayTouchNothingOutside) {
  using Routine = void (*)(float*, const float*, int, int);
  struct Case {
    Routine r;
    bool forward;
    int o, N;
  };
  const float guard = 12345.f;
  for (const auto& c : std::vector<Case>{{penalty_diff1_forw1_offset, true, 7, 4},
                                         {penalty_diff1_forw2_offset, true, 4, 4},
                                         {penalty_diff2_forw1_offset, true, 3, 5},
                                         {penalty_diff2_forw2_offset, true, 3, 5},
                                         {penalty_diff2_forw_abs_offset, true, 9, 4},
                                         {penalty_diff1_back1_offset, false, 7, 4},
                                         {penalty_diff1_back2_offset, false, 4, 4},
                                         {penalty_diff2_back1_offset, false, 3, 5},
                                         {penalty_diff2_back2_offset, false, 3, 5},
                                         {penalty_diff2_back_abs_offset, false, 9, 4}}) {
    SCOPED_TRACE("o=" + std::to_string(c.o) + " N=" + std::to_string(c.N));
    // Input and output each live in the middle of a guarded buffer; the
    // input's guards are NaN so that any read outside shows in the output.
    const size_t pad = 16;
    Vec in(pad + size_t(c.N) + pad, NAN), out(pad + size_t(c.N) + pad, guard);
    for (int n = 0; n < c.N; ++n) in[pad + size_t(n)] = float(n + 1), out[pad + size_t(n)] = 5;
    c.r(out.data() + pad, in.data() + pad, c.o, c.N);
    for (size_t i = 0; i < out.size(); ++i) {
      bool inside = i >= pad && i < pad + size_t(c.N);
      float want = inside ? (c.forward ? 0.f : 5.f) : guard;
      EXPECT_EQ(out[i], want) << "at " << int(i) - int(pad);
    }
  }
}

TEST(Regdiff, Refusals) {
  const Vec x{1, 2, 3, 4};
  Vec d(8, 7);
  const std::vector<int> bad{1, -2};
  auto [s, err] = captured([&] { return penalty_diff_forw(d.data(), x.data(), 4, bad.data(), 1, 1, 3, 1); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find("FAIL regdiff "), std::string::npos);
  EXPECT_NE(err.find(": unknown order=3 power=1 combination\n"), std::string::npos) << err;

  std::tie(s, err) = captured([&] { return penalty_diff_back(d.data(), d.data(), 4, bad.data(), 1, 1, 2, 3); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find(": unknown order=2 power=3 combination\n"), std::string::npos) << err;

  // The block before the bad offset keeps its result.
  std::tie(s, err) = captured([&] { return penalty_diff_forw(d.data(), x.data(), 4, bad.data(), 2, 1, 1, 1); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find(": bad offset -2\n"), std::string::npos) << err;
  EXPECT_EQ(Vec(d.begin(), d.begin() + 4), (Vec{0, 1, 1, 1}));

  std::tie(s, err) = captured([&] { return penalty_diff_back(d.data(), x.data(), 4, bad.data(), 1, -1, 1, 1); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find(": bad size N=4 K=1 L=-1\n"), std::string::npos) << err;
}

// An output sharing memory with the input is refused before anything is
// written, whether it is the same array or shifted by a few elements.
TEST(Regdiff, AliasedArraysAreRefused) {
  struct Alias {
    bool forward;
    int shift;  // output = buffer + shift, input = buffer
    std::vector<int> offsets;
  };
  for (const auto& c : std::vector<Alias>{
           {true, 0, {0}}, {true, 1, {1}}, {true, 3, {0, 1}}, {false, 0, {1}}, {false, 2, {0, 1}}}) {
    Vec buf(16);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = float(i);
    const Vec before = buf;
    const int K = int(c.offsets.size());
    auto [s, err] = captured([&] {
      return c.forward ? penalty_diff_forw(buf.data() + c.shift, buf.data(), 4, c.offsets.data(), K, 1, 1, 1)
                       : penalty_diff_back(buf.data() + c.shift, buf.data(), 4, c.offsets.data(), K, 1, 1, 1);
    });
    EXPECT_EQ(s, 0) << c.forward << " " << c.shift;
    EXPECT_NE(err.find(": output and input share memory\n"), std::string::npos) << err;
    EXPECT_EQ(buf, before);
  }
  // Adjacent, not overlapping: fine.
  Vec buf{1, 2, 4, 8, 0, 0, 0, 0};
  const int one = 1;
  EXPECT_EQ(penalty_diff_forw(buf.data() + 4, buf.data(), 4, &one, 1, 1, 1, 1), 1);
  EXPECT_EQ(buf, (Vec{1, 2, 4, 8, 0, 1, 2, 4}));

  Vec mask(8, 1);
  const int dims[2] = {2, 2};
  auto [s, err] =
      captured([&] { return penalty_diff_wk_tight(mask.data() + 2, mask.data(), dims, 2, &one, 1, 1, 1); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find(": weights and mask share memory\n"), std::string::npos) << err;
  EXPECT_EQ(mask, Vec(8, 1));
}

// Any zero dimension is an empty image: nothing is read or written (the
// arrays here have no elements, so a touch shows under AddressSanitizer).
// A negative dimension is refused.
TEST(Regdiff, EmptyAndNegativeDimensions) {
  const std::vector<int> offsets{1, 3};
  struct Dims {
    std::vector<int> dims;
    int status;
  };
  for (const auto& c : std::vector<Dims>{{{0, 64}, 1},
                                         {{64, 0}, 1},
                                         {{0}, 1},
                                         {{4, 4, 0}, 1},
                                         {{0, 0, 0}, 1},
                                         {{-1, 4}, 0},
                                         {{4, -2}, 0},
                                         {{4, 4, -1}, 0}}) {
    for (int order : {1, 2})
      for (auto fn : {penalty_diff_wk_tight, penalty_diff_wk_leak}) {
        std::unique_ptr<float[]> wk(new float[0]), mask(new float[0]);
        auto [s, err] = captured([&] {
          return fn(wk.get(), mask.get(), c.dims.data(), int(c.dims.size()), offsets.data(), 2, 1, order);
        });
        EXPECT_EQ(s, c.status) << c.dims[0] << " order " << order;
        if (c.status == 0) {
          EXPECT_NE(err.find(": bad image size "), std::string::npos) << err;
        } else {
          EXPECT_EQ(err, "");
        }
      }
  }
  // An empty stack for the operators: nothing touched.
  std::unique_ptr<float[]> in(new float[0]), out(new float[0]);
  EXPECT_EQ(penalty_diff_forw(out.get(), in.get(), 0, offsets.data(), 2, 3, 2, 1), 1);
  EXPECT_EQ(penalty_diff_back(out.get(), in.get(), 0, offsets.data(), 2, 3, 2, 1), 1);
}

// ---- offset splits ----

struct Split {
  int o, nx, ny, nz;
  int dx, dy, dz;
  std::string message;  // "" when silent; else the text of the WARN or FAIL line
  bool ok;
};

TEST(Regdiff, OffsetSplits) {
  for (const auto& c : std::vector<Split>{
           {1, 8, 8, 8, 1, 0, 0, "", true},
           {7, 8, 8, 8, -1, 1, 0, "", true},
           {8, 8, 8, 8, 0, 1, 0, "", true},
           {9, 8, 8, 8, 1, 1, 0, "", true},
           {63, 8, 8, 8, -1, 0, 1, "", true},
           {73, 8, 8, 8, 1, 1, 1, "", true},
           {0, 8, 8, 8, 0, 0, 0, "", true},
           {5, 8, 8, 8, -3, 1, 0, "WARN regdiff %d: dx=-3 dy=1 dz=0 for offset=5", true},
           {3, 10, 1, 1, 3, 0, 0, "WARN regdiff %d: dx=3 dy=0 dz=0 for offset=3", true},
           {4, 8, 8, 8, 0, 0, 0, "FAIL regdiff %d: dx=4 dy=0 dz=0 for offset=4", false},
           {64, 8, 8, 1, 0, 0, 0, "FAIL regdiff %d: dx=0 dy=0 dz=1 for offset=64", false},
           {-1, 8, 8, 8, 0, 0, 0, "FAIL regdiff %d: need offset > 0", false},
       }) {
    SCOPED_TRACE("offset " + std::to_string(c.o));
    int dx = 99, dy = 99, dz = 99;
    auto [s, err] = captured([&] { return penalty_diff_dxyz(c.o, c.nx, c.ny, c.nz, &dx, &dy, &dz); });
    EXPECT_EQ(s, c.ok ? 1 : 0);
    if (c.ok) {
      EXPECT_EQ((std::vector<int>{dx, dy, dz}), (std::vector<int>{c.dx, c.dy, c.dz}));
    }
    if (c.message.empty()) {
      EXPECT_EQ(err, "");
    } else {
      int line = 0;
      std::string head = c.message.substr(0, c.message.find(' ', 5));
      ASSERT_EQ(err.rfind(head + " ", 0), 0u) << err;
      ASSERT_EQ(std::sscanf(err.c_str() + head.size(), " %d:", &line), 1) << err;
      char want[200];
      std::snprintf(want, sizeof want, c.message.c_str(), line);
      EXPECT_EQ(err, std::string(want) + "\n");
    }
  }
}

// ---- weights ----

// Straight from the definition in image coordinates: the pair (or triple) of
// voxels (x, y, z) and (x, y, z) -/+ (dx, dy, dz) counts only when all lie
// inside the image.
Vec reference_weights(bool leak, const Vec& mask, int nx, int ny, int nz, int dx, int dy, int dz, double p, int order) {
  Vec w(mask.size(), 0);
  const double dist = std::sqrt(double(dx * dx + dy * dy + dz * dz));
  const double scale = dist > 0 ? 1 / std::pow(dist, p) : 1;
  auto inside = [&](int x, int y, int z) { return x >= 0 && x < nx && y >= 0 && y < ny && z >= 0 && z < nz; };
  auto at = [&](int x, int y, int z) { return double(mask[size_t(x + nx * (y + ny * z))]); };
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        double v = 0, c = at(x, y, z);
        if (order == 1) {
          if (!inside(x - dx, y - dy, z - dz)) continue;
          double q = at(x - dx, y - dy, z - dz);
          v = c * q;
          if (leak && v == 0) v = std::max(c * c, q * q);
        } else {
          if (!inside(x - dx, y - dy, z - dz) || !inside(x + dx, y + dy, z + dz)) continue;
          double a = at(x - dx, y - dy, z - dz), b = at(x + dx, y + dy, z + dz);
          v = c * std::sqrt(a * b);
          if (leak && v == 0) v = std::pow(std::max({c, a, b}), 2);
        }
        w[size_t(x + nx * (y + ny * z))] = float(v * scale);
      }
  return w;
}

TEST(Regdiff, WeightsMatchCoordinateReference) {
  const int nx = 6, ny = 5, nz = 4, N = nx * ny * nz;
  // A mask with a zero border, uneven values inside and a hole, and one
  // with no border (every pair inside) and the same hole.
  Vec bordered(static_cast<size_t>(N), 0), full(static_cast<size_t>(N), 0);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        size_t j = size_t(x + nx * (y + ny * z));
        full[j] = 0.5f + 0.25f * float((x + 2 * y + z) % 3);
        if (x > 0 && x < nx - 1 && y > 0 && y < ny - 1 && z > 0 && z < nz - 1) bordered[j] = full[j];
      }
  bordered[size_t(2 + nx * (2 + ny * 1))] = full[size_t(2 + nx * (2 + ny * 1))] = 0;
  const int dims[3] = {nx, ny, nz};
  // offsets: +x, -x+y, x+y, +z, x+y+z, -2x+y (warns), identity
  const std::vector<int> offsets{1, nx - 1, nx + 1, nx * ny, 1 + nx + nx * ny, nx - 2, 0};
  const std::vector<std::vector<int>> steps{{1, 0, 0},  {-1, 1, 0}, {1, 1, 0}, {0, 0, 1},
                                            {1, 1, 1}, {-2, 1, 0}, {0, 0, 0}};
  const int K = int(offsets.size());
  for (const Vec* mask : {&bordered, &full})
  for (int order : {1, 2})
    for (bool leak : {false, true})
      for (double p : {1.0, 2.0}) {
        SCOPED_TRACE(std::string(leak ? "leak" : "tight") + " order " + std::to_string(order) + " p " +
                     std::to_string(p));
        Vec wk(size_t(N * K), NAN);
        auto fn = leak ? penalty_diff_wk_leak : penalty_diff_wk_tight;
        auto [s, err] = captured([&] { return fn(wk.data(), mask->data(), dims, 3, offsets.data(), K, p, order); });
        EXPECT_EQ(s, 1);
        EXPECT_NE(err.find("WARN regdiff "), std::string::npos);
        EXPECT_NE(err.find(": dx=-2 dy=1 dz=0 for offset=4\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("WARN regdiff ") == 0 && err.find(": 'leak' option is questionable for mask with non-zero "
                                                             "outer border.\n") != std::string::npos,
                  leak && mask == &full)
            << err;
        for (int k = 0; k < K; ++k) {
          auto want = reference_weights(leak, *mask, nx, ny, nz, steps[size_t(k)][0], steps[size_t(k)][1],
                                        steps[size_t(k)][2], p, order);
          for (int j = 0; j < N; ++j)
            ASSERT_NEAR(wk[size_t(N * k + j)], want[size_t(j)], 1e-6 * (1 + std::fabs(want[size_t(j)])))
                << "offset " << offsets[size_t(k)] << " voxel " << j;
        }
      }
}

// The two rules on a 1-D fixture, by hand: mask (0, 2, 3, 0, 1), offset 1.
TEST(Regdiff, TightAndLeakAtTheMaskEdge) {
  const Vec mask{0, 2, 3, 0, 1};
  const int dims[1] = {5};
  const int o = 1;
  struct Case {
    bool leak;
    int order;
    Vec want;
  };
  for (const auto& c : std::vector<Case>{
           {false, 1, {0, 0, 6, 0, 0}},
           {true, 1, {0, 4, 6, 9, 1}},
           // second order: centre times the geometric mean; leak falls back to the largest squared
           {false, 2, {0, 0, 0, 0, 0}},
           {true, 2, {0, 9, 9, 9, 0}},
       }) {
    Vec wk(5, NAN);
    auto fn = c.leak ? penalty_diff_wk_leak : penalty_diff_wk_tight;
    ASSERT_EQ(fn(wk.data(), mask.data(), dims, 1, &o, 1, 1.0, c.order), 1);
    EXPECT_EQ(wk, c.want) << (c.leak ? "leak" : "tight") << " order " << c.order;
  }
}

TEST(Regdiff, WeightRefusalsAndWarnings) {
  const Vec mask(16, 1);
  const int dims[4] = {4, 4, 1, 1};
  const std::vector<int> offsets{1, 2, 3};
  Vec wk(48, -1);
  auto [s, err] = captured([&] { return penalty_diff_wk_tight(wk.data(), mask.data(), dims, 4, offsets.data(), 3, 0, 1); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find(": >3D not done\n"), std::string::npos) << err;
  EXPECT_EQ(wk, Vec(48, -1));

  // K <= 0: nothing to do.
  EXPECT_EQ(penalty_diff_wk_tight(nullptr, nullptr, dims, 4, nullptr, 0, 1, 1), 1);

  // Offset 2 of a 4 x 4 image would need |dx| = 2 >= max(1, 4/2): refused,
  // its weights are left alone, the others are computed and the call reports
  // the failure. The mask's corner is inside, which leak warns about.
  std::tie(s, err) =
      captured([&] { return penalty_diff_wk_leak(wk.data(), mask.data(), dims, 2, offsets.data(), 3, 0, 1); });
  EXPECT_EQ(s, 0);
  EXPECT_NE(err.find("WARN regdiff "), std::string::npos);
  EXPECT_NE(err.find(": 'leak' option is questionable for mask with non-zero outer border.\n"), std::string::npos);
  size_t split = err.find(": dx=2 dy=0 dz=0 for offset=2\n");
  ASSERT_NE(split, std::string::npos) << err;
  EXPECT_NE(err.find(": penalty_diff_dxyz\n", split), std::string::npos) << err;
  const Vec row_x{0, 1, 1, 1}, row_diag{1, 1, 1, 0};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(Vec(wk.begin() + 4 * y, wk.begin() + 4 * y + 4), row_x) << y;
    EXPECT_EQ(Vec(wk.begin() + 16 + 4 * y, wk.begin() + 20 + 4 * y), Vec(4, -1)) << y;
    EXPECT_EQ(Vec(wk.begin() + 32 + 4 * y, wk.begin() + 36 + 4 * y), y == 0 ? Vec(4, 0) : row_diag) << y;
  }
}

}  // namespace

// The one-pass penalty and the line sums against penalty_diff_forw,
// penalty_potential and penalty_diff_back applied in turn: the same bits,
// across chunk boundaries (N past 1024 positions, offsets near and past N,
// the identity), with nothing written outside the outputs; and refusals.
TEST(Regdiff, OnePassPenaltyEqualsTheThreeSteps) {
  struct Case {
    int N, L;
    std::vector<int> offsets;
  };
  const std::vector<Case> cases = {
      {3000, 2, {1, 37, 38, 36}}, {1025, 1, {1024, 1023, 0, 1}}, {5, 1, {7, 5, 4}}, {1, 3, {1, 0}}};
  for (const Case& c : cases)
    for (int kind = 1; kind <= 3; ++kind) {
      SCOPED_TRACE("N " + std::to_string(c.N) + " kind " + std::to_string(kind));
      const int K = int(c.offsets.size()), N = c.N, L = c.L;
      const size_t nl = size_t(N) * L, nk = size_t(N) * K;
      const Vec x = randn(nl), dir = randn(nl), wg = randn(nk), wc = randn(nk);
      const float delta = 0.4f;
      // the three steps
      Vec d(nk * L), gw(nk * L), cw(nk * L), g3(nl), c3(nl);
      double v3 = 0;
      ASSERT_EQ(penalty_diff_forw(d.data(), x.data(), N, c.offsets.data(), K, L, 1, 1), 1);
      ASSERT_EQ(penalty_potential(gw.data(), cw.data(), &v3, d.data(), wg.data(), wc.data(), (long long)nk, L, kind,
                                  delta), 1);
      ASSERT_EQ(penalty_diff_back(g3.data(), gw.data(), N, c.offsets.data(), K, L, 1, 1), 1);
      ASSERT_EQ(penalty_diff_back(c3.data(), cw.data(), N, c.offsets.data(), K, L, 1, 2), 1);
      // one pass, into arrays with guard values on both sides
      Vec g(nl + 2, 7.0f), cc(nl + 2, 7.0f);
      double v = 0;
      ASSERT_EQ(penalty_first_eval(g.data() + 1, cc.data() + 1, &v, x.data(), N, c.offsets.data(), K, L, wg.data(),
                                   wc.data(), kind, delta), 1);
      EXPECT_EQ(Vec(g.begin() + 1, g.end() - 1), g3);
      EXPECT_EQ(Vec(cc.begin() + 1, cc.end() - 1), c3);
      EXPECT_EQ(g.front(), 7.0f);
      EXPECT_EQ(g.back(), 7.0f);
      EXPECT_EQ(cc.back(), 7.0f);
      EXPECT_EQ(v, v3);
      Vec g1(nl);
      ASSERT_EQ(penalty_first_eval(g1.data(), nullptr, nullptr, x.data(), N, c.offsets.data(), K, L, wg.data(), nullptr,
                                   kind, delta), 1);
      EXPECT_EQ(g1, g3);
      // along the line d + t e: the sums of the potential's outputs
      Vec e(nk * L), s(nk * L), gs(nk * L), cs(nk * L);
      ASSERT_EQ(penalty_diff_forw(e.data(), dir.data(), N, c.offsets.data(), K, L, 1, 1), 1);
      const float t = 0.3f;
      for (size_t i = 0; i < s.size(); ++i) s[i] = d[i] + t * e[i];
      double vs = 0, slope = 0, curv = 0;
      ASSERT_EQ(penalty_potential(gs.data(), cs.data(), &vs, s.data(), wg.data(), wg.data(), (long long)nk, L, kind,
                                  delta), 1);
      for (size_t i = 0; i < s.size(); ++i) {
        slope += double(gs[i] * e[i]);
        curv += double(cs[i] * (e[i] * e[i]));
      }
      double lv = 0, ls = 0, lc = 0;
      ASSERT_EQ(penalty_line(&lv, &ls, &lc, d.data(), e.data(), t, wg.data(), (long long)nk, L, kind, delta), 1);
      EXPECT_EQ(lv, vs);
      EXPECT_EQ(ls, slope);
      EXPECT_EQ(lc, curv);
    }
  // refusals: each with status 0 and its FAIL line
  Vec x(8), w(8), g(8);
  const int off[] = {1};
  const int bad_off[] = {-1};
  double v = 0, s = 0, c = 0;
  struct Refusal {
    std::function<int()> call;
    std::string text;
  };
  const std::vector<Refusal> refusals = {
      {[&] { return penalty_first_eval(g.data(), g.data() + 4, &v, x.data(), 8, off, 1, 1, w.data(), w.data(), 1, 1); },
       "output and input share memory"},
      {[&] { return penalty_first_eval(x.data(), nullptr, &v, x.data(), 8, off, 1, 1, w.data(), nullptr, 1, 1); },
       "output and input share memory"},
      {[&] { return penalty_first_eval(g.data(), g.data(), &v, x.data(), 8, off, 1, 1, w.data(), nullptr, 1, 1); },
       "curvature asked for without wc"},
      {[&] { return penalty_first_eval(g.data(), nullptr, &v, x.data(), 8, bad_off, 1, 1, w.data(), nullptr, 1, 1); },
       "bad offset -1"},
      {[&] { return penalty_first_eval(g.data(), nullptr, &v, x.data(), 8, off, 1, 1, w.data(), nullptr, 4, 1); },
       "potential kind=4 must be 1, 2 or 3"},
      {[&] { return penalty_line(&v, &s, &c, x.data(), x.data(), 0, w.data(), 8, 1, 2, 0); }, "delta=0 must be > 0"},
      {[&] { return penalty_line(&v, &s, nullptr, x.data(), x.data(), 0, w.data(), 8, 1, 2, 1); },
       "null array or negative size"},
  };
  for (const Refusal& r : refusals) {
    auto [status, err] = captured(r.call);
    EXPECT_EQ(status, 0) << r.text;
    EXPECT_NE(err.find(": " + r.text + "\n"), std::string::npos) << err;
  }
}
