// The legacy sysmatop commands through our test host: each command on the
// static matrix against the handle command on a buffer of the same matrix,
// the life of the static matrix (read, gensys, free, replacement, failed
// loads, the exit routine at unload), the exact texts, and bad inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "common/tmpdir.h"
#include "host/host.h"

using host::Array;
using Vec = std::vector<float>;

namespace {

// The matrix has NBA = 20 rows (rays) and NXY = 12 columns (pixels), as created by mxCreateSparse
// in files(). An image therefore holds 12 values and a sinogram 20.
constexpr int NX = 4, NY = 3, NB = 5, NA = 4, NXY = NX * NY, NBA = NB * NA;
// make_G skips column 5, so the saved matrix has no entry at all in that column.
constexpr int kEmptyPixel = 5;  // no ray sees it: outside the support

// One seeded generator serves every draw in the file. Its values depend on which tests ran before,
// but a given run order repeats exactly.
std::mt19937 rng(77);
// Returns n independent standard normal floats drawn from the shared generator.
Vec randn(size_t n) {
  Vec v(n);
  for (auto& x : v) x = std::normal_distribution<float>()(rng);
  return v;
}

// ---- calls ----

// An argument: a string, an int32 scalar, or an array the caller keeps.
using Arg = std::variant<const char*, int, const mxArray*>;

// The host result plus everything the call wrote to stdout and stderr. at(k) gives a pointer owned
// by r, so an output must be copied to outlive this Call.
struct Call {
  host::Result r;
  std::string out, err;
  const mxArray* at(size_t k) const { return r.out.at(k).get(); }
};

// Calls "sysmatop" with args converted in order. Strings and ints become new arrays held in made
// until host::call returns; arrays are passed as given and stay owned by the caller.
Call run(int nlhs, const std::vector<Arg>& args) {
  std::vector<Array> made;
  std::vector<const mxArray*> in;
  for (const Arg& a : args) {
    if (auto* s = std::get_if<const char*>(&a)) {
      made.push_back(host::text(*s));
      in.push_back(made.back().get());
    } else if (auto* v = std::get_if<int>(&a)) {
      made.push_back(host::int32(*v));
      in.push_back(made.back().get());
    } else {
      in.push_back(std::get<const mxArray*>(a));
    }
  }
  // Both streams are captured around the call only, so out and err hold just this call's notes,
  // warnings and FAIL lines.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Call c{host::call("sysmatop", nlhs, in), "", ""};
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// Like run, but a raised error fails the test and shows stderr. Being EXPECT, the test goes on and
// the Call is still returned.
Call ok(int nlhs, const std::vector<Arg>& args) {
  Call c = run(nlhs, args);
  EXPECT_FALSE(c.r.raised) << c.err;
  return c;
}

// One diagnostic line "<kind> <unit> <number>: <text>\n" in captured output.
bool has_line(const std::string& s, const std::string& kind, const std::string& unit, const std::string& text) {
  // Tries every occurrence of "<kind> <unit> ". Between it and the next ": " only digits may
  // stand, at least one. For example "WARN sysmatop 12: obsolete sysmatop use\n" matches kind
  // WARN, unit sysmatop, text "obsolete sysmatop use".
  const std::string head = kind + " " + unit + " ";
  for (size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
    const size_t colon = s.find(": ", at + head.size());
    // If no ": " follows this occurrence, none follows any later one either, so the search can
    // stop.
    if (colon == std::string::npos) return false;
    bool digits = colon > at + head.size();
    for (size_t k = at + head.size(); k < colon; ++k) digits = digits && std::isdigit((unsigned char)s[k]);
    // Comparing text plus "\n" makes the text end the line, so a longer line that merely starts
    // with text does not match.
    if (digits && s.compare(colon + 2, text.size() + 1, text + "\n") == 0) return true;
  }
  return false;
}

// Legacy calls all pass through the entry's warning and, when they fail,
// end with its error after the dispatcher's FAIL line.
void expect_refused(const Call& c, const std::string& fail, const std::string& what = "") {
  // Checks five things: the call raised, the error id is "sysmatop", and stderr holds ": fail"
  // ending a line anywhere. It also needs the dispatcher's FAIL line and the obsolete-use warning.
  // what only labels failures.
  EXPECT_TRUE(c.r.raised) << what;
  EXPECT_EQ(c.r.error, "sysmatop") << what;
  EXPECT_NE(c.err.find(": " + fail + "\n"), std::string::npos) << what << "\n" << c.err;
  EXPECT_TRUE(has_line(c.err, "FAIL", "sysmatop", "sp_op_mex")) << what;
  EXPECT_TRUE(has_line(c.err, "WARN", "sysmatop", "obsolete sysmatop use")) << what;
}

// A real single array of dims d filled from v. v must not hold more values than the product of d,
// since all of v is copied in.
Array single(const std::vector<mwSize>& d, const Vec& v) {
  Array a(mxCreateNumericArray(mwSize(d.size()), d.data(), mxSINGLE_CLASS, mxREAL));
  std::copy(v.begin(), v.end(), static_cast<float*>(mxGetData(a.get())));
  return a;
}
// A deep copy, used to keep a command's output after its Call is gone and to give each side its
// own array for in-place updates.
Array copy(const mxArray* a) { return Array(mxDuplicateArray(a)); }
// Takes one byte per element, so it reads whole values only for uint8 arrays such as the mask.
std::vector<uint8_t> bytes(const mxArray* a) {
  const auto* p = static_cast<const uint8_t*>(mxGetData(a));
  return std::vector<uint8_t>(p, p + mxGetNumberOfElements(a));
}

// The same array: class, dimensions and every value bit for bit.
void expect_identical(const mxArray* got, const mxArray* want, const std::string& what) {
  // ASSERT leaves the function on a null array, so nothing below dereferences one.
  ASSERT_TRUE(got && want) << what;
  EXPECT_EQ(mxGetClassID(got), mxGetClassID(want)) << what;
  EXPECT_EQ(host::dims(got), host::dims(want)) << what;
  // Sparse arrays are compared by structure: n+1 column starts, then jc[n] row indices and real
  // values. The values are compared with ==, not bytewise.
  if (mxIsSparse(want)) {
    ASSERT_TRUE(mxIsSparse(got)) << what;
    const size_t n = mxGetN(want), nnz = size_t(mxGetJc(want)[n]);
    EXPECT_TRUE(std::equal(mxGetJc(got), mxGetJc(got) + n + 1, mxGetJc(want))) << what;
    EXPECT_TRUE(std::equal(mxGetIr(got), mxGetIr(got) + nnz, mxGetIr(want))) << what;
    EXPECT_TRUE(std::equal(mxGetPr(got), mxGetPr(got) + nnz, mxGetPr(want))) << what;
    return;
  }
  // Dense arrays are compared bytewise over elements times element size of the real data.
  const size_t n = mxGetNumberOfElements(want) * mxGetElementSize(want);
  EXPECT_EQ(std::memcmp(mxGetData(got), mxGetData(want), n), 0) << what;
}

// ---- a small matrix saved in both groupings ----

struct Entry {
  // Row (ray) index i in 0..NBA-1 and column (pixel) index j in 0..NXY-1.
  int i, j;
  float v;
};

// Random weights on about a third of the (ray, pixel) pairs, in column order,
// pixel kEmptyPixel left empty.
std::vector<Entry> make_G() {
  // u decides keeping with probability 0.35; w gives weights in [0.1, 2).
  std::uniform_real_distribution<float> u(0, 1), w(0.1f, 2.0f);
  std::vector<Entry> t;
  // Pixels in the outer loop give column order with rows ascending inside each column. files()
  // relies on this order to fill jc and ir in one pass.
  for (int j = 0; j < NXY; ++j)
    for (int i = 0; i < NBA; ++i)
      if (j != kEmptyPixel && u(rng) < 0.35f) t.push_back({i, j, w(rng)});
  return t;
}
// Built on first use and then shared, so every test and both files see the same triplets.
const std::vector<Entry>& G() {
  static const std::vector<Entry> g = make_G();
  return g;
}

const std::string& tmpdir() { return testing_util::run_tmpdir("sysmatop_legacy_"); }

// The matrix written column and row grouped, and a buffer of each file.
struct Files {
  // Paths of the two saved files, and the buffers "vlm:read" returned for them.
  std::string col, row;
  Array col_buf, row_buf;
};
const Files& files() {
  // Built once, on first call, by a lambda. Later calls reuse the same files and buffers without
  // writing them again.
  static const Files f = [] {
    Files f;
    f.col = tmpdir() + "/G_col.wtf";
    f.row = tmpdir() + "/G_row.wtf";
    const auto& t = G();
    // The triplets become a compressed-column matrix. jc[j] is the position of column j's first
    // entry. With 3 entries in column 0, jc[0]=0 and jc[1]=3. Empty column 5 gets jc[5]==jc[6].
    Array mat(mxCreateSparse(NBA, NXY, mwSize(t.size()), mxREAL));
    mwIndex *jc = mxGetJc(mat.get()), *ir = mxGetIr(mat.get());
    size_t k = 0;
    for (int j = 0; j < NXY; ++j) {
      jc[j] = mwIndex(k);
      // k keeps advancing across columns, which works only because G() is in column order.
      for (; k < t.size() && t[k].j == j; ++k) ir[k] = t[k].i, mxGetPr(mat.get())[k] = t[k].v;
    }
    // The closing start equals the entry count, which expect_identical reads as nnz.
    jc[NXY] = mwIndex(k);
    ok(0, {"vlm:save", f.col.c_str(), mat.get(), NX, NY, NB, NA});
    // The two extra trailing arguments write the file used as the row-grouped one. Block commands,
    // which refuse column matrices, work on it.
    ok(0, {"vlm:save", f.row.c_str(), mat.get(), NX, NY, NB, NA, 0, 1});
    // Copies are needed because the Call holding the read result ends with this statement.
    f.col_buf = copy(ok(1, {"vlm:read", f.col.c_str(), 0}).at(0));
    f.row_buf = copy(ok(1, {"vlm:read", f.row.c_str(), 0}).at(0));
    return f;
  }();
  return f;
}

// Makes the file the static matrix, quietly.
void read_static(const std::string& file) { ok(0, {"chat", 0, "read", file.c_str()}); }
void free_static() { ok(0, {"chat", 0, "free"}); }

// Wraps host::textcols, which receives the geometry lines.
Array geometry(const std::vector<std::string>& lines) { return host::textcols(lines); }
// An 8×6 image and 14×7 sinogram, matching the 48- and 98-value arrays used with gensys. Without
// the support line, gensys needs a support argument.
std::vector<std::string> parallel_beam(bool with_support = true) {
  std::vector<std::string> t = {"system 2",  "nx 8",          "ny 6",         "nb 14",        "na 7",
                                "orbit 180", "orbit_start 0", "pixel_size 1", "ray_spacing 1"};
  if (with_support) t.push_back("support all");
  return t;
}

// The complete usage text. has_line demands it right after a FAIL prefix and followed by one more
// newline.
const std::string kUsage =
    "Usage:\n"
    "\t[sp, nx, ny, nb, na] = function('load', 'file.wtf')\n"
    "\t\tload the specified file.wtf into matlab\n\t\tthis uses double precision so is memory inefficient\n"
    "\t[nx, ny, nb, na] = function('read', 'file.wtf')\n"
    "\t\treads the specified file.wtf into static memory\n"
    "\t\tthis uses single precision so is identical to C versions\n"
    "\tfunction('gensys', args, grouping, support)\n"
    "\t\tgenerate an internal wtf and store in static memory\n"
    "\t\t\targs (geometry description) from kvpack() mfile\n\t\t\tgrouping: 'row' or 'col'\n"
    "\t\t\tsupport must be bytes (uint8) or empty for default\n"
    "\tfunction('free')\n\t\tcleans up memory when done\n"
    "\tfunction('print')\n\t\tprints debugging information\n"
    "\ty = function('mult', x) (or 'forw' or 'proj')\n\t\ty = G * x (forward projection)\n"
    "\tx = function('back', y)\n\t\tx = G' * y (back projection)\n"
    "\tx = function('back2', y)\n\t\tx = (G.^2)' * y (back projection with squared elements)\n"
    "\tq = function('stayman2', wi)\n\t\t[na nx ny] stayman factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi / sum_{i in I_a} gij^2\n"
    "\tq = function('nuyts2', wi)\n\t\t[na nx ny] nuyts factors for each pixel:\n\t\t\tsum_{i in I_a} gij^2 wi\n"
    "\tmask = function('mask')\n\t\treturn internal support mask for this system matrix\n"
    "\tfunction('pscd', x, dqi, wi, dj, fix:penalty?)\n\t\tupdate x using PSCD algorithm fix: not done\n\n"
    "\ty = function('proj,block', x, iblock, nblock)\n"
    "\t\ty = G(ith block) * x (forward projection of a block/subset)\n"
    "\tx = function('back,block', y, iblock, nblock)\n"
    "\t\tx = G'(ith block) * y (back projection of a block/subset)\n\n"
    "\tx and y must be single precision - use Matlab's single() function\n"
    "\tExample:\n\t\t[nx, ny, nb, na] = sysmatop('read', 'tomo.wtf');\n\t\tsysmatop('print')\n"
    "\t\tx = rand(nx, ny);\n\t\ty = double(sysmatop('mult', single(x)));\n\n"
    "\tUse function('chat', 0, ...) to disable chatting messages\n\n";

}  // namespace

// ---- the same numbers as the handle commands ----

TEST(SysmatopLegacy, CommandsMatchTheHandleCommands) {
  // Writes the files on first use, so the first test to run pays for it.
  const Files& f = files();
  struct Shape {
    std::vector<mwSize> image, sino;
    int nz;
  };
  // A 2-D image, a stack of 2 columns of length nxy/nba, a 3-D stack of 2, and zero columns. nz
  // scales the value counts.
  const std::vector<Shape> shapes = {
      {{NX, NY}, {NB, NA}, 1}, {{NXY, 2}, {NBA, 2}, 2}, {{NX, NY, 2}, {NB, NA, 2}, 2}, {{NXY, 0}, {NBA, 0}, 0}};
  // Each grouping goes through the same checks with its own file loaded as the static matrix.
  for (bool row : {false, true}) {
    const std::string& file = row ? f.row : f.col;
    const mxArray* buf = (row ? f.row_buf : f.col_buf).get();
    const std::string g = row ? "row " : "col ";
    read_static(file);

    for (const Shape& s : shapes) {
      // Fresh random x and y for each shape, sized nz times an image or sinogram.
      Array x = single(s.image, randn(size_t(NXY * s.nz))), y = single(s.sino, randn(size_t(NBA * s.nz)));
      Call want = ok(1, {"vlm:forw", buf, 1, x.get(), 0});
      // All three aliases of the forward product must give the handle result bit for bit.
      for (const char* name : {"mult", "forw", "proj"})
        expect_identical(ok(1, {"chat", 0, name, x.get()}).at(0), want.at(0), g + name);
      expect_identical(ok(1, {"chat", 0, "back", y.get()}).at(0), ok(1, {"vlm:back", buf, 1, y.get(), 0}).at(0),
                       g + "back");
      expect_identical(ok(1, {"chat", 0, "back2", y.get()}).at(0), ok(1, {"vlm:back2", buf, 1, y.get(), 0}).at(0),
                       g + "back2");
    }
    // and G·x itself, from the triplets
    const Vec xv = randn(NXY);
    Array x = single({NX, NY}, xv);
    const Vec got = host::singles(ok(1, {"chat", 0, "mult", x.get()}).at(0));
    std::vector<double> ref(NBA, 0.0);
    for (const Entry& e : G()) ref[size_t(e.i)] += double(e.v) * xv[size_t(e.j)];
    // Float accumulation in the command against the double reference differs by rounding, hence
    // the 1e-5 tolerance.
    for (int i = 0; i < NBA; ++i) EXPECT_NEAR(got[size_t(i)], ref[size_t(i)], 1e-5) << g << i;

    expect_identical(ok(1, {"chat", 0, "mask"}).at(0), ok(1, {"vlm:mask", buf}).at(0), g + "mask");

    // Block products are checked only on the row file; column files refuse them (see
    // BadInputsAreRefused). Pairs are (iblock, nblock).
    if (row) {
      Array xs = single({NXY, 2}, randn(2 * NXY)), ys = single({NBA, 2}, randn(2 * NBA));
      for (auto [ib, nb] : {std::pair{1, 2}, std::pair{0, 1}, std::pair{2, 3}}) {
        expect_identical(ok(1, {"chat", 0, "proj,block", xs.get(), ib, nb}).at(0),
                         ok(1, {"vlm:proj,block", buf, 1, xs.get(), ib, nb, 0}).at(0), "proj,block");
        expect_identical(ok(1, {"chat", 0, "back,block", ys.get(), ib, nb}).at(0),
                         ok(1, {"vlm:back,block", buf, 1, ys.get(), ib, nb, 0}).at(0), "back,block");
      }
    } else {
      // Absolute values keep the weights nonnegative.
      Vec wv = randn(NBA);
      for (auto& w : wv) w = std::fabs(w);
      Array wi = single({NB, NA}, wv);
      // The factors and pscd run only on the column file; row files refuse them.
      expect_identical(ok(1, {"chat", 0, "stayman2", wi.get()}).at(0), ok(1, {"vlm:stayman2", buf, wi.get()}).at(0),
                       "stayman2");
      expect_identical(ok(1, {"chat", 0, "nuyts2", wi.get()}).at(0), ok(1, {"vlm:nuyts2", buf, wi.get()}).at(0),
                       "nuyts2");

      // x is nonnegative and dj is at least 0.5 for the sweep.
      Vec xv2 = randn(NXY), dj = randn(NXY);
      for (auto& v : xv2) v = std::fabs(v);
      for (auto& v : dj) v = 0.5f + std::fabs(v);
      Array xa = single({NX, NY}, xv2), da = single({NX, NY}, dj), q0 = single({NB, NA}, randn(NBA));
      // Separate copies of the same q0 per side, because pscd writes dqi in place. The legacy form
      // takes an extra fifth argument, passed empty.
      Array q_legacy = copy(q0.get()), q_handle = copy(q0.get()), unused = host::empty();
      Call l = ok(2, {"chat", 0, "pscd", xa.get(), q_legacy.get(), wi.get(), da.get(), unused.get()});
      Call h = ok(2, {"vlm:pscd", buf, xa.get(), q_handle.get(), wi.get(), da.get()});
      expect_identical(l.at(0), h.at(0), "pscd x");
      expect_identical(l.at(1), h.at(1), "pscd dqi output");
      expect_identical(q_legacy.get(), q_handle.get(), "pscd dqi in place");
      // Confirms the sweep really changed dqi, so the in-place comparison above is not trivially
      // equal.
      EXPECT_NE(host::singles(q_legacy.get()), host::singles(q0.get()));
    }

    // "load" converts the file itself, as "vlm:load" does
    Call l = ok(6, {"chat", 0, "load", file.c_str()});
    // "load" returns six outputs; all must equal those of "vlm:load".
    Call h = ok(6, {"vlm:load", file.c_str()});
    for (size_t k = 0; k < 6; ++k) expect_identical(l.at(k), h.at(k), g + "load " + std::to_string(k));
  }
  // Leaves no static matrix behind for the next test.
  free_static();
}

// A matrix generated into static memory is the one "vlm:gensys" puts into a
// buffer, in either grouping.
TEST(SysmatopLegacy, GensysMatchesTheHandleGensys) {
  // Sizes follow parallel_beam: x has 8·6=48 values and y has 14·7=98.
  Array geo = geometry(parallel_beam()), x = single({8, 6}, randn(48)), y = single({14, 7}, randn(98));
  for (const char* grouping : {"col", "row"}) {
    // No chat pair here, so gensys prints its notes, checked below.
    Call made = ok(0, {"gensys", geo.get(), grouping});
    EXPECT_TRUE(has_line(made.out, "Note", "sp,op,mex", std::string("sp_op_gensys: grouping=") + grouping));
    // Ten lines, the widest being "orbit_start 0" and "ray_spacing 1" at 13 characters.
    EXPECT_TRUE(has_line(made.out, "Note", "sp,op,mex", "arg nline=10 nchar=13"));
    EXPECT_NE(made.out.find("system 2\nnx 8\n"), std::string::npos);
    // The handle buffer generated from the same text and grouping is the reference.
    Array buf = copy(ok(1, {"vlm:gensys", geo.get(), grouping}).at(0));
    expect_identical(ok(1, {"chat", 0, "mult", x.get()}).at(0), ok(1, {"vlm:forw", buf.get(), 1, x.get(), 0}).at(0),
                     grouping);
    expect_identical(ok(1, {"chat", 0, "back", y.get()}).at(0), ok(1, {"vlm:back", buf.get(), 1, y.get(), 0}).at(0),
                     grouping);
    expect_identical(ok(1, {"chat", 0, "mask"}).at(0), ok(1, {"vlm:mask", buf.get()}).at(0), grouping);
  }
  // a support argument, and an empty one that leaves the text's support
  std::vector<uint8_t> m(48, 0);
  m[10] = m[20] = m[33] = 1;
  Array mask = host::uint8({8, 6}, m), none = host::uint8({0, 0}, {});
  Array plain = geometry(parallel_beam(false));
  ok(0, {"chat", 0, "gensys", plain.get(), "col", mask.get()});
  EXPECT_EQ(bytes(ok(1, {"chat", 0, "mask"}).at(0)), m);
  // An empty uint8 support keeps the text's "support all", so all 48 mask bytes are 1.
  ok(0, {"chat", 0, "gensys", geo.get(), "col", none.get()});
  EXPECT_EQ(bytes(ok(1, {"chat", 0, "mask"}).at(0)), std::vector<uint8_t>(48, 1));

  // bump grouping is kept here (buffers cannot hold it); products refuse it
  ok(0, {"chat", 0, "gensys", geo.get(), "bump"});
  ok(0, {"chat", 0, "print"});
  EXPECT_EQ(bytes(ok(1, {"chat", 0, "mask"}).at(0)), std::vector<uint8_t>(48, 1));
  Call c = run(1, {"chat", 0, "mult", x.get()});
  expect_refused(c, "sp_project_3d");
  c = run(1, {"chat", 0, "back2", y.get()});
  expect_refused(c, "sp_back_project2_2z");
  free_static();
}

// ---- the static matrix ----

TEST(SysmatopLegacy, StaticMatrixLifecycle) {
  const Files& f = files();
  // Start with no matrix, whatever earlier tests left.
  free_static();
  // nothing read: the note comes first unless chat is 0
  Call c = run(0, {"print"});
  expect_refused(c, "no sparse matrix currently read");
  EXPECT_TRUE(has_line(c.out, "Note", "sp,op,mex", "arg = print"));
  c = run(0, {"chat", 0, "print"});
  expect_refused(c, "no sparse matrix currently read");
  EXPECT_EQ(c.out.find("arg = "), std::string::npos);

  // "read" returns the sizes, as many as asked for
  c = ok(4, {"read", f.col.c_str()});
  EXPECT_TRUE(has_line(c.out, "Note", "sp,op,mex", "arg = read"));
  ASSERT_EQ(c.r.out.size(), 4u);
  EXPECT_EQ(host::reals(c.at(0)), std::vector<double>{NX});
  EXPECT_EQ(host::reals(c.at(1)), std::vector<double>{NY});
  EXPECT_EQ(host::reals(c.at(2)), std::vector<double>{NB});
  EXPECT_EQ(host::reals(c.at(3)), std::vector<double>{NA});
  // print reports the grouping and all sizes; nxy = 4·3 = 12 and nba = 5·4 = 20.
  c = ok(0, {"print"});
  EXPECT_NE(c.out.find("group_type=1=col index_type=1=uint4 value_type=0=float4\n"
                       "nx=4 ny=3 nb=5 na=4 nxy=12 nba=20\n"),
            std::string::npos)
      << c.out;

  // a second read replaces the first, with a warning
  Array x = single({NX, NY}, randn(NXY));
  // Only two outputs are asked for this time. A block product succeeds afterwards, which only a
  // row-grouped matrix allows, so the row file replaced the column one.
  c = ok(2, {"chat", 0, "read", f.row.c_str()});
  EXPECT_TRUE(has_line(c.err, "WARN", "sp,op,mex", "sparse matrix already read.  freeing"));
  ASSERT_EQ(c.r.out.size(), 2u);
  expect_identical(ok(1, {"chat", 0, "proj,block", x.get(), 1, 2}).at(0),
                   ok(1, {"vlm:proj,block", f.row_buf.get(), 1, x.get(), 1, 2, 0}).at(0), "second read kept");

  // a failed read leaves none
  const std::string missing = tmpdir() + "/missing.wtf";
  // The warning shows the old matrix is freed before the read fails, so mult then finds none.
  c = run(0, {"chat", 0, "read", missing.c_str()});
  expect_refused(c, "sp = sp_read_file " + missing);
  EXPECT_TRUE(has_line(c.err, "WARN", "sp,op,mex", "sparse matrix already read.  freeing"));
  EXPECT_TRUE(has_line(c.err, "FAIL", "sp,op,mex", "sp = sp_op_read"));
  expect_refused(run(1, {"chat", 0, "mult", x.get()}), "no sparse matrix currently read");

  // and so does a failed gensys
  read_static(f.col);
  Array plain = geometry(parallel_beam(false));
  // No support argument with a text that has no support line: gensys fails after the old matrix
  // was freed.
  c = run(0, {"chat", 0, "gensys", plain.get(), "col"});
  expect_refused(c, "support array requires support_in");
  EXPECT_TRUE(has_line(c.err, "FAIL", "sp,op,mex", "sp = sp_op_gensys"));
  expect_refused(run(1, {"chat", 0, "mask"}), "no sparse matrix currently read");

  // "free" empties it, and may be repeated
  read_static(f.col);
  ok(0, {"chat", 0, "free"});
  // Extra arguments after "free" are accepted, and freeing with nothing loaded still succeeds.
  ok(0, {"free", "whatever", 3});
  expect_refused(run(1, {"chat", 0, "mult", x.get()}), "no sparse matrix currently read");
}

// The interpreter runs the exit routine when it clears the plug-in: a matrix
// from "read" or from "gensys" is released there, once.
TEST(SysmatopLegacy, ExitRoutineFreesTheMatrix) {
  const Files& f = files();
  Array geo = geometry(parallel_beam());
  // Unloading must write nothing to stderr; stdout is returned for the note checks.
  auto unload = [] {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    host::unload("sysmatop");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    return testing::internal::GetCapturedStdout();
  };
  // The two ways to fill the static matrix, each followed by the same unload checks.
  const std::vector<std::function<void()>> loads = {[&] { read_static(f.row); },
                                                    [&] {
                                                      ok(0, {"chat", 0, "gensys", geo.get(), "col"});
                                                    }};
  for (const auto& load : loads) {
    load();
    EXPECT_TRUE(has_line(unload(), "Note", "sp,op,mex", "static matrix freed at exit"));
    // loaded afresh: nothing there
    expect_refused(run(0, {"chat", 0, "print"}), "no sparse matrix currently read");
    // freed before: the routine has nothing left to do
    load();
    free_static();
    // After "free" the exit routine has nothing to release and prints nothing.
    EXPECT_EQ(unload(), "");
  }
}

// ---- texts ----

TEST(SysmatopLegacy, UsageAndRouting) {
  // No matrix is loaded, so the usage cases fail on counts and names, not on a missing matrix.
  free_static();
  Array x = single({NX, NY}, Vec(NXY, 1)), five = host::scalar(5);
  struct Case {
    std::string what;
    int nlhs;
    std::vector<Arg> in;
  };
  // every miscounted or missing command fails with the whole usage text
  const std::vector<Case> usage = {{"no arguments, one output", 1, {}},
                                   {"chat pair alone", 0, {"chat", 0}},
                                   {"two chat pairs alone", 0, {"chat", 1, "chat", 0}},
                                   {"mult, two outputs", 2, {"mult", x.get()}},
                                   {"mult, no input", 1, {"mult"}},
                                   {"read, two names", 0, {"read", "a.wtf", "b.wtf"}},
                                   {"gensys, an output", 1, {"gensys", x.get(), "col"}},
                                   {"gensys, too many", 0, {"gensys", x.get(), "col", x.get(), x.get()}},
                                   {"mask with an input", 1, {"mask", x.get()}},
                                   {"proj,block without nblock", 1, {"proj,block", x.get(), 0}},
                                   {"pscd with four inputs", 1, {"pscd", x.get(), x.get(), x.get(), x.get()}}};
  // Each case must end in both the usage FAIL line and the dispatcher's sp_op_mex FAIL line.
  for (const Case& c : usage) {
    Call r = run(c.nlhs, c.in);
    EXPECT_TRUE(r.r.raised) << c.what;
    EXPECT_EQ(r.r.error, "sysmatop") << c.what;
    EXPECT_TRUE(has_line(r.err, "FAIL", "sp,op,mex", kUsage)) << c.what << "\n" << r.err;
    EXPECT_TRUE(has_line(r.err, "FAIL", "sysmatop", "sp_op_mex")) << c.what;
  }

  // An unknown action is named in a warning, and the usage follows.
  Call r = run(0, {"nothing"});
  EXPECT_TRUE(has_line(r.err, "WARN", "sp,op,mex", "action nothing not available"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "sp,op,mex", kUsage));
  // "chat" without a value is a command of its own, and not one there is
  r = run(0, {"chat"});
  EXPECT_TRUE(has_line(r.err, "WARN", "sp,op,mex", "action chat not available"));
  // the handle commands' names are not legacy commands
  r = run(0, {"vlm:print"});
  EXPECT_TRUE(has_line(r.err, "WARN", "sp,op,mex", "action vlm:print not available"));
  // A numeric first argument is refused in the same way, both before and after a chat pair.
  r = run(1, {five.get(), "print"});
  EXPECT_TRUE(has_line(r.err, "WARN", "sp,op,mex", "first argument must be a string"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "sp,op,mex", kUsage));
  r = run(0, {"chat", 0, five.get()});
  EXPECT_TRUE(has_line(r.err, "WARN", "sp,op,mex", "first argument must be a string"));

  // the level is the pair's value, truncated, from any numeric class
  Array level = host::scalar(0.9), lv_single = host::single({1, 1}, {2.7f}), lv_vector = host::real({1, 2}, {0, 5});
  read_static(files().col);
  EXPECT_EQ(ok(0, {"chat", level.get(), "print"}).out.find("arg = "), std::string::npos);
  EXPECT_EQ(ok(0, {"chat", lv_vector.get(), "print"}).out.find("arg = "), std::string::npos);
  Call talk = ok(1, {"chat", lv_single.get(), "mult", x.get()});
  EXPECT_TRUE(has_line(talk.out, "Note", "sp,op,mex", "arg = mult"));
  EXPECT_TRUE(has_line(talk.out, "Note", "sp,op,mex", "idim[2] = 4,3,0"));  // the shape rule at level 1
  // the level holds for the call only: the next one is chatty again
  EXPECT_TRUE(has_line(ok(0, {"print"}).out, "Note", "sp,op,mex", "arg = print"));
  free_static();
}

// ---- bad inputs ----

// Each case runs on a given static matrix (none, column or row grouped) and
// must end in the error "sysmatop" after its FAIL line.
TEST(SysmatopLegacy, BadInputsAreRefused) {
  const Files& f = files();
  std::vector<Array> keep;
  // Keeps each made array alive in keep until the test ends and hands out a pointer to it.
  auto A = [&](Array a) {
    keep.push_back(std::move(a));
    return static_cast<const mxArray*>(keep.back().get());
  };
  const mxArray* x = A(single({NX, NY}, Vec(NXY, 1)));
  const mxArray* y = A(single({NB, NA}, Vec(NBA, 1)));
  const mxArray* xd = A(host::real({NX, NY}, std::vector<double>(NXY)));
  const mxArray* xc = A(host::csingle({NX, NY}, std::vector<std::complex<float>>(NXY)));
  const mxArray* yt = A(single({NA, NB}, Vec(NBA, 1)));
  const mxArray* geo = A(geometry(parallel_beam()));
  const mxArray* plain = A(geometry(parallel_beam(false)));  // support from the caller
  const mxArray* nan = A(host::scalar(std::nan("")));
  const mxArray* cell = A(Array(mxCreateCellMatrix(1, 1)));
  const mxArray* none = A(host::empty());
  const mxArray* one_d = A(host::scalar(1));
  const mxArray* pair = A(host::int32({1, 2}, {1, 2}));
  const std::string missing = tmpdir() + "/missing.wtf";

  // The static matrix each case needs: none, the column file or the row file.
  enum State { kNone, kCol, kRow };
  struct Case {
    std::string what;
    State state;
    int nlhs;
    std::vector<Arg> in;
    // The text expected after ": " on a line of stderr.
    std::string fail;
  };
  const std::vector<Case> cases = {
      // nothing to apply
      {"mult", kNone, 1, {"mult", x}, "no sparse matrix currently read"},
      {"back,block", kNone, 1, {"back,block", y, 0, 1}, "no sparse matrix currently read"},
      {"stayman2", kNone, 1, {"stayman2", y}, "no sparse matrix currently read"},
      {"pscd", kNone, 1, {"pscd", x, y, y, x, none}, "no sparse matrix currently read"},
      {"mask", kNone, 1, {"mask"}, "no sparse matrix currently read"},
      // chat values
      {"chat NaN", kCol, 1, {"chat", nan, "mult", x}, "chat value nan not finite"},
      {"chat cell", kCol, 1, {"chat", cell, "mult", x}, "chat value must be a number"},
      {"chat empty", kCol, 1, {"chat", none, "mult", x}, "chat value must be a number"},
      // products
      {"x double", kCol, 1, {"mult", xd}, "mxIsSingle"},
      {"x complex", kCol, 1, {"forw", xc}, "data must be real"},
      {"x of wrong size",
       kCol,
       1,
       {"proj", A(single({NX, NY + 1}, Vec(NX * (NY + 1))))},
       "size mismatch idim[2] = 4,4,0"},
      {"x empty", kCol, 1, {"mult", A(single({0, 0}, {}))}, "size mismatch idim[2] = 0,0,0"},
      {"x four-dimensional", kCol, 1, {"mult", A(single({NX, NY, 1, 2}, Vec(2 * NXY)))}, "need ndim = 2 or 3"},
      {"x [nx*ny, 2, 2]", kCol, 1, {"mult", A(single({NXY, 2, 2}, Vec(4 * NXY)))}, "not done"},
      {"y of image shape", kRow, 1, {"back", x}, "sp_op_odim"},
      {"y double", kRow, 1, {"back2", A(host::real({NB, NA}, std::vector<double>(NBA)))}, "mxIsSingle"},
      // blocks
      {"block of a col matrix",
       kCol,
       1,
       {"proj,block", x, 0, 1},
       "row grouped .wtf required for subsets. use 'wt col2row'"},
      {"back block of a col matrix", kCol, 1, {"back,block", y, 0, 1}, "sp_back_subset"},
      {"iblock double", kRow, 1, {"proj,block", x, one_d, 1}, "mxIsScalarInt32"},
      {"nblock of two", kRow, 1, {"back,block", y, 0, pair}, "mxIsScalarInt32"},
      {"block data double", kRow, 1, {"proj,block", xd, 0, 1}, "mxIsSingle"},
      {"zero blocks", kRow, 1, {"proj,block", x, 0, 0}, "bad block start=0 inc=0 end=4 (na=4)"},
      {"negative block", kRow, 1, {"back,block", y, -1, 2}, "bad block start=-1 inc=2 end=4 (na=4)"},
      // factors and coordinate descent
      {"wi double", kCol, 1, {"stayman2", A(host::real({NB, NA}, std::vector<double>(NBA)))}, "wi must be single"},
      {"wi complex",
       kCol,
       1,
       {"nuyts2", A(host::csingle({NB, NA}, std::vector<std::complex<float>>(NBA)))},
       "wi must be real"},
      {"wi transposed", kCol, 1, {"stayman2", yt}, "wi dim"},
      {"factors of a row matrix", kRow, 1, {"nuyts2", y}, "need col groupig"},
      {"pscd x double", kCol, 1, {"pscd", xd, y, y, x, none}, "inputs must be single"},
      {"pscd dj double", kCol, 1, {"pscd", x, y, y, xd, none}, "inputs must be single"},
      {"pscd dqi complex",
       kCol,
       1,
       {"pscd", x, A(host::csingle({NB, NA}, std::vector<std::complex<float>>(NBA))), y, x, none},
       "inputs must be real"},
      {"pscd x shape", kCol, 1, {"pscd", y, y, y, x, none}, "mx dim"},
      {"pscd dqi shape", kCol, 1, {"pscd", x, yt, y, x, none}, "mdqi dim"},
      {"pscd wi shape", kCol, 1, {"pscd", x, y, yt, x, none}, "mw dim"},
      {"pscd dj shape", kCol, 1, {"pscd", x, y, y, y, none}, "mdj dim"},
      {"pscd of a row matrix", kRow, 1, {"pscd", x, y, y, x, none}, "pscd needs a col grouped matrix, not row"},
      // loading
      {"read name numeric", kNone, 0, {"read", one_d}, "file_wtf = mxu_string"},
      {"read missing file", kNone, 0, {"read", missing.c_str()}, "sp = sp_op_read"},
      {"read a directory", kNone, 0, {"read", tmpdir().c_str()}, "sp = sp_op_read"},
      {"gensys text numeric", kNone, 0, {"gensys", x, "col"}, "arg must be string (velmar_pair)"},
      {"gensys grouping numeric", kNone, 0, {"gensys", geo, one_d}, "grouping must be string"},
      {"gensys support double", kNone, 0, {"gensys", geo, "col", xd}, "support must be uint8"},
      {"gensys support of wrong size",
       kNone,
       0,
       {"gensys", plain, "col", A(host::uint8({8, 5}, std::vector<uint8_t>(40, 1)))},
       "sp = gen_sp_arg"},
      {"gensys grouping unknown", kNone, 0, {"gensys", geo, "diagonal"}, "sp = gen_sp_arg"},
      {"gensys text of rows",
       kNone,
       0,
       {"gensys", A(host::textrows({"system 2", "nx 8    "})), "col"},
       "arg = dsc_arg_from_mat"},
      {"load name numeric", kNone, 1, {"load", one_d}, "string filename needed"},
      {"load missing file", kNone, 1, {"load", missing.c_str()}, "mex_load"},
      {"load without name", kNone, 1, {"load"}, "mex_load"},
  };
  // A failed read or gensys leaves no matrix, so every case sets up its own state instead of
  // inheriting the last one.
  for (const Case& c : cases) {
    if (c.state == kNone)
      free_static();
    else
      read_static(c.state == kRow ? f.row : f.col);
    expect_refused(run(c.nlhs, c.in), c.fail, c.what);
  }
  free_static();
}

// A refused sweep leaves the caller's dqi alone.
TEST(SysmatopLegacy, RefusedSweepKeepsDqi) {
  // The row file makes pscd refuse.
  read_static(files().row);
  const Vec q = randn(NBA);
  Array x = single({NX, NY}, Vec(NXY, 1)), dqi = single({NB, NA}, q), wi = single({NB, NA}, Vec(NBA, 1)),
        dj = single({NX, NY}, Vec(NXY, 1)), unused = host::empty();
  expect_refused(run(1, {"chat", 0, "pscd", x.get(), dqi.get(), wi.get(), dj.get(), unused.get()}),
                 "pscd needs a col grouped matrix, not row");
  // The refused call must leave every dqi value as it was.
  EXPECT_EQ(host::singles(dqi.get()), q);
  free_static();
}

// Files with a few words of the header or arrays, or a byte of the text
// part, overwritten by random or boundary values (and read in both byte
// orders): every read and every command on what was read either works or
// refuses with "sysmatop".
TEST(SysmatopLegacy, DamagedFilesNeverEscapeTheChecks) {
  const Files& f = files();
  // Reads a whole file as raw bytes.
  auto slurp = [](const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::vector<uint8_t> col = slurp(f.col), row = slurp(f.row);
  // Files read through the "swap"-prefixed name are the ones the comment above describes as read
  // in the other byte order.
  const std::string name = tmpdir() + "/damaged.wtf", swapped = "swap" + name;
  Array x = single({NX, NY}, randn(NXY)), y = single({NB, NA}, randn(NBA)), dj = single({NX, NY}, Vec(NXY, 1)),
        unused = host::empty();
  // Small counts and indices, the sizes and last indices of image and sinogram, 1<<24, and the
  // int32 extremes.
  const int32_t edge[] = {-1, 0, 1, 2, 3, 4, NXY, NBA, NXY - 1, NBA - 1, 1 << 24, INT32_MAX, INT32_MIN};
  std::uniform_int_distribution<int> coin(0, 1);
  // read counts files that loaded, refused those that did not, and applied the commands that
  // succeeded.
  int read = 0, refused = 0, applied = 0;
  for (int trial = 0; trial < 200; ++trial) {
    // Odd trials damage the row file, even ones the column file.
    std::vector<uint8_t> b = trial % 2 ? row : col;
    size_t h = 0;
    while (h + 1 < b.size() && !(b[h] == '\f' && b[h + 1] == '\f')) ++h;
    h += 2;
    // The binary part is treated as 4-byte words.
    const size_t words = (b.size() - h) / 4;
    // One to three changes per trial.
    for (int k = 0; k < 1 + trial % 3; ++k) {
      if (trial % 5 == 4) {  // the text part
        // Only positions up to h-3 are hit, so the two form feeds at h-2 and h-1 stay in place.
        b[std::uniform_int_distribution<size_t>(0, h - 3)(rng)] = uint8_t(rng());
        continue;
      }
      // Half the time the damage falls in the first 16 words; otherwise anywhere in the binary
      // part.
      const size_t w = coin(rng) ? std::uniform_int_distribution<size_t>(0, 15)(rng)
                                 : std::uniform_int_distribution<size_t>(0, words - 1)(rng);
      // Half boundary values, half raw 32-bit random values, written in native byte order.
      const int32_t v =
          coin(rng) ? edge[std::uniform_int_distribution<size_t>(0, std::size(edge) - 1)(rng)] : int32_t(rng());
      std::memcpy(b.data() + h + 4 * w, &v, 4);
    }
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    // Every seventh trial, 28 of 200, uses the swapped name.
    const std::string& file = trial % 7 == 6 ? swapped : name;
    // Four outputs give the sizes needed to bound the commands that follow.
    Call r = run(4, {"chat", 0, "read", file.c_str()});
    if (r.r.raised) {
      EXPECT_EQ(r.r.error, "sysmatop") << trial;
      ++refused;
      continue;
    }
    ++read;
    // A header may promise images or sinograms of up to 2^31 values, which
    // a command would allocate and fill: apply only the ones of modest size.
    const double nxy = host::reals(r.at(0))[0] * host::reals(r.at(1))[0];
    const double nba = host::reals(r.at(2))[0] * host::reals(r.at(3))[0];
    if (nxy > 1e6 || nba > 1e6) continue;
    // A fresh dqi each trial, since pscd may update it in place.
    Array dqi = copy(y.get());
    const std::vector<std::vector<Arg>> calls = {
        {"chat", 0, "mult", x.get()},
        {"chat", 0, "back", y.get()},
        {"chat", 0, "back2", y.get()},
        {"chat", 0, "proj,block", x.get(), 1, 2},
        {"chat", 0, "back,block", y.get(), 0, 3},
        {"chat", 0, "stayman2", y.get()},
        {"chat", 0, "pscd", x.get(), dqi.get(), y.get(), dj.get(), unused.get()},
        {"chat", 0, "mask"},
        {"chat", 0, "print"},
        {"chat", 0, "load", file.c_str()}};
    // Any command may fail, but only with the "sysmatop" error id; successes are counted.
    for (size_t c = 0; c < calls.size(); ++c) {
      Call a = run(1, calls[c]);
      if (a.r.raised)
        EXPECT_EQ(a.r.error, "sysmatop") << trial << " " << c;
      else
        ++applied;
    }
  }
  free_static();
  // both outcomes occur, so the damage reaches past the first check
  EXPECT_GT(read, 30);
  EXPECT_GT(refused, 30);
  EXPECT_GT(applied, 100);
}
