// The generator: the stored matrix against the model evaluated directly, in
// column, row and bump grouping; weight invariants of the models; zero
// weights; notes and warnings; failure chains; description files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <unistd.h>

#include "gen_fixture.h"
#include "io/univ/io_mem.h"
#include "util/memory.h"

using namespace gent;

namespace {

// Holds the generated matrix, which is null on failure, together with the captured stdout and
// stderr.
struct Gen {
  Matrix sp;
  std::string out, err;
};

// Builds the description text and calls gen_sp_arg. The caller's mask size, or -1 when there is no
// mask, is passed as well, so the generator can check the mask against nx*ny; the 47-byte case
// below relies on this.
Gen generate(const std::vector<std::string>& lines, const char* group, const std::vector<uint8_t>* support = nullptr,
             int chat = 0, const char* support_arg = nullptr) {
  Text t = text(lines);
  Gen g;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  g.sp.reset(gen_sp_arg(t.get(), group, support_arg, nullptr, support ? support->data() : nullptr, chat,
                        support ? long(support->size()) : -1));
  g.err = testing::internal::GetCapturedStderr();
  g.out = testing::internal::GetCapturedStdout();
  return g;
}

// A support with holes: every pixel but a few scattered ones.
std::vector<uint8_t> holes(int nx, int ny) {
  // Clears every fifth pixel: on an 8 by 6 image those are indices 0, 5, ..., 45, so 10 zeros and
  // 38 ones.
  std::vector<uint8_t> m(size_t(nx) * ny, 1);
  for (size_t j = 0; j < m.size(); j += 5) m[j] = 0;
  return m;
}

}  // namespace

TEST(GenSys, EveryGroupingStoresTheModelsWeights) {
  // One geometry per model, off-centre and with odd offsets, so that rows
  // and columns are all distinct.
  const std::vector<std::pair<int, std::vector<std::string>>> geoms = {
      {2, {"strip_width 0.8", "center_x 0.2", "offset_odd 0.3"}},
      {2, {"strip_width 0", "ray_spacing 0.9"}},
      {5, {"center_y -0.3"}},
      {9, {"offset_even -0.25", "stretch 1.1 0.9"}},
      {11, {"center_x 0.4", "scale 2"}},
  };
  const auto mask = holes(8, 6);
  for (auto& [sys, keys] : geoms) {
    Model ref(sys, parallel(sys, keys));
    ASSERT_TRUE(ref.ok);
    // The reference is a dense matrix computed straight from the model, restricted to the holed
    // mask. Every grouping must reproduce it.
    const auto want = ref.dense(mask);
    // Collects the expected statistics: the count of nonzero weights, the rays with any weight,
    // the largest and smallest nonzero weight, and the sum.
    size_t nonzero = 0, rows_used = 0;
    float hi = 0, lo = 1e30f;
    double total = 0;
    for (auto& row : want) {
      bool used = false;
      for (float v : row)
        if (v != 0) ++nonzero, used = true, hi = std::max(hi, v), lo = std::min(lo, v), total += v;
      rows_used += used;
    }

    // A null group is expected to behave like "col".
    for (const char* group : {"col", "row", "bump", static_cast<const char*>(nullptr)}) {
      Gen g = generate(parallel(sys, keys), group, &mask, 0, "support array");
      ASSERT_TRUE(g.sp) << sys << " " << (group ? group : "null") << "\n" << g.err;
      const sp_matrix* sp = g.sp.get();
      const std::string what = std::to_string(sys) + " " + (group ? group : "null");
      // The expected group_type codes are row 0, col 1 and bump 2, with null mapped to 1 like col.
      EXPECT_EQ(sp->group_type, !group ? 1 : std::string(group) == "row" ? 0 : std::string(group) == "col" ? 1 : 2);
      EXPECT_EQ(sp->index_type, 1);
      EXPECT_EQ(sp->value_type, 0);
      EXPECT_EQ(dense(sp), want) << what;
      EXPECT_EQ(std::vector<uint8_t>(sp->support, sp->support + 48), mask);
      EXPECT_EQ(sp->ncol_used, int(std::count(mask.begin(), mask.end(), 1)));
      EXPECT_EQ(sp->nrow_used, int(rows_used)) << what;
      EXPECT_EQ(sp->max_wt, hi) << what;
      EXPECT_EQ(sp->min_wt, lo) << what;
      EXPECT_NEAR(sp->total, total, 1e-5 * total) << what;
      // Only the col and row groupings are expected to drop every zero, so nwt is checked against
      // the nonzero count for those two and not for bump.
      if (sp->group_type != sp_group_bump) {
        EXPECT_EQ(size_t(sp->nwt), nonzero) << what;  // zeros removed
      }
      // In col and bump grouping each pixel is a group, so every masked-out pixel must have length
      // 0. Row groups are rays, so this check does not apply to them.
      for (size_t j = 0; j < mask.size(); ++j) {
        if (!mask[j] && sp->group_type != sp_group_row) {
          EXPECT_EQ(sp->length[j], 0);
        }
      }
      ASSERT_NE(sp->arg, nullptr);
      // The matrix must keep its description, with one line for each input line.
      EXPECT_EQ(sp->arg->nline, int(parallel(sys, keys).size()));
    }
  }
}

TEST(GenSys, WeightInvariantsPerPixelAndAngle) {
  struct Case {
    int sys;
    std::vector<std::string> keys;
    // The expected sum of the scaled weights of one pixel at one angle.
    double sum;  // scaled weights of one pixel at one angle
    // The largest number of bins one pixel may touch at one angle.
    int max_bins;
  } cases[] = {
      // Strip width = ray spacing = pixel size: the whole footprint, area 1, scaled by 1/na.
      {2, {"pixel_size 0.5", "ray_spacing 0.5"}, 1.0 / 7, 3},
      {2, {"orbit 360", "orbit_start 7"}, 1.0 / 7, 3},
      {9, {"offset_odd 0.4"}, M_PI, 2},
      {9, {"ray_spacing 2", "pixel_size 2", "orbit_start 33"}, M_PI, 2},
      {11, {"orbit_start 21"}, 1, 1},
  };
  for (auto& c : cases) {
    Gen g = generate(parallel(c.sys, c.keys), "col");
    ASSERT_TRUE(g.sp) << g.err;
    const sp_matrix* sp = g.sp.get();
    // The index and value arrays are read as 4-byte entries.
    const uint32_t* idx = sp_index4(sp);
    const float* v = sp_value4(sp);
    for (int j = 0; j < 48; ++j) {
      std::vector<double> sum(7, 0.0);
      std::vector<int> n(7, 0);
      // Walks column j's entries from offset to offset+length. Dividing the ray index by 14 gives
      // the angle, assuming rays are numbered angle by angle with 14 bins each.
      for (int e = sp->offset[j]; e < sp->offset[j] + sp->length[j]; ++e) sum[idx[e] / 14] += v[e], ++n[idx[e] / 14];
      for (int ia = 0; ia < 7; ++ia) {
        EXPECT_NEAR(sum[size_t(ia)], c.sum, 1e-6 * c.sum) << c.sys << " j=" << j << " ia=" << ia;
        EXPECT_GE(n[size_t(ia)], 1);
        EXPECT_LE(n[size_t(ia)], c.max_bins);
        // For model 11 the sum must be exactly 1, not just close to it.
        if (c.sys == 11) {
          EXPECT_EQ(sum[size_t(ia)], 1);
        }
      }
    }
  }
}

TEST(GenSys, EmptySupportGivesAnEmptyValidMatrix) {
  std::vector<uint8_t> none(48, 0);
  for (const char* group : {"col", "row"}) {
    // An all-zero mask must still give a valid matrix with no weights, and every group's length
    // and offset must be 0.
    Gen g = generate(parallel(9, {"support array"}), group, &none);
    ASSERT_TRUE(g.sp) << g.err;
    EXPECT_EQ(g.sp->nwt, 0);
    EXPECT_EQ(g.sp->ncol_used, 0);
    EXPECT_EQ(g.sp->nrow_used, 0);
    for (int64_t k = 0; k < sp_ngroup(g.sp.get()); ++k) EXPECT_EQ(g.sp->length[k] + g.sp->offset[k], 0);
  }
}

TEST(GenSys, ZeroWeightsAreWarnedFourTimesThenRemoved) {
  // Model 2 at angle 0 with strip = spacing = pixel: each pixel sits on a
  // bin centre and touches its neighbours with weight 0.
  const std::vector<std::string> lines = {"nx 5", "ny 2", "nb 5", "na 1", "angles 0", "support all", "system 2"};
  // Chat 3 is used so that the zero-weight warnings and the elimination note are printed. The 10
  // pixels touch 2+3+3+3+2 = 13 bins per row, 26 in all. Of these, 16 are zero and 10 are ones.
  Gen g = generate(lines, "col", nullptr, 3);
  ASSERT_TRUE(g.sp) << g.err;
  // Pixels 0 and 4 lose the bin past the detector's edge: 1 + 2+2+2 + 1 zeros per row.
  EXPECT_EQ(count_of(g.err, "WARNING: weight 0: "), 4) << g.err;
  EXPECT_NE(g.err.find("WARNING: weight 0: iy=0 ix=0 ia=0 ib=1 bmin=0 bmax=2\n"), std::string::npos) << g.err;
  EXPECT_TRUE(has_line(g.err, "WARN", "gen-col", "last warning!")) << g.err;
  EXPECT_EQ(count_of(g.err, "last warning!"), 1);
  EXPECT_TRUE(has_line(g.err, "WARN", "gen-col", "Number of 0 weights was 16 out of 26 total!")) << g.err;
  EXPECT_TRUE(has_line(g.out, "Note", "sp,write", "Eliminating 16 zero weights")) << g.out;
  EXPECT_EQ(g.sp->nwt, 10);
  EXPECT_EQ(g.sp->min_wt, 1.0f / 1);
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(g.sp->length[j], 1);
    // After removal each pixel keeps one weight, in bin ix = j % 5, with value 1.
    EXPECT_EQ(sp_index4(g.sp.get())[j], uint32_t(j % 5));
    EXPECT_EQ(sp_value4(g.sp.get())[j], 1.0f);
  }
  // Row grouping removes them too.
  Gen r = generate(lines, "row");
  ASSERT_TRUE(r.sp);
  EXPECT_EQ(r.sp->nwt, 10);
}

// The fill runs on several threads: the matrix is the same bytes for any
// thread count, the warnings the same lines, and the rows are exactly the
// transpose of the columns (what regrouping a column fill gives).
TEST(GenSys, ThreadsGiveTheSameBytes) {
  // Serialises a matrix as its header bytes followed by the support, length, offset, index and
  // value arrays. Two matrices are equal here only if every byte matches.
  auto bytes = [](const sp_matrix* sp) {
    const int64_t nxy = int64_t(sp->nx) * sp->ny, ng = sp_ngroup(sp);
    std::vector<uint8_t> b(sp_header_bytes(sp), sp_header_bytes(sp) + sp_header_size);
    auto add = [&](const void* p, int64_t n) {
      const auto* q = static_cast<const uint8_t*>(p);
      b.insert(b.end(), q, q + n);
    };
    add(sp->support, nxy);
    add(sp->length, 4 * ng);
    add(sp->offset, 4 * ng);
    add(sp->index, 4 * int64_t(sp->nwt));
    add(sp->value, 4 * int64_t(sp->nwt));
    return b;
  };
  const std::vector<std::vector<std::string>> geoms = {
      {"nx 23", "ny 17", "nb 40", "na 13", "support array", "offset_even -0.25", "system 9"},
      {"nx 23", "ny 17", "nb 40", "na 13", "support array", "strip_width 1", "center_x 0.3", "system 2"},
      {"nx 9", "ny 3", "nb 9", "na 4", "support all", "angles 0 0 0 0", "system 2"},  // zero weights
  };
  const auto mask = holes(23, 17);
  // The previous thread setting is saved so it can be restored after the test.
  const int before = gen_set_threads(1);
  for (auto& lines : geoms) {
    SCOPED_TRACE(lines.back());
    // In each geometry, lines[4] is the support line.
    const bool all = lines[4] == "support all";  // else the mask with holes
    // This first run is thrown away. It uses up the once-only model warnings, so they do not
    // appear in the one-thread stderr while missing from the later runs.
    generate(lines, "col", all ? nullptr : &mask);  // once-only model warnings go here
    for (const char* group : {"col", "row"}) {
      SCOPED_TRACE(group);
      gen_set_threads(1);
      Gen one = generate(lines, group, all ? nullptr : &mask);
      ASSERT_TRUE(one.sp) << one.err;
      for (int nt : {2, 3, 7, 32}) {
        gen_set_threads(nt);
        Gen many = generate(lines, group, all ? nullptr : &mask);
        ASSERT_TRUE(many.sp) << many.err;
        EXPECT_EQ(bytes(many.sp.get()), bytes(one.sp.get())) << nt;
        // Beyond thread_cap the request is lowered, with one WARN first.
        std::string err = many.err;
        // Returns the integer after a key in the lines, or 0 when the key is absent.
        auto size_of = [&](const std::string& key) {
          for (auto& l : lines)
            if (l.rfind(key + " ", 0) == 0) return std::stoi(l.substr(key.size() + 1));
          return 0;
        };
        // The test expects a lowered request when nt is above thread_limit() or above the number
        // of work units: ny for col, na for row. The WARN line is then cut out of stderr before
        // comparing it with the one-thread output.
        if (nt > thread_limit() || nt > size_of(std::string(group) == "row" ? "na" : "ny")) {
          const size_t at = err.find(std::to_string(nt) + " threads lowered to");
          ASSERT_NE(at, std::string::npos) << err;
          // Removes the whole line that contains the message, including its newline. When the
          // message is on the first line, begin is npos and the cut starts at 0.
          const size_t begin = err.rfind('\n', at), end = err.find('\n', at);
          err.erase(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
        }
        EXPECT_EQ(err, one.err) << nt;
      }
    }
    gen_set_threads(3);
    Gen col = generate(lines, "col", all ? nullptr : &mask), row = generate(lines, "row", all ? nullptr : &mask);
    // Regrouping the column matrix must give exactly the bytes of the row-grouped fill.
    Matrix rev(sp_reverse_grouping_start(col.sp.get(), 0));
    ASSERT_TRUE(rev);
    // The two totals are summed in different orders, so they may differ in rounding. Copying the
    // total makes the byte compare fair, and the NEAR check covers the total itself.
    rev->total = row.sp->total;  // summed in another order
    EXPECT_EQ(bytes(row.sp.get()), bytes(rev.get()));
    EXPECT_NEAR(row.sp->total, col.sp->total, 1e-6 * col.sp->total);
    // rev's arg is the column matrix's text, so it is cleared before rev goes out of scope.
    rev->arg = nullptr;  // the source's text
  }
  gen_set_threads(before);
}

TEST(GenSys, CountingNotesAndAllocation) {
  // Model 11: one weight per pixel and angle.
  Gen g = generate(parallel(11, {"nx 4", "ny 3", "nb 9", "na 2"}), "col", nullptr, 3);
  ASSERT_TRUE(g.sp) << g.err;
  for (const char* note : {"24 weights counted", "nbin_max=1 nbin_avg=1", "0 0 0%", "1 24 100%",
                           "For set blocks: 0 extra weights, or 0%", "\tusing 0Mb but saving 0Mb"})
    EXPECT_TRUE(has_line(g.out, "Note", "gen-count", note)) << note << "\n" << g.out;
  EXPECT_TRUE(has_line(g.out, "Note", "gen-wt", "Allocating space for 24 weights, of possible 216.")) << g.out;
  EXPECT_EQ(g.sp->nwt, 24);
}

TEST(GenSys, ExtraLinesOnlyWarn) {
  // An unknown key only adds a WARN, and the matrix is still made.
  Gen g = generate(parallel(11, {"bogus 1"}), "col");
  ASSERT_TRUE(g.sp) << g.err;
  EXPECT_TRUE(has_line(g.err, "WARN", "gen-wt", "extra arguments - perhaps this should even be a Failure!")) << g.err;
  // Every key that is read counts as used.
  Gen clean = generate(parallel(2, {"strip_width 1", "tiny 0.01", "offset_even 0", "bin_max 14"}), "row");
  ASSERT_TRUE(clean.sp) << clean.err;
  EXPECT_EQ(clean.err.find("extra arguments"), std::string::npos) << clean.err;
}

TEST(GenSys, SupportSources) {
  std::vector<uint8_t> mine(48, 0);
  // The caller's mask has just two pixels set, 7 and 20.
  mine[7] = mine[20] = 1;
  // The caller's support text wins over the text's line; "support array"
  // and no line at all take the caller's mask.
  Gen a = generate(parallel(11), "col", &mine);  // text says "support all"
  ASSERT_TRUE(a.sp);
  // With no support argument, the text's "support all" line is used and the mask is ignored, so
  // all 48 pixels are used.
  EXPECT_EQ(a.sp->ncol_used, 48);
  Gen b = generate(parallel(11), "col", &mine, 0, "support array");
  ASSERT_TRUE(b.sp);
  EXPECT_EQ(b.sp->ncol_used, 2);
  // A rectangle with half widths 2 and 1 covers 4 columns by 2 rows, 8 pixels.
  Gen c = generate(parallel(11), "col", nullptr, 0, "support rect 0 0 2 1");
  ASSERT_TRUE(c.sp);
  EXPECT_EQ(c.sp->ncol_used, 8);
  std::vector<std::string> no_line;
  for (auto& l : parallel(11))
    if (l != "support all") no_line.push_back(l);
  Gen d = generate(no_line, "col", &mine);
  ASSERT_TRUE(d.sp);
  EXPECT_EQ(d.sp->ncol_used, 2);
  // Model 11 gives one weight per angle, so pixel 7 holds 7 weights and pixel 8, outside the mask,
  // holds none.
  EXPECT_EQ(d.sp->length[7], 7);
  EXPECT_EQ(d.sp->length[8], 0);
}

TEST(GenSys, FailureChainsLeakNothing) {
  std::vector<uint8_t> short_mask(47, 1);
  struct Case {
    std::vector<std::string> lines;
    const char* group;
    const std::vector<uint8_t>* support;
    std::vector<std::tuple<const char*, const char*, const char*>> lines_expected;  // kind, unit, text
  } cases[] = {
      {parallel(11), "Col", nullptr, {{"FAIL", "gen-sp", "group 'Col' not known"}}},
      {parallel(11, {"support array"}), "col", nullptr, {{"FAIL", "gen-sp", "support array requires support_in"}}},
      {parallel(11, {"support array of the caller"}), "col", nullptr,
       {{"FAIL", "gen-sp", "support array requires support_in"}}},
      {parallel(11, {"support array"}), "col", &short_mask,
       {{"FAIL", "gen-sp", "support_in has 47 bytes, not nx*ny = 48"}}},
      {parallel(11, {"support rect 0 0 9 1"}), "col", nullptr,
       {{"FAIL", "sp,support", "rect x dim cx=4 rx=9"}, {"FAIL", "gen-sp", "gen_support"}}},
      {{"ny 3", "system 11"}, "col", nullptr,
       {{"FAIL", "sp,arg", "key <nx> not found"}, {"FAIL", "gen-sp", "arg_get_int get nx"}}},
      {{"nx 0", "system 11"}, "col", nullptr, {{"FAIL", "gen-sp", "bad image size nx=0 ny=0"}}},
      {{"nx 4", "support all"}, "col", nullptr,
       {{"FAIL", "sp,arg", "key <system> not found"}, {"FAIL", "gen-sp", "arg_get_int no system type"}}},
      {parallel(19), "col", nullptr, {{"FAIL", "gen-wt", "Not implemented 19"}, {"FAIL", "gen-sp", "gen_geom_method"}}},
      {parallel(-1), "row", nullptr, {{"FAIL", "gen-sp", "gen_geom_method"}}},
      {parallel(5, {"offset_even 0.5"}), "col", nullptr,
       {{"FAIL", "sys05", "fix: offset not implemented"}, {"FAIL", "gen-wt", "geom->preset"}, {"FAIL", "gen-sp", "gen_wt"}}},
      {parallel(2, {"flip_y 3"}), "row", nullptr, {{"FAIL", "sys02", "flip_y = 3 ?"}, {"FAIL", "gen-wt", "geom->preset"}}},
      {parallel(9, {"nb 0"}), "col", nullptr, {{"FAIL", "sys09", "bad size nx=8 ny=6 nb=0 na=7"}, {"FAIL", "gen-wt", "geom->parse"}}},
      // A negative scale is only warned about; the first weight stops it.
      {parallel(11, {"scale -1"}), "col", nullptr,
       {{"WARN", "gen-wt", "scale = -1 is negative"}, {"FAIL", "gen-col", "value negative"}, {"FAIL", "gen-wt", "gen_col"}}},
      {parallel(11, {"scale -1"}), "row", nullptr, {{"FAIL", "gen-col", "value negative"}}},
      {parallel(11, {"scale -1"}), "bump", nullptr, {{"FAIL", "gen-bump", "value negative"}, {"FAIL", "gen-wt", "gen_bump"}}},
      {parallel(11, {"scale 0"}), "col", nullptr, {{"FAIL", "gen-wt", "scale = 0"}}},
      // Runs more than 254 rows apart do not fit the bump bytes.
      {parallel(11, {"nb 300"}), "bump", nullptr, {{"FAIL", "gen-bump", "bin_skip"}, {"FAIL", "gen-wt", "gen_bump"}}},
  };
  for (auto& c : cases) {
    // The count of live allocations must be the same after a failed generation, so every failure
    // path frees what it made.
    const long live = io_mem_get_stats().live;
    Gen g = generate(c.lines, c.group, c.support);
    EXPECT_FALSE(g.sp) << std::get<2>(c.lines_expected[0]);
    for (auto [kind, unit, msg] : c.lines_expected) EXPECT_TRUE(has_line(g.err, kind, unit, msg)) << msg << "\n" << g.err;
    // Every failure chain must end in a gen-sp line from the entry call.
    EXPECT_NE(g.err.find("FAIL gen-sp "), std::string::npos) << g.err;  // the chain reaches the entry
    EXPECT_EQ(io_mem_get_stats().live, live) << "leak after " << std::get<2>(c.lines_expected[0]);
  }
}

TEST(GenSys, DescriptionFileGivesTheSameMatrix) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("gensys_dsc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "scan.dsc";
  // An ellipse with radii 3 and 2.5 on the 8 by 6 image keeps 12 pixels (checked at 504). The
  // comment line is part of the file as well.
  const std::vector<std::string> lines = {"# a small scanner", "nx 8",  "ny 6", "nb 14", "na 7", "system 2",
                                          "strip_width 0.7", "support ellipse 0 0 3 2.5"};
  {
    std::ofstream f(file);
    for (auto& l : lines) f << l << "\n";
  }
  std::string err;
  Gen want = generate(lines, "row");
  ASSERT_TRUE(want.sp) << want.err;
  EXPECT_EQ(want.sp->ncol_used, 12);
  testing::internal::CaptureStdout();
  // Reading the lines from a file must give the same dense matrix and support as passing them
  // directly.
  Matrix got(gen_sp_dsc(file.c_str(), "row", nullptr, 0));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(got);
  EXPECT_EQ(dense(got.get()), dense(want.sp.get()));
  EXPECT_EQ(std::vector<uint8_t>(got->support, got->support + 48),
            std::vector<uint8_t>(want.sp->support, want.sp->support + 48));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // When a support argument is given, the file's own support line is never read, so it counts as
  // an extra argument and draws the WARN.
  Matrix all(gen_sp_dsc(file.c_str(), "col", "support all", 1));
  err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  // The text's own support line is not read when the caller gives one.
  EXPECT_TRUE(has_line(err, "WARN", "gen-wt", "extra arguments - perhaps this should even be a Failure!")) << err;
  ASSERT_TRUE(all);
  EXPECT_EQ(all->ncol_used, 48);
  EXPECT_TRUE(has_line(out, "Note", "gen-sp",
                       "Making group=col weights from '" + file.string() + "' with support_arg=support all"))
      << out;

  // A missing file gives null and a FAIL line that names arg_read_file.
  err = stderr_of([&] { EXPECT_EQ(gen_sp_dsc((dir / "none.dsc").c_str(), "col", nullptr, 0), nullptr); });
  EXPECT_TRUE(has_line(err, "FAIL", "gen-sp", "arg = arg_read_file")) << err;
  fs::remove_all(dir);
}
