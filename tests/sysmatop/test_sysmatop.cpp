// sysmatop through our test host: every handle command against a dense
// reference of the same matrix, the conversions both ways, exact usage and
// failure texts, and a table of bad inputs including damaged buffers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/adjoint.h"
#include "common/tmpdir.h"
#include "host/host.h"
#include "util/memory.h"

using host::Array;
using Vec = std::vector<float>;

namespace {

// G maps a 4 x 3 image (12 pixels, index j) to 5 bins by 4 angles (20 rays, index i); ray i lies
// at angle i / NB, so rays 5..9 form angle 1.
constexpr int NX = 4, NY = 3, NB = 5, NA = 4, NXY = NX * NY, NBA = NB * NA;
// Pixel 5 sits at column 1, row 1 of the image (5 = 1 + 1·4), which the load-with-mask test
// reports as (1,1).
constexpr int kEmptyPixel = 5;  // a pixel no ray sees: outside the support

// One fixed-seed generator shared by all helpers, so G and the random vectors repeat from run to
// run for the same order of tests.
std::mt19937 rng(2024);
Vec randn(size_t n) {
  Vec v(n);
  for (auto& x : v) x = std::normal_distribution<float>()(rng);
  return v;
}

// ---- a small system matrix, kept as (ray, pixel, weight) in column order ----

struct Entry {
  int i, j;
  float v;
};
using Triplets = std::vector<Entry>;

// Random weights on about a third of the (ray, pixel) pairs, pixel 5 empty,
// and one explicitly stored zero weight.
Triplets make_G() {
  // Each pair is kept with probability 0.35 and weights lie in [0.1, 2), so no drawn weight is
  // zero.
  std::uniform_real_distribution<float> u(0, 1), w(0.1f, 2.0f);
  Triplets t;
  // Pixel 5 and the pair (last ray, last pixel) are skipped, so the explicit zero appended below
  // is the only entry at that pair and never a repeat.
  for (int j = 0; j < NXY; ++j)
    for (int i = 0; i < NBA; ++i)
      if (j != kEmptyPixel && u(rng) < 0.35f && !(i == NBA - 1 && j == NXY - 1)) t.push_back({i, j, w(rng)});
  t.push_back({NBA - 1, NXY - 1, 0.0f});
  // Sorting by pixel, then ray, gives the column order sparse() needs; the zero entry, the largest
  // pair, ends up last, which the tests read through G().back().
  std::stable_sort(t.begin(), t.end(), [](auto& a, auto& b) { return std::tie(a.j, a.i) < std::tie(b.j, b.i); });
  return t;
}

const Triplets& G() {
  // Built on first use and kept, so every test and the saved files see the same matrix.
  static const Triplets g = make_G();
  return g;
}

// A real double sparse matrix of the triplets (rows × cols, column order).
Array sparse(const Triplets& t, int rows, int cols) {
  // nzmax is the triplet count, so the explicit zero weight becomes a stored element of the sparse
  // matrix.
  Array a(mxCreateSparse(rows, cols, mwSize(t.size()), mxREAL));
  mwIndex *jc = mxGetJc(a.get()), *ir = mxGetIr(a.get());
  double* pr = mxGetPr(a.get());
  size_t k = 0;
  for (int j = 0; j < cols; ++j) {
    // jc[j] records where column j starts; the inner loop then takes the run of triplets with
    // pixel j, which works only because t is sorted by column. Columns 0, 0, 2 in a 3-column
    // matrix give jc = 0, 2, 2, 3.
    jc[j] = mwIndex(k);
    for (; k < t.size() && t[k].j == j; ++k) {
      ir[k] = t[k].i;
      pr[k] = t[k].v;
    }
  }
  // The closing jc entry holds the total stored count.
  jc[cols] = mwIndex(k);
  return a;
}

// The triplets of a sparse result, in column order.
Triplets triplets(const mxArray* a) {
  // Walks each column's range jc[j]..jc[j+1] and narrows the double weights back to float, which
  // gives back exactly any weight that started as a float.
  EXPECT_TRUE(mxIsSparse(a));
  Triplets t;
  const mwIndex *jc = mxGetJc(a), *ir = mxGetIr(a);
  for (size_t j = 0; j < mxGetN(a); ++j)
    for (mwIndex k = jc[j]; k < jc[j + 1]; ++k) t.push_back({int(ir[k]), int(j), float(mxGetPr(a)[k])});
  return t;
}

Triplets transposed(Triplets t) {
  // After swapping ray and pixel the list is re-sorted into the column order of G', the order
  // triplets() returns for a transposed result.
  for (auto& e : t) std::swap(e.i, e.j);
  std::stable_sort(t.begin(), t.end(), [](auto& a, auto& b) { return std::tie(a.j, a.i) < std::tie(b.j, b.i); });
  return t;
}

void expect_same(const Triplets& got, const Triplets& want) {
  // Weights are compared exactly: a conversion through double must give back the float weights bit
  // for bit.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].i, want[k].i) << k;
    EXPECT_EQ(got[k].j, want[k].j) << k;
    EXPECT_EQ(got[k].v, want[k].v) << k;
  }
}

// ---- dense references in double ----

// y = G x (forward) or x = G' y for nz stacked slices; power 2 squares the weights.
std::vector<double> apply(const Triplets& t, const Vec& in, bool forward, int nz, int power = 1,
                          const std::function<bool(int)>& ray_used = nullptr) {
  // Slice z of the input starts at z·nin and of the output at z·nout; with nz 0 the result is
  // empty.
  const int nin = forward ? NXY : NBA, nout = forward ? NBA : NXY;
  std::vector<double> out(size_t(nout) * nz, 0.0);
  for (int z = 0; z < nz; ++z)
    for (const Entry& e : t) {
      // A ray filtered out by ray_used contributes nothing in either direction, which models a
      // block of angles.
      if (ray_used && !ray_used(e.i)) continue;
      // Power 2 squares the weight in double, the reference for back2.
      const double g = power == 2 ? double(e.v) * e.v : e.v;
      if (forward)
        out[size_t(z * nout + e.i)] += g * in[size_t(z * nin + e.j)];
      else
        out[size_t(z * nout + e.j)] += g * in[size_t(z * nin + e.i)];
    }
  return out;
}

// The tolerance scales with the largest reference magnitude: with a largest value of 40, an
// element may differ by 2e-6 · 41.
void expect_close(const Vec& got, const std::vector<double>& want, double tol = 2e-6) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 0;
  for (double w : want) scale = std::max(scale, std::fabs(w));
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol * (1 + scale)) << "at " << k;
}

// ---- calls ----

struct Call {
  host::Result r;
  std::string out, err;
  // vector::at throws if the call returned fewer outputs than asked for.
  const mxArray* at(size_t k) const { return r.out.at(k).get(); }
};

// Both streams are captured around the call so tests can look for the Note, WARN and FAIL lines;
// the captured texts are kept whether or not the call raises.
Call run(int nlhs, const std::vector<const mxArray*>& in) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Call c{host::call("sysmatop", nlhs, in), "", ""};
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// A call that must succeed.
Call ok(int nlhs, const std::vector<const mxArray*>& in) {
  Call c = run(nlhs, in);
  // The captured stderr is printed with the failure, to show the FAIL lines.
  EXPECT_FALSE(c.r.raised) << c.err;
  return c;
}

// One diagnostic line "<kind> <unit> <number>: <text>\n" in captured output.
bool has_line(const std::string& s, const std::string& kind, const std::string& unit, const std::string& text) {
  // Looks at every occurrence of "<kind> <unit> " and accepts it when one or more digits, then ":
  // ", then the text and a newline follow; "FAIL sp,sub 41: index[7] = 12 outside 0..11\n" matches
  // kind FAIL, unit sp,sub. The text may span several lines, as the usage texts do.
  const std::string head = kind + " " + unit + " ";
  for (size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
    size_t colon = s.find(": ", at + head.size());
    // With no ": " after this occurrence there is none after any later one either, so the search
    // can stop.
    if (colon == std::string::npos) return false;
    bool digits = colon > at + head.size();
    for (size_t k = at + head.size(); k < colon; ++k) digits = digits && std::isdigit((unsigned char)s[k]);
    if (digits && s.compare(colon + 2, text.size() + 1, text + "\n") == 0) return true;
  }
  return false;
}

// Command names travel to the host as text arrays.
Array cmd(const std::string& s) { return host::text(s); }
Array i32(int v) { return host::int32(v); }

std::string tmpdir() { return testing_util::run_tmpdir("sysmatop_test_"); }

// The matrix saved column and row grouped, and both files read into buffers.
struct Files {
  std::string col, row;
  Array col_buf, row_buf;
};
const Files& files() {
  // Runs once: saves G column grouped (row_grouped 0) and row grouped (1), then reads both files
  // back into buffers.
  static const Files f = [] {
    Files f;
    f.col = tmpdir() + "/G_col.wtf";
    f.row = tmpdir() + "/G_row.wtf";
    Array mat = sparse(G(), NBA, NXY);
    for (auto [name, row] : {std::pair{f.col, 0}, std::pair{f.row, 1}}) {
      Array c = cmd("vlm:save"), n = host::text(name), nx = i32(NX), ny = i32(NY), nb = i32(NB), na = i32(NA),
            chat = i32(0), rg = i32(row);
      ok(0, {c.get(), n.get(), mat.get(), nx.get(), ny.get(), nb.get(), na.get(), chat.get(), rg.get()});
    }
    for (auto [name, buf] : {std::pair{f.col, &f.col_buf}, std::pair{f.row, &f.row_buf}}) {
      Array c = cmd("vlm:read"), n = host::text(name), chat = i32(0);
      // The buffer is copied out with mxDuplicateArray because the call's outputs go away with r.
      Call r = ok(1, {c.get(), n.get(), chat.get()});
      *buf = Array(mxDuplicateArray(r.at(0)));
    }
    return f;
  }();
  return f;
}

// Treats the array as bytes, so it expects a uint8 array whose element count is its byte count.
std::vector<uint8_t> bytes(const mxArray* a) {
  const auto* p = static_cast<const uint8_t*>(mxGetData(a));
  return std::vector<uint8_t>(p, p + mxGetNumberOfElements(a));
}
Array buffer_of(const std::vector<uint8_t>& b) { return host::uint8({mwSize(b.size()), 1}, b); }

// Offset of the header in a buffer: just past the two form feeds.
size_t header_at(const std::vector<uint8_t>& b) {
  // Returns the offset just past the first two adjacent form feeds, or 0 when there are none.
  for (size_t k = 0; k + 1 < b.size(); ++k)
    if (b[k] == 0x0C && b[k + 1] == 0x0C) return k + 2;
  return 0;
}
// Reads or writes an int32 in place at a byte offset; the offsets used here are the header start
// plus multiples of 4, and the saved layout keeps that start 4-byte aligned.
int32_t& word(std::vector<uint8_t>& b, size_t at) { return *reinterpret_cast<int32_t*>(b.data() + at); }

Array geometry(const std::vector<std::string>& lines) { return host::textcols(lines); }
// An 8 x 6 image, 14 bins and 7 angles; without the support line, gensys needs a mask argument.
std::vector<std::string> parallel_beam(bool with_support = true) {
  std::vector<std::string> t = {"system 2",   "nx 8",          "ny 6",          "nb 14",        "na 7",
                                "orbit 180", "orbit_start 0", "pixel_size 1", "ray_spacing 1"};
  if (with_support) t.push_back("support all");
  return t;
}

// Buffers of the generated parallel-beam matrix, column and row grouped.
Array gensys(const std::string& grouping) {
  Array c = cmd("vlm:gensys"), g = geometry(parallel_beam()), gr = host::text(grouping);
  Call r = ok(1, {c.get(), g.get(), gr.get()});
  return Array(mxDuplicateArray(r.at(0)));
}

}  // namespace

// ---- conversions ----

TEST(Sysmatop, SavedFileLayout) {
  const Files& f = files();
  std::ifstream in(f.col, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text part lists version and sizes, one tab-separated pair per line, ending in an empty
  // line.
  const std::string text = "version\t2044\n# created by sysmatop\nnx\t4\nny\t3\nnb\t5\nna\t4\n\n";
  ASSERT_EQ(s.compare(0, text.size(), text), 0);
  const size_t ff = s.find("\f\f");
  // The two form feeds end at a 4-byte boundary, so the binary header that follows is aligned.
  EXPECT_EQ((ff + 2) % 4, 0u);
  // Between the text and the form feeds there is only NUL padding.
  for (size_t k = text.size(); k < ff; ++k) EXPECT_EQ(s[k], '\0');
}

TEST(Sysmatop, MatAndLoadGiveTheSavedMatrix) {
  const Files& f = files();
  // The stored zero weight of G is not an element of the sparse matrix.
  Triplets G0;
  for (const auto& e : G())
    if (e.v != 0) G0.push_back(e);
  const Triplets Gt = transposed(G0);
  Array mat = cmd("vlm:mat"), load = cmd("vlm:load"), chat = i32(0);
  Array col = host::text(f.col), row = host::text(f.row);
  // column grouped: G itself; row grouped: G' with is_transpose = 1
  struct Way {
    std::vector<const mxArray*> in;
    const Triplets* want;
    double transpose;
  };
  // Four routes, buffer or file and column or row grouping: column grouping gives G, row grouping
  // gives G' flagged by is_transpose 1.
  const std::vector<Way> ways = {{{mat.get(), f.col_buf.get(), chat.get()}, &G0, 0},
                                 {{load.get(), col.get()}, &G0, 0},
                                 {{mat.get(), f.row_buf.get(), chat.get()}, &Gt, 1},
                                 {{load.get(), row.get()}, &Gt, 1}};
  for (const Way& w : ways) {
    Call call = ok(6, w.in);
    ASSERT_EQ(call.r.out.size(), 6u);
    // The dimensions follow: 20 x 12 for G, 12 x 20 for G'.
    EXPECT_EQ(host::dims(call.at(0)), (std::vector<mwSize>{w.transpose ? NXY : NBA, w.transpose ? NBA : NXY}));
    expect_same(triplets(call.at(0)), *w.want);
    EXPECT_EQ(host::reals(call.at(1))[0], NX);
    EXPECT_EQ(host::reals(call.at(2))[0], NY);
    EXPECT_EQ(host::reals(call.at(3))[0], NB);
    EXPECT_EQ(host::reals(call.at(4))[0], NA);
    EXPECT_EQ(host::reals(call.at(5))[0], w.transpose);
  }
  // The zero weight really is the last entry of G, so G0 differs from G by exactly that one entry.
  EXPECT_EQ(G().back().v, 0.0f);
  EXPECT_EQ(G0.size(), G().size() - 1);
}

// Column grouping: the support decides. A pixel whose support byte is 0
// is absent from every projection and its column of the sparse matrix is
// empty, whatever weights the buffer stores for it; a buffer whose weights
// are all zero gives a sparse matrix without stored elements.
TEST(Sysmatop, MatFollowsTheProjectionsOnCraftedBuffers) {
  std::vector<uint8_t> b = bytes(files().col_buf.get());
  // In a column-grouped buffer the support, one byte per pixel (12), follows the 128-byte header,
  // then one int32 length per pixel.
  const size_t h = header_at(b), support = h + 128, length = support + NXY;
  int j = 0;
  while (word(b, length + 4 * size_t(j)) < 2) ++j;  // a pixel with weights
  // Clearing the support byte leaves the pixel's stored weights in place; the checks below show
  // they are ignored.
  b[support + size_t(j)] = 0;
  Array buf = buffer_of(b), mat = cmd("vlm:mat"), forw = cmd("vlm:forw"), one = i32(1), chat = i32(0);
  Call r = ok(1, {mat.get(), buf.get(), chat.get()});
  const Triplets t = triplets(r.at(0));
  for (const auto& e : t) EXPECT_NE(e.j, j);
  const Vec x = randn(NXY);
  Array xa = host::single({NX, NY}, x);
  // Forward projection of the edited buffer must equal the dense product with the triplets vlm:mat
  // returned, so both follow the support.
  Call y = ok(1, {forw.get(), buf.get(), one.get(), xa.get(), chat.get()});
  expect_close(host::singles(y.at(0)), apply(t, x, true, 1));

  std::vector<uint8_t> z = bytes(files().col_buf.get());
  // Past the lengths and offsets (8 bytes per pixel) and the index array (4 bytes per weight) come
  // the values; the word at h + 20 is used as the weight count.
  const size_t value = length + 8 * NXY + 4 * size_t(word(z, h + 20));
  for (int e = 0; e < word(z, h + 20); ++e) word(z, value + 4 * size_t(e)) = 0;
  Array zbuf = buffer_of(z);
  Call zr = ok(1, {mat.get(), zbuf.get(), chat.get()});
  // With every weight zero nothing is stored, the explicit zero included.
  EXPECT_TRUE(triplets(zr.at(0)).empty());
}

TEST(Sysmatop, ReadReturnsSizesAndMaskIsTheSupport) {
  const Files& f = files();
  // chat 1 makes vlm:read print its notes on stdout.
  Array c = cmd("vlm:read"), n = host::text(f.row), chat = i32(1);
  Call r = ok(5, {c.get(), n.get(), chat.get()});
  EXPECT_EQ(host::reals(r.at(1))[0], NX);
  EXPECT_EQ(host::reals(r.at(4))[0], NA);
  EXPECT_TRUE(has_line(r.out, "Note", "vlm,op,mex", "vlm:read " + f.row));
  // bsize is the buffer's row count, its length in bytes.
  EXPECT_TRUE(has_line(r.out, "Note", "vlm,op,mex", "bsize = " + std::to_string(mxGetM(r.at(0)))));
  // newlines of the text part became NULs, the rest is the file
  const std::vector<uint8_t> b = bytes(r.at(0));
  // Reading at chat 1 gives the same bytes as the read at chat 0 in files().
  EXPECT_EQ(b, bytes(f.row_buf.get()));
  EXPECT_EQ(std::count(b.begin(), b.begin() + long(header_at(b)), '\n'), 0);

  std::vector<uint8_t> want(NXY, 0);
  // A pixel counts as supported when G stores any entry for it, the zero weight included, so only
  // pixel 5 gets 0.
  for (const Entry& e : G()) want[size_t(e.j)] = 1;
  Array m = cmd("vlm:mask");
  for (const Array* buf : {&f.col_buf, &f.row_buf}) {
    Call k = ok(1, {m.get(), buf->get()});
    // The mask comes back shaped as the image, for either grouping.
    EXPECT_EQ(host::dims(k.at(0)), (std::vector<mwSize>{NX, NY}));
    EXPECT_EQ(bytes(k.at(0)), want);
  }
}

TEST(Sysmatop, LoadWithMaskKeepsMaskedColumns) {
  const Files& f = files();
  std::vector<uint8_t> m(NXY, 0);
  // Pixels 1, 5 and 9 are selected; pixel 5 is outside the support, which only warns.
  m[1] = m[kEmptyPixel] = m[9] = 1;
  Array load = cmd("vlm:load"), col = host::text(f.col), row = host::text(f.row), mask = host::uint8({NX, NY}, m);
  Call r = ok(1, {load.get(), col.get(), mask.get()});
  EXPECT_TRUE(has_line(r.err, "WARN", "load-wtf-mex", "(1,1) in mask not supported"));
  Triplets want;
  // The result keeps one column per selected pixel in mask order: pixel 1 becomes column 0, pixel
  // 5 column 1 (empty), pixel 9 column 2.
  for (const Entry& e : G())
    if (e.j == 1 || e.j == 9) want.push_back({e.i, e.j == 1 ? 0 : 2, e.v});
  EXPECT_EQ(host::dims(r.at(0)), (std::vector<mwSize>{NBA, 3}));
  expect_same(triplets(r.at(0)), want);

  // A row-grouped file cannot be loaded with a mask.
  Call bad = run(1, {load.get(), row.get(), mask.get()});
  EXPECT_TRUE(bad.r.raised);
  EXPECT_TRUE(has_line(bad.err, "FAIL", "load-wtf-mex", "row and mask not done"));
  // A 4 x 2 mask does not match the 4 x 3 image and is refused.
  Array small = host::uint8({NX, NY - 1}, std::vector<uint8_t>(NX * (NY - 1), 1));
  bad = run(1, {load.get(), col.get(), small.get()});
  EXPECT_TRUE(has_line(bad.err, "FAIL", "load-wtf-mex", "wrong nx,ny in mask"));
}

// A buffer from elsewhere may hold a column out of order or with a repeated
// ray: the sparse matrix comes out ordered, repeats added, and still equals
// the operator the buffer applies.
TEST(Sysmatop, MatOfUnorderedColumnIsValidAndEqualsTheOperator) {
  std::vector<uint8_t> b = bytes(files().col_buf.get());
  // The arrays follow one another with no gap: support, then lengths and offsets (one int32 per
  // pixel each), then index and value, one word per weight.
  const size_t h = header_at(b), length = h + 128 + NXY, offset = length + 4 * NXY, index = offset + 4 * NXY;
  const size_t value = index + 4 * size_t(word(b, h + 20));
  int j = 0;
  while (word(b, length + 4 * size_t(j)) < 3) ++j;
  // e is the first stored weight of the first pixel with three or more weights.
  const size_t e = size_t(word(b, offset + 4 * size_t(j)));
  // Swapping the first two entries, index and value together, puts the column out of order without
  // changing the operator.
  std::swap(word(b, index + 4 * e), word(b, index + 4 * e + 4));
  std::swap(word(b, value + 4 * e), word(b, value + 4 * e + 4));
  // The third ray now repeats the first, so the column holds one ray twice.
  word(b, index + 4 * e + 8) = word(b, index + 4 * e);  // a repeated ray
  Array buf = buffer_of(b), mat = cmd("vlm:mat"), chat = i32(0);
  Call r = ok(1, {mat.get(), buf.get(), chat.get()});
  const Triplets t = triplets(r.at(0));
  // Within a column the rays must come out strictly increasing, which rules out both disorder and
  // repeats.
  for (size_t k = 1; k < t.size(); ++k)
    if (t[k].j == t[k - 1].j) {
      EXPECT_LT(t[k - 1].i, t[k].i);
    }
  // The two entries on one ray merge into one element and the zero weight is not stored, hence two
  // fewer than G.
  EXPECT_EQ(t.size(), G().size() - 2);  // one repeated ray, one zero weight

  const Vec x = randn(NXY);
  Array forw = cmd("vlm:forw"), one = i32(1), xa = host::single({NX, NY}, x);
  Call y = ok(1, {forw.get(), buf.get(), one.get(), xa.get(), chat.get()});
  // The dense product with the merged triplets matches the buffer's forward projection, so the
  // repeats were summed.
  expect_close(host::singles(y.at(0)), apply(t, x, true, 1));
}

// A buffer longer than its parts is used, with a warning.
TEST(Sysmatop, LongerBufferIsAcceptedWithAWarning) {
  std::vector<uint8_t> b = bytes(files().row_buf.get());
  // Eight zero bytes past the end, a multiple of 4, so nothing else moves.
  b.resize(b.size() + 8, 0);
  Array buf = buffer_of(b), forw = cmd("vlm:forw"), one = i32(1), chat = i32(0);
  const Vec x = randn(NXY);
  Array xa = host::single({NX, NY}, x);
  Call r = ok(1, {forw.get(), buf.get(), one.get(), xa.get(), chat.get()});
  EXPECT_TRUE(has_line(r.err, "WARN", "sp,read", "bsize = " + std::to_string(b.size()) + " - possible bug"));
  // The result still matches G: the extra bytes are not used.
  expect_close(host::singles(r.at(0)), apply(G(), x, true, 1));
}

// ---- products ----

TEST(Sysmatop, ProductsMatchDenseInEveryShape) {
  const Files& f = files();
  Array forw = cmd("vlm:forw"), back = cmd("vlm:back"), back2 = cmd("vlm:back2"), one = i32(1), chat = i32(0);
  struct Shape {
    std::vector<mwSize> image, sino;
    int nz;
  };
  // Image shapes [nx, ny], [nxy, 1], [nxy, 3], [nx, ny, 3] and the empty [nxy, 0] each give the
  // matching sinogram shape, and back projection gives the image shape back.
  const std::vector<Shape> shapes = {{{NX, NY}, {NB, NA}, 1},
                                     {{NXY, 1}, {NBA, 1}, 1},
                                     {{NXY, 3}, {NBA, 3}, 3},
                                     {{NX, NY, 3}, {NB, NA, 3}, 3},
                                     {{NXY, 0}, {NBA, 0}, 0}};
  for (const Array* buf : {&f.col_buf, &f.row_buf})
    for (const Shape& s : shapes) {
      const Vec x = randn(size_t(NXY * s.nz)), y = randn(size_t(NBA * s.nz));
      // Builds a single array of the given dims from v, element for element.
      auto make = [](const std::vector<mwSize>& d, const Vec& v) {
        Array a(mxCreateNumericArray(mwSize(d.size()), d.data(), mxSINGLE_CLASS, mxREAL));
        std::copy(v.begin(), v.end(), static_cast<float*>(mxGetData(a.get())));
        return a;
      };
      Array xa = make(s.image, x), ya = make(s.sino, y);
      Call p = ok(1, {forw.get(), buf->get(), one.get(), xa.get(), chat.get()});
      EXPECT_EQ(host::dims(p.at(0)), s.sino);
      expect_close(host::singles(p.at(0)), apply(G(), x, true, s.nz));
      Call q = ok(1, {back.get(), buf->get(), one.get(), ya.get(), chat.get()});
      EXPECT_EQ(host::dims(q.at(0)), s.image);
      expect_close(host::singles(q.at(0)), apply(G(), y, false, s.nz));
      Call q2 = ok(1, {back2.get(), buf->get(), one.get(), ya.get(), chat.get()});
      EXPECT_EQ(host::dims(q2.at(0)), s.image);
      // back2 applies the squared weights.
      expect_close(host::singles(q2.at(0)), apply(G(), y, false, s.nz, 2));
    }
}

TEST(Sysmatop, ThreadsGiveTheSingleThreadResult) {
  const Files& f = files();
  Array forw = cmd("vlm:forw"), back = cmd("vlm:back"), back2 = cmd("vlm:back2"), chat = i32(0);
  const Vec x = randn(NXY * 2), y = randn(NBA * 2);
  Array xa = host::single({NXY, 2}, x), ya = host::single({NBA, 2}, y);
  Array one = i32(1), three = i32(3);
  Call p1 = ok(1, {forw.get(), f.row_buf.get(), one.get(), xa.get(), chat.get()});
  Call p3 = ok(1, {forw.get(), f.row_buf.get(), three.get(), xa.get(), chat.get()});
  // Row grouping: forward and back projection give the same bits for 1 and 3 threads, since
  // EXPECT_EQ compares the floats exactly.
  EXPECT_EQ(host::singles(p1.at(0)), host::singles(p3.at(0)));
  Call b1 = ok(1, {back.get(), f.row_buf.get(), one.get(), ya.get(), chat.get()});
  Call b3 = ok(1, {back.get(), f.row_buf.get(), three.get(), ya.get(), chat.get()});
  EXPECT_EQ(host::singles(b3.at(0)), host::singles(b1.at(0)));

  for (const Array* buf : {&f.col_buf, &f.row_buf}) {
    Call s4 = ok(1, {back2.get(), buf->get(), three.get(), ya.get(), chat.get()});
    Call s1 = ok(1, {back2.get(), buf->get(), one.get(), ya.get(), chat.get()});
    EXPECT_EQ(host::singles(s4.at(0)), host::singles(s1.at(0)));
  }
  // An absurd thread count is lowered, with a warning, and gives the same.
  Array huge = i32(INT32_MAX);
  Call bh = ok(1, {back.get(), f.row_buf.get(), huge.get(), ya.get(), chat.get()});
  // The requested count is lowered to the smaller of the work units, NXY here, and the machine's
  // limit thread_limit().
  const int lowered = std::min(NXY, thread_limit());
  EXPECT_TRUE(has_line(bh.err, "WARN", "sp,stack",
                       "2147483647 threads lowered to " + std::to_string(lowered) + " (" + std::to_string(NXY) +
                           " units of work; at most " + std::to_string(thread_limit()) + " threads here)"))
      << bh.err;
  // The lowered run gives the same bits as one thread.
  EXPECT_EQ(host::singles(bh.at(0)), host::singles(b1.at(0)));

  // Column grouping: back projection the same bits for any thread count,
  // forward projection up to the order of the final sums; proper blocks
  // still need rows.
  Call cb1 = ok(1, {back.get(), f.col_buf.get(), one.get(), ya.get(), chat.get()});
  Call cb3 = ok(1, {back.get(), f.col_buf.get(), three.get(), ya.get(), chat.get()});
  EXPECT_EQ(host::singles(cb3.at(0)), host::singles(cb1.at(0)));
  Call cf1 = ok(1, {forw.get(), f.col_buf.get(), one.get(), xa.get(), chat.get()});
  Call cf3 = ok(1, {forw.get(), f.col_buf.get(), three.get(), xa.get(), chat.get()});
  EXPECT_EQ(host::singles(cf3.at(0)), host::singles(cf1.at(0)));
  Array pb = cmd("vlm:proj,block"), two = i32(2);
  // A proper block (nblock 2) on a column-grouped buffer fails through three units in turn:
  // sp,thread3, then vlm,op,mex, then sysmatop.
  Call c = run(1, {pb.get(), f.col_buf.get(), three.get(), xa.get(), one.get(), two.get(), chat.get()});
  EXPECT_TRUE(c.r.raised);
  EXPECT_TRUE(has_line(c.err, "FAIL", "sp,thread3", "row grouped .wtf required for subsets. use 'wt col2row'"));
  EXPECT_TRUE(has_line(c.err, "FAIL", "vlm,op,mex", "vlm_op_proj_block"));
  EXPECT_TRUE(has_line(c.err, "FAIL", "sysmatop", "vlm_op_mex"));
}

TEST(Sysmatop, BlocksUseEveryNthAngle) {
  const Files& f = files();
  Array pb = cmd("vlm:proj,block"), bb = cmd("vlm:back,block"), chat = i32(1);
  const Vec x = randn(NXY * 2), y = randn(NBA * 2);
  Array xa = host::single({NXY, 2}, x), ya = host::single({NBA, 2}, y);
  Array ib = i32(1), nb = i32(2);
  // With nblock 2 and iblock 1 the block holds angles 1 and 3: ray 7 (angle 1) is in, ray 12
  // (angle 2) is not.
  auto in_block = [](int i) { return (i / NB) % 2 == 1; };  // angles 1, 3
  for (int nthread : {1, 2}) {
    Array nt = i32(nthread);
    Call p = ok(1, {pb.get(), f.row_buf.get(), nt.get(), xa.get(), ib.get(), nb.get(), chat.get()});
    // chat 1 prints the block numbers.
    EXPECT_TRUE(has_line(p.out, "Note", "vlm,op,mex", "iblock=1 nblock=2"));
    std::vector<double> want = apply(G(), x, true, 2);
    // The block forward projection keeps the full sinogram size with zeros on rays outside the
    // block; k % NBA gives the ray of element k in the stacked output.
    for (size_t k = 0; k < want.size(); ++k)
      if (!in_block(int(k) % NBA)) want[k] = 0;
    expect_close(host::singles(p.at(0)), want);
    Call q = ok(1, {bb.get(), f.row_buf.get(), nt.get(), ya.get(), ib.get(), nb.get(), chat.get()});
    // The block back projection uses only the block's rays.
    expect_close(host::singles(q.at(0)), apply(G(), y, false, 2, 1, in_block));
  }
  // The compact forms: only the block's angles (1 and 3 of NA), the same
  // numbers as the full forms, for any thread count.
  Array pc = cmd("vlm:proj,compact"), bc = cmd("vlm:back,compact");
  const int nang = NA / 2;
  for (int nthread : {1, 3}) {
    Array nt = i32(nthread);
    Call full = ok(1, {pb.get(), f.row_buf.get(), nt.get(), xa.get(), ib.get(), nb.get(), chat.get()});
    Call p = ok(1, {pc.get(), f.row_buf.get(), nt.get(), xa.get(), ib.get(), nb.get(), chat.get()});
    // Two angles of five bins each, so a [nxy, 2] input gives a 10 x 2 result.
    EXPECT_EQ(host::dims(p.at(0)), (std::vector<mwSize>{mwSize(NB * nang), 2}));
    const Vec yf = host::singles(full.at(0)), yc = host::singles(p.at(0));
    Vec picked, scattered(NBA * 2, 0.0f);
    const Vec yb = randn(NB * nang * 2);
    // picked gathers the block's values from the full form in order; scattered puts yb back at
    // those positions with zeros elsewhere, so back,compact of yb must equal back,block of
    // scattered.
    for (size_t k = 0, q = 0; k < yf.size(); ++k)
      if (in_block(int(k) % NBA)) {
        picked.push_back(yf[k]);
        scattered[k] = yb[q++];
      }
    // Exact equality: the compact forms give the same bits as the full forms.
    EXPECT_EQ(yc, picked);
    Array yba = host::single({size_t(NB), size_t(nang), 2}, yb), ysa = host::single({size_t(NB), size_t(NA), 2}, scattered);
    Call q = ok(1, {bc.get(), f.row_buf.get(), nt.get(), yba.get(), ib.get(), nb.get(), chat.get()});
    Call qf = ok(1, {bb.get(), f.row_buf.get(), nt.get(), ysa.get(), ib.get(), nb.get(), chat.get()});
    EXPECT_EQ(host::dims(q.at(0)), (std::vector<mwSize>{NX, NY, 2}));
    EXPECT_EQ(host::singles(q.at(0)), host::singles(qf.at(0)));
  }
  Array five = i32(5), bad_i = i32(NA), onet = i32(1);
  // The compact forms also need a row-grouped buffer.
  Call nc = run(1, {pc.get(), f.col_buf.get(), onet.get(), xa.get(), ib.get(), nb.get(), chat.get()});
  EXPECT_TRUE(has_line(nc.err, "FAIL", "vlm,op,mex", "row grouped .wtf required for subsets. use 'wt col2row'"));
  // With nblock 5 the block's angles are iblock, iblock + 5, ...; iblock 4 starts past the last
  // angle 3, so the block holds none.
  Call na_ = run(1, {pc.get(), f.row_buf.get(), onet.get(), xa.get(), bad_i.get(), five.get(), chat.get()});
  EXPECT_TRUE(has_line(na_.err, "FAIL", "vlm,op,mex",
                       "block iblock=" + std::to_string(NA) + " of nblock=5 has no angles (na=" + std::to_string(NA) + ")"));

  // a proper block needs rows; the whole matrix on one thread does not
  Array one = i32(1), zero = i32(0), four = i32(4);
  // On one thread, iblock 1 of 4 on a column-grouped buffer is refused the same way as the
  // threaded case.
  Call c = run(1, {pb.get(), f.col_buf.get(), one.get(), xa.get(), ib.get(), four.get(), zero.get()});
  EXPECT_TRUE(has_line(c.err, "FAIL", "sp,thread3", "row grouped .wtf required for subsets. use 'wt col2row'"));
  EXPECT_TRUE(has_line(c.err, "FAIL", "vlm,op,mex", "vlm_op_proj_block"));
  // iblock 0 of 1 is the whole matrix, which a column-grouped buffer serves on one thread.
  Call w = ok(1, {pb.get(), f.col_buf.get(), one.get(), xa.get(), zero.get(), one.get(), zero.get()});
  expect_close(host::singles(w.at(0)), apply(G(), x, true, 2));
}

// ---- generation ----

TEST(Sysmatop, GensysBuffersAgreeAndAreAdjoint) {
  Array col = gensys("col"), row = gensys("row");
  const std::vector<uint8_t> b = bytes(col.get());
  // The generated buffer starts with the 24-byte banner sp_buff_fill writes, ending in the two
  // form feeds.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 24), std::string("# from sp_buff_fill\0\0\0\f\f", 24));

  Array mat = cmd("vlm:mat"), chat = i32(0);
  Call c = ok(6, {mat.get(), col.get(), chat.get()});
  Call r = ok(6, {mat.get(), row.get(), chat.get()});
  EXPECT_EQ(host::reals(c.at(5))[0], 0);
  EXPECT_EQ(host::reals(r.at(5))[0], 1);
  const Triplets gc = triplets(c.at(0));
  // More than 50 weights keeps the comparison from passing on a near-empty matrix.
  ASSERT_GT(gc.size(), 50u);
  // The row-grouped buffer holds G', so transposing it back must give the column-grouped matrix
  // exactly.
  expect_same(transposed(triplets(r.at(0))), gc);

  // forward and back projection of the generated matrix are adjoint, and
  // agree with its sparse form
  const int nxy = 8 * 6, nba = 14 * 7;
  const Vec x = randn(nxy), y = randn(nba);
  Array forw = cmd("vlm:forw"), back = cmd("vlm:back"), one = i32(1), two = i32(2);
  Array xa = host::single({8, 6}, x), ya = host::single({14, 7}, y);
  // Forward projection from the row buffer on 2 threads and back projection from the column buffer
  // on 1 are checked as an adjoint pair, <Gx, y> against <x, G'y>.
  Call gx = ok(1, {forw.get(), row.get(), two.get(), xa.get(), chat.get()});
  Call gty = ok(1, {back.get(), col.get(), one.get(), ya.get(), chat.get()});
  EXPECT_LT(testing_util::adjoint_mismatch(host::singles(gx.at(0)), y, x, host::singles(gty.at(0))), 1e-5);
  std::vector<double> ref(nba, 0.0);
  // Dense reference from the triplets vlm:mat gave: ray i sums weight times pixel value.
  for (const Entry& e : gc) ref[size_t(e.i)] += double(e.v) * x[size_t(e.j)];
  expect_close(host::singles(gx.at(0)), ref);
}

TEST(Sysmatop, GensysSupportArgument) {
  Array c = cmd("vlm:gensys"), g = geometry(parallel_beam(false)), col = host::text("col"), chat = i32(0);
  // The mask selects pixels 10 and 20 of the 48.
  std::vector<uint8_t> m(48, 0);
  m[10] = m[20] = 1;
  Array mask = host::uint8({8, 6}, m);
  Array talk = i32(1);
  Call r = ok(1, {c.get(), g.get(), col.get(), mask.get(), talk.get()});
  EXPECT_TRUE(has_line(r.out, "Note", "vlm,op,mex", "vlm:gensys grouping=col"));
  // Without the support line the geometry has 9 lines, the longest 13 characters ("orbit_start
  // 0").
  EXPECT_TRUE(has_line(r.out, "Note", "vlm,op,mex", "arg nline=9 nchar=13"));
  EXPECT_NE(r.out.find("system 2\nnx 8\n"), std::string::npos);
  Array mk = cmd("vlm:mask");
  // The generated buffer's support equals the mask that was passed.
  EXPECT_EQ(bytes(ok(1, {mk.get(), r.at(0)}).at(0)), m);

  // no support line and no mask
  Call e = run(1, {c.get(), g.get(), col.get()});
  EXPECT_TRUE(e.r.raised);
  EXPECT_NE(e.err.find(": support array requires support_in\n"), std::string::npos) << e.err;
  EXPECT_TRUE(has_line(e.err, "FAIL", "vlm,op,mex", "sp = gen_sp_arg"));
  // a mask of the wrong size
  Array small = host::uint8({8, 5}, std::vector<uint8_t>(40, 1));
  e = run(1, {c.get(), g.get(), col.get(), small.get()});
  EXPECT_TRUE(e.r.raised);
  // a mask of class double
  Array dbl = host::real({8, 6}, std::vector<double>(48, 1));
  e = run(1, {c.get(), g.get(), col.get(), dbl.get()});
  EXPECT_TRUE(has_line(e.err, "FAIL", "vlm,op,mex", "mxIsUint8"));
  // bump grouping has no buffer form
  Array gs = geometry(parallel_beam()), bump = host::text("bump");
  // bump grouping has no buffer form, so filling the buffer fails.
  e = run(1, {c.get(), gs.get(), bump.get()});
  EXPECT_TRUE(has_line(e.err, "FAIL", "vlm,op,mex", "bump not done"));
  EXPECT_TRUE(has_line(e.err, "FAIL", "vlm,op,mex", "sp_buff_fill"));
}

// ---- factors and coordinate descent ----

TEST(Sysmatop, StaymanAndNuytsFactors) {
  const Files& f = files();
  Vec wi = randn(NBA);
  for (auto& w : wi) w = std::fabs(w);
  Array st = cmd("vlm:stayman2"), nu = cmd("vlm:nuyts2"), wa = host::single({NB, NA}, wi);
  Call s = ok(1, {st.get(), f.col_buf.get(), wa.get()});
  Call n = ok(1, {nu.get(), f.col_buf.get(), wa.get()});
  // Factors come out angle-major, [na, nx, ny]: one per angle per pixel.
  EXPECT_EQ(host::dims(s.at(0)), (std::vector<mwSize>{NA, NX, NY}));
  std::vector<double> num(NA * NXY, 0), den(NA * NXY, 0), nuyts(NA * NXY, 0);
  for (const Entry& e : G()) {
    // k = j·NA + angle with angle = i / NB, the layout of [na, nx, ny]: ray 12 of pixel 2 goes to
    // 2·4 + 2 = 10.
    const size_t k = size_t(e.j * NA + e.i / NB);
    // The squared weight is formed in float, then summed in double.
    const float t = e.v * e.v;
    num[k] += double(wi[size_t(e.i)]) * t;
    den[k] += t;
    nuyts[k] += double(t) * wi[size_t(e.i)];
  }
  std::vector<double> stay(num.size());
  // Where no ray of that angle sees the pixel the denominator is 0 and the factor is taken as 0.
  for (size_t k = 0; k < num.size(); ++k) stay[k] = den[k] == 0 ? 0 : num[k] / den[k];
  expect_close(host::singles(s.at(0)), stay);
  expect_close(host::singles(n.at(0)), nuyts);

  // The factors need a column-grouped buffer.
  Call r = run(1, {st.get(), f.row_buf.get(), wa.get()});
  EXPECT_TRUE(has_line(r.err, "FAIL", "sp,stayman", "need col groupig"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "sp_stayman_factors"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "vlm_op_stayman2"));
  // A [NA, NB] wi has the right element count but the wrong shape and is refused.
  Array wt = host::single({NA, NB}, wi);
  r = run(1, {nu.get(), f.col_buf.get(), wt.get()});
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "wi dim"));
}

TEST(Sysmatop, PscdSweepReturnsAndUpdatesDqi) {
  const Files& f = files();
  Vec x = randn(NXY), dqi = randn(NBA), wi = randn(NBA), dj = randn(NXY);
  for (auto& v : x) v = std::fabs(v);
  for (auto& v : wi) v = std::fabs(v);
  // dj is at least 0.5, so the division in the sweep stays finite.
  for (auto& v : dj) v = 0.5f + std::fabs(v);
  Array c = cmd("vlm:pscd"), xa = host::single({NX, NY}, x), qa = host::single({NB, NA}, dqi),
        wa = host::single({NB, NA}, wi), da = host::single({NX, NY}, dj);
  Call r = ok(2, {c.get(), f.col_buf.get(), xa.get(), qa.get(), wa.get(), da.get()});

  // the sweep, pixel after pixel, each seeing the dqi of the ones before
  Vec want_x(NXY, 0), want_q = dqi;
  // Pixels are swept in order; each reads dqi as updated by the pixels before it.
  for (int j = 0; j < NXY; ++j) {
    bool seen = false;
    double s = 0;
    for (const Entry& e : G())
      if (e.j == j) seen = true, s += double(e.v * want_q[size_t(e.i)]);
    if (!seen) continue;
    // The new x is x minus the weighted sum over dj, clipped at 0.
    double t = double(x[size_t(j)]) - s / double(dj[size_t(j)]);
    const float xj = t > 0 ? float(t) : 0.0f;
    want_x[size_t(j)] = xj;
    // The change in x is spread back into dqi on each ray of the pixel, scaled by weight and wi.
    const float delta = xj - x[size_t(j)];
    for (const Entry& e : G())
      if (e.j == j)
        want_q[size_t(e.i)] = float(double(want_q[size_t(e.i)]) + double(e.v) * double(delta) * wi[size_t(e.i)]);
  }
  EXPECT_EQ(host::dims(r.at(0)), (std::vector<mwSize>{NX, NY}));
  expect_close(host::singles(r.at(0)), std::vector<double>(want_x.begin(), want_x.end()), 1e-5);
  expect_close(host::singles(r.at(1)), std::vector<double>(want_q.begin(), want_q.end()), 1e-5);
  EXPECT_EQ(host::dims(r.at(1)), (std::vector<mwSize>{NB, NA}));
  // dqi is updated in the caller's array itself, so qa holds the same values as the second output.
  EXPECT_EQ(host::singles(qa.get()), host::singles(r.at(1)));  // and in the caller's array
  EXPECT_EQ(host::singles(xa.get()), x);                        // x itself is not changed
  // one output: still updated in place
  Array qb = host::single({NB, NA}, dqi);
  // With one output, qb is still updated in place.
  Call r1 = ok(1, {c.get(), f.col_buf.get(), xa.get(), qb.get(), wa.get(), da.get()});
  EXPECT_EQ(host::singles(qb.get()), host::singles(r.at(1)));

  // a row-grouped buffer is refused before the sweep, dqi untouched
  const Vec before = host::singles(qa.get());
  // The row-grouped buffer is refused before any write, so qa keeps the values it had after the
  // sweep above.
  Call bad = run(1, {c.get(), f.row_buf.get(), xa.get(), qa.get(), wa.get(), da.get()});
  EXPECT_TRUE(bad.r.raised);
  EXPECT_TRUE(has_line(bad.err, "FAIL", "vlm,op,mex", "pscd needs a col grouped buffer, not row"));
  EXPECT_EQ(host::singles(qa.get()), before);
}

// ---- entry, usage and failure texts ----

namespace {

// The whole usage text is printed as one FAIL line; has_line can match it because it compares the
// full text and its final newline.
const std::string kUsage =
    "Usage:\n"
    "\t[buff, nx, ny, nb, na] = function('vlm:read', 'file.wtf', chat)\n"
    "\t\treads the specified file.wtf into buff array\n\n"
    "\tfunction('vlm:print', buff)\n\t\tprints debugging information\n"
    "\tmask = function('vlm:mask', buff)\n\t\treturn support mask for this system matrix\n\n"
    "\ty = function('vlm:forw', buff, nthread, x, chat)\n\t\ty = G * x (forward projection)\n"
    "\tx = function('vlm:back', buff, nthread, y, chat)\n\t\tx = G' * y (back projection)\n"
    "\tx = function('vlm:back2', buff, nthread, y, chat)\n"
    "\t\tx = (G.^2)' * y (back projection with squared elements)\n\n"
    "\ty = function('vlm:proj,block', buff_row, nthread, x, iblock, nblock, chat)\n"
    "\t\ty = G(ith block) * x (forward projection of a block/subset)\n"
    "\tx = function('vlm:back,block', buff_row, nthread, y, iblock, nblock, chat)\n"
    "\t\tx = G'(ith block) * y (back projection of a block/subset)\n"
    "\tyb = function('vlm:proj,compact', buff_row, nthread, x, iblock, nblock, chat)\n"
    "\t\tyb = G(ith block) * x with only the block's angles: nb x nangle\n"
    "\tx = function('vlm:back,compact', buff_row, nthread, yb, iblock, nblock, chat)\n"
    "\t\tx = G'(ith block) * yb, yb nb x nangle (angles iblock, iblock+nblock, ...)\n\n"
    "\tq = function('vlm:stayman2', buff_col, wi)\n\t\t[na nx ny] stayman factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi / sum_{i in I_a} gij^2\n"
    "\tq = function('vlm:nuyts2', buff_col, wi)\n\t\t[na nx ny] nuyts factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi\n\n"
    "\tfunction('vlm:pscd', buff_col, x, dqi, wi, dj, fix:penalty?)\n"
    "\t\tupdate x using PSCD algorithm fix: penalty not done\n\n"
    "\tNote: buff_col or buff_row need 'col' or 'row' grouping respectively.\n\n"
    "\t[mat, nx, ny, nb, na, is_transpose] = function('vlm:load', 'file.wtf')\n"
    "\t\tload the specified file.wtf into a matlab sparse matrix\n"
    "\t\tThis uses double precision so is memory inefficient.\n\n"
    "\tfunction('vlm:save', 'file.wtf', mat, nx, ny, nb, na, chat, row_grouped)\n"
    "\t\tsave the matlab sparse matrix to the specified file.wtf\n"
    "\t\tuse row_grouped = int32(1) for row grouped file.wtf\n\n"
    "\t[mat, nx, ny, nb, na, is_transpose] = function('vlm:mat', buff, chat)\n"
    "\t\tconvert buffer to a matlab sparse matrix\n\t\tThis uses double precision so is memory inefficient.\n"
    "\t\tIf is_transpose=1, then use must transpose the returned mat.\n\n"
    "\tbuff = function('vlm:gensys', args, grouping [, support] [, chat])\n"
    "\t\tgenerate system matrix and return as buff array\n"
    "\t\t\targs (geometry description) from kvpack() mfile\n\t\t\tgrouping: 'row' or 'col'\n"
    "\t\t\tsupport must be bytes (uint8) or empty for default\n"
    "\t\t\tchat -1: progress lines only\n\n"
    "\t[nwt, bytes, mem] = function('vlm:estimate', args, grouping [, support])\n"
    "\t\testimated weight count and buffer bytes of that matrix, and the\n"
    "\t\tmachine's memory in bytes\n\n"
    "\tx and y must be single precision - use Matlab's single() function\n\n"
    "\tExample:\n"
    "\t\t[buff, nx, ny, nb, na] = sysmatop('vlm:read', 'tomo.wtf', int32(0));\n"
    "\t\tsysmatop('vlm:print', buff)\n\t\tx = rand(nx, ny);\n"
    "\t\ty = sysmatop('vlm:forw', buff, single(x));\n\n"
    "NO!!\tUse function('chat', 0, ...) to disable chatting messages\n\n";

// The projector's usage, printed as a Note under the unit pixdrive.
const std::string kProjectorUsage =
    "\nsino = pixdrive('dsc,proj', arg, image, support, ia_start, ia_inc, nthread, chat)\n"
    "image = pixdrive('dsc,back', arg, sino, support, ia_start, ia_inc, nthread, chat)\n"
    "\targ is a string matrix that describes the system, e.g. from .dsc file\n"
    "\tinput can be [nx,ny] or [nx*ny,1] for forward projection\n"
    "\tinput can be [nb,na] or [nb*na,1] for back projection\n\tinput and output must be single precision\n"
    "\tsupport must be bytes (uint8) (can be empty to use .dsc default)\n"
    "\tia_start is the starting angle index (usually 0)\n"
    "\tia_inc is the angle index increment (usually 1, except in OS)\n"
    "\tnthread is the number of posix threads, e.g., 2 for dual processor\n\n"
    "mask = pixdrive('dsc,mask', arg, chat)\n\treturn support mask of this geometry\n\n";

}  // namespace

TEST(Sysmatop, NoArgumentsPrintsBothUsageTexts) {
  // No arguments: both usage texts print and the call returns without raising.
  Call r = run(0, {});
  EXPECT_FALSE(r.r.raised);
  EXPECT_TRUE(has_line(r.out, "Note", "pixdrive", kProjectorUsage));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", kUsage));
  EXPECT_STREQ(host::version("sysmatop"), "MATLAB R14 native");
}

TEST(Sysmatop, RoutingAndUsageFailures) {
  const Files& f = files();
  Array forw = cmd("vlm:forw"), one = i32(1), x = host::single({NX, NY}, Vec(NXY, 1));
  // miscounted: too few inputs, two outputs
  Call r = run(1, {forw.get(), f.row_buf.get(), one.get(), x.get()});
  EXPECT_TRUE(r.r.raised);
  EXPECT_EQ(r.r.error, "sysmatop");
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", kUsage));
  EXPECT_TRUE(has_line(r.err, "FAIL", "sysmatop", "vlm_op_mex"));
  // Five inputs with two outputs are refused too.
  r = run(2, {forw.get(), f.row_buf.get(), one.get(), x.get(), one.get()});
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", kUsage));

  Array unknown = cmd("vlm:nothing");
  // An unknown command warns before the usage text.
  r = run(1, {unknown.get(), one.get()});
  EXPECT_TRUE(has_line(r.err, "WARN", "vlm,op,mex", "action vlm:nothing not available"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", kUsage));
  EXPECT_EQ(r.r.error, "sysmatop");

  // one argument, or a first argument that is no command: the legacy set
  Array print = cmd("vlm:print");
  // One argument alone and a first argument that is not a command text both take the legacy path,
  // which warns and refuses.
  for (const std::vector<const mxArray*>& in :
       {std::vector<const mxArray*>{print.get()}, std::vector<const mxArray*>{one.get(), print.get()}}) {
    r = run(0, in);
    EXPECT_TRUE(has_line(r.err, "WARN", "sysmatop", "obsolete sysmatop use"));
    EXPECT_TRUE(has_line(r.err, "FAIL", "sysmatop", "sp_op_mex"));
    EXPECT_EQ(r.r.error, "sysmatop");
  }
  // the projector's commands go to its gateway, which refuses these
  Array dsc = cmd("dsc,proj");
  // dsc,proj goes to the projector's gateway, which refuses a lone numeric argument.
  r = run(1, {dsc.get(), one.get()});
  EXPECT_TRUE(r.r.raised);

  // the converters' own usage texts
  Array load = cmd("vlm:load"), save = cmd("vlm:save"), name = host::text(f.col);
  // Too few arguments make load and save print their own usage texts under their own units.
  r = run(0, {load.get(), name.get()});
  EXPECT_TRUE(has_line(r.err, "FAIL", "load-wtf-mex",
                       "Usage: \n\t[sp, nx, ny, nb, na, is_transpose] = function('filename', [mask]);\n"
                       "\treturns a 'double' sparse matrix, which can be big\n"
                       "\t(if file is row grouped, then sp is the tranpose)\n"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "mex_load"));
  r = run(0, {save.get(), name.get()});
  EXPECT_TRUE(has_line(r.err, "FAIL", "save-wtf-mex",
                       "Usage:\n\terror = function('file', sparse_matrix,\n\t\tnx, ny, nb, na, chat, row_grouped);\n"
                       "\tn*, chat, and row_grouped are int32\n\n"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "mex_save"));
}

TEST(Sysmatop, PrintShowsTheSummary) {
  Array print = cmd("vlm:print");
  Call r = ok(0, {print.get(), files().row_buf.get()});
  EXPECT_TRUE(has_line(r.out, "Note", "vlm,op,mex", "vlm:print"));
  // The row-grouped buffer reports group_type 0 and index_type 1; nxy and nba are the products 12
  // and 20.
  EXPECT_NE(r.out.find("group_type=0=row index_type=1=uint4 value_type=0=float4\n"
                       "nx=4 ny=3 nb=5 na=4 nxy=12 nba=20\n"),
            std::string::npos)
      << r.out;
}

TEST(Sysmatop, ShapeMismatchNamesTheExpectedSize) {
  // A 4 x 4 image against the expected 4 x 3.
  Array forw = cmd("vlm:forw"), one = i32(1), chat = i32(0), x = host::single({NX, NY + 1}, Vec(NX * (NY + 1)));
  Call r = run(1, {forw.get(), files().col_buf.get(), one.get(), x.get(), chat.get()});
  EXPECT_TRUE(has_line(r.out, "Note", "sp,op,mex", "anticipated size: (4 x 3) = 12"));
  // The refused dims print padded to three, 4,4,0, and the failure passes up through sp_op_odim
  // and vlm_op_forw.
  EXPECT_TRUE(has_line(r.err, "FAIL", "sp,op,mex", "size mismatch idim[2] = 4,4,0"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "sp_op_odim"));
  EXPECT_TRUE(has_line(r.err, "FAIL", "vlm,op,mex", "vlm_op_forw"));
}

// Every refusal ends the call with the error "sysmatop" after its FAIL
// line; nothing reads or writes outside the arrays (run under the address
// sanitizer to see that too).
TEST(Sysmatop, BadInputsAreRefused) {
  const Files& f = files();
  const std::vector<uint8_t> row = bytes(f.row_buf.get()), col = bytes(f.col_buf.get());
  // In a row-grouped buffer each ray is a group, so the lengths and offsets take one int32 per
  // ray, NBA each.
  const size_t h = header_at(row), length = h + 128 + NXY, offset = length + 4 * NBA, index = offset + 4 * NBA;
  std::vector<Array> keep;
  // keep holds every Array made here so the raw pointers in the cases stay valid until the loop
  // below ends.
  auto A = [&](Array a) {
    keep.push_back(std::move(a));
    return keep.back().get();
  };
  // damaged copies a buffer, applies the edit and keeps the result alive through A.
  auto damaged = [&](std::function<void(std::vector<uint8_t>&)> edit, const std::vector<uint8_t>& from) {
    std::vector<uint8_t> b = from;
    edit(b);
    return A(buffer_of(b));
  };
  std::vector<uint8_t> noise(600);
  for (auto& c : noise) c = uint8_t(rng());

  const mxArray *forw = A(cmd("vlm:forw")), *back = A(cmd("vlm:back")), *one = A(i32(1)), *zero = A(i32(0));
  const mxArray* x = A(host::single({NX, NY}, Vec(NXY, 1)));
  const mxArray* y = A(host::single({NB, NA}, Vec(NBA, 1)));
  const mxArray* rb = f.row_buf.get();
  const mxArray* cb = f.col_buf.get();
  auto forw_on = [&](const mxArray* buf) { return std::vector<const mxArray*>{forw, buf, one, x, zero}; };

  struct Case {
    std::string what;
    int nlhs;
    std::vector<const mxArray*> in;
    std::string fail;  // text of one FAIL line expected
  };
  // Header words are addressed from h as the case names tell: grouping at h, index type at h + 4,
  // weight count at h + 20, nx at h + 44, ny at h + 48, na at h + 56. In a row buffer index
  // entries are pixels, valid 0..11; -1 read as uint32 is 4294967295, and 65536 · 65536 = 2^32 no
  // longer fits 32 bits.
  const std::vector<Case> cases = {
      // damaged buffers
      {"truncated", 1, forw_on(A(buffer_of(std::vector<uint8_t>(row.begin(), row.begin() + long(index))))),
       "too short for index"},
      {"random bytes", 1, forw_on(A(buffer_of(noise))), "sp_fill_from_buffer"},
      {"header promises more weights", 1, forw_on(damaged([&](auto& b) { word(b, h + 20) += 1000; }, row)),
       "too short for index"},
      {"index out of range", 1, forw_on(damaged([&](auto& b) { word(b, index) = NXY; }, row)),
       "index[0] = 12 outside 0..11"},
      {"huge index", 1, forw_on(damaged([&](auto& b) { word(b, index) = -1; }, row)),
       "index[0] = 4294967295 outside 0..11"},
      {"negative length", 1, forw_on(damaged([&](auto& b) { word(b, length) = -1; }, row)),
       "length[0] = -1 negative"},
      {"length disagrees with offset", 1, forw_on(damaged([&](auto& b) { word(b, length) += 1; }, row)),
       "length / offset inconsistent 1"},
      {"offset past the weights", 1, forw_on(damaged([&](auto& b) { word(b, offset + 4 * (NBA - 1)) += 99; }, row)),
       "sp_check_sublists"},
      {"one form feed", 1, forw_on(damaged([&](auto& b) { b[h - 1] = 'x'; }, row)), "need two form-feeds"},
      {"no form feed", 1, forw_on(A(buffer_of(std::vector<uint8_t>(300, 'a')))), "bug: did not find form-feed"},
      {"unaligned header", 1, forw_on(damaged([&](auto& b) { b.insert(b.begin(), 'x'); }, row)),
       "bug: not 4-byte aligned"},
      {"unknown grouping", 1, forw_on(damaged([&](auto& b) { word(b, h) = 7; }, row)), "group type 7 not known"},
      {"bump grouping", 1, forw_on(damaged([&](auto& b) { word(b, h) = 2; }, col)), "vlm_sp_buff"},
      {"uint2 indices", 1, forw_on(damaged([&](auto& b) { word(b, h + 4) = 0; }, row)), "sp3_proj"},
      {"negative nx", 1, forw_on(damaged([&](auto& b) { word(b, h + 44) = -4; }, row)), "too short for support"},
      {"nx*ny past 32 bits", 1,
       forw_on(damaged([&](auto& b) { word(b, h + 44) = word(b, h + 48) = 65536; }, row)), "too short for support"},
      {"zero angles", 1, forw_on(damaged([&](auto& b) { word(b, h + 56) = 0; }, col)), "vlm_sp_buff"},
      {"empty buffer", 1, forw_on(A(host::uint8({0, 1}, {}))), "empty buffer"},
      {"rows but no columns", 1, forw_on(A(host::uint8({mwSize(row.size()), 0}, {}))), "empty buffer"},
      {"buffer as a row", 1, forw_on(A(host::uint8({1, mwSize(row.size())}, row))), "vlm_sp_buff"},
      {"buffer of class double", 1,
       forw_on(A(host::real({mwSize(row.size()), 1}, std::vector<double>(row.begin(), row.end())))), "mxIsUint8"},
      // arguments of the projections
      {"nthread double", 1, {forw, rb, A(host::scalar(1)), x, zero}, "mxIsScalarInt32"},
      {"chat of two elements", 1, {forw, rb, one, x, A(host::int32({1, 2}, {0, 0}))}, "mxIsScalarInt32"},
      {"x double", 1, {forw, rb, one, A(host::real({NX, NY}, std::vector<double>(NXY))), zero}, "mxIsSingle"},
      {"x complex", 1, {forw, rb, one, A(host::csingle({NX, NY}, std::vector<std::complex<float>>(NXY))), zero},
       "data must be real"},
      {"x empty", 1, {forw, rb, one, A(host::single({0, 0})), zero}, "size mismatch idim[2] = 0,0,0"},
      {"x four-dimensional", 1, {forw, rb, one, A(host::single({NX, NY, 1, 2}, Vec(2 * NXY))), zero},
       "need ndim = 2 or 3"},
      {"x [nx*ny, 2, 2]", 1, {forw, rb, one, A(host::single({NXY, 2, 2}, Vec(4 * NXY))), zero}, "not done"},
      {"y of image shape", 1, {back, rb, one, x, zero}, "sp_op_odim"},
      {"no threads", 1, {forw, rb, zero, x, zero}, "nthread=0, need at least 1"},
      {"negative threads back", 1, {back, rb, A(i32(-3)), y, zero}, "nthread=-3, need at least 1"},
      {"block of zero blocks", 1, {A(cmd("vlm:proj,block")), rb, one, x, zero, zero, zero}, "bad block iblock=0 nblock=0"},
      {"iblock double", 1, {A(cmd("vlm:back,block")), rb, one, y, A(host::scalar(0)), one, zero}, "mxIsScalarInt32"},
      {"buffer missing", 1, {forw, x, one, x, zero}, "mxIsUint8"},
      // factors and coordinate descent
      {"wi double", 1, {A(cmd("vlm:stayman2")), cb, A(host::real({NB, NA}, std::vector<double>(NBA)))},
       "mxIsSingle"},
      {"pscd x wrong shape", 1, {A(cmd("vlm:pscd")), cb, y, y, y, x}, "x dim"},
      {"pscd dj double", 1, {A(cmd("vlm:pscd")), cb, x, y, y, A(host::real({NX, NY}, std::vector<double>(NXY)))},
       "mxIsSingle"},
      // conversions
      {"mat chat double", 1, {A(cmd("vlm:mat")), cb, A(host::scalar(0))}, "mxIsScalarInt32"},
      {"read missing file", 1, {A(cmd("vlm:read")), A(host::text(tmpdir() + "/none.wtf")), zero},
       "fopen '" + tmpdir() + "/none.wtf'"},
      {"read a directory", 1, {A(cmd("vlm:read")), A(host::text(tmpdir())), zero}, "vlm_op_read"},
      {"read name numeric", 1, {A(cmd("vlm:read")), one, zero}, "file_wtf = mxu_string"},
      {"load name numeric", 1, {A(cmd("vlm:load")), one}, "string filename needed"},
      {"load missing file", 1, {A(cmd("vlm:load")), A(host::text(tmpdir() + "/none.wtf"))}, "load_wtf_mex"},
      {"save full matrix", 0,
       {A(cmd("vlm:save")), A(host::text(tmpdir() + "/x.wtf")), A(host::real({NBA, NXY}, std::vector<double>(NBA * NXY))),
        A(i32(NX)), A(i32(NY)), A(i32(NB)), A(i32(NA))},
       "sparse matrix needed for 2nd argument"},
      {"save wrong column count", 0,
       {A(cmd("vlm:save")), A(host::text(tmpdir() + "/x.wtf")), A(sparse({}, NBA, NXY - 1)), A(i32(NX)), A(i32(NY)),
        A(i32(NB)), A(i32(NA))},
       "nxy=11 ncol=12 differ"},
      {"save wrong row count", 0,
       {A(cmd("vlm:save")), A(host::text(tmpdir() + "/x.wtf")), A(sparse({}, NBA - 1, NXY)), A(i32(NX)), A(i32(NY)),
        A(i32(NB)), A(i32(NA))},
       "nba=19 nrow=20 differ"},
      {"save negative sizes", 0,
       {A(cmd("vlm:save")), A(host::text(tmpdir() + "/x.wtf")), A(sparse({}, NBA, NXY)), A(i32(-NX)), A(i32(-NY)),
        A(i32(NB)), A(i32(NA))},
       "bad size nx=-4 ny=-3 nb=5 na=4"},
      {"save nx double", 0,
       {A(cmd("vlm:save")), A(host::text(tmpdir() + "/x.wtf")), A(sparse({}, NBA, NXY)), A(host::scalar(NX)),
        A(i32(NY)), A(i32(NB)), A(i32(NA))},
       "mxIsScalarInt32"},
  };
  // Each case must raise with the id "sysmatop", print a line ending in ": <fail>" under any kind
  // and unit, and end with the sysmatop FAIL line.
  for (const Case& c : cases) {
    Call r = run(c.nlhs, c.in);
    EXPECT_TRUE(r.r.raised) << c.what;
    EXPECT_EQ(r.r.error, "sysmatop") << c.what;
    EXPECT_NE(r.err.find(": " + c.fail + "\n"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_TRUE(has_line(r.err, "FAIL", "sysmatop", "vlm_op_mex")) << c.what;
  }
  // No save case got far enough to create the file.
  EXPECT_FALSE(std::filesystem::exists(tmpdir() + "/x.wtf"));
}

// Buffers with a few words of the header or arrays overwritten by random or
// boundary values: every command either works or refuses with "sysmatop".
// A view checks the layout only; the projections test each group's index
// entries before they use them, with every thread count and both
// groupings, and refuse with the message the whole-matrix check gives. A
// command that never reads the entries (the support mask) accepts the
// buffer; one that reads them otherwise (conversion) checks them all first.
TEST(Sysmatop, IndexEntriesAreTestedWhereTheyAreUsed) {
  const Files& f = files();
  std::vector<uint8_t> row = bytes(f.row_buf.get()), col = bytes(f.col_buf.get());
  const size_t h = header_at(row), hc = header_at(col);
  const size_t nwt = size_t(word(col, hc + 20));
  // In the row buffer the index array begins after the support and the NBA lengths and offsets;
  // entry 7 is set to 12, one past the last pixel.
  word(row, h + 128 + NXY + 8 * NBA + 4 * 7) = NXY;          // entry 7 of the rows
  // In the column buffer the last index entry is set to 20, one past the last ray.
  word(col, hc + 128 + NXY + 8 * NXY + 4 * (nwt - 1)) = NBA;  // the last entry of the columns
  Array brow = buffer_of(row), bcol = buffer_of(col);
  Array forw = cmd("vlm:forw"), back = cmd("vlm:back"), back2 = cmd("vlm:back2"), mask = cmd("vlm:mask"),
        mat = cmd("vlm:mat"), zero = i32(0);
  Array x = host::single({NX, NY}, randn(NXY)), y = host::single({NB, NA}, randn(NBA));
  const std::string row_msg = "index[7] = " + std::to_string(NXY) + " outside 0.." + std::to_string(NXY - 1);
  const std::string col_msg =
      "index[" + std::to_string(nwt - 1) + "] = " + std::to_string(NBA) + " outside 0.." + std::to_string(NBA - 1);
  // For 1, 2 and 5 threads each command must name the same entry as the whole-matrix check.
  for (int nt : {1, 2, 5}) {
    SCOPED_TRACE(nt);
    Array threads = i32(nt);
    for (auto [c, buf, data, msg] : {std::tuple{&forw, &brow, &x, row_msg}, std::tuple{&back, &brow, &y, row_msg},
                                    std::tuple{&back2, &brow, &y, row_msg}, std::tuple{&forw, &bcol, &x, col_msg},
                                    std::tuple{&back, &bcol, &y, col_msg}, std::tuple{&back2, &bcol, &y, col_msg}}) {
      Call r = run(1, {c->get(), buf->get(), threads.get(), data->get(), zero.get()});
      EXPECT_TRUE(r.r.raised);
      EXPECT_TRUE(has_line(r.err, "FAIL", "sp,sub", msg)) << r.err;
    }
  }
  // The mask does not read index entries, so it returns the damaged buffer's support bytes.
  Call m = ok(1, {mask.get(), brow.get()});
  EXPECT_EQ(bytes(m.at(0)), std::vector<uint8_t>(row.begin() + h + 128, row.begin() + h + 128 + NXY));
  // Conversion checks every entry first and fails with the same message, inside vlm_sp_buff.
  Call v = run(1, {mat.get(), bcol.get(), zero.get()});
  EXPECT_TRUE(v.r.raised);
  EXPECT_TRUE(has_line(v.err, "FAIL", "sp,sub", col_msg)) << v.err;
  EXPECT_TRUE(has_line(v.err, "FAIL", "vlm,op,mex", "vlm_sp_buff")) << v.err;
}

// The block commands view only their block's groups: a buffer damaged in
// the groups of block 1 of 2 (angles 1 and 3) is refused there with the
// message of the whole-matrix check (or, for weights past the end, one
// naming the group), while block 0 still gives the bits of the intact
// buffer; the whole matrix is refused as before.
TEST(Sysmatop, BlockViewsCheckTheirOwnGroups) {
  const Files& f = files();
  const std::vector<uint8_t> row = bytes(f.row_buf.get());
  const size_t h = header_at(row), length = h + 128 + NXY, offset = length + 4 * NBA, index = offset + 4 * NBA;
  std::vector<uint8_t> probe = row;
  const int nwt = word(probe, h + 20);
  // Scans from group NB, the first ray of angle 1, for a group with weights; the ASSERT keeps it
  // within angle 1, so it belongs to block 1.
  int g_full = NB;  // the first group of block 1 that holds weights
  while (word(probe, length + 4 * g_full) == 0) ++g_full;
  ASSERT_LT(g_full, 2 * NB);
  // last19 is where group 19, the last ray, starts; as the last group its length is nwt − last19.
  const int first = word(probe, offset + 4 * g_full), last19 = word(probe, offset + 4 * 19);
  struct Case {
    std::string what;
    std::function<void(std::vector<uint8_t>&)> edit;
    std::string block_fail, whole_fail;
  };
  // Groups 5, 15 and 19 are rays of angles 1 and 3, so each edit falls in block 1 of 2. With, say,
  // nwt 80 and last19 78, adding 1000 makes group 19 claim weights 78 .. 1079 against 0 .. 79, and
  // the whole-matrix check sees last length 1002 where 2 fits.
  const std::vector<Case> cases = {
      {"negative length", [&](auto& b) { word(b, length + 4 * 5) = -1; }, "length[5] = -1 negative",
       "length[5] = -1 negative"},
      {"offset out of step", [&](auto& b) { word(b, offset + 4 * 15) += 1; }, "length / offset inconsistent 15",
       "length / offset inconsistent 15"},
      {"last group past the weights", [&](auto& b) { word(b, length + 4 * 19) += 1000; },
       "group 19: weights " + std::to_string(last19) + " .. " + std::to_string(nwt + 999) + " outside 0 .. " +
           std::to_string(nwt - 1),
       "last length " + std::to_string(nwt - last19 + 1000) + " inconsistent with " + std::to_string(nwt - last19)},
      {"entry outside the image", [&](auto& b) { word(b, index + 4 * size_t(first)) = NXY; },
       "index[" + std::to_string(first) + "] = " + std::to_string(NXY) + " outside 0.." + std::to_string(NXY - 1),
       "index[" + std::to_string(first) + "] = " + std::to_string(NXY) + " outside 0.." + std::to_string(NXY - 1)},
  };
  Array pc = cmd("vlm:proj,compact"), bc = cmd("vlm:back,compact"), pb = cmd("vlm:proj,block"),
        bb = cmd("vlm:back,block"), forw = cmd("vlm:forw"), zero = i32(0), one = i32(1), two = i32(2);
  Array x = host::single({NX, NY}, randn(NXY)), y = host::single({NB, NA}, randn(NBA)),
        yb = host::single({NB, NA / 2}, randn(NBA / 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = row;
    c.edit(b);
    Array bad = buffer_of(b);
    for (const Array* nt : {&one, &two})
      for (auto [command, data] : {std::pair{&pc, &x}, std::pair{&bc, &yb}, std::pair{&pb, &x}, std::pair{&bb, &y}}) {
        // iblock 1 of 2 takes in the damaged groups and is refused, by either the read or the
        // sub-list unit.
        Call r = run(1, {command->get(), bad.get(), nt->get(), data->get(), one.get(), two.get(), zero.get()});
        EXPECT_TRUE(r.r.raised);
        EXPECT_TRUE(has_line(r.err, "FAIL", "sp,read", c.block_fail) || has_line(r.err, "FAIL", "sp,sub", c.block_fail))
            << r.err;
        // iblock 0 of 2 (angles 0 and 2) never reads them and must give the same bits as the
        // intact buffer.
        Call good = ok(1, {command->get(), bad.get(), nt->get(), data->get(), zero.get(), two.get(), zero.get()});
        Call intact = ok(1, {command->get(), f.row_buf.get(), nt->get(), data->get(), zero.get(), two.get(), zero.get()});
        EXPECT_EQ(host::singles(good.at(0)), host::singles(intact.at(0)));
      }
    // The whole matrix is refused with the message of the full check.
    Call w = run(1, {forw.get(), bad.get(), one.get(), x.get(), zero.get()});
    EXPECT_TRUE(w.r.raised);
    EXPECT_TRUE(has_line(w.err, "FAIL", "sp,sub", c.whole_fail)) << w.err;
  }
}

TEST(Sysmatop, MutatedBuffersNeverEscapeTheChecks) {
  const Files& f = files();
  Array forw = cmd("vlm:forw"), back = cmd("vlm:back"), back2 = cmd("vlm:back2"), mat = cmd("vlm:mat"),
        mask = cmd("vlm:mask"), st = cmd("vlm:stayman2"), pscd = cmd("vlm:pscd"), pb = cmd("vlm:proj,block"),
        pc = cmd("vlm:proj,compact"), bc = cmd("vlm:back,compact");
  Array one = i32(1), two = i32(2), zero = i32(0), x = host::single({NX, NY}, randn(NXY)),
        y = host::single({NB, NA}, randn(NBA)), dj = host::single({NX, NY}, Vec(NXY, 1)),
        yb = host::single({NB, NA / 2}, randn(NBA / 2));
  // Boundary values: small counts, the range edges NXY and NBA and one below each, a large power
  // of two, and the int32 extremes.
  const int32_t edge[] = {-1, 0, 1, 2, 3, 4, NXY, NBA, NXY - 1, NBA - 1, 1 << 24, INT32_MAX, INT32_MIN};
  std::uniform_int_distribution<int> coin(0, 1);
  int accepted = 0, refused = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> b = bytes((trial % 2 ? f.row_buf : f.col_buf).get());
    // words counts the int32 words after the header; the support bytes are overwritten in 4-byte
    // words too.
    const size_t h = header_at(b), words = (b.size() - h) / 4;
    // One to three words change per trial, alternating column and row buffers.
    const int n = 1 + trial % 3;
    for (int k = 0; k < n; ++k) {
      // header words more often than array words
      const size_t w = coin(rng) ? std::uniform_int_distribution<size_t>(0, 15)(rng)
                                 : std::uniform_int_distribution<size_t>(0, words - 1)(rng);
      word(b, h + 4 * w) = coin(rng) ? edge[std::uniform_int_distribution<size_t>(0, std::size(edge) - 1)(rng)]
                                     : int32_t(rng());
    }
    // dqi is copied fresh for each trial because vlm:pscd updates it in place; y also serves as
    // wi.
    Array buf = buffer_of(b), dqi(mxDuplicateArray(y.get()));
    // Eleven calls over the commands, thread counts and blocks; each may be accepted or refused,
    // but a refusal must carry the id "sysmatop".
    const std::vector<std::vector<const mxArray*>> calls = {
        {forw.get(), buf.get(), one.get(), x.get(), zero.get()},
        {forw.get(), buf.get(), two.get(), x.get(), zero.get()},
        {back.get(), buf.get(), two.get(), y.get(), zero.get()},
        {back2.get(), buf.get(), one.get(), y.get(), zero.get()},
        {pb.get(), buf.get(), two.get(), x.get(), one.get(), two.get(), zero.get()},
        {pc.get(), buf.get(), one.get(), x.get(), one.get(), two.get(), zero.get()},
        {bc.get(), buf.get(), two.get(), yb.get(), zero.get(), two.get(), zero.get()},
        {mat.get(), buf.get(), zero.get()},
        {mask.get(), buf.get()},
        {st.get(), buf.get(), y.get()},
        {pscd.get(), buf.get(), x.get(), dqi.get(), y.get(), dj.get()}};
    for (size_t c = 0; c < calls.size(); ++c) {
      Call r = run(1, calls[c]);
      if (r.r.raised) {
        EXPECT_EQ(r.r.error, "sysmatop") << trial << " " << c;
        ++refused;
      } else {
        ++accepted;
      }
    }
  }
  // both outcomes occur, so the mutations reach past the first check
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}
