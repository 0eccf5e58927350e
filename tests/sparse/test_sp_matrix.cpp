// The sparse-matrix record in memory: allocation limits, release, summary,
// finishing, zero removal, layout checks, transposition and the further
// group operations.
#include <random>

#include "sparse/sp_fixture.h"

using namespace spt;

namespace {

// Dense nrow x ncol image of a row- or column-grouped matrix.
std::vector<std::vector<float>> dense(const sp_matrix* sp) {
  // The image has one row per ray (nb·na) and one column per pixel (nx·ny), whichever grouping the
  // matrix uses, so a matrix and its transpose give the same image.
  size_t nrow = size_t(sp->nb) * sp->na, ncol = size_t(sp->nx) * sp->ny;
  std::vector<std::vector<float>> d(nrow, std::vector<float>(ncol));
  // When row-grouped, group k is row k and each entry (i, v) lands at d[k][i]; otherwise group k
  // is column k and the entry lands at d[i][k]. Values are added rather than assigned, so a
  // repeated index within one group sums into one cell.
  auto g = groups_of(sp);
  for (size_t k = 0; k < g.size(); ++k)
    for (auto [i, v] : g[k]) (sp->group_type == sp_group_row ? d[k][i] : d[i][k]) += v;
  return d;
}

// A column-grouped matrix with random sparse columns, each sorted by ray,
// and a few pixels outside the support.
Matrix random_columns(int nx, int ny, int nb, int na, unsigned seed) {
  // A fixed seed makes each test call produce the same matrix, so a failure can be repeated.
  std::mt19937 rng(seed);
  int nxy = nx * ny, nba = nb * na;
  Groups g(static_cast<size_t>(nxy));
  std::vector<uint8_t> support(size_t(nxy), 1);
  for (int j = 0; j < nxy; ++j) {
    // About one pixel in five is left outside the support, and its column stays empty.
    if (rng() % 5 == 0) {
      support[size_t(j)] = 0;
      continue;
    }
    // Rays are visited in ascending order, so each column comes out sorted. Every kept value lies
    // in [0.1, 2), so no zero weights appear.
    for (int i = 0; i < nba; ++i)
      if (rng() % 3 == 0) g[size_t(j)].push_back({uint32_t(i), std::uniform_real_distribution<float>(0.1f, 2)(rng)});
  }
  return build(sp_group_col, nx, ny, nb, na, g, support);
}

}  // namespace

TEST(SpAlloc, IndexRangeLimitsAndBumpCount) {
  // Index limits follow from these cases. With row grouping the index is a pixel, capped at 65536
  // for uint2 (256·256 passes, 257·256 = 65792 fails). With column grouping it is a ray, capped at
  // 4096·4096 = 16777216 for uint4. A bump matrix needs ncol_used between 1 and nx·ny = 16.
  struct Case {
    int32_t group, index_type;
    int nx, ny, nb, na, ncol_used;
    const char* fail;  // null: accepted
  } cases[] = {
      {sp_group_row, sp_index_uint2, 256, 256, 4, 3, 0, nullptr},
      {sp_group_row, sp_index_uint2, 257, 256, 4, 3, 0, "nindex 65792 too large"},
      {sp_group_col, sp_index_uint2, 4, 4, 256, 256, 0, nullptr},
      {sp_group_col, sp_index_uint4, 4, 4, 4096, 4096, 0, nullptr},
      {sp_group_col, sp_index_uint4, 4, 4, 4097, 4096, 0, "nindex 16781312 too large"},
      {sp_group_col, 5, 4, 4, 4, 4, 0, "invalid index 5"},
      {sp_group_bump, sp_index_uint4, 4, 4, 4, 4, 0, "ncol_used 0 bug"},
      {sp_group_bump, sp_index_uint4, 4, 4, 4, 4, 17, "ncol_used 17 bug"},
      {sp_group_bump, sp_index_uint4, 4, 4, 4, 4, 16, nullptr},
      {sp_group_col, sp_index_uint4, 0, 4, 4, 4, 0, "bad size nx=0 ny=4 nb=4 na=4"},
      // 2^62 row groups: the byte count must be refused, not wrapped.
      {sp_group_row, sp_index_uint4, 1, 1, INT32_MAX, INT32_MAX, 0, "io_mem_alloc(4611686014132420609,4)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.fail ? c.fail : "accepted");
    // Counting live blocks before and after each case shows that each allocation, including one
    // abandoned by a failure, is released.
    long before = live_blocks();
    Matrix sp(sp_new("sp"));
    sp->group_type = c.group, sp->index_type = c.index_type, sp->value_type = sp_value_float4;
    sp->nx = c.nx, sp->ny = c.ny, sp->nb = c.nb, sp->na = c.na, sp->ncol_used = c.ncol_used, sp->nwt = 10;
    int ok = 0;
    // Failures are reported on stderr, so stderr is captured and checked for both the "FAIL
    // sp,alloc" prefix and the expected message.
    std::string err = stderr_of([&] { ok = sp_alloc(sp.get()); });
    if (c.fail) {
      EXPECT_EQ(ok, 0);
      EXPECT_NE(err.find(std::string("FAIL sp,alloc ") ), std::string::npos) << err;
      EXPECT_NE(err.find(std::string(": ") + c.fail + "\n"), std::string::npos) << err;
    } else {
      EXPECT_EQ(ok, 1) << err;
      // Only a bump matrix gets the logical-group table.
      EXPECT_EQ(sp->logical_group != nullptr, c.group == sp_group_bump);
      // The support starts cleared; its last pixel, nx·ny − 1, is checked.
      EXPECT_EQ(sp->support[c.nx * c.ny - 1], 0);
    }
    sp.reset();  // frees whatever was allocated before a failure
    EXPECT_EQ(live_blocks(), before);
  }
}

// With all four pixels outside the support and no weights, the index and value arrays are still
// allocated, and the index-range check passes.
TEST(SpAlloc, EmptyMatrixGetsValidArrays) {
  Matrix sp = build(sp_group_col, 2, 2, 3, 2, Groups(4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(sp->nwt, 0);
  EXPECT_NE(sp->index, nullptr);
  EXPECT_NE(sp->value, nullptr);
  EXPECT_EQ(sp->ncol_used, 0);
  EXPECT_EQ(sp->nrow_used, 0);
  EXPECT_EQ(sp_check_index_range(sp.get()), 1);
}

TEST(SpAlloc, FreeOfViewLeavesBorrowedArraysAndZeroesRecord) {
  std::vector<uint8_t> support{1, 0, 1};
  std::vector<int32_t> length{1, 0, 1}, offset{0, 1, 1};
  std::vector<uint32_t> index{0, 1};
  std::vector<float> value{1.5f, 2.5f};
  long before = live_blocks();
  // Every array of this record points into the vectors above. Only the argument text and the
  // sp_alloc_opt block are heap allocations.
  sp_matrix view{};
  view.group_type = sp_group_col, view.index_type = sp_index_uint4, view.nx = 3, view.ny = 1;
  view.nb = 2, view.na = 1, view.nwt = 2;
  view.support = support.data(), view.length = length.data(), view.offset = offset.data();
  view.index = index.data(), view.value = value.data();
  const char* lines[] = {"nx\t3"};
  view.arg = arg_create(lines, 1, 0);  // owned by the view
  ASSERT_EQ(sp_alloc_opt(&view), 1);    // owned by the view
  // Freeing in sp_borrowed mode releases only the blocks the view owns. It zeroes the whole
  // header, and the borrowed vectors keep their contents.
  EXPECT_EQ(sp_free_mem(&view, sp_borrowed), 1);
  EXPECT_EQ(header(&view), std::vector<uint8_t>(sp_header_size, 0));
  EXPECT_EQ(view.support, nullptr);
  EXPECT_EQ(view.arg, nullptr);
  EXPECT_EQ(live_blocks(), before);
  EXPECT_EQ(support, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(value, (std::vector<float>{1.5f, 2.5f}));
}

TEST(SpMatrix, SparseMem) {
  sp_matrix sp{};
  sp.group_type = sp_group_row, sp.index_type = sp_index_uint4, sp.value_type = sp_value_float4;
  sp.nx = sp.ny = sp.nb = 128, sp.na = 60, sp.nwt = 1000000;
  // Row grouping has 128·60 = 7680 groups: 16384 support bytes + 8·7680 for length and offset +
  // 8·1000000 for index and value = 8077824.
  EXPECT_EQ(sp_sparse_mem(&sp), 8077824);
  sp.group_type = sp_group_bump, sp.ncol_used = 100;  // nx·ny groups, 100·60 index pairs, the table
  // A bump matrix stores no index per weight. Its count is support, length and offset per pixel, 4
  // bytes per value, 100 used columns times 60 angles index pairs at 4 bytes, and a 4-byte table
  // entry per pixel.
  EXPECT_EQ(sp_sparse_mem(&sp), 16384 + 8 * 16384 + 4000000 + 4 * 6000 + 4 * 16384);
}

TEST(SpMatrix, Summary) {
  Matrix sp = build(sp_group_col, 3, 2, 4, 2, {{{0, 1.f}, {5, 2.f}}, {}, {{7, 0.5f}}, {}, {}, {}},
                    {1, 0, 1, 0, 0, 0});
  std::string out = stdout_of([&] { sp_print(stdout, sp.get()); });
  // Columns 0 and 2 hold rays 0, 5 and 7, so three rows and two columns are used. Three weights
  // over 3·2 = 6 gives 50%.
  EXPECT_EQ(out,
            "group_type=1=col index_type=1=uint4 value_type=0=float4\n"
            "nx=3 ny=2 nb=4 na=2 nxy=6 nba=8\n"
            "nrow=8 ncol=6 nrow_used=3 ncol_used=2\n"
            "min_index=0 max_index=7, min_wt=0.5 max_wt=2 total=3.5\n"
            "nwt_index=3 nwt_value=3 full=6 pcnt=50%, 75% of nearest neighbor\n");

  // Denominators of zero count as one; unknown codes print "?".
  sp->ncol_used = 0;
  // Neither 1 as a value type nor 9 as a grouping names a known code.
  sp->value_type = 1;
  sp->group_type = 9;
  out = stdout_of([&] { sp_print(stdout, sp.get()); });
  EXPECT_NE(out.find("group_type=9=? index_type=1=uint4 value_type=1=?\n"), std::string::npos) << out;
  EXPECT_NE(out.find("full=0 pcnt=300%, 300% of nearest neighbor\n"), std::string::npos) << out;
  // The valid codes are put back before the matrix is released.
  sp->group_type = sp_group_col, sp->value_type = sp_value_float4;
}

TEST(SpFinal, EliminatesZeroWeightsAndSetsCounts) {
  // Three zero weights among six; pixel 1 is outside the support.
  Groups g{{{0, 1.f}, {2, 0.f}, {3, 2.f}}, {}, {{1, 0.f}, {4, 0.f}}, {{5, 3.f}}};
  // The matrix is built unfinished, so sp_final does the zero removal and the counting.
  Matrix sp = build(sp_group_col, 2, 2, 3, 2, g, {1, 0, 1, 1}, {}, false);
  int ok = 0;
  std::string out = stdout_of([&] { ok = sp_final(sp.get(), 3, 1); });
  EXPECT_EQ(ok, 1);
  EXPECT_NE(out.find("Note sp,write "), std::string::npos);
  // The count passed to sp_final matches the three zeros, so only the note appears.
  EXPECT_NE(out.find(": Eliminating 3 zero weights\n"), std::string::npos) << out;
  EXPECT_EQ(sp->nwt, 3);
  EXPECT_EQ(groups_of(sp.get()), (Groups{{{0, 1.f}, {3, 2.f}}, {}, {}, {{5, 3.f}}}));
  EXPECT_EQ(sp_check_sublists(sp.get()), 1);
  EXPECT_EQ(sp->min_index, 0);
  EXPECT_EQ(sp->max_index, 5);
  // Column 2 lost both its weights yet still counts, so ncol_used follows the support (pixels 0, 2
  // and 3), not the non-empty groups.
  EXPECT_EQ(sp->ncol_used, 3);
  // The surviving rays are 0, 3 and 5.
  EXPECT_EQ(sp->nrow_used, 3);
}

TEST(SpFinal, RefusesIndexAtOrBeyondRange) {
  struct Case {
    int32_t group;
    uint32_t index;
    const char* note;
    const char* fail;
  } cases[] = {
      {sp_group_row, 6, "min=0 max=6", "bad index calculations, nindex=6!!!"},   // pixel nx·ny
      {sp_group_col, 8, "min=0 max=8", "bad index calculations, nindex=8!!!"},   // ray nb·na
      {sp_group_col, 0x80000000u, "min=0 max=-2147483648", "bad index calculations, nindex=8!!!"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.fail);
    // There is one group per ray (8) when row-grouped and one per pixel (6) when column-grouped.
    Groups g(c.group == sp_group_row ? 8 : 6);
    g[0] = {{0, 1.f}, {c.index, 1.f}};
    Matrix sp = build(c.group, 3, 2, 4, 2, g, {}, {}, false);
    int ok = 1;
    // The min/max note goes to stdout and the failure to stderr, so both streams are captured
    // around one call.
    std::string out, err = stderr_of([&] { out = stdout_of([&] { ok = sp_final(sp.get(), 0, 0); }); });
    EXPECT_EQ(ok, 0);
    EXPECT_NE(out.find(std::string(": ") + c.note + "\n"), std::string::npos) << out;
    EXPECT_NE(err.find(std::string(": ") + c.fail + "\n"), std::string::npos) << err;
  }
}

TEST(SpFinal, BumpKeepsZeroWeights) {
  // A bump matrix keeps its runs whole: zero weights stay, with a warning
  // instead of the zero removal that only rows and columns support.
  Matrix sp(sp_new("sp"));
  sp->group_type = sp_group_bump, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  sp->nx = 2, sp->ny = 1, sp->nb = 3, sp->na = 2, sp->ncol_used = 2, sp->nwt = 4;
  ASSERT_EQ(sp_alloc(sp.get()), 1);
  // Both pixels are marked before the table is filled, matching ncol_used = 2.
  sp->support[0] = sp->support[1] = 1;
  ASSERT_EQ(sp_fill_logical_group(sp.get()), 1);
  // Pixel 0: rays 0,1 then ray 4; pixel 1: no ray at angle 0, ray 5.
  const uint8_t pairs[] = {2, 0, 1, 2, 0, 0, 1, 5};
  std::memcpy(sp->index, pairs, sizeof pairs);
  // Pixel 0 owns the first three weights, including the zero at value position 1. Pixel 1 owns the
  // fourth.
  const int32_t len[] = {3, 1}, off[] = {0, 3};
  std::memcpy(sp->length, len, sizeof len), std::memcpy(sp->offset, off, sizeof off);
  const float v[] = {1, 0, 2, 3};
  std::memcpy(sp->value, v, sizeof v);
  int ok = 0;
  std::string err = stderr_of([&] { ok = sp_final(sp.get(), 1, 0); });
  EXPECT_EQ(ok, 1) << err;
  EXPECT_NE(err.find("WARN sp,write "), std::string::npos) << err;
  // The zero weight is still counted: four weights in, four out.
  EXPECT_EQ(sp->nwt, 4);
  EXPECT_EQ(sp->nrow_used, 4);  // rays 0, 1, 4, 5
  EXPECT_EQ(sp->min_index, 0);
  EXPECT_EQ(sp->max_index, 5);
  EXPECT_EQ(sp_check_index_range(sp.get()), 1);
}

TEST(SpUsed, RowCountsOfEachGrouping) {
  Groups cols{{{0, 1.f}, {6, 1.f}}, {{6, 2.f}}, {}, {{1, 1.f}}};
  Matrix col = build(sp_group_col, 2, 2, 4, 2, cols);
  // The used rays are 0, 6 and 1, and ray 6 appears twice but is counted once. All four pixels
  // count as used columns, including the empty one.
  EXPECT_EQ(col->nrow_used, 3);
  EXPECT_EQ(col->ncol_used, 4);
  Matrix row(sp_reverse_grouping_start(col.get(), 0));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->nrow_used, 3);
  // The given byte array has two non-zero entries, so ncol_used becomes 2. That shows the count
  // comes from the array passed in, not from the matrix's own support.
  sp_set_ncol_used(row.get(), std::vector<uint8_t>{0, 3, 0, 1}.data());
  EXPECT_EQ(row->ncol_used, 2);
}

TEST(SpZeros, CompactsGroupsInPlace) {
  Matrix sp = build(sp_group_col, 2, 1, 4, 1, {{{0, 1.f}, {1, 0.f}, {2, 3.f}}, {{1, 0.f}, {3, 0.f}}}, {}, {}, false);
  std::string err = stderr_of([&] { sp_zeros(sp.get(), 3, 0); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(sp->nwt, 2);
  // Group 0 keeps two of its three entries. Group 1 loses both, and its offset moves to 2, where
  // the packed data ends.
  EXPECT_EQ(sp->length[0], 2);
  EXPECT_EQ(sp->length[1], 0);
  EXPECT_EQ(sp->offset[0], 0);
  EXPECT_EQ(sp->offset[1], 2);
  EXPECT_EQ(groups_of(sp.get()), (Groups{{{0, 1.f}, {2, 3.f}}, {}}));

  // A miscount is reported and the result kept.
  Matrix other = build(sp_group_col, 2, 1, 4, 1, {{{0, 0.f}}, {{1, 1.f}}}, {}, {}, false);
  // Two zeros are claimed but only one exists. The mismatch is reported, and the single zero is
  // still removed.
  err = stderr_of([&] { sp_zeros(other.get(), 2, 0); });
  EXPECT_NE(err.find(": nzero=2, nfound=1, bug?\n"), std::string::npos) << err;
  EXPECT_EQ(groups_of(other.get()), (Groups{{}, {{1, 1.f}}}));
}

TEST(SpSublists, NamesTheFirstInconsistency) {
  struct Case {
    std::vector<int32_t> length, offset;
    int nwt;
    const char* fail;
  } cases[] = {
      {{4, 3, 1}, {0, 4, 6}, 8, "length / offset inconsistent 2"},
      {{4, 3, 1}, {1, 5, 8}, 9, "First offset != 0"},
      {{4, 3, 1}, {0, 4, 7}, 9, "last length 1 inconsistent with 2"},
      {{4, 3, 1}, {0, 4, 7}, 8, nullptr},
  };
  for (auto& c : cases) {
    sp_matrix sp{};
    // Column grouping with nx·ny = 3 gives three groups to check.
    sp.group_type = sp_group_col, sp.nx = 3, sp.ny = 1, sp.nwt = c.nwt;
    sp.length = c.length.data(), sp.offset = c.offset.data();
    int ok = 0;
    std::string err = stderr_of([&] { ok = sp_check_sublists(&sp); });
    EXPECT_EQ(ok, c.fail ? 0 : 1);
    if (c.fail) {
      EXPECT_NE(err.find(std::string(": ") + c.fail + "\n"), std::string::npos) << err;
    }
  }
}

TEST(SpReverse, TransposeMatchesDenseAndTwiceGivesOriginal) {
  const char* text[] = {"nx\t5", "system\t3"};
  Matrix col = random_columns(5, 4, 6, 3, 7);
  col->arg = arg_create(text, 2, 0);
  // The count is taken after the text is attached, so only the transposes' own blocks are
  // measured.
  long before = live_blocks();

  sp_matrix* row = sp_reverse_grouping_start(col.get(), 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->group_type, sp_group_row);
  EXPECT_EQ(dense(row), dense(col.get()));
  EXPECT_EQ(sp_check_order(row), 1);  // destination groups come out sorted
  // The transpose shares the source's argument text rather than copying it.
  EXPECT_EQ(row->arg, col->arg);
  EXPECT_EQ(row->nrow_used, col->nrow_used);
  EXPECT_EQ(row->ncol_used, col->ncol_used);

  sp_matrix* back = sp_reverse_grouping_start(row, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(groups_of(back), groups_of(col.get()));
  // nx·ny = 20 support bytes are compared.
  EXPECT_EQ(bytes(back->support, 20), bytes(col->support, 20));
  EXPECT_EQ(header(back), header(col.get()));

  // Finishing each transpose releases its arrays, but not the shared text, which the source still
  // reads below.
  EXPECT_EQ(sp_reverse_grouping_finish(back), 1);
  EXPECT_EQ(sp_reverse_grouping_finish(row), 1);
  EXPECT_EQ(live_blocks(), before);
  // The source's text survives the release of its transposes.
  int nx = 0;
  EXPECT_EQ(arg_get_int(&nx, "nx", col->arg, 0, 0), 1);
  EXPECT_EQ(nx, 5);
}

TEST(SpReverse, UnsortedColumnComesBackSorted) {
  Groups g(2);
  // Column 0 lists ray 7 before ray 3.
  g[0] = {{7, 1.f}, {3, 2.f}};
  Matrix col = build(sp_group_col, 2, 1, 4, 2, g);
  Matrix row(sp_reverse_grouping_start(col.get(), 0));
  ASSERT_TRUE(row);
  auto rows = groups_of(row.get());
  // Each ray becomes a row holding pixel 0, and transposing back puts ray 3 first.
  EXPECT_EQ(rows[3], (std::vector<Entry>{{0, 2.f}}));
  EXPECT_EQ(rows[7], (std::vector<Entry>{{0, 1.f}}));
  Matrix back(sp_reverse_grouping_start(row.get(), 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(groups_of(back.get())[0], (std::vector<Entry>{{3, 2.f}, {7, 1.f}}));
}

TEST(SpReverse, RefusesBumpAndReleasesEverything) {
  long before = live_blocks();
  Matrix sp(sp_new("sp"));
  sp->group_type = sp_group_bump, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  // ncol_used equals nx·ny = 4, so the allocation passes before the transpose is refused.
  sp->nx = sp->ny = sp->nb = sp->na = 2, sp->ncol_used = 4;
  ASSERT_EQ(sp_alloc(sp.get()), 1);
  sp_matrix* t = nullptr;
  std::string err = stderr_of([&] { t = sp_reverse_grouping_start(sp.get(), 0); });
  EXPECT_EQ(t, nullptr);
  EXPECT_NE(err.find("FAIL sp,rev "), std::string::npos);
  EXPECT_NE(err.find(": cannot transpose grouping 2\n"), std::string::npos) << err;
  sp.reset();
  EXPECT_EQ(live_blocks(), before);

  // A source of another index type fails after the new arrays exist; they
  // are released with the record.
  Matrix small = build(sp_group_col, 2, 1, 2, 1, {{{0, 1.f}}, {}});
  // The data was built as uint4. Setting uint2 makes the work step refuse it after the transpose's
  // arrays are allocated.
  small->index_type = sp_index_uint2;
  before = live_blocks();
  err = stderr_of([&] { t = sp_reverse_grouping_start(small.get(), 0); });
  EXPECT_EQ(t, nullptr);
  EXPECT_NE(err.find(": not done\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": sp_reverse_grouping_work\n"), std::string::npos) << err;
  EXPECT_EQ(live_blocks(), before);
  // The real index type is restored before the matrix is released.
  small->index_type = sp_index_uint4;
}

TEST(SpFurther, OrderValueRangeDiagonalStrip) {
  // A square 2x2-pixel / 4-ray row matrix.
  Groups g{{{1, 2.f}, {0, 5.f}}, {{1, 1.f}}, {{0, 4.f}, {2, 3.f}, {3, 0.5f}}, {}};
  // nx·ny = 4 pixels match nb·na = 4 rays, so the diagonal is defined.
  Matrix sp = build(sp_group_row, 2, 2, 2, 2, g);

  std::string err = stderr_of([&] { EXPECT_EQ(sp_check_order(sp.get()), 0); });
  // Group 0 lists index 1 before 0, so the report points at group 0, weight 1.
  EXPECT_NE(err.find(": length=2, i0=1 i1=0 ig=0 iw=1\n"), std::string::npos) << err;

  sp_min_max_value(sp.get());
  // The weights are 2, 5, 1, 4, 3 and 0.5, which sum to 15.5.
  EXPECT_EQ(sp->max_wt, 5.f);
  EXPECT_EQ(sp->min_wt, 0.5f);
  EXPECT_EQ(sp->total, 15.5f);

  // Group 0 gets its diagonal entry first; group 2 has no entry 2 first...
  EXPECT_EQ(sp_group_diag_first(0, sp.get()), 1);
  EXPECT_EQ(groups_of(sp.get())[0], (std::vector<Entry>{{0, 5.f}, {1, 2.f}}));
  // Group 3 is empty, yet the pass still succeeds. Group 2 gets index 2 brought to the front.
  EXPECT_EQ(sp_diag_first(sp.get()), 1);
  EXPECT_EQ(groups_of(sp.get())[2], (std::vector<Entry>{{2, 3.f}, {0, 4.f}, {3, 0.5f}}));
  // ... and group 1 lacking its diagonal fails once it is taken away.
  sp_index4(sp.get())[sp->offset[1]] = 0;
  err = stderr_of([&] { EXPECT_EQ(sp_diag_first(sp.get()), 0); });
  EXPECT_NE(err.find(": no diagonal\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": sp_group_diag_first(1)\n"), std::string::npos) << err;

  std::string out = stdout_of([&] { sp_strip(sp.get(), 0, 1); });
  // Index 0 is present once in each of groups 0, 1 and 2, so three entries are stripped.
  EXPECT_NE(out.find(": index = 0, nstrip = 3\n"), std::string::npos) << out;
  EXPECT_EQ(sp->length[0], 1);
  EXPECT_EQ(sp->length[1], 0);
  EXPECT_EQ(sp->length[2], 2);
  // Stripping shortens lengths without repacking, so group 2 still starts at 3 and keeps the order
  // of its remaining entries.
  EXPECT_EQ(sp->offset[2], 3);  // offsets stay
  EXPECT_EQ(groups_of(sp.get())[2], (std::vector<Entry>{{2, 3.f}, {3, 0.5f}}));

  // Three pixels against two rays are not square, so the diagonal pass is refused before it looks
  // at any group.
  Matrix nonsquare = build(sp_group_row, 3, 1, 2, 1, {{}, {}});
  err = stderr_of([&] { EXPECT_EQ(sp_diag_first(nonsquare.get()), 0); });
  EXPECT_NE(err.find(": nonsense for nonsquare\n"), std::string::npos) << err;
}
