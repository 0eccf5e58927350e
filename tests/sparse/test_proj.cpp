// Projection drivers: exact agreement with slow references in both
// groupings and all modes, stacks of slices, column sums, blocks writing only
// their angles, threads against one thread, the adjoint identity, and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "common/adjoint.h"
#include "sparse/proj_fixture.h"
#include "sparse/sp_group.h"
#include "sparse/sp_project.h"
#include "sparse/sp_kernels.h"
#include "thread/vx_thread1.h"
#include "util/memory.h"

using namespace projt;
using spt::stderr_of;

namespace {

struct Pair {
  Dense d;
  Matrix row, col;
  size_t nxy, nba;
  explicit Pair(Dense dd) : d(std::move(dd)), row(row_matrix(d)), col(col_matrix(d)) {
    nxy = size_t(d.nx * d.ny), nba = size_t(d.nb * d.na);
  }
};

std::vector<float> add(const std::vector<float>& a, const std::vector<float>& b, float sign) {
  std::vector<float> r(a.size());
  for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] + sign * b[i];
  return r;
}

}  // namespace

// y = G·x and x = G′·y in both groupings, against exact references that
// follow each grouping's order of operations. Modes 1 and 2 of a
// row-grouped forward projection add or subtract the rounded inner product.
TEST(Drivers, OneSliceEqualsExactReferences) {
  Pair p(random_dense(6, 5, 7, 4, 21, 0.3));
  auto x = randn(p.nxy, 1), y = randn(p.nba, 2);
  x[3] = 0;  // a zero pixel is skipped by column forward projection
  const auto fr = ref_forw_rows(p.d, x), fc = ref_forw_cols(p.d, x);
  const auto br = ref_back_rows(p.d, y), bc = ref_back_cols(p.d, y);

  std::vector<float> out(p.nba, 9.0f);
  ASSERT_EQ(sp_project(out.data(), x.data(), p.row.get(), 0), 1);
  EXPECT_TRUE(same_bits(out, fr));
  out.assign(p.nba, 9.0f);
  ASSERT_EQ(sp_project(out.data(), x.data(), p.col.get(), 0), 1);
  EXPECT_TRUE(same_bits(out, fc));
  std::vector<float> img(p.nxy, 9.0f);
  ASSERT_EQ(sp_back_project(p.row.get(), img.data(), y.data(), 0), 1);
  EXPECT_TRUE(same_bits(img, br));
  img.assign(p.nxy, 9.0f);
  ASSERT_EQ(sp_back_project(p.col.get(), img.data(), y.data(), 0), 1);
  EXPECT_TRUE(same_bits(img, bc));

  // Accumulating modes on a non-zero start.
  const auto base = randn(p.nba, 3);
  const Groups rows = rows_of(p.d);
  for (int mode : {1, 2}) {
    out = base;
    ASSERT_EQ(sp_project(out.data(), x.data(), p.row.get(), mode), 1);
    std::vector<float> want(p.nba);
    for (size_t i = 0; i < p.nba; ++i) {
      double s = 0;
      for (auto [j, v] : rows[i]) s += double(v * x[j]);
      want[i] = float(double(base[i]) + s * (mode == 1 ? 1.0 : -1.0));
    }
    EXPECT_TRUE(same_bits(out, want)) << mode;
    // Column grouping: same values up to rounding order.
    out = base;
    ASSERT_EQ(sp_project(out.data(), x.data(), p.col.get(), mode), 1);
    auto w2 = add(base, fc, mode == 1 ? 1.0f : -1.0f);
    for (size_t i = 0; i < p.nba; ++i) EXPECT_NEAR(out[i], w2[i], 1e-4) << mode << " " << i;
  }
  const auto ximg = randn(p.nxy, 4);
  for (int mode : {1, 2}) {
    for (sp_matrix* m : {p.row.get(), p.col.get()}) {
      img = ximg;
      ASSERT_EQ(sp_back_project(m, img.data(), y.data(), mode), 1);
      auto want = add(ximg, bc, mode == 1 ? 1.0f : -1.0f);
      for (size_t j = 0; j < p.nxy; ++j) {
        // Pixels outside the support keep their value in the column form.
        float w = (m == p.col.get() && !p.d.support[j]) ? ximg[j] : want[j];
        EXPECT_NEAR(img[j], w, 1e-4) << mode << " " << j;
      }
    }
  }
}

TEST(Drivers, SlicesNullSinogramAndSquares) {
  Pair p(random_dense(4, 3, 5, 3, 8, 0.4));
  const int nz = 3;
  auto x = randn(nz * p.nxy, 5), y = randn(nz * p.nba, 6);
  for (sp_matrix* m : {p.row.get(), p.col.get()}) {
    SCOPED_TRACE(m->group_type == sp_group_row ? "row" : "col");
    std::vector<float> yy(nz * p.nba), xx(nz * p.nxy);
    ASSERT_EQ(sp_project_3d(yy.data(), x.data(), m, nz, 0), 1);
    ASSERT_EQ(sp_back_project_3d(xx.data(), y.data(), m, nz), 1);
    for (int z = 0; z < nz; ++z) {
      std::vector<float> y1(p.nba), x1(p.nxy);
      ASSERT_EQ(sp_project(y1.data(), x.data() + z * p.nxy, m, 0), 1);
      ASSERT_EQ(sp_back_project(m, x1.data(), y.data() + z * p.nba, 0), 1);
      EXPECT_TRUE(same_bits(std::vector<float>(yy.begin() + z * p.nba, yy.begin() + (z + 1) * p.nba), y1)) << z;
      EXPECT_TRUE(same_bits(std::vector<float>(xx.begin() + z * p.nxy, xx.begin() + (z + 1) * p.nxy), x1)) << z;
    }
    // nz = 0 is one slice.
    std::vector<float> y0(p.nba);
    ASSERT_EQ(sp_project_3d(y0.data(), x.data(), m, 0, 0), 1);
    EXPECT_TRUE(same_bits(y0, std::vector<float>(yy.begin(), yy.begin() + p.nba)));

    // A null sinogram gives the column sums in every slice.
    std::vector<float> sums(nz * p.nxy, 5.0f);
    ASSERT_EQ(sp_back_project_3d(sums.data(), nullptr, m, nz), 1);
    for (int z = 0; z < nz; ++z)
      for (size_t j = 0; j < p.nxy; ++j) {
        float want = 0;
        for (auto [i, v] : p.d.cols[j]) want += v;
        EXPECT_NEAR(sums[z * p.nxy + j], want, 1e-5) << z << " " << j;
      }
    // (G.^2)′·y, and the unweighted squared sums for a null y.
    std::vector<float> sq(nz * p.nxy), sq1(nz * p.nxy);
    ASSERT_EQ(sp_back_project2_2z(m, sq.data(), y.data(), 0, nz), 1);
    ASSERT_EQ(sp_back_project2_2z(m, sq1.data(), nullptr, 0, nz), 1);
    for (int z = 0; z < nz; ++z)
      for (size_t j = 0; j < p.nxy; ++j) {
        double want = 0, want1 = 0;
        for (auto [i, v] : p.d.cols[j]) want += double(v) * v * y[z * p.nba + i], want1 += double(v) * v;
        EXPECT_NEAR(sq[z * p.nxy + j], want, 1e-4) << z << " " << j;
        EXPECT_NEAR(sq1[z * p.nxy + j], want1, 1e-4) << z << " " << j;
      }
  }
}

TEST(Drivers, WeightedBackProjection) {
  Pair p(random_dense(4, 4, 5, 3, 9, 0.4));
  const int nz = 2;
  auto y = randn(nz * p.nba, 7), wi = randn(nz * p.nba, 8);
  for (sp_matrix* m : {p.row.get(), p.col.get()}) {
    std::vector<float> x(nz * p.nxy), xn(nz * p.nxy);
    ASSERT_EQ(sp_back_project_wtd_2z(x.data(), y.data(), wi.data(), m, nz), 1);
    ASSERT_EQ(sp_back_project_wtd_2z(xn.data(), nullptr, wi.data(), m, nz), 1);
    for (int z = 0; z < nz; ++z) {
      std::vector<float> c(p.nba), want(p.nxy), wantn(p.nxy);
      for (size_t i = 0; i < p.nba; ++i) c[i] = wi[z * p.nba + i] * y[z * p.nba + i];
      ASSERT_EQ(sp_back_project(m, want.data(), c.data(), 0), 1);
      ASSERT_EQ(sp_back_project(m, wantn.data(), wi.data() + z * p.nba, 0), 1);
      EXPECT_TRUE(same_bits(std::vector<float>(x.begin() + z * p.nxy, x.begin() + (z + 1) * p.nxy), want));
      EXPECT_TRUE(same_bits(std::vector<float>(xn.begin() + z * p.nxy, xn.begin() + (z + 1) * p.nxy), wantn));
    }
    std::string err = stderr_of([&] { EXPECT_EQ(sp_back_project_wtd_2z(x.data(), y.data(), nullptr, m, 1), 0); });
    EXPECT_NE(err.find("null diag"), std::string::npos) << err;
  }
}

TEST(Drivers, BlocksWriteOnlyTheirAngles) {
  Pair p(random_dense(4, 4, 3, 10, 12, 0.3));
  auto x = randn(p.nxy, 1), y = randn(p.nba, 2);
  const auto full = ref_forw_rows(p.d, x);
  std::vector<float> out(p.nba, 42.0f);
  ASSERT_EQ(sp_proj_subset(out.data(), x.data(), p.row.get(), 1, 1, 4, p.d.na), 1);
  for (size_t i = 0; i < p.nba; ++i) {
    int ia = int(i) / p.d.nb;
    EXPECT_EQ(out[i], (ia == 1 || ia == 5 || ia == 9) ? full[i] : 42.0f) << i;
  }
  // The block back projection equals a full one of the block's rays.
  std::vector<float> masked(p.nba, 0.0f), img(p.nxy, 3.0f), want(p.nxy);
  for (size_t i = 0; i < p.nba; ++i)
    if (int(i) / p.d.nb % 4 == 1) masked[i] = y[i];
  ASSERT_EQ(sp_back_subset(img.data(), nullptr, y.data(), nullptr, p.row.get(), 1, 1, 4, p.d.na), 1);
  ASSERT_EQ(sp_back_project(p.row.get(), want.data(), masked.data(), 0), 1);
  EXPECT_TRUE(same_bits(img, want));
  // Weighted: the work array holds y·wi on the block's rays.
  auto wi = randn(p.nba, 3);
  std::vector<float> work(p.nba, 0.0f), img2(p.nxy);
  for (size_t i = 0; i < p.nba; ++i) masked[i] = int(i) / p.d.nb % 4 == 1 ? y[i] * wi[i] : 0.0f;
  ASSERT_EQ(sp_back_subset(img2.data(), work.data(), y.data(), wi.data(), p.row.get(), 1, 1, 4, p.d.na), 1);
  ASSERT_EQ(sp_back_project(p.row.get(), want.data(), masked.data(), 0), 1);
  EXPECT_TRUE(same_bits(img2, want));
  EXPECT_TRUE(same_bits(work, masked));

  // Subsets need row grouping.
  std::string err = stderr_of([&] {
    EXPECT_EQ(sp_proj_subset(out.data(), x.data(), p.col.get(), 1, 1, 4, p.d.na), 0);
    EXPECT_EQ(sp_back_subset(img.data(), nullptr, y.data(), nullptr, p.col.get(), 1, 1, 4, p.d.na), 0);
  });
  EXPECT_NE(err.find("FAIL sp,proj"), std::string::npos);
  EXPECT_NE(err.find(": row grouped .wtf required for subsets. use 'wt col2row'\n"), std::string::npos) << err;
}

namespace {

// Every projection the drivers offer, as one call with a thread count.
struct Command {
  const char* name;
  bool rows_only, forward;
  int iblock, nblock;
  bool compact, weighted, ones, squared;
};

const Command kCommands[] = {
    {"forw", false, true, 0, 1, false, false, false, false},
    {"back", false, false, 0, 1, false, false, false, false},
    {"back weighted", false, false, 0, 1, false, true, false, false},
    {"back weighted ones", false, false, 0, 1, false, true, true, false},
    {"back ones", false, false, 0, 1, false, false, true, false},
    {"back2", false, false, 0, 1, false, false, false, true},
    {"back2 ones", false, false, 0, 1, false, false, true, true},
    {"forw block 2/3", true, true, 2, 3, false, false, false, false},
    {"back block 2/3", true, false, 2, 3, false, false, false, false},
    {"back block 1/4 weighted", true, false, 1, 4, false, true, false, false},
    {"forw compact 1/4", true, true, 1, 4, true, false, false, false},
    {"back compact 2/3 weighted", true, false, 2, 3, true, true, false, false},
    {"forw block past the angles", true, true, 20, 3, false, false, false, false},
};

// Output of c on nz slices with nt threads (stack in one call).
std::vector<float> run(const Command& c, sp_matrix* m, int nz, int nt, const std::vector<float>& img,
                       const std::vector<float>& sino, const std::vector<float>& wi) {
  const size_t nxy = size_t(m->nx) * m->ny, nb = size_t(m->nb);
  const size_t nang = c.compact ? size_t(sp_block_nangle(m, c.iblock, c.nblock)) : size_t(m->na);
  std::vector<float> out((c.forward ? nb * nang : nxy) * nz, -7.0f);
  if (c.forward && !c.compact) std::fill(out.begin(), out.end(), 0.0f);
  const float* y = c.ones ? nullptr : sino.data();
  const float* w = c.weighted ? wi.data() : nullptr;
  int ok = 0;
  if (c.squared)
    ok = sp3_back2(out.data(), y, m, nz, nt, 0);
  else if (c.forward && c.compact)
    ok = sp3_proj_compact(out.data(), img.data(), m, nz, c.iblock, c.nblock, nt, 0);
  else if (c.forward)
    ok = sp3_proj(out.data(), img.data(), m, nz, c.iblock, c.nblock, nt, 0);
  else if (c.compact)
    ok = sp3_back_compact(out.data(), y, m, w, nz, c.iblock, c.nblock, nt, 0);
  else
    ok = sp3_back(out.data(), y, nullptr, m, w, nz, c.iblock, c.nblock, nt, 0);
  EXPECT_EQ(ok, 1);
  return out;
}

// Cuts increment sweeps of small matrices into chunks of a few weights.
struct SmallChunks {
  int64_t saved;
  explicit SmallChunks(int64_t weights = 24) : saved(sp_kernels::set_chunk_weights(weights)) {}
  ~SmallChunks() { sp_kernels::set_chunk_weights(saved); }
};

// Starts every requested thread however small the matrix, and cuts
// increment sweeps into many chunks; then restores.
struct AllThreads {
  int64_t saved = sp_kernels::set_thread_weights(1);
  SmallChunks chunks;
  ~AllThreads() { sp_kernels::set_thread_weights(saved); }
};

}  // namespace

// Every command, grouping and stack size: N threads give the bits of one
// thread, and a stack gives the bits of its slices projected one at a time
// (stacks of more than one interleaved chunk included). The compact block
// forms hold the full forms' block columns.
TEST(Threads, EveryThreadCountAndStackGivesOneThreadBits) {
  AllThreads all;
  Pair p(random_dense(9, 8, 6, 13, 31, 0.25, true));
  const int maxz = 11;
  // Compact sinograms are shorter: their inputs take the first elements.
  auto img = randn(maxz * p.nxy, 1), sino = randn(maxz * p.nba, 2), wi = randn(maxz * p.nba, 3);
  for (size_t i = 0; i < sino.size(); i += 7) sino[i] = 0;  // zero coefficients are skipped by columns
  // The 512-bit and 256-bit vector kernels and the plain loops (processors
  // without them).
  for (int kind : {2, 1, 0}) {
  if (!sp_kernels::set_vector(kind > 0) || !sp_kernels::set_wide_vector(kind == 2)) continue;
  SCOPED_TRACE(kind == 2 ? "512-bit kernels" : kind == 1 ? "256-bit kernels" : "plain loops");
  for (const Command& c : kCommands) {
    for (sp_matrix* m : {p.row.get(), p.col.get()}) {
      if (c.rows_only && m->group_type != sp_group_row) continue;
      for (int nz : {1, 3, 8, 11}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << sp_group_name(m->group_type) << ", nz " << nz);
        // One thread, slice by slice.
        std::vector<float> want;
        const size_t in_n = c.forward ? p.nxy : c.compact ? size_t(p.d.nb) * sp_block_nangle(m, c.iblock, c.nblock) : p.nba;
        for (int z = 0; z < nz; ++z) {
          std::vector<float> i1(img.begin() + z * p.nxy, img.begin() + (z + 1) * p.nxy);
          std::vector<float> s1(sino.begin() + z * in_n, sino.begin() + (z + 1) * in_n);
          std::vector<float> w1(wi.begin() + z * in_n, wi.begin() + (z + 1) * in_n);
          auto o = run(c, m, 1, 1, i1, s1, w1);
          want.insert(want.end(), o.begin(), o.end());
        }
        for (int nt : {1, 2, 3, 5, 8}) EXPECT_TRUE(same_bits(run(c, m, nz, nt, img, sino, wi), want)) << nt << " threads";
      }
    }
  }
  }
  sp_kernels::set_vector(true);
  sp_kernels::set_wide_vector(true);
  // Compact forms against the full ones.
  const int nz = 3, nang = sp_block_nangle(p.row.get(), 1, 4);
  Command fwd = {"", true, true, 1, 4, false, false, false, false}, back = fwd;
  back.forward = false;
  auto full = run(fwd, p.row.get(), nz, 2, img, sino, wi);
  fwd.compact = true;
  auto compact = run(fwd, p.row.get(), nz, 2, img, sino, wi);
  std::vector<float> scattered(nz * p.nba, 0.0f), picked;
  for (int z = 0; z < nz; ++z)
    for (int q = 0; q < nang; ++q)
      for (int ib = 0; ib < p.d.nb; ++ib) {
        const size_t at = z * p.nba + size_t(1 + 4 * q) * p.d.nb + ib, from = (z * nang + q) * size_t(p.d.nb) + ib;
        picked.push_back(full[at]);
        scattered[at] = sino[from];
      }
  EXPECT_TRUE(same_bits(compact, picked));
  back.compact = true;
  auto bc = run(back, p.row.get(), nz, 3, img, sino, wi);
  back.compact = false;
  EXPECT_TRUE(same_bits(bc, run(back, p.row.get(), nz, 1, img, scattered, wi)));
}

// Each kernel width (512-bit, 256-bit, plain) gives the exact references
// in both groupings and directions, one slice and stacks of slices (whose
// interleaved kernels are the ones the widths differ in).
TEST(Kernels, EveryWidthGivesTheExactReferences) {
  Pair p(random_dense(9, 8, 6, 13, 47, 0.3, true));
  const int nz = 3;
  auto img = randn(nz * p.nxy, 1), sino = randn(nz * p.nba, 2);
  for (size_t i = 0; i < img.size(); i += 6) img[i] = 0;
  for (int kind : {2, 1, 0}) {
    if (!sp_kernels::set_vector(kind > 0) || !sp_kernels::set_wide_vector(kind == 2)) continue;
    for (int z : {1, nz}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", nz " << z);
      for (sp_matrix* m : {p.row.get(), p.col.get()}) {
        const bool rows = m == p.row.get();
        std::vector<float> y(z * p.nba), x(z * p.nxy), wy, wx;
        ASSERT_EQ(sp3_proj(y.data(), img.data(), m, z, 0, 1, 2, 0), 1);
        ASSERT_EQ(sp3_back(x.data(), sino.data(), nullptr, m, nullptr, z, 0, 1, 2, 0), 1);
        for (int s = 0; s < z; ++s) {
          const std::vector<float> xs(img.begin() + s * p.nxy, img.begin() + (s + 1) * p.nxy);
          const std::vector<float> ys(sino.begin() + s * p.nba, sino.begin() + (s + 1) * p.nba);
          const auto f = rows ? ref_forw_rows(p.d, xs) : ref_forw_cols(p.d, xs);
          const auto b = rows ? ref_back_rows(p.d, ys) : ref_back_cols(p.d, ys);
          wy.insert(wy.end(), f.begin(), f.end());
          wx.insert(wx.end(), b.begin(), b.end());
        }
        EXPECT_TRUE(same_bits(y, wy)) << sp_group_name(m->group_type) << " forward";
        EXPECT_TRUE(same_bits(x, wx)) << sp_group_name(m->group_type) << " back";
      }
    }
  }
  sp_kernels::set_vector(true);
  sp_kernels::set_wide_vector(true);
}

namespace {

// The increment sweep of a one-slice product, written out slowly: the
// sweep's groups in order (rays of the block's angles, or support pixels),
// cut into chunks at the first group whose preceding weights reach c/C of
// the sweep's weights, C = min(8, weights / per_chunk, 1 + 64 MiB / (8
// slices of the output)); each chunk applied from zero, entry by entry, as
// the precision rules say; the chunks' values added in double in chunk
// order and rounded once.
struct ChunkRef {
  std::vector<int64_t> bounds;
  std::vector<float> out;
};

ChunkRef chunk_ref(const Dense& d, bool rows, int64_t per_chunk, int power, const float* coef, int iblock = 0,
                   int nblock = 1) {
  const Groups groups = rows ? rows_of(d) : d.cols;
  const size_t range = rows ? size_t(d.nx * d.ny) : size_t(d.nb * d.na);
  std::vector<size_t> sweep;  // group numbers in sweep order
  if (rows) {
    for (int ia = iblock; ia < d.na; ia += nblock)
      for (int ib = 0; ib < d.nb; ++ib) sweep.push_back(size_t(ia * d.nb + ib));
  } else {
    for (size_t j = 0; j < groups.size(); ++j) sweep.push_back(j);
  }
  int64_t w = 0;
  for (size_t k : sweep) w += int64_t(groups[k].size());
  const int64_t C = std::max<int64_t>(
      1, std::min<int64_t>({8, w / per_chunk, 1 + (int64_t(64) << 20) / int64_t(range * 8 * sizeof(float))}));
  ChunkRef r;
  r.bounds.assign(size_t(C) + 1, int64_t(sweep.size()));
  r.bounds[0] = 0;
  for (int64_t c = 1; c < C; ++c) {
    int64_t before = 0;
    for (size_t p = 0; p < sweep.size(); before += int64_t(groups[sweep[p]].size()), ++p)
      if (before * C >= c * w) {
        r.bounds[size_t(c)] = int64_t(p);
        break;
      }
  }
  std::vector<double> sum(range, 0.0);
  for (int64_t c = 0; c < C; ++c) {
    std::vector<float> part(range, 0.0f);
    for (int64_t p = r.bounds[size_t(c)]; p < r.bounds[size_t(c) + 1]; ++p) {
      const size_t k = sweep[size_t(p)];
      if (!rows && (!d.support[k] || (coef && coef[k] == 0))) continue;
      for (auto [i, v] : groups[k]) {
        if (!coef)
          part[i] += power == 1 ? v : v * v;
        else if (power == 1)
          part[i] = float(double(part[i]) + double(v) * double(coef[p])); 
        else
          part[i] = float(double(part[i]) + double(v) * (double(coef[p]) * double(v)));
      }
    }
    for (size_t i = 0; i < range; ++i) sum[i] += double(part[i]);
  }
  r.out.assign(sum.begin(), sum.end());
  return r;
}

}  // namespace

// Increment sweeps (rows back, columns forward) against the slow chunked
// evaluation: whole, block and compact block sweeps, squared, weighted and
// plain sums, on one and several threads and in stacks of slices.
TEST(Chunks, IncrementSweepsEqualChunkSumsInChunkOrder) {
  const int64_t per_chunk = 40;
  SmallChunks chunks(per_chunk);
  const int64_t saved = sp_kernels::set_thread_weights(1);
  Pair p(random_dense(9, 8, 6, 13, 41, 0.25, true));
  const int nz = 3;
  auto sino = randn(nz * p.nba, 1), wi = randn(nz * p.nba, 2), img = randn(nz * p.nxy, 3);
  for (size_t i = 0; i < p.nxy; i += 5) img[i] = 0;  // zero coefficients: columns skip the pixel
  for (int nt : {1, 3}) {
    SCOPED_TRACE(testing::Message() << nt << " threads");
    std::vector<float> got(nz * p.nxy), want;
    // Rows back: plain, weighted, squared, ones.
    for (int what = 0; what < 4; ++what) {
      SCOPED_TRACE(what);
      const bool weighted = what == 1, squared = what == 2, ones = what == 3;
      if (squared)
        ASSERT_EQ(sp3_back2(got.data(), sino.data(), p.row.get(), nz, nt, 0), 1);
      else
        ASSERT_EQ(sp3_back(got.data(), ones ? nullptr : sino.data(), nullptr, p.row.get(),
                           weighted ? wi.data() : nullptr, nz, 0, 1, nt, 0), 1);
      want.clear();
      for (int z = 0; z < nz; ++z) {
        std::vector<float> c(p.nba);
        for (size_t i = 0; i < p.nba; ++i) c[i] = weighted ? sino[z * p.nba + i] * wi[z * p.nba + i] : sino[z * p.nba + i];
        auto r = chunk_ref(p.d, true, per_chunk, squared ? 2 : 1, ones ? nullptr : c.data());
        ASSERT_EQ(r.bounds.size(), 9u);  // the sweep is really cut
        if (z == 0) {
          const sp_kernels::StackJob job{p.row.get(), false, 1, nullptr, nullptr, nullptr, 1, 0, 1, p.d.na, false};
          EXPECT_EQ(sp_kernels::stack_chunks(job), r.bounds);
        }
        want.insert(want.end(), r.out.begin(), r.out.end());
      }
      EXPECT_TRUE(same_bits(got, want));
    }
    // Block 1 of 4, full and compact sinograms.
    const int nang = sp_block_nangle(p.row.get(), 1, 4);
    std::vector<float> compact(nz * nang * p.d.nb);
    want.clear();
    for (int z = 0; z < nz; ++z) {
      std::vector<float> c;
      for (int q = 0; q < nang; ++q)
        for (int ib = 0; ib < p.d.nb; ++ib) c.push_back(sino[z * p.nba + size_t(1 + 4 * q) * p.d.nb + ib]);
      std::copy(c.begin(), c.end(), compact.begin() + z * c.size());
      auto r = chunk_ref(p.d, true, per_chunk, 1, c.data(), 1, 4);
      ASSERT_GE(r.bounds.size(), 3u);
      want.insert(want.end(), r.out.begin(), r.out.end());
    }
    ASSERT_EQ(sp3_back(got.data(), sino.data(), nullptr, p.row.get(), nullptr, nz, 1, 4, nt, 0), 1);
    EXPECT_TRUE(same_bits(got, want)) << "full block";
    ASSERT_EQ(sp3_back_compact(got.data(), compact.data(), p.row.get(), nullptr, nz, 1, 4, nt, 0), 1);
    EXPECT_TRUE(same_bits(got, want)) << "compact block";
    // Columns forward.
    std::vector<float> y(nz * p.nba);
    ASSERT_EQ(sp3_proj(y.data(), img.data(), p.col.get(), nz, 0, 1, nt, 0), 1);
    want.clear();
    for (int z = 0; z < nz; ++z) {
      auto r = chunk_ref(p.d, false, per_chunk, 1, img.data() + z * p.nxy);
      ASSERT_EQ(r.bounds.size(), 9u);
      want.insert(want.end(), r.out.begin(), r.out.end());
    }
    EXPECT_TRUE(same_bits(y, want)) << "columns forward";
  }
  sp_kernels::set_thread_weights(saved);
}

// Compact and full-size block back projections of every block give the
// same bits, for any thread count (the chunks depend on the block's rays,
// not on where its sinogram rows are stored).
TEST(Chunks, CompactAndFullBlocksGiveTheSameBits) {
  AllThreads all;
  Pair p(random_dense(10, 9, 7, 12, 43, 0.3, true));
  const int nz = 2, nblock = 4;
  auto sino = randn(nz * p.nba, 4), wi = randn(nz * p.nba, 5);
  for (int ib = 0; ib < nblock; ++ib) {
    const int nang = sp_block_nangle(p.row.get(), ib, nblock);
    const size_t nc = size_t(nang) * p.d.nb;
    std::vector<float> cs(nz * nc), cw(nz * nc);
    for (int z = 0; z < nz; ++z)
      for (int q = 0; q < nang; ++q)
        for (int b = 0; b < p.d.nb; ++b) {
          const size_t from = z * p.nba + size_t(ib + nblock * q) * p.d.nb + b, to = z * nc + size_t(q) * p.d.nb + b;
          cs[to] = sino[from], cw[to] = wi[from];
        }
    const sp_kernels::StackJob full{p.row.get(), false, 1, nullptr, nullptr, nullptr, 1, ib, nblock, p.d.na, false};
    sp_kernels::StackJob compact = full;
    compact.compact = true;
    EXPECT_EQ(sp_kernels::stack_chunks(full), sp_kernels::stack_chunks(compact));
    EXPECT_GT(sp_kernels::stack_chunks(full).size(), 2u);
    for (int nt : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << "block " << ib << ", " << nt << " threads");
      std::vector<float> a(nz * p.nxy), b(nz * p.nxy);
      for (bool weighted : {false, true}) {
        ASSERT_EQ(sp3_back(a.data(), sino.data(), nullptr, p.row.get(), weighted ? wi.data() : nullptr, nz, ib, nblock,
                           nt, 0), 1);
        ASSERT_EQ(sp3_back_compact(b.data(), cs.data(), p.row.get(), weighted ? cw.data() : nullptr, nz, ib, nblock, nt,
                                   0), 1);
        EXPECT_TRUE(same_bits(a, b)) << weighted;
      }
    }
  }
}

// Groups whose entries are not in increasing order (a crafted buffer) give
// the same bits as the sorted matrix, for every thread count and with the
// sweeps cut into chunks: each group still names each element once, and
// increments (rows back, columns forward) apply whole groups.
TEST(Threads, UnsortedGroupsStillExact) {
  AllThreads all;
  Pair p(random_dense(8, 7, 5, 9, 17, 0.4, true));
  Pair q(random_dense(8, 7, 5, 9, 17, 0.4, true));
  // Reverse a few groups of q in place: the same matrix, other order.
  for (sp_matrix* m : {q.row.get(), q.col.get()})
    for (int k : {0, 3, 11, 20}) {
      uint32_t* ix = sp_index4(m) + m->offset[k];
      float* v = sp_value4(m) + m->offset[k];
      std::reverse(ix, ix + m->length[k]);
      std::reverse(v, v + m->length[k]);
    }
  const int nz = 9;
  auto img = randn(nz * p.nxy, 4), sino = randn(nz * p.nba, 5);
  for (int nt : {1, 2, 5}) {
    for (int z : {1, nz}) {
      SCOPED_TRACE(testing::Message() << nt << " threads, nz " << z);
      std::vector<float> a(z * p.nxy), b(z * p.nxy), ya(z * p.nba), yb(z * p.nba);
      ASSERT_EQ(sp3_back(a.data(), sino.data(), nullptr, p.row.get(), nullptr, z, 0, 1, nt, 0), 1);
      ASSERT_EQ(sp3_back(b.data(), sino.data(), nullptr, q.row.get(), nullptr, z, 0, 1, nt, 0), 1);
      EXPECT_TRUE(same_bits(a, b));
      ASSERT_EQ(sp3_proj(ya.data(), img.data(), p.col.get(), z, 0, 1, nt, 0), 1);
      ASSERT_EQ(sp3_proj(yb.data(), img.data(), q.col.get(), z, 0, 1, nt, 0), 1);
      EXPECT_TRUE(same_bits(ya, yb));
    }
  }
}

// Absurd thread counts are lowered to the work and the machine, with a
// warning, before anything is allocated per thread; the result is exact.
TEST(Threads, HugeThreadCountsAreCapped) {
  Pair p(random_dense(6, 5, 4, 7, 9, 0.3));
  auto x = randn(p.nxy, 1), y = randn(p.nba, 2);
  std::vector<float> y1(p.nba), yn(p.nba), x1(p.nxy), xn(p.nxy);
  ASSERT_EQ(sp3_proj(y1.data(), x.data(), p.row.get(), 1, 0, 1, 1, 0), 1);
  ASSERT_EQ(sp3_back(x1.data(), y.data(), nullptr, p.col.get(), nullptr, 1, 0, 1, 1, 0), 1);
  const auto t0 = std::chrono::steady_clock::now();
  std::string err = stderr_of([&] {
    EXPECT_EQ(sp3_proj(yn.data(), x.data(), p.row.get(), 1, 0, 1, INT32_MAX, 0), 1);
    EXPECT_EQ(sp3_back(xn.data(), y.data(), nullptr, p.col.get(), nullptr, 1, 0, 1, INT32_MAX, 0), 1);
  });
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
  EXPECT_TRUE(same_bits(yn, y1));
  EXPECT_TRUE(same_bits(xn, x1));
  const std::string want = "WARN sp,stack";
  EXPECT_NE(err.find(want), std::string::npos) << err;
  EXPECT_NE(err.find(": 2147483647 threads lowered to " + std::to_string(std::min<int64_t>(p.nba, thread_limit())) +
                     " (" + std::to_string(p.nba) + " units of work; at most " + std::to_string(thread_limit()) +
                     " threads here)\n"),
            std::string::npos)
      << err;
}

TEST(Threads, AdjointIdentity) {
  // Gaussian weights and vectors: sign and index faults cannot hide.
  Pair p(random_dense(12, 11, 10, 9, 77, 0.15, true));
  auto x = randn(p.nxy, 10), y = randn(p.nba, 11);
  // Outside the support the column form is 0 by definition: compare the two
  // groupings on the same operator by zeroing those pixels of x.
  for (size_t j = 0; j < p.nxy; ++j)
    if (!p.d.support[j]) x[j] = 0;
  for (sp_matrix* m : {p.row.get(), p.col.get()}) {
    for (int nt : {1, 3}) {
      std::vector<float> gx(p.nba), gty(p.nxy);
      ASSERT_EQ(sp3_proj(gx.data(), x.data(), m, 1, 0, 1, nt, 0), 1);
      ASSERT_EQ(sp3_back(gty.data(), y.data(), nullptr, m, nullptr, 1, 0, 1, nt, 0), 1);
      EXPECT_LT(testing_util::adjoint_mismatch(gx, y, x, gty), 1e-5) << m->group_type << " " << nt;
    }
  }
  // The check itself notices a transposed index.
  std::vector<float> gx(p.nba), gty(p.nxy);
  ASSERT_EQ(sp3_proj(gx.data(), x.data(), p.row.get(), 1, 0, 1, 1, 0), 1);
  ASSERT_EQ(sp3_back(gty.data(), y.data(), nullptr, p.row.get(), nullptr, 1, 0, 1, 1, 0), 1);
  std::swap(gty[0], gty[1]);
  EXPECT_GT(testing_util::adjoint_mismatch(gx, y, x, gty), 1e-4);
}

TEST(Drivers, GtDG) {
  Pair p(random_dense(5, 4, 6, 3, 14, 0.35));
  const int nz = 2;
  auto x = randn(nz * p.nxy, 1), dd = randn(nz * p.nba, 2);
  for (const float* d : {static_cast<const float*>(nullptr), static_cast<const float*>(dd.data())}) {
    std::vector<float> want(nz * p.nxy);
    for (int z = 0; z < nz; ++z) {  // dense double reference
      std::vector<double> gx(p.nba);
      for (size_t j = 0; j < p.nxy; ++j)
        for (auto [i, v] : p.d.cols[j]) gx[i] += double(v) * x[z * p.nxy + j];
      for (size_t j = 0; j < p.nxy; ++j) {
        double s = 0;
        for (auto [i, v] : p.d.cols[j]) s += double(v) * gx[i] * (d ? d[z * p.nba + i] : 1.0);
        want[z * p.nxy + j] = float(s);
      }
    }
    for (sp_matrix* m : {p.row.get(), p.col.get()}) {
      std::vector<float> out(nz * p.nxy, 1.0f), work(p.nba);
      ASSERT_EQ(sp_gtdg(out.data(), x.data(), d, work.data(), m, nz, 0), 1);
      for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], want[k], 2e-5 * (1 + std::fabs(want[k]))) << k;
      ASSERT_EQ(sp_gtdg(out.data(), x.data(), d, work.data(), m, nz, 1), 1);
      for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], 2 * want[k], 4e-5 * (1 + std::fabs(want[k]))) << k;
    }
  }
  std::vector<float> out(p.nxy), work(p.nba);
  std::string err = stderr_of([&] { EXPECT_EQ(sp_gtdg(out.data(), x.data(), nullptr, work.data(), p.row.get(), 1, 2), 0); });
  EXPECT_NE(err.find(": not done\n"), std::string::npos) << err;
}

TEST(Drivers, RefusalsBeforeAnyWork) {
  Pair p(random_dense(4, 4, 4, 4, 3, 0.3));
  std::vector<float> x(p.nxy, 1.0f), y(p.nba, 1.0f), out(p.nba, 6.0f), img(p.nxy, 6.0f);
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* text;
  };
  sp_matrix* r = p.row.get();
  std::vector<Case> cases = {
      {"proj 0 threads", [&] { return sp3_proj(out.data(), x.data(), r, 1, 0, 1, 0, 0); }, "nthread=0, need at least 1"},
      {"back -1 threads", [&] { return sp3_back(img.data(), y.data(), nullptr, r, nullptr, 1, 0, 1, -1, 0); },
       "nthread=-1, need at least 1"},
      {"nblock 0", [&] { return sp3_proj(out.data(), x.data(), r, 1, 0, 0, 2, 0); }, "bad block iblock=0 nblock=0"},
      {"iblock -1", [&] { return sp3_back(img.data(), y.data(), nullptr, r, nullptr, 1, -1, 2, 1, 0); },
       "bad block iblock=-1 nblock=2"},
      {"subset past na", [&] { return sp_proj_subset(out.data(), x.data(), r, 1, 0, 1, 5); },
       "bad block start=0 inc=1 end=5 (na=4)"},
  };
  for (auto& c : cases) {
    int ok = 1;
    std::string err = stderr_of([&] { ok = c.call(); });
    EXPECT_EQ(ok, 0) << c.what;
    EXPECT_NE(err.find(c.text), std::string::npos) << c.what << ": " << err;
  }
  // A bump or otherwise unreadable matrix is refused by every driver.
  p.row->group_type = sp_group_bump;
  std::string err = stderr_of([&] {
    EXPECT_EQ(sp3_proj(out.data(), x.data(), r, 1, 0, 1, 1, 0), 0);
    EXPECT_EQ(sp3_back(img.data(), y.data(), nullptr, r, nullptr, 1, 0, 1, 2, 0), 0);
    EXPECT_EQ(sp_project(out.data(), x.data(), r, 0), 0);
    EXPECT_EQ(sp_back_project2_2z(r, img.data(), y.data(), 0, 1), 0);
  });
  p.row->group_type = sp_group_row;
  EXPECT_NE(err.find("cannot apply a matrix of bump grouping"), std::string::npos) << err;
  EXPECT_EQ(out, std::vector<float>(p.nba, 6.0f));
  EXPECT_EQ(img, std::vector<float>(p.nxy, 6.0f));
}
