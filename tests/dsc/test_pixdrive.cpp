// The "dsc," commands through sysmatop in our host: the same numbers as the
// core for every model, the output-shape rule, the mask command, exact
// usage and failure texts, and a table of bad inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "dsc/dsc_proj.h"
#include "dsc_fixture.h"
#include "gensys/gen_geom.h"
#include "gensys/gen_support.h"
#include "host/host.h"

using dsct::fails;
using dsct::Geometry;
using dsct::has_line;
using dsct::randn;
using host::Array;
using Vec = std::vector<float>;
using Mask = std::vector<uint8_t>;

namespace {

// Exact usage text the gateway prints after "FAIL pixdrive ...: " when the argument counts are
// wrong, and as a Note when it is called with no inputs and no outputs. UsageForWrongCounts
// compares it byte for byte, so a change to the gateway's text must be copied here.
const char kUsage[] =
    "\nsino = pixdrive('dsc,proj', arg, image, support, ia_start, ia_inc, nthread, chat)\n"
    "image = pixdrive('dsc,back', arg, sino, support, ia_start, ia_inc, nthread, chat)\n"
    "\targ is a string matrix that describes the system, e.g. from .dsc file\n"
    "\tinput can be [nx,ny] or [nx*ny,1] for forward projection\n"
    "\tinput can be [nb,na] or [nb*na,1] for back projection\n"
    "\tinput and output must be single precision\n"
    "\tsupport must be bytes (uint8) (can be empty to use .dsc default)\n"
    "\tia_start is the starting angle index (usually 0)\n"
    "\tia_inc is the angle index increment (usually 1, except in OS)\n"
    "\tnthread is the number of posix threads, e.g., 2 for dual processor\n"
    "\nmask = pixdrive('dsc,mask', arg, chat)\n"
    "\treturn support mask of this geometry\n\n";

// Builds the geometry argument (2nd input) from text lines with host::textcols. BadInputs shows
// that a host::textrows array of the same kind of lines is refused by the gateway.
Array geometry(const std::vector<std::string>& lines) { return host::textcols(lines); }

Array single(std::initializer_list<mwSize> dims, const Vec& v) { return host::single(dims, v); }
// Builds an nx-by-ny uint8 support array; the bytes are copied into a fresh vector for
// host::uint8.
Array mask_array(int nx, int ny, const Mask& m) {
  return host::uint8({mwSize(nx), mwSize(ny)}, std::vector<uint8_t>(m.begin(), m.end()));
}

// Holds one gateway call's result together with everything it wrote. Notes go to out, and WARN and
// FAIL lines go to err.
struct Call {
  host::Result r;
  std::string out, err;
};
// Captures both streams around one call of "sysmatop" with nlhs outputs, so tests can match the
// Note, WARN and FAIL lines of that call only.
Call run(int nlhs, const std::vector<const mxArray*>& in) {
  Call c;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  c.r = host::call("sysmatop", nlhs, in);
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// sysmatop(cmd, arg, data, support, ia_start, ia_inc, nthread, chat).
Call projector(const char* cmd, const std::vector<std::string>& lines, const mxArray* data, const mxArray* support,
               int ia_start = 0, int ia_inc = 1, int nthread = 1, int chat = 0) {
  // The six Arrays own the inputs until run returns; only their raw pointers go into the input
  // list, in the order cmd, arg, data, support, ia_start, ia_inc, nthread, chat.
  Array c = host::text(cmd), g = geometry(lines), s = host::int32(ia_start), i = host::int32(ia_inc),
        n = host::int32(nthread), h = host::int32(chat);
  return run(1, {c.get(), g.get(), data, support, s.get(), i.get(), n.get(), h.get()});
}

// Lets a unique_ptr release an arg_list through arg_free.
struct arg_deleter {
  void operator()(arg_list* ap) const { arg_free(ap); }
};
// Builds an arg_list with chat 0 from pointers into lines, so lines must outlive the arg_create
// call.
std::unique_ptr<arg_list, arg_deleter> text(const std::vector<std::string>& lines) {
  std::vector<const char*> p;
  for (auto& s : lines) p.push_back(s.c_str());
  return std::unique_ptr<arg_list, arg_deleter>(arg_create(p.data(), int(p.size()), 0));
}

// The core's answer for one slice.
Vec core(bool forward, const Geometry& g, const Vec& in, const Mask& mask, int ia_start, int ia_inc) {
  // Calls dsc_proj_top or dsc_back_top directly with one thread and chat 0, giving the reference
  // output that the gateway is checked against.
  auto t = text(g.lines);
  // Forward output is nb*na, back output nx*ny. It starts at zero, so entries the core never
  // writes (angles outside a subset) compare equal with the gateway's output.
  Vec out(forward ? size_t(g.nb) * g.na : size_t(g.nx) * g.ny, 0.0f);
  // The core's own stderr messages are captured and thrown away so they do not show up in the test
  // log.
  testing::internal::CaptureStderr();
  const int ok = forward ? dsc_proj_top(out.data(), in.data(), mask.data(), t.get(), g.nx, g.ny, g.nb, g.na, 1,
                                        ia_start, ia_inc, 1, 0)
                         : dsc_back_top(out.data(), in.data(), mask.data(), t.get(), g.nx, g.ny, g.nb, g.na, 1,
                                        ia_start, ia_inc, 1, 0);
  testing::internal::GetCapturedStderr();
  // The core returns 1 on success; any other value fails the test but the output is still
  // returned.
  EXPECT_EQ(ok, 1);
  return out;
}

// The last FAIL lines of a failed call, which must end in the gateway's error.
void expect_failure(const Call& c, const std::vector<std::string>& tail, const std::string& what) {
  // Every failure must raise the gateway's error, whose identifier text is "pixdrive()".
  EXPECT_TRUE(c.r.raised) << what;
  EXPECT_EQ(c.r.error, "pixdrive()") << what;
  const auto f = fails(c.err);
  // The count is asserted first so that f.end() - tail.size() never reaches before f.begin();
  // earlier FAIL lines, from deeper calls, are not checked.
  ASSERT_GE(f.size(), tail.size()) << what << "\n" << c.err;
  EXPECT_EQ(std::vector<std::string>(f.end() - long(tail.size()), f.end()), tail) << what << "\n" << c.err;
}

// The geometry list is built once and kept in a static, so the returned reference stays valid. An
// unknown system number throws instead of returning.
const Geometry& geometry_of(int system) {
  static const std::vector<Geometry> all = dsct::geometries();
  for (auto& g : all)
    if (g.system == system) return g;
  throw std::runtime_error("no geometry");
}

}  // namespace

// Compares gateway and core outputs with exact float equality. The gateway runs with 3 threads
// (proj) and 2 (back) against the core's one, so threading must not change a single bit.
TEST(Pixdrive, SameNumbersAsTheCoreForEveryModel) {
  for (const Geometry& g : dsct::geometries()) {
    // Models whose gen_models entry has no bin_support are skipped.
    if (!gen_models[g.system].bin_support) continue;
    const std::string what = std::to_string(g.system) + " " + g.name;
    const Mask mask = dsct::holes(g.nx, g.ny);
    const Vec x = randn(size_t(g.nx) * g.ny), y = randn(size_t(g.nb) * g.na);
    Array xa = single({mwSize(g.nx), mwSize(g.ny)}, x), ya = single({mwSize(g.nb), mwSize(g.na)}, y);
    Array m = mask_array(g.nx, g.ny, mask);
    // With more than two angles, a subset is used: for na = 7, start 1 and inc 2 give angles 1, 3
    // and 5. With na of 1 or 2, all angles are used.
    const int start = g.na > 2 ? 1 : 0, inc = g.na > 2 ? 2 : 1;
    Call p = projector("dsc,proj", g.lines, xa.get(), m.get(), start, inc, 3);
    ASSERT_FALSE(p.r.raised) << what << "\n" << p.err;
    EXPECT_EQ(host::dims(p.r.out[0].get()), (std::vector<mwSize>{mwSize(g.nb), mwSize(g.na)})) << what;
    EXPECT_EQ(host::singles(p.r.out[0].get()), core(true, g, x, mask, start, inc)) << what;
    Call b = projector("dsc,back", g.lines, ya.get(), m.get(), start, inc, 2);
    ASSERT_FALSE(b.r.raised) << what << "\n" << b.err;
    EXPECT_EQ(host::dims(b.r.out[0].get()), (std::vector<mwSize>{mwSize(g.nx), mwSize(g.ny)})) << what;
    EXPECT_EQ(host::singles(b.r.out[0].get()), core(false, g, y, mask, start, inc)) << what;
    // Every key of these texts is read by someone.
    EXPECT_EQ(p.err.find("extra arguments"), std::string::npos) << what << "\n" << p.err;
  }
}

// The sizes below are written out by hand and must match the nx, ny, nb and na lines of system 9's
// geometry.
TEST(Pixdrive, OutputShapeAndSlices) {
  const Geometry& g = geometry_of(9);
  const mwSize nx = 8, ny = 6, nb = 14, na = 7, nxy = nx * ny, nba = nb * na;
  // An all-ones mask, so every pixel takes part and the per-slice check below can reuse it with
  // the core.
  const Mask all(nxy, 1);
  Array m = mask_array(8, 6, all);
  struct Case {
    bool forward;
    std::vector<mwSize> in, out;
  } cases[] = {
      {true, {nx, ny}, {nb, na}},       {true, {nxy, 1}, {nba, 1}},     {true, {nx, ny, 3}, {nb, na, 3}},
      {true, {nxy, 2}, {nba, 2}},       {true, {nx, ny, 1}, {nb, na}},  {false, {nb, na}, {nx, ny}},
      {false, {nba, 1}, {nxy, 1}},      {false, {nb, na, 2}, {nx, ny, 2}}, {false, {nba, 3}, {nxy, 3}},
      // No slices at all: an empty output of the same form.
      {true, {nx, ny, 0}, {nb, na, 0}}, {false, {nba, 0}, {nxy, 0}},
  };
  for (auto& c : cases) {
    size_t n = 1;
    // n is the product of the input dims; for the two empty cases it is 0.
    for (mwSize d : c.in) n *= size_t(d);
    const Vec in = randn(n);
    mxArray* a = mxCreateNumericArray(mwSize(c.in.size()), c.in.data(), mxSINGLE_CLASS, mxREAL);
    // The copy is done only when there is data to copy.
    if (n) std::memcpy(mxGetData(a), in.data(), n * sizeof(float));
    Array data(a);
    Call r = projector(c.forward ? "dsc,proj" : "dsc,back", g.lines, data.get(), m.get());
    const std::string what = (c.forward ? "proj " : "back ") + std::to_string(c.in[0]) + "x" + std::to_string(c.in[1]);
    ASSERT_FALSE(r.r.raised) << what << "\n" << r.err;
    std::vector<mwSize> want = c.out;
    EXPECT_EQ(host::dims(r.r.out[0].get()), want) << what;
    // Each slice is projected as if alone.
    const size_t nin = c.forward ? nxy : nba, nout = c.forward ? nba : nxy;
    const Vec got = host::singles(r.r.out[0].get());
    // Checks that the output has as many slices as the input. For proj of [48,2]: got = 196, so
    // 196*48 = 96*98 = 9408.
    ASSERT_EQ(got.size() * nin, n * nout) << what;
    // Slice z of the input is compared with the core's answer for that slice alone, with start 0
    // and inc 1. The empty cases run no iteration.
    for (size_t z = 0; z * nin < n; ++z)
      EXPECT_EQ(Vec(got.begin() + z * nout, got.begin() + (z + 1) * nout),
                core(c.forward, g, Vec(in.begin() + z * nin, in.begin() + (z + 1) * nin), all, 0, 1))
          << what << " slice " << z;
  }

  // Shapes the gateway rejects. Each tail ends in "pixdrive: sp_op_odim". The 8x6 image shape that
  // proj takes is a mismatch for back, and the message reports the input dims (e.g. 8,7,0).
  struct Bad {
    bool forward;
    std::vector<mwSize> in;
    std::vector<std::string> tail;
  } bad[] = {
      {true, {nxy, 2, 2}, {"sp,op,mex: not done", "pixdrive: sp_op_odim"}},
      {true, {nx, ny + 1}, {"sp,op,mex: size mismatch idim[2] = 8,7,0", "pixdrive: sp_op_odim"}},
      {false, {nx, ny}, {"sp,op,mex: size mismatch idim[2] = 8,6,0", "pixdrive: sp_op_odim"}},
      {true, {nx, ny, 1, 2}, {"sp,op,mex: need ndim = 2 or 3", "pixdrive: sp_op_odim"}},
  };
  for (auto& c : bad) {
    // mxCreateNumericArray fills the array with zeros. The contents do not matter, since the shape
    // is refused before any projection.
    Array data(mxCreateNumericArray(mwSize(c.in.size()), c.in.data(), mxSINGLE_CLASS, mxREAL));
    expect_failure(projector(c.forward ? "dsc,proj" : "dsc,back", g.lines, data.get(), m.get()), c.tail,
                   c.tail.front());
  }
}

TEST(Pixdrive, SupportMasks) {
  const Geometry& g = geometry_of(2);
  std::vector<std::string> lines = g.lines;
  // With the support line removed, the text itself gives no support.
  lines.pop_back();  // no "support" line: the default ellipse
  // empty is a 0x0 uint8 support. The mask command's chat is a double scalar, which BadInputs
  // shows it requires.
  Array empty = host::uint8({0, 0}, {}), cmd = host::text("dsc,mask"), chat = host::scalar(0);
  Array arg = geometry(lines);
  // The mask command takes exactly three inputs: command, arg text and chat.
  Call mk = run(1, {cmd.get(), arg.get(), chat.get()});
  ASSERT_FALSE(mk.r.raised) << mk.err;
  // The warning names its radii: for nx = 8 and ny = 6, 8/2-2 = 2 and 6/2-2 = 1.
  EXPECT_TRUE(has_line(mk.err, "WARN", "gen-support", "No support string, using ellipse with radii (nx/2-2=2, ny/2-2=1)"))
      << mk.err;
  EXPECT_EQ(host::dims(mk.r.out[0].get()), (std::vector<mwSize>{8, 6}));
  EXPECT_EQ(mxGetClassID(mk.r.out[0].get()), mxUINT8_CLASS);
  Mask want(48, 0);
  // The expected mask comes from gen_support called directly with no support string, for the same
  // 8x6 grid.
  ASSERT_EQ(gen_support(want.data(), nullptr, 8, 6, nullptr, 0), 1);
  const auto* got = static_cast<const uint8_t*>(mxGetData(mk.r.out[0].get()));
  EXPECT_EQ(Mask(got, got + 48), want);

  // An empty support array means the same default mask.
  const Vec x = randn(48);
  Array xa = single({8, 6}, x);
  // An empty support array with no support line in the text gives the same warning and the same
  // default mask as the mask command.
  Call p = projector("dsc,proj", lines, xa.get(), empty.get());
  ASSERT_FALSE(p.r.raised) << p.err;
  EXPECT_TRUE(has_line(p.err, "WARN", "gen-support", "No support string, using ellipse with radii (nx/2-2=2, ny/2-2=1)"));
  EXPECT_EQ(host::singles(p.r.out[0].get()), core(true, g, x, want, 0, 1));

  // The text's support line, for the mask command and the projector; chat
  // may be an empty double, and at 1 the text is printed.
  std::vector<std::string> rect = lines;
  rect.push_back("support rect 0 0 2 2");
  // none is a 0x0 double used as chat. one holds 1.9, which is enough to have the arg text
  // printed.
  Array rect_arg = geometry(rect), none = host::real({0, 0}), one = host::scalar(1.9);
  Call r = run(1, {cmd.get(), rect_arg.get(), none.get()});
  ASSERT_FALSE(r.r.raised) << r.err;
  Mask rmask(48, 0);
  const double p4[4] = {0, 0, 2, 2};
  // The expected rectangle mask comes from wt_rect_support with the same four parameters as the
  // support line.
  ASSERT_EQ(wt_rect_support(rmask.data(), nullptr, 8, 6, p4), 1);
  got = static_cast<const uint8_t*>(mxGetData(r.r.out[0].get()));
  EXPECT_EQ(Mask(got, got + 48), rmask);
  Call loud = run(1, {cmd.get(), rect_arg.get(), one.get()});
  // At chat 1.9, the arg text goes to stdout and includes the nx and ny lines one after the other.
  EXPECT_NE(loud.out.find("nx 8\nny 6\n"), std::string::npos) << loud.out;
  p = projector("dsc,back", rect, single({14, 7}, randn(98)).get(), empty.get());
  ASSERT_FALSE(p.r.raised) << p.err;
  const Vec b = host::singles(p.r.out[0].get());
  // With a random sinogram, the back projection is nonzero exactly on the pixels of the rectangle
  // mask, so the support line from the text was used.
  for (size_t j = 0; j < 48; ++j) EXPECT_EQ(b[j] != 0.0f, rmask[j] != 0) << j;

  // A support of zeros: nothing is projected.
  Array zeros = mask_array(8, 6, Mask(48, 0));
  // g.lines still carries its support line, yet the all-zero array passed in decides; both
  // directions give all zeros with 2 threads.
  p = projector("dsc,proj", g.lines, xa.get(), zeros.get(), 0, 1, 2);
  EXPECT_EQ(host::singles(p.r.out[0].get()), Vec(98, 0.0f));
  p = projector("dsc,back", g.lines, single({14, 7}, randn(98)).get(), zeros.get(), 0, 1, 2);
  EXPECT_EQ(host::singles(p.r.out[0].get()), Vec(48, 0.0f));
}

TEST(Pixdrive, NotesAndWarnings) {
  const Geometry& g = geometry_of(11);
  Array xa = single({8, 6}, randn(48)), m = mask_array(8, 6, Mask(48, 1));
  // Arguments: start 1, inc 2, nthread 2, chat 1. The Note lines go to stdout, not stderr.
  Call p = projector("dsc,proj", g.lines, xa.get(), m.get(), 1, 2, 2, 1);
  ASSERT_FALSE(p.r.raised) << p.err;
  EXPECT_TRUE(has_line(p.out, "Note", "pixdrive", "pixdrive: nthread=2 start=1 inc=2 forward=1")) << p.out;
  EXPECT_TRUE(has_line(p.out, "Note", "pixdrive", "arg:")) << p.out;
  // The printed arg text holds these five lines in this order.
  EXPECT_NE(p.out.find("system 11\nnx 8\nny 6\nnb 14\nna 7\n"), std::string::npos) << p.out;
  // Rows of the angles outside the subset stay zero.
  const Vec y = host::singles(p.r.out[0].get());
  // Angle ia's row is y[ia*14, ia*14+14). With start 1 and inc 2, angles 0, 2, 4 and 6 are never
  // projected.
  for (int ia = 0; ia < 7; ia += 2) EXPECT_EQ(Vec(y.begin() + ia * 14, y.begin() + ia * 14 + 14), Vec(14, 0.0f));

  // The back Note reports forward=0 with the default start, inc and one thread.
  Call b = projector("dsc,back", g.lines, single({14, 7}, randn(98)).get(), m.get(), 0, 1, 1, 1);
  EXPECT_TRUE(has_line(b.out, "Note", "pixdrive", "pixdrive: nthread=1 start=0 inc=1 forward=0")) << b.out;

  // A line nobody reads: a warning, and the output all the same.
  std::vector<std::string> extra = g.lines;
  extra.push_back("bogus 1");
  Call e = projector("dsc,proj", extra, xa.get(), m.get());
  ASSERT_FALSE(e.r.raised) << e.err;
  // The gateway warns about extra arguments, and sp,arg names the unread line. Its index 12 equals
  // the number of lines in geometry 11's text, since the line is appended last.
  EXPECT_TRUE(has_line(e.err, "WARN", "pixdrive", "extra arguments - perhaps this should even be a Failure!")) << e.err;
  EXPECT_TRUE(has_line(e.err, "WARN", "sp,arg", "unknown: line[12] = bogus 1")) << e.err;
  // The unread line changes nothing: the output equals that of the same call without it.
  EXPECT_EQ(host::singles(e.r.out[0].get()), host::singles(projector("dsc,proj", g.lines, xa.get(), m.get()).r.out[0].get()));
}

// Five wrong counts: proj with 7 and 9 inputs, proj with 2 outputs, the mask command with 2
// outputs, and with 4 inputs.
TEST(Pixdrive, UsageForWrongCounts) {
  const Geometry& g = geometry_of(9);
  Array proj = host::text("dsc,proj"), mask = host::text("dsc,mask"), arg = geometry(g.lines),
        x = single({8, 6}, randn(48)), s = host::uint8({0, 0}, {}), i0 = host::int32(0), i1 = host::int32(1),
        c0 = host::scalar(0);
  const std::string usage_line = "FAIL pixdrive ";
  struct Case {
    int nlhs;
    std::vector<const mxArray*> in;
  } cases[] = {
      {1, {proj.get(), arg.get(), x.get(), s.get(), i0.get(), i1.get(), i1.get()}},
      {1, {proj.get(), arg.get(), x.get(), s.get(), i0.get(), i1.get(), i1.get(), i0.get(), i0.get()}},
      {2, {proj.get(), arg.get(), x.get(), s.get(), i0.get(), i1.get(), i1.get(), i0.get()}},
      {2, {mask.get(), arg.get(), c0.get()}},
      {1, {mask.get(), arg.get(), c0.get(), c0.get()}},
  };
  for (auto& c : cases) {
    Call r = run(c.nlhs, c.in);
    EXPECT_TRUE(r.r.raised);
    EXPECT_EQ(r.r.error, "pixdrive()");
    // Whatever lies between "FAIL pixdrive " and the next ": " is skipped. The rest of stderr must
    // be the usage text plus one newline.
    const size_t at = r.err.find(usage_line);
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t colon = r.err.find(": ", at);
    EXPECT_EQ(r.err.substr(colon + 2), std::string(kUsage) + "\n") << c.in.size();
  }
  // With no inputs and no outputs the plug-in shows this usage first.
  Call help = run(0, {});
  // This call is not an error; the usage is a Note on stdout.
  EXPECT_FALSE(help.r.raised);
  EXPECT_TRUE(has_line(help.out, "Note", "pixdrive", kUsage)) << help.out;
}

TEST(Pixdrive, BadInputs) {
  const Geometry& g = geometry_of(2);
  const std::vector<std::string> base = g.lines;
  // The lines of from without those of the keys in drop, then extra.
  auto edit = [](const std::vector<std::string>& from, std::vector<std::string> extra,
                 const std::vector<std::string>& drop) {
    // Keeps each line that does not start with a dropped key followed by a blank. Dropping "nx"
    // removes "nx 8" but not a line starting "nxy ". The extra lines go at the end.
    std::vector<std::string> l;
    for (auto& s : from)
      if (std::none_of(drop.begin(), drop.end(), [&](auto& k) { return s.rfind(k + " ", 0) == 0; })) l.push_back(s);
    l.insert(l.end(), extra.begin(), extra.end());
    return l;
  };
  // Edits geometry 2's text, the base for most cases below.
  auto with = [&](std::vector<std::string> extra, std::vector<std::string> drop = {}) {
    return edit(base, std::move(extra), drop);
  };
  Array proj = host::text("dsc,proj"), back = host::text("dsc,back"), mask_cmd = host::text("dsc,mask"),
        arg = geometry(base), x = single({8, 6}, randn(48)), y = single({14, 7}, randn(98)),
        m = mask_array(8, 6, Mask(48, 1)), i0 = host::int32(0), i1 = host::int32(1), c0 = host::scalar(0);
  // Inputs of the wrong class or shape for one slot each. mt is the 48-pixel support transposed to
  // 6x8. unended holds rows that do not parse as a column text.
  Array num = host::real({2, 2}, {1, 2, 3, 4}), xd = host::real({8, 6}), md = host::real({8, 6}),
        d1 = host::scalar(1), pair = host::int32({1, 2}, {1, 1}), u8 = host::uint8({1, 1}, {2}),
        f1 = host::single({1, 1}, {0}), mt = mask_array(6, 8, Mask(48, 1)), c2 = host::real({1, 2}, {0, 0}),
        other = host::text("dsc,projx"), unended = host::textrows({"nx 8", "ny 6"});
  // The record size that appears in the io_mem_alloc message when nthread is 0.
  const int rec = int(sizeof(gen_geom));

  struct Case {
    std::string name;
    std::vector<const mxArray*> in;
    std::vector<std::string> tail;
  };
  // Omitted trailing inputs get valid values (ia_start 0, ia_inc 1, nthread 1, chat 0), so each
  // case breaks just one input.
  auto call8 = [&](const mxArray* cmd, const mxArray* a, const mxArray* data, const mxArray* sup,
                   const mxArray* s = nullptr, const mxArray* i = nullptr, const mxArray* n = nullptr,
                   const mxArray* c = nullptr) {
    return std::vector<const mxArray*>{cmd, a, data, sup, s ? s : i0.get(), i ? i : i1.get(), n ? n : i1.get(),
                                       c ? c : i0.get()};
  };
  // Texts built per case must outlive the calls.
  std::vector<Array> keep;
  auto text_of = [&](std::vector<std::string> lines) {
    keep.push_back(geometry(lines));
    return keep.back().get();
  };
  // Each tail lists the last FAIL lines, innermost call first, ending with the gateway's own line.
  // Type checks fail before the text is parsed; size, support and core failures come after it. A
  // 3-input call must be the mask command, and the 8-input form refuses 'dsc,mask'.
  const std::vector<Case> cases = {
      {"arg not text", call8(proj.get(), num.get(), x.get(), m.get()), {"pixdrive: 2nd input must be string"}},
      {"double data", call8(proj.get(), arg.get(), xd.get(), m.get()), {"pixdrive: data must be single"}},
      {"double support", call8(back.get(), arg.get(), y.get(), md.get()), {"pixdrive: support must be uint8"}},
      {"double ia_start", call8(proj.get(), arg.get(), x.get(), m.get(), d1.get()), {"pixdrive: ia_start must be int32"}},
      {"ia_inc of two", call8(proj.get(), arg.get(), x.get(), m.get(), i0.get(), pair.get()),
       {"pixdrive: ia_inc must be int32"}},
      {"uint8 nthread", call8(proj.get(), arg.get(), x.get(), m.get(), i0.get(), i1.get(), u8.get()),
       {"pixdrive: nthread must be int32"}},
      {"single chat", call8(proj.get(), arg.get(), x.get(), m.get(), i0.get(), i1.get(), i1.get(), f1.get()),
       {"pixdrive: chat must be int32"}},
      {"mask command with 8", call8(mask_cmd.get(), arg.get(), x.get(), m.get()),
       {"pixdrive: dsc type 'dsc,mask' unknown"}},
      {"unknown command", call8(other.get(), arg.get(), x.get(), m.get()), {"pixdrive: dsc type 'dsc,projx' unknown"}},
      {"proj with 3", {proj.get(), arg.get(), c0.get()}, {"pixdrive: need dsc,mask"}},
      {"mask arg not text", {mask_cmd.get(), num.get(), c0.get()}, {"pixdrive: 2nd input must be a matlab string"}},
      {"int32 chat of mask", {mask_cmd.get(), arg.get(), i0.get()}, {"pixdrive: chat must be double precision"}},
      {"mask chat 1x2", {mask_cmd.get(), arg.get(), c2.get()}, {"pixdrive: chat must be 1x1"}},
      {"column without end", call8(proj.get(), unended.get(), x.get(), m.get()),
       {"pixdrive: ap = arg_create_from_longline", "pixdrive: ap = dsc_arg_from_mat"}},
      {"no nb", call8(proj.get(), text_of(with({}, {"nb"})), x.get(), m.get()),
       {"sp,arg: key <nb> not found", "sp,arg: get nb", "pixdrive: arg_get_nxyba"}},
      {"mask without na", {mask_cmd.get(), text_of(with({}, {"na"})), c0.get()},
       {"sp,arg: key <na> not found", "sp,arg: get na", "pixdrive: arg_get_nxyba"}},
      {"nx 0", call8(proj.get(), text_of(with({"nx 0", "ny 0"}, {"nx", "ny"})), x.get(), m.get()),
       {"pixdrive: bad size nx=0 ny=0 nb=14 na=7"}},
      {"too many pixels", call8(proj.get(), text_of(with({"nx 65536", "ny 65536"}, {"nx", "ny"})), x.get(), m.get()),
       {"pixdrive: bad size nx=65536 ny=65536 nb=14 na=7"}},
      {"mask too many pixels", {mask_cmd.get(), text_of(with({"nx 65536", "ny 65536"}, {"nx", "ny"})), c0.get()},
       {"pixdrive: bad size nx=65536 ny=65536"}},
      {"support transposed", call8(proj.get(), arg.get(), x.get(), mt.get()), {"pixdrive: mask size mismatch"}},
      {"support too large", call8(proj.get(), text_of(with({"support rect 0 0 4 2"}, {"support"})), x.get(),
                                  keep.emplace_back(host::uint8({0, 0}, {})).get()),
       {"sp,support: rect x dim cx=4 rx=4", "gen-support: wt_rect_support", "pixdrive: gen_support"}},
      {"no system", call8(proj.get(), text_of(with({}, {"system"})), x.get(), m.get()),
       {"sp,arg: key <system> not found", "dsc,top: arg_get_int system_type", "pixdrive: dsc_proj_top"}},
      {"system 19", call8(back.get(), text_of(with({"system 19"}, {"system"})), y.get(), m.get()),
       {"gen-wt: Not implemented 19", "dsc,top: gen_geom_method", "pixdrive: dsc_back_top"}},
      {"no threads", call8(proj.get(), arg.get(), x.get(), m.get(), i0.get(), i1.get(), i0.get()),
       {"dsc,proj,thread: io_mem_alloc(0," + std::to_string(rec) + ")", "dsc,proj: dsc_proj_thread_main",
        "dsc,top: dsc_proj_all", "pixdrive: dsc_proj_top"}},
      {"no increment", call8(back.get(), arg.get(), y.get(), m.get(), i0.get(), i0.get()),
       {"dsc,back: ia_inc=0 must be at least 1", "dsc,top: dsc_back_all", "pixdrive: dsc_back_top"}},
      {"negative start", call8(proj.get(), arg.get(), x.get(), m.get(), keep.emplace_back(host::int32(-3)).get()),
       {"dsc,proj: ia_start=-3 is negative", "dsc,top: dsc_proj_all", "pixdrive: dsc_proj_top"}},
      {"scale 0", call8(proj.get(), text_of(edit(geometry_of(11).lines, {"scale 0"}, {"scale"})), x.get(), m.get()),
       {"dsc,proj: scale = 0", "dsc,top: dsc_proj_all", "pixdrive: dsc_proj_top"}},
      {"scale inf", call8(back.get(), text_of(edit(geometry_of(9).lines, {"pixel_size 1e300"}, {"pixel_size"})),
                          y.get(), m.get()),
       {"dsc,back: scale = inf", "dsc,top: dsc_back_all", "pixdrive: dsc_back_top"}},
  };
  // Every case runs with one output and must fail with its tail.
  for (const Case& c : cases) expect_failure(run(1, c.in), c.tail, c.name);
}
