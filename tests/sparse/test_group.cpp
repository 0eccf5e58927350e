// Group arithmetic: the per-group kernels against their sequential
// definitions, the precision rules on values where the alternatives differ,
// and the sweeps' support rule, zero and NaN coefficients, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sparse/proj_fixture.h"
#include "sparse/sp_group.h"
#include "sparse/sp_kernels.h"

using namespace projt;
using spt::build;
using spt::stderr_of;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row-grouped group holding the given entries, in a 1-ray sinogram.
Matrix one_row(const std::vector<spt::Entry>& entries, int nx) {
  return build(sp_group_row, nx, 1, 1, 1, {entries});
}

}  // namespace

TEST(GroupKernels, TermsInSingleSumInDouble) {
  // Ten products 0.1f·3 = 0.300000011920928955078125 each, added in double.
  std::vector<spt::Entry> e;
  for (uint32_t i = 0; i < 10; ++i) e.push_back({i, 0.1f});
  Matrix sp = one_row(e, 10);
  std::vector<float> x(10, 3.0f);
  double s = sp_group_inprod(0, sp.get(), x.data());
  EXPECT_TRUE(same_bits(s, 3.0000001192092896)) << std::hexfloat << s;
  EXPECT_NE(s, 3.0);
  // The whole-matrix sweep stores the same sum rounded to single.
  float y = -1;
  ASSERT_EQ(sp_all_inprod(sp.get(), &y, x.data(), 0.0, 1, 0, 1), 1);
  EXPECT_EQ(y, float(3.0000001192092896));
}

TEST(GroupKernels, IncrementRoundsOnceFromDouble) {
  // Values for which single arithmetic, and rounding the product to single
  // first, both give other results than one rounding of the double sum.
  const float o = 0x1.4a838ep-1f, v = 0x1.c53ebcp+0f;
  const double c = 0x1.4632f15555555p-1;
  Matrix sp = one_row({{0, v}}, 1);
  float out = o;
  sp_group_inc(&out, 0, sp.get(), c);
  EXPECT_EQ(out, 0x1.c605d2p+0f);
  EXPECT_NE(out, o + v * float(c));
  // The pair and weighted forms follow the same rule (w = 1).
  float a = o, b = o, w = 1;
  sp_group_inc_pair(sp.get(), 0, &a, &b, c, c);
  EXPECT_EQ(a, 0x1.c605d2p+0f);
  EXPECT_EQ(b, 0x1.c605d2p+0f);
  a = o;
  sp_group_inc_weighted(&a, 0, sp.get(), c, &w);
  EXPECT_EQ(a, 0x1.c605d2p+0f);
}

// Every kernel on every group of a random matrix in both groupings, against
// the definitions evaluated term by term. Groups of length 0 included.
TEST(GroupKernels, EqualTheSequentialDefinitions) {
  Dense d = random_dense(5, 4, 6, 5, 11, 0.35, true);
  d.cols[3].clear();
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "row" : "col");
    Matrix sp = rows ? row_matrix(d) : col_matrix(d);
    const Groups g = rows ? rows_of(d) : d.cols;
    const size_t n = rows ? d.cols.size() : size_t(d.nb * d.na);  // vector length the entries address
    auto a = randn(n, 1), b = randn(n, 2);
    for (int k = 0; k < int(g.size()); ++k) {
      double p = 0, one = 0, sq = 0, sqw = 0, wtd = 0, pb = 0;
      std::vector<float> inc(a), inc1(a), inc2(a), inc21(a), incw(a), inc2w(a), pa(a), pb2(b);
      const double c = 0.37 + k;
      for (auto [i, v] : g[size_t(k)]) {
        p += double(v * a[i]), one += double(v), sq += double(v * v), sqw += double(v * v * b[i]);
        wtd += double(v * a[i] * b[i]), pb += double(v * b[i]);
        inc[i] = float(double(inc[i]) + double(v) * c);
        inc1[i] = inc1[i] + v;
        inc2[i] = float(double(inc2[i]) + double(v) * (c * double(v)));
        inc21[i] = inc21[i] + v * v;
        incw[i] = float(double(incw[i]) + double(v) * c * double(b[i]));
        inc2w[i] = float(double(inc2w[i]) + double(v) * (c * double(v)) * double(b[i]));
        pa[i] = float(double(pa[i]) + double(v) * c);
        pb2[i] = float(double(pb2[i]) + double(v) * -c);
      }
      const sp_matrix* m = sp.get();
      EXPECT_TRUE(same_bits(sp_group_inprod(k, m, a.data()), p)) << k;
      EXPECT_TRUE(same_bits(sp_group_inprod_1(k, m), one)) << k;
      EXPECT_TRUE(same_bits(sp_group_norm2(k, m), sq)) << k;
      EXPECT_TRUE(same_bits(sp_group_norm2_weighted(k, m, b.data()), sqw)) << k;
      EXPECT_TRUE(same_bits(sp_group_inprod_wtd(k, m, a.data(), b.data()), wtd)) << k;
      double s1 = -1, s2 = -1;
      sp_group_inprod_pair(&s1, &s2, k, m, a.data(), b.data());
      EXPECT_TRUE(same_bits(s1, p) && same_bits(s2, pb)) << k;

      std::vector<float> o(a);
      sp_group_inc(o.data(), k, m, c);
      EXPECT_TRUE(same_bits(o, inc)) << k;
      o = a, sp_group_inc_1(o.data(), k, m);
      EXPECT_TRUE(same_bits(o, inc1)) << k;
      o = a, sp_group_inc2(o.data(), k, m, c);
      EXPECT_TRUE(same_bits(o, inc2)) << k;
      o = a, sp_group_inc2_1(o.data(), k, m);
      EXPECT_TRUE(same_bits(o, inc21)) << k;
      o = a, sp_group_inc_weighted(o.data(), k, m, c, b.data());
      EXPECT_TRUE(same_bits(o, incw)) << k;
      o = a, sp_group_inc2_weighted(o.data(), k, m, c, b.data());
      EXPECT_TRUE(same_bits(o, inc2w)) << k;
      std::vector<float> o1(a), o2(b);
      sp_group_inc_pair(m, k, o1.data(), o2.data(), c, -c);
      EXPECT_TRUE(same_bits(o1, pa) && same_bits(o2, pb2)) << k;
    }
  }
}

// The sweeps compute several groups side by side; every stored result must
// still be the group's own sequential sum. Group lengths vary from 0 up.
TEST(GroupSweeps, InnerProductSweepsEqualPerGroupSums) {
  Dense d = random_dense(7, 6, 5, 9, 5, 0.5, true);
  for (int j = 0; j < 42; j += 5) d.cols[size_t(j)].resize(size_t(j % 3));
  for (bool rows : {true, false}) {
    Matrix sp = rows ? row_matrix(d) : col_matrix(d);
    const int ng = int(sp_ngroup(sp.get()));
    const size_t n = rows ? d.cols.size() : size_t(d.nb * d.na);
    auto in = randn(n, 3);
    struct Case {
      int power;
      bool with_in;
      int start, inc;
    } cases[] = {{1, true, 0, 1}, {1, false, 0, 1}, {2, true, 0, 1}, {2, false, 0, 1}, {1, true, 2, 3}};
    for (auto c : cases) {
      SCOPED_TRACE(testing::Message() << (rows ? "row" : "col") << " power " << c.power << " in " << c.with_in
                                      << " start " << c.start << " inc " << c.inc);
      std::vector<float> out(size_t(ng), 7.0f), want(out);
      const float* pin = c.with_in ? in.data() : nullptr;
      for (int k = c.start; k < ng; k += c.inc) {
        if (!rows && !d.support[size_t(k)]) {
          want[size_t(k)] = 0;
          continue;
        }
        double s = c.power == 1 ? (pin ? sp_group_inprod(k, sp.get(), pin) : sp_group_inprod_1(k, sp.get()))
                                : (pin ? sp_group_norm2_weighted(k, sp.get(), pin) : sp_group_norm2(k, sp.get()));
        want[size_t(k)] = float(s);
      }
      ASSERT_EQ(sp_all_inprod(sp.get(), out.data(), pin, 0.0, c.power, c.start, c.inc), 1);
      EXPECT_TRUE(same_bits(out, want));
      if (c.power == 2) {
        std::vector<float> o2(size_t(ng), 7.0f);
        ASSERT_EQ(sp_all_norm2(sp.get(), o2.data(), pin, c.start, c.inc), 1);
        EXPECT_TRUE(same_bits(o2, want));
      }
    }
  }
}

// The sweeps sum several groups side by side; each double sum must still be
// its group's own sequential sum. Terms with exponents spread over ±40 and
// random signs make any other order, or any mixing of groups, show in the
// double result. Lengths vary so that the groups of a batch part at
// different entries.
TEST(GroupSweeps, BatchedSumsKeepEachGroupsOrder) {
  std::mt19937 rng(9);
  const int ng = 37, nx = 40;
  Groups rows(ng);
  for (int k = 0; k < ng; ++k)
    for (int e = 0; e < (k * 7) % 31; ++e)
      rows[size_t(k)].push_back({uint32_t(e), std::ldexp(rng() % 2 ? 1.0f : -1.0f, int(rng() % 81) - 40) *
                                                   (1 + float(rng() % 1000) / 1000)});
  Matrix sp = build(sp_group_row, nx, 1, ng, 1, rows);
  auto x = randn(nx, 4);
  for (int k0 = 0; k0 + sp_kernels::kBatch <= ng; ++k0) {
    int ks[sp_kernels::kBatch];
    double s[sp_kernels::kBatch];
    for (int q = 0; q < sp_kernels::kBatch; ++q) ks[q] = (k0 + q * 5) % ng;
    sp_kernels::batch_sum(sp.get(), ks, sp_kernels::kBatch, s, sp_kernels::TermProd{x.data()});
    for (int q = 0; q < sp_kernels::kBatch; ++q)
      EXPECT_TRUE(same_bits(s[q], sp_group_inprod(ks[q], sp.get(), x.data()))) << k0 << " " << q;
  }
}

// Terms B, −B, 1 (B = 2^60) sum to 1 only in that order (1 + B rounds to B):
// increments from successive groups into one element arrive in group order.
TEST(GroupSweeps, IncrementsArriveInGroupOrder) {
  const float B = 0x1p60f, pattern[3] = {B, -B, 1};
  const int ng = 36, nx = 8;
  Groups rows(ng);
  for (int k = 0; k < ng; ++k)
    for (int e = 0; e < 1 + k % nx; ++e) rows[size_t(k)].push_back({uint32_t(e), pattern[(e + k) % 3]});
  Matrix sp = build(sp_group_row, nx, 1, ng, 1, rows);
  std::vector<float> coef(ng, 1.0f), img(nx, 0.0f), want(nx, 0.0f);
  for (int k = 0; k < ng; ++k)
    for (auto [i, v] : rows[size_t(k)]) want[i] = float(double(want[i]) + double(v));
  ASSERT_EQ(sp_all_inc(sp.get(), img.data(), coef.data(), 1, 0, 1), 1);
  EXPECT_TRUE(same_bits(img, want));
  EXPECT_EQ(img[0], 1.0f);  // the last group to touch pixel 0 adds the 1
}

TEST(GroupSweeps, SupportRuleAndBeta) {
  // Pixel 1 is outside the support; column grouping treats it as absent,
  // row grouping never looks at the support.
  Dense d{2, 1, 2, 1, {{{0, 1.0f}, {1, 2.0f}}, {}}, {1, 0}};
  Matrix col = col_matrix(d);
  std::vector<float> y{10, 100};
  struct Case {
    double beta;
    float want0, want1;
  } cases[] = {{0.0, 210, 0}, {-0.0, 210, 0}, {1.0, 215, 5}, {-1.0, -205, 5}};
  for (auto c : cases) {
    std::vector<float> x{5, 5};
    ASSERT_EQ(sp_all_inprod(col.get(), x.data(), y.data(), c.beta, 1, 0, 1), 1);
    EXPECT_EQ(x[0], c.want0) << c.beta;
    EXPECT_EQ(x[1], c.want1) << c.beta;
  }
  // sp_all_inc / sp_all_dec skip the absent pixel even with a coefficient.
  std::vector<float> x{1, 1000}, out{0, 0};
  ASSERT_EQ(sp_all_inc(col.get(), out.data(), x.data(), 1, 0, 1), 1);
  EXPECT_EQ(out, (std::vector<float>{1, 2}));
  ASSERT_EQ(sp_all_dec(col.get(), out.data(), x.data(), 0, 1), 1);
  EXPECT_EQ(out, (std::vector<float>{0, 0}));
  // Null input: the group weights themselves.
  ASSERT_EQ(sp_all_inc(col.get(), out.data(), nullptr, 2, 0, 1), 1);
  EXPECT_EQ(out, (std::vector<float>{1, 4}));
  ASSERT_EQ(sp_all_dec(col.get(), out.data(), nullptr, 0, 1), 1);
  EXPECT_EQ(out, (std::vector<float>{0, 2}));
}

TEST(GroupSweeps, ZeroCoefficientsVisitRowsSkipColumns) {
  // Adding v·0 turns −0 into +0, so it shows which groups were visited:
  // row grouping applies zero coefficients, column grouping skips them.
  Dense d = random_dense(3, 3, 3, 2, 4, 0.6);
  for (bool rows : {true, false}) {
    Matrix sp = rows ? row_matrix(d) : col_matrix(d);
    const size_t ng = size_t(sp_ngroup(sp.get())), nout = rows ? 9 : 6;
    std::vector<float> zero(ng, 0.0f), out(nout, -0.0f);
    ASSERT_EQ(sp_all_inc(sp.get(), out.data(), zero.data(), 1, 0, 1), 1);
    for (size_t i = 0; i < nout; ++i) {
      bool touched = false;
      for (auto& g : rows ? rows_of(d) : d.cols)
        for (auto [ix, v] : g) touched |= ix == i;
      EXPECT_EQ(std::signbit(out[i]), !(rows && touched)) << (rows ? "row " : "col ") << i;
    }
    // sp_all_dec skips zero coefficients in both groupings.
    std::fill(out.begin(), out.end(), -0.0f);
    ASSERT_EQ(sp_all_dec(sp.get(), out.data(), zero.data(), 0, 1), 1);
    for (float o : out) EXPECT_TRUE(std::signbit(o));
  }
}

TEST(GroupSweeps, NaNCoefficientIsApplied) {
  Dense d{2, 1, 3, 1, {{{0, 1.0f}, {2, 1.0f}}, {{1, 1.0f}}}, {1, 1}};
  Matrix col = col_matrix(d);
  std::vector<float> x{kNaN, 2};
  std::vector<float> y(3, 1.0f);
  ASSERT_EQ(sp_all_inc(col.get(), y.data(), x.data(), 1, 0, 1), 1);
  EXPECT_TRUE(std::isnan(y[0]) && std::isnan(y[2]));
  EXPECT_EQ(y[1], 3.0f);
  y.assign(3, 1.0f);
  ASSERT_EQ(sp_all_dec(col.get(), y.data(), x.data(), 0, 1), 1);
  EXPECT_TRUE(std::isnan(y[0]) && std::isnan(y[2]));
  EXPECT_EQ(y[1], -1.0f);
}

TEST(GroupSweeps, RefuseMatricesTheArithmeticCannotRead) {
  struct Case {
    int32_t group, index_type, value_type;
    const char* text;
  } cases[] = {
      {sp_group_bump, sp_index_uint4, sp_value_float4, "bump grouping, index type uint4, value type float4"},
      {sp_group_col, sp_index_uint2, sp_value_float4, "col grouping, index type uint2, value type float4"},
      {sp_group_row, sp_index_uint4, sp_value_byte1, "row grouping, index type uint4, value type ?"},
  };
  Dense d = random_dense(2, 2, 2, 2, 1);
  for (auto c : cases) {
    Matrix sp = col_matrix(d);
    sp->group_type = c.group, sp->index_type = c.index_type, sp->value_type = c.value_type;
    std::vector<float> out(8, 5.0f), in(8, 1.0f);
    int ok = 1;
    std::string err = stderr_of([&] { ok = sp_all_inprod(sp.get(), out.data(), in.data(), 0.0, 1, 0, 1); });
    EXPECT_EQ(ok, 0);
    EXPECT_NE(err.find(std::string("cannot apply a matrix of ") + c.text), std::string::npos) << err;
    EXPECT_EQ(out, std::vector<float>(8, 5.0f));
    EXPECT_EQ(sp_all_inc(sp.get(), out.data(), in.data(), 1, 0, 1), 0);
    EXPECT_EQ(out, std::vector<float>(8, 5.0f));
    sp->group_type = sp_group_col, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  }
  Matrix sp = col_matrix(d);
  std::vector<float> out(4);
  std::string err = stderr_of([&] { EXPECT_EQ(sp_all_norm2(sp.get(), out.data(), nullptr, 0, 0), 0); });
  EXPECT_NE(err.find("bad sweep start=0 inc=0"), std::string::npos) << err;
}

// The vector loops (both widths) must give the plain loops' bits: inner products of four
// groups side by side, and increments, including groups whose indices are
// unsorted or repeat within four entries.
TEST(GroupSweeps, VectorAndPlainLoopsAgree) {
  if (!sp_kernels::set_vector(true)) GTEST_SKIP() << "no vector instructions";
  Dense d = random_dense(9, 7, 8, 6, 17, 0.3, true);
  std::mt19937 rng(5);
  for (int j = 0; j < 63; j += 4) {  // shuffled and repeated rays in some columns
    auto& c = d.cols[size_t(j)];
    std::shuffle(c.begin(), c.end(), rng);
    if (c.size() > 3) c[2].first = c[0].first, c[size_t(j) % c.size()].first = c[1].first;
  }
  for (bool rows : {true, false}) {
    Matrix sp = rows ? row_matrix(d) : col_matrix(d);
    const size_t ng = size_t(sp_ngroup(sp.get())), n = rows ? 63 : 48;
    auto in = randn(ng, 1), in2 = randn(ng, 4), x = randn(n, 2);
    // Plain loops, 256-bit and (where the processor has them) 512-bit forms.
    std::vector<float> out[3], inc[3];
    for (int vec = 0; vec < 3; ++vec) {
      ASSERT_TRUE(sp_kernels::set_vector(vec >= 1));
      if (!sp_kernels::set_wide_vector(vec == 2)) {
        out[2] = out[1], inc[2] = inc[1];
        continue;
      }
      out[vec].assign(ng, 0.0f);
      inc[vec] = randn(n, 3);
      ASSERT_EQ(sp_all_inprod(sp.get(), out[vec].data(), x.data(), 0.0, 1, 0, 1), 1);
      ASSERT_EQ(sp_all_inc(sp.get(), inc[vec].data(), in.data(), 1, 0, 1), 1);
      ASSERT_EQ(sp_all_dec(sp.get(), inc[vec].data(), in2.data(), 0, 1), 1);
    }
    for (int vec : {1, 2}) {
      EXPECT_TRUE(same_bits(out[0], out[vec])) << rows << " " << vec;
      EXPECT_TRUE(same_bits(inc[0], inc[vec])) << rows << " " << vec;
    }
  }
  sp_kernels::set_vector(true);
  sp_kernels::set_wide_vector(true);
}
