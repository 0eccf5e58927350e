// The projector's numeric core: every model of the table against its stored
// matrix from the generator, adjointness, one thread against several,
// ordered subsets, slices, and a hand-made model for the pixel rules and
// the failure chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "common/adjoint.h"
#include "dsc/dsc_proj.h"
#include "util/memory.h"
#include "dsc_fixture.h"
#include "gensys/gen_geom.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

using dsct::fails;
using dsct::Geometry;
using dsct::has_line;
using dsct::randn;
using Vec = std::vector<float>;
using Mask = std::vector<uint8_t>;

namespace {

// Lets a unique_ptr release an arg_list through arg_free when a Text goes out of scope, so every
// early ASSERT return still frees the parsed text.
struct arg_deleter {
  void operator()(arg_list* ap) const { arg_free(ap); }
};
using Text = std::unique_ptr<arg_list, arg_deleter>;
// Builds an arg_list from the given lines: the pointer array holds each string's c_str and is
// passed with its count. The strings in lines are alive for the whole arg_create call.
Text text(const std::vector<std::string>& lines) {
  std::vector<const char*> p;
  for (auto& s : lines) p.push_back(s.c_str());
  return Text(arg_create(p.data(), int(p.size()), 0));
}

// Lets a unique_ptr release an sp_matrix through sp_free; a null Matrix, as stored returns on
// failure, is never passed to it.
struct sp_deleter {
  void operator()(sp_matrix* sp) const { sp_free(sp); }
};
using Matrix = std::unique_ptr<sp_matrix, sp_deleter>;

// A model counts as built when its table entry has a bin_support function; system indexes
// gen_models directly, so it must be a valid model number.
bool built(int system) { return gen_models[system].bin_support != nullptr; }

// Standard output and error of f.
struct Captured {
  std::string out, err;
};
// Both streams are redirected before f runs and read back after it, so diagnostics printed by any
// code f calls land in the result instead of the test log.
Captured capture(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Captured c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// One projector call through the top level.
struct Call {
  int ok = 0;
  Vec out;
  Captured log;
};
// Runs dsc_proj_top or dsc_back_top on one geometry and returns its status, output and captured
// log; nz slices are laid out one after another in both in and out.
Call project(bool forward, const Geometry& g, const Vec& in, const Mask& mask, int nz, int ia_start, int ia_inc,
            int nthread, int chat = 0) {
  Text t = text(g.lines);
  Call r;
  const size_t nimage = size_t(g.nx) * g.ny, nsino = size_t(g.nb) * g.na;
  // The back projection writes every pixel: start from a value it never gives.
  r.out.assign((forward ? nsino : nimage) * size_t(std::max(nz, 1)), forward ? 0.0f : 12345.0f);
  // An empty mask is passed as a null pointer.
  const unsigned char* m = mask.empty() ? nullptr : mask.data();
  r.log = capture([&] {
    r.ok = forward ? dsc_proj_top(r.out.data(), in.data(), m, t.get(), g.nx, g.ny, g.nb, g.na, nz, ia_start, ia_inc,
                                  nthread, chat)
                   : dsc_back_top(r.out.data(), in.data(), m, t.get(), g.nx, g.ny, g.nb, g.na, nz, ia_start, ia_inc,
                                  nthread, chat);
  });
  return r;
}

// got[k] within bound[k] of want[k] everywhere; reports the first miss.
void expect_close(const Vec& got, const std::vector<double>& want, const std::vector<double>& bound,
                  const std::string& what) {
  // A size mismatch stops the check before any element is indexed.
  ASSERT_EQ(got.size(), want.size()) << what;
  size_t bad = 0, first = 0;
  for (size_t k = 0; k < got.size(); ++k)
    if (!(std::abs(double(got[k]) - want[k]) <= bound[k])) first = bad++ ? first : k;
  EXPECT_EQ(bad, 0u) << what << ": first at " << first << " got " << got[first] << " want " << want[first]
                     << " bound " << bound[first];
}

// The generator's matrix of g in column grouping with the given support.
Matrix stored(const Geometry& g, const Mask& mask, std::string* log) {
  // Asks the generator for the matrix with column grouping and the mask as its support; only
  // stderr is kept in *log, and a failed build leaves sp null.
  Text t = text(g.lines);
  Matrix sp;
  const Captured c = capture([&] {
    sp.reset(gen_sp_arg(t.get(), "col", "support array", nullptr, mask.data(), 0, long(mask.size())));
  });
  *log = c.err;
  return sp;
}

// |G|·|x| (forward) or |G|'·|y|: the size of each output element's terms,
// which bounds its rounding error.
std::vector<double> magnitude(const sp_matrix* sp, const Vec& in, bool forward) {
  // Forward sums land on sinogram elements (nb*na), back sums on pixels (nx*ny).
  std::vector<double> m(forward ? size_t(sp->nb) * sp->na : size_t(sp->nx) * sp->ny, 0.0);
  const uint32_t* idx = sp_index4(sp);
  const float* v = sp_value4(sp);
  // In column grouping group j is pixel j and idx[e] is the sinogram element of entry e, so the
  // forward sum adds |v*x[j]| to bin idx[e] and the back sum adds |v*y[idx[e]]| to pixel j.
  for (int64_t j = 0; j < sp_ngroup(sp); ++j)
    for (int e = sp->offset[j]; e < sp->offset[j] + sp->length[j]; ++e) {
      if (forward) {
        m[idx[e]] += std::abs(double(v[e]) * in[size_t(j)]);
      } else {
        m[size_t(j)] += std::abs(double(v[e]) * in[idx[e]]);
      }
    }
  return m;
}

// Returns the first description with this model number. The list is built once, so the reference
// stays valid for the whole test run.
const Geometry& geometry_of(int system) {
  static const std::vector<Geometry> all = dsct::geometries();
  for (auto& g : all)
    if (g.system == system) return g;
  // Throws when no description carries the number, which fails the calling test.
  throw std::runtime_error("no geometry");
}

}  // namespace

// Each built model is compared with the generator's stored matrix, forward and back, on random
// input with a holed support. Adjointness and bitwise agreement across thread counts are checked
// as well.
TEST(DscCore, EveryModelMatchesItsStoredMatrix) {
  const std::vector<Geometry> all = dsct::geometries();
  std::set<int> described;
  for (auto& g : all) described.insert(g.system);
  // Every table entry needs a description, even one whose model is not built.
  for (const gen_model& m : gen_models) EXPECT_TRUE(described.count(m.number)) << "no geometry for " << m.unit;

  int tested = 0;
  for (const Geometry& g : all) {
    // Unbuilt models have no bin_support, so the generator cannot make their matrix and they are
    // skipped.
    if (!built(g.system)) continue;
    const std::string what = std::to_string(g.system) + " " + g.name;
    SCOPED_TRACE(what);
    const Mask mask = dsct::holes(g.nx, g.ny);
    std::string log;
    Matrix sp = stored(g, mask, &log);
    ASSERT_TRUE(sp) << log;
    // Only the total sinogram size is compared, since the stored matrix's nb and na are those the
    // generator read from the same lines.
    ASSERT_EQ(sp->nb * sp->na, g.nb * g.na);

    const Vec x = randn(size_t(g.nx) * g.ny), y = randn(size_t(g.nb) * g.na);
    Vec gx(y.size()), gty(x.size());
    ASSERT_EQ(sp_project(gx.data(), x.data(), sp.get(), 0), 1);
    ASSERT_EQ(sp_back_project(sp.get(), gty.data(), y.data(), 0), 1);
    // The tolerance is 1e-5 of the element's summed term sizes, which covers float rounding. The
    // 1e-30 floor makes an element whose terms are all zero pass only when it also comes out zero.
    auto bound = [](std::vector<double> m) {
      for (auto& b : m) b = 1e-5 * b + 1e-30;
      return m;
    };

    Call p = project(true, g, x, mask, 1, 0, 1, 1);
    ASSERT_TRUE(p.ok) << p.log.err;
    expect_close(p.out, std::vector<double>(gx.begin(), gx.end()), bound(magnitude(sp.get(), x, true)),
                 what + " forward");
    Call b = project(false, g, y, mask, 1, 0, 1, 1);
    ASSERT_TRUE(b.ok) << b.log.err;
    expect_close(b.out, std::vector<double>(gty.begin(), gty.end()), bound(magnitude(sp.get(), y, false)),
                 what + " back");
    // Masked pixels must be written exactly 0, not left at the 12345 fill from project.
    for (size_t j = 0; j < mask.size(); ++j) {
      if (!mask[j]) {
        EXPECT_EQ(b.out[j], 0.0f) << j;
      }
    }
    EXPECT_LT(testing_util::adjoint_mismatch(p.out, y, x, b.out), 1e-5);

    // Each output element is summed by one thread in the same order.
    for (int nthread : {2, 3, 8}) {
      // Exact equality, not closeness: a thread count must not change any summation order.
      EXPECT_EQ(project(true, g, x, mask, 1, 0, 1, nthread).out, p.out) << nthread;
      EXPECT_EQ(project(false, g, y, mask, 1, 0, 1, nthread).out, b.out) << nthread;
    }
    ++tested;
  }
  // Guards against a table where almost nothing is built, which would make the loop vacuous.
  EXPECT_GE(tested, 4);
}

TEST(DscCore, OrderedSubsetsUseOnlyTheirAngles) {
  // Models 2 and 9 both have seven angles, so the subsets below cover starts at the last angle (6,
  // 1), one lone angle (0, 7) and (3, 10), and interleaved sets.
  for (int system : {2, 9}) {
    const Geometry& g = geometry_of(system);
    const int nb = g.nb, na = g.na;
    const Mask mask = dsct::holes(g.nx, g.ny);
    const Vec x = randn(size_t(g.nx) * g.ny), y = randn(size_t(nb) * na);
    const Vec full = project(true, g, x, mask, 1, 0, 1, 1).out;
    struct Subset {
      int start, inc;
    };
    for (Subset s : {Subset{0, 1}, {1, 2}, {2, 3}, {0, 7}, {6, 1}, {3, 10}}) {
      // An angle belongs when it is start, start+inc, start+2*inc and so on; for start 2 and inc 3
      // that is angles 2 and 5.
      auto in_subset = [&](int ia) { return ia >= s.start && (ia - s.start) % s.inc == 0; };
      // The back projection of the subset is that of y with the other rows cleared.
      Vec y_rows = y;
      for (int ia = 0; ia < na; ++ia)
        if (!in_subset(ia)) std::fill_n(y_rows.begin() + ia * nb, nb, 0.0f);
      const Vec back_rows = project(false, g, y_rows, mask, 1, 0, 1, 1).out;
      for (int nthread : {1, 3}) {
        const std::string what = std::to_string(system) + " start " + std::to_string(s.start) + " inc " +
                                 std::to_string(s.inc) + " threads " + std::to_string(nthread);
        Call p = project(true, g, x, mask, 1, s.start, s.inc, nthread);
        ASSERT_TRUE(p.ok) << what << p.log.err;
        for (int ia = 0; ia < na; ++ia)
          for (int ib = 0; ib < nb; ++ib) {
            const size_t i = size_t(ib + ia * nb);
            // Rows outside the subset must stay 0 and rows inside must equal the full projection
            // bit for bit, so a subset changes no summation order.
            ASSERT_EQ(p.out[i], in_subset(ia) ? full[i] : 0.0f) << what << " ib=" << ib << " ia=" << ia;
          }
        Call b = project(false, g, y, mask, 1, s.start, s.inc, nthread);
        ASSERT_TRUE(b.ok) << what << b.log.err;
        // Exact equality with the back projection of the cleared sinogram shows that rows outside
        // the subset are never read.
        EXPECT_EQ(b.out, back_rows) << what;
      }
    }
  }
}

// A first angle at na selects no angle at all; with one or three threads the call succeeds and
// gives zeros in both directions.
TEST(DscCore, FirstAngleAtOrPastTheEnd) {
  const Geometry& g = geometry_of(9);
  const Mask mask = dsct::holes(g.nx, g.ny);
  const Vec x = randn(size_t(g.nx) * g.ny), y = randn(size_t(g.nb) * g.na);
  const Vec zero_sino(y.size(), 0.0f), zero_image(x.size(), 0.0f);
  for (int nthread : {1, 3}) {
    Call p = project(true, g, x, mask, 1, g.na, 1, nthread);
    ASSERT_TRUE(p.ok) << p.log.err;
    EXPECT_EQ(p.out, zero_sino);
    // Every pixel is written, the unmasked ones with scale * 0.
    for (int start : {g.na, g.na + 1}) {
      // Back projection also succeeds for start na+1 with three threads, unlike the forward call
      // below.
      Call b = project(false, g, y, mask, 1, start, 1, nthread);
      ASSERT_TRUE(b.ok) << b.log.err;
      EXPECT_EQ(b.out, zero_image);
    }
  }
  // With one thread a start past the end is still an empty, successful projection.
  EXPECT_EQ(project(true, g, x, mask, 1, g.na + 1, 1, 1).out, zero_sino);
  // Several threads split the angles: an empty range that starts past its
  // end is the splitter's "bug".
  Call p = project(true, g, x, mask, 1, g.na + 1, 1, 3);
  EXPECT_FALSE(p.ok);
  const auto f = fails(p.log.err);
  // At least four lines are needed before the last three and the first can be indexed.
  ASSERT_GE(f.size(), 4u) << p.log.err;
  EXPECT_EQ(f.front(), "vx,ranges: bug");
  EXPECT_EQ(f[f.size() - 3], "dsc,proj,thread: vx_thread1_top");
  EXPECT_EQ(f[f.size() - 2], "dsc,proj: dsc_proj_thread_main");
  EXPECT_EQ(f.back(), "dsc,top: dsc_proj_all");
}

TEST(DscCore, AbsurdThreadCountsStartOnlyThreadsWithWork) {
  // A million threads would need gigabytes of record copies; only as many
  // as there are angles (forward) or rows (back) start, with the same result.
  const Geometry& g = geometry_of(9);
  const Vec x = randn(size_t(g.nx) * g.ny), y = randn(size_t(g.nb) * g.na);
  // The forward call uses the subset starting at 1 with step 2, so only three angles carry work.
  EXPECT_EQ(project(true, g, x, {}, 1, 1, 2, 1000000).out, project(true, g, x, {}, 1, 1, 2, 1).out);
  EXPECT_EQ(project(false, g, y, {}, 1, 0, 1, 1000000).out, project(false, g, y, {}, 1, 0, 1, 1).out);
  // Said once per call, with what bounded it.
  const Call big = project(false, g, y, {}, 1, 0, 1, 1000000);
  // The warning caps the count at the smaller of ny and thread_limit(): the back projection's
  // units of work are image rows.
  const std::string want = "1000000 threads lowered to " + std::to_string(std::min(g.ny, thread_limit())) + " (" +
                           std::to_string(g.ny) + " units of work; at most " + std::to_string(thread_limit()) +
                           " threads here)";
  EXPECT_NE(big.log.err.find("WARN dsc,back "), std::string::npos) << big.log.err;
  EXPECT_NE(big.log.err.find(want), std::string::npos) << big.log.err;
  // find and rfind agree only when the log holds exactly one WARN.
  EXPECT_EQ(big.log.err.find("WARN"), big.log.err.rfind("WARN")) << big.log.err;
  // An empty range past the end still meets the splitter's check.
  const Call p = project(true, g, x, {}, 1, g.na + 1, 1, 1000000);
  ASSERT_FALSE(p.ok);
  ASSERT_FALSE(fails(p.log.err).empty());
  EXPECT_EQ(fails(p.log.err).front(), "vx,ranges: bug") << p.log.err;
}

TEST(DscCore, SlicesAreProjectedOneAfterAnother) {
  const Geometry& g = geometry_of(2);
  const size_t nimage = size_t(g.nx) * g.ny, nsino = size_t(g.nb) * g.na;
  const Vec x = randn(3 * nimage), y = randn(3 * nsino);
  // At chat 2 here the whole projection runs at 1 and numbers its slices.
  Call p = project(true, g, x, {}, 3, 0, 1, 2, 2);
  ASSERT_TRUE(p.ok) << p.log.err;
  EXPECT_NE(p.log.out.find("iz=1\niz=2\n"), std::string::npos) << p.log.out;
  EXPECT_EQ(p.log.out.find("iz=0"), std::string::npos);
  Call b = project(false, g, y, {}, 3, 0, 1, 2);
  ASSERT_TRUE(b.ok) << b.log.err;
  for (size_t z = 0; z < 3; ++z) {
    const Vec xs(x.begin() + z * nimage, x.begin() + (z + 1) * nimage);
    const Vec ys(y.begin() + z * nsino, y.begin() + (z + 1) * nsino);
    // Each slice of the joint output must equal a separate one-slice projection of that slice's
    // input block, bit for bit.
    EXPECT_EQ(Vec(p.out.begin() + z * nsino, p.out.begin() + (z + 1) * nsino), project(true, g, xs, {}, 1, 0, 1, 1).out);
    EXPECT_EQ(Vec(b.out.begin() + z * nimage, b.out.begin() + (z + 1) * nimage),
              project(false, g, ys, {}, 1, 0, 1, 1).out);
  }
  // No slices: the geometry is still read, nothing is projected.
  Text t = text(g.lines);
  // With nz = 0 null arrays are accepted and both calls still return 1, so the geometry text is
  // read and checked without touching any array.
  EXPECT_EQ(dsc_proj_top(nullptr, nullptr, nullptr, t.get(), g.nx, g.ny, g.nb, g.na, 0, 0, 1, 2, 0), 1);
  EXPECT_EQ(dsc_back_top(nullptr, nullptr, nullptr, t.get(), g.nx, g.ny, g.nb, g.na, 0, 0, 1, 2, 0), 1);
}

TEST(DscCore, SizesOfTheTextMustMatchTheArrays) {
  struct Case {
    std::vector<std::string> lines;
    int nx, ny, nb, na;
    // Each case lists the exact FAIL chain, empty when the check must pass.
    std::vector<std::string> want;  // FAIL lines, innermost first
  } cases[] = {
      {{"nx 8", "nb 5", "na 2"}, 8, 8, 5, 2, {}},  // ny defaults to the nx argument
      {{"nx 8", "nb 5", "na 2"}, 8, 6, 5, 2, {"dsc,top: nx,ny"}},
      {{"nx 8", "ny 6", "nb 5", "na 2"}, 8, 6, 5, 3, {"dsc,top: nb,na"}},
      {{"nx 8", "ny 6", "na 2"}, 8, 6, 5, 2, {"sp,arg: key <nb> not found", "dsc,top: get nb"}},
      {{"ny 6", "nb 5", "na 2"}, 8, 6, 5, 2, {"sp,arg: key <nx> not found", "dsc,top: get nx"}},
  };
  for (auto& c : cases) {
    Text t = text(c.lines);
    // -1 marks a call that never assigned a result.
    int ok = -1;
    const Captured log = capture([&] { ok = dsc_dim_check(t.get(), c.nx, c.ny, c.nb, c.na); });
    EXPECT_EQ(ok, c.want.empty() ? 1 : 0) << c.lines[0];
    EXPECT_EQ(fails(log.err), c.want) << log.err;
  }
  // The top level: no model number, an unknown one.
  const Vec x(48, 1.0f);
  Vec y(98);
  for (auto& [line, want] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"", {"sp,arg: key <system> not found", "dsc,top: arg_get_int system_type"}},
           {"system 19", {"gen-wt: Not implemented 19", "dsc,top: gen_geom_method"}}}) {
    std::vector<std::string> lines = {"nx 8", "ny 6", "nb 14", "na 7"};
    if (!line.empty()) lines.push_back(line);
    Text t = text(lines);
    int ok = -1;
    const Captured log =
        capture([&] { ok = dsc_proj_top(y.data(), x.data(), nullptr, t.get(), 8, 6, 14, 7, 1, 0, 1, 1, 0); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(fails(log.err), want) << log.err;
  }
}

// ---- a hand-made model: every rule of the pixel loops, every failure ----

namespace fake {

// Small fixed sizes so the expected sums can be evaluated pixel by pixel in double.
constexpr int NX = 4, NY = 3, NB = 5, NA = 2;
// The model's methods run on the projector's pool threads: the call counters
// are atomic; the settings are written before a projection starts.
std::atomic<int> support_calls, weight_calls, released;
// fail_at_angle makes bin_support fail at that angle (-1: never); bad_range widens every bin range
// past its three bins.
int fail_at_angle, bad_range;
int parsed_nb;  // the nb its parse reads (0: no parse)

// Three bins per pixel and angle, starting at (ix + ia) % 2 (iy shifts the
// weights so that every pixel differs).
int bin_support(int ix, int iy, int ia, gen_geom* g) {
  ++support_calls;
  if (ia == fail_at_angle) return 0;
  g->bmin = (ix + ia) % 2;
  g->bmax = g->bmin + 3 + bad_range;
  // Passes iy to weight through the record's model bytes, so weight can tell rows apart.
  g->model[0] = static_cast<unsigned char>(iy);
  return 1;
}
// ib = 2 in row iy = 1 gives 1 + 1 + 0.25 = 2.25.
float weight(int ib, gen_geom* g) {
  ++weight_calls;
  return 1.0f + 0.5f * ib + 0.25f * g->model[0];
}
// Reports the fixed sizes except nb, which comes from parsed_nb, so a case can make the parsed
// geometry disagree with the arrays.
int parse(gen_geom* g, const arg_list*, int) {
  g->nx = NX, g->ny = NY, g->nb = parsed_nb, g->na = NA, g->scale = 1;
  return 1;
}
// Counts only stage 1 calls, the release that FailureChains expects once parse has run.
int preset(gen_geom*, int stage, const double*, int) {
  released += stage == 1;
  return 1;
}

// Resets every counter and setting, then fills a record with the fake methods; parse stays unset
// unless a case installs it.
std::unique_ptr<gen_geom> record(double scale = 1) {
  support_calls = weight_calls = released = 0;
  bad_range = parsed_nb = 0;
  fail_at_angle = -1;
  auto g = std::make_unique<gen_geom>();
  g->bin_support = bin_support;
  g->weight_value = weight;
  g->preset = preset;
  g->nx = NX, g->ny = NY, g->nb = NB, g->na = NA;
  g->scale = scale;
  return g;
}

// The projector's formulas evaluated directly in double.
double entry(int ib, int ia, int ix, int iy) {
  const int bmin = (ix + ia) % 2;
  return ib >= bmin && ib < bmin + 3 ? 1.0 + 0.5 * ib + 0.25 * iy : 0.0;
}

}  // namespace fake

// The fake model makes each pixel rule visible in the call counters and in exact sums.
TEST(DscCore, PixelRulesOfAHandMadeModel) {
  using namespace fake;
  Vec x = randn(NX * NY);
  x[1] = 0;           // a zero pixel costs nothing
  x[6] = std::nanf("");  // a NaN pixel is spread
  Mask mask(NX * NY, 1);
  mask[4] = 0;
  // A large value on the masked pixel would show in any sum that used it.
  x[4] = 7;

  auto g = record();
  Vec y(NB * NA, 0.0f);
  ASSERT_EQ(dsc_proj_all(y.data(), x.data(), 1, mask.data(), nullptr, g.get(), 0, 1, 1, 0), 1);
  // The zero pixel and the masked pixel are both skipped: (12 - 2) * 2 = 20 support calls.
  EXPECT_EQ(support_calls.load(), (NX * NY - 2) * NA);
  EXPECT_EQ(released.load(), 1);
  for (int ia = 0; ia < NA; ++ia)
    for (int ib = 0; ib < NB; ++ib) {
      const float got = y[size_t(ib + ia * NB)];
      // Pixel 6 is ix = 2, iy = 1; its bins are 0..2 at angle 0 and 1..3 at angle 1, and those
      // must come out NaN.
      if (entry(ib, ia, 6 % NX, 6 / NX) != 0) {
        EXPECT_TRUE(std::isnan(got)) << ib << " " << ia;
        continue;
      }
      double want = 0;
      for (int j = 0; j < NX * NY; ++j)
        if (mask[size_t(j)] && entry(ib, ia, j % NX, j / NX) != 0) want += entry(ib, ia, j % NX, j / NX) * x[size_t(j)];
      EXPECT_NEAR(got, want, 1e-5 * (1 + std::abs(want))) << ib << " " << ia;
    }

  // Back projection: zero sinogram values cost no weight; masked pixels are 0.
  Vec s = randn(NB * NA);
  std::fill_n(s.begin(), NB, 0.0f);  // angle 0 all zero
  g = record(0.5);
  Vec b(NX * NY, 12345.0f);
  ASSERT_EQ(dsc_back_all(b.data(), s.data(), 1, mask.data(), nullptr, g.get(), 0, 1, 1, 0), 1);
  // The masked pixel is skipped and angle 0 is all zero, so each of the 11 other pixels costs
  // three weights at angle 1 only: 33.
  EXPECT_EQ(weight_calls.load(), (NX * NY - 1) * 3);
  for (int j = 0; j < NX * NY; ++j) {
    double want = 0;
    for (int ia = 0; ia < NA; ++ia)
      for (int ib = 0; ib < NB; ++ib) want += entry(ib, ia, j % NX, j / NX) * s[size_t(ib + ia * NB)];
    // Back values carry the record's scale 0.5; the masked pixel must be 0, not the 12345 fill.
    EXPECT_NEAR(b[size_t(j)], mask[size_t(j)] ? 0.5 * want : 0.0, 1e-5 * (1 + std::abs(want))) << j;
  }
}

TEST(DscCore, NegativeScaleWarnsZeroOrInfiniteScaleFails) {
  using namespace fake;
  const Vec x = randn(NX * NY), s = randn(NB * NA);
  Vec y1(NB * NA, 0.0f), y2(NB * NA, 0.0f), b1(NX * NY), b2(NX * NY);
  auto g = record(1);
  // The scale 1 results are the reference; the -2 runs use two threads.
  ASSERT_EQ(dsc_proj_all(y1.data(), x.data(), 1, nullptr, nullptr, g.get(), 0, 1, 1, 0), 1);
  ASSERT_EQ(dsc_back_all(b1.data(), s.data(), 1, nullptr, nullptr, g.get(), 0, 1, 1, 0), 1);
  g = record(-2);
  const Captured log = capture([&] {
    EXPECT_EQ(dsc_proj_all(y2.data(), x.data(), 1, nullptr, nullptr, g.get(), 0, 1, 2, 0), 1);
    EXPECT_EQ(dsc_back_all(b2.data(), s.data(), 1, nullptr, nullptr, g.get(), 0, 1, 2, 0), 1);
  });
  EXPECT_TRUE(has_line(log.err, "WARN", "dsc,proj", "scale = -2 is negative")) << log.err;
  EXPECT_TRUE(has_line(log.err, "WARN", "dsc,back", "scale = -2 is negative")) << log.err;
  // A factor of -2 is exact in every rounding step.
  for (auto& v : y1) v *= -2;
  for (auto& v : b1) v *= -2;
  EXPECT_EQ(y2, y1);
  EXPECT_EQ(b2, b1);

  g = record(0);
  const Captured zero = capture([&] {
    EXPECT_EQ(dsc_proj_all(y2.data(), x.data(), 1, nullptr, nullptr, g.get(), 0, 1, 1, 0), 0);
  });
  EXPECT_EQ(fails(zero.err), std::vector<std::string>{"dsc,proj: scale = 0"});
  // A zero scale is refused, yet the release stage still runs once.
  EXPECT_EQ(released.load(), 1);

  // Model 9's scale pi/dr^2 overflows with a huge pixel: refused by the
  // projector in both directions with the generator's message.
  Geometry big = geometry_of(9);
  // Model 9 gets a pixel size of 1e300, which makes its scale overflow to inf.
  std::replace(big.lines.begin(), big.lines.end(), std::string("pixel_size 1"), std::string("pixel_size 1e300"));
  const Call p = project(true, big, randn(size_t(big.nx) * big.ny), {}, 1, 0, 1, 2);
  const Call b = project(false, big, randn(size_t(big.nb) * big.na), {}, 1, 0, 1, 2);
  std::string gen_log;
  // The generator must refuse the same geometry, so the projector and the stored matrix agree on
  // the refusal.
  EXPECT_FALSE(stored(big, Mask(size_t(big.nx) * big.ny, 1), &gen_log));
  EXPECT_FALSE(p.ok);
  EXPECT_FALSE(b.ok);
  ASSERT_FALSE(fails(p.log.err).empty() || fails(b.log.err).empty());
  EXPECT_EQ(fails(p.log.err).front(), "dsc,proj: scale = inf") << p.log.err;
  EXPECT_EQ(fails(b.log.err).front(), "dsc,back: scale = inf") << b.log.err;
  EXPECT_TRUE(has_line(gen_log, "FAIL", "gen-wt", "scale = inf")) << gen_log;
}

TEST(DscCore, FailureChains) {
  using namespace fake;
  const Vec x(NX * NY, 1.0f), s(NB * NA, 1.0f);
  // The failing allocation reports its element size, the size of one record, per thread.
  const int rec = int(sizeof(gen_geom));
  struct Case {
    std::string name;
    bool forward;
    int ia_start, ia_inc, nthread;
    std::function<void()> setup;
    std::vector<std::string> tail;  // last FAIL lines
    // Argument checks fail before parse, so those cases expect no release.
    int released = 1;               // release calls (0: refused before parse)
  };
  const std::vector<Case> cases = {
      {"model fails", true, 0, 1, 1, [] { fail_at_angle = 1; },
       {"dsc,proj: bin_support", "dsc,proj: dsc_proj_pix", "dsc,proj,thread: dsc_proj_one",
        "dsc,proj: dsc_proj_thread_main"}},
      {"model fails back", false, 0, 1, 1, [] { fail_at_angle = 1; },
       {"dsc,back: bin_support", "dsc,back: dsc_back_pix", "dsc,back,thread: dsc_back_one",
        "dsc,back: dsc_back_thread_main"}},
      {"model fails in thread 1", true, 0, 1, 2, [] { fail_at_angle = 1; },
       {"dsc,proj,thread: dsc_proj_one", "vx,thread1: thread 1 failed", "dsc,proj,thread: vx_thread1_top",
        "dsc,proj: dsc_proj_thread_main"}},
      {"range past nb", true, 0, 1, 1, [] { bad_range = 2; },
       {"dsc,proj: bin range 1..6 outside 0..5 at ix=0 iy=0 ia=1", "dsc,proj: bin_support",
        "dsc,proj: dsc_proj_pix", "dsc,proj,thread: dsc_proj_one", "dsc,proj: dsc_proj_thread_main"}},
      {"range past nb back", false, 0, 1, 1, [] { bad_range = 2; },
       {"dsc,back: bin range 1..6 outside 0..5 at ix=0 iy=0 ia=1", "dsc,back: bin_support",
        "dsc,back: dsc_back_pix", "dsc,back,thread: dsc_back_one", "dsc,back: dsc_back_thread_main"}},
      {"range past nb back, threads", false, 0, 1, 3, [] { bad_range = 2; },
       {"vx,thread1: thread 0 failed", "dsc,back,thread: vx_thread1_top", "dsc,back: dsc_back_thread_main"}},
      {"no threads", true, 0, 1, 0, [] {},
       {"dsc,proj,thread: io_mem_alloc(0," + std::to_string(rec) + ")", "dsc,proj: dsc_proj_thread_main"}},
      {"negative threads back", false, 0, 1, -3, [] {},
       {"dsc,back,thread: io_mem_alloc(-3," + std::to_string(rec) + ")", "dsc,back: dsc_back_thread_main"}},
      {"no increment", true, 0, 0, 1, [] {}, {"dsc,proj: ia_inc=0 must be at least 1"}, 0},
      {"negative increment back", false, 0, -1, 2, [] {}, {"dsc,back: ia_inc=-1 must be at least 1"}, 0},
      {"negative start", true, -1, 1, 2, [] {}, {"dsc,proj: ia_start=-1 is negative"}, 0},
      {"parse reads other sizes", true, 0, 1, 1, [] { parsed_nb = 9; },
       {"dsc,proj: geometry is 4x3, 9x2 but the arrays are 4x3, 5x2"}},
      {"parse reads no sizes", false, 0, 1, 1, [] { parsed_nb = -1; },
       {"dsc,back: bad size nx=4 ny=3 nb=-1 na=2"}},
  };
  for (const Case& c : cases) {
    auto g = record();
    c.setup();
    Text t = text({"x 1"});
    // Only cases that set parsed_nb get a parse method; -1 makes it report a bad size.
    if (parsed_nb) g->parse = parse;
    Vec y(NB * NA, 0.0f), b(NX * NY, 0.0f);
    int ok = -1;
    const Captured log = capture([&] {
      ok = c.forward ? dsc_proj_all(y.data(), x.data(), 1, nullptr, t.get(), g.get(), c.ia_start, c.ia_inc,
                                    c.nthread, 0)
                     : dsc_back_all(b.data(), s.data(), 1, nullptr, t.get(), g.get(), c.ia_start, c.ia_inc,
                                    c.nthread, 0);
    });
    EXPECT_EQ(ok, 0) << c.name;
    const auto f = fails(log.err);
    ASSERT_GE(f.size(), c.tail.size()) << c.name << "\n" << log.err;
    // Only the tail is compared, since the inner lines depend on which pixel failed first.
    EXPECT_EQ(std::vector<std::string>(f.end() - long(c.tail.size()), f.end()), c.tail) << c.name << "\n" << log.err;
    // Tables are released on every way out once parse has run.
    EXPECT_EQ(released.load(), c.released) << c.name;
  }
}

// Per the expected outputs, the leading call of each block sets the period and prints nothing;
// each later call prints "<name> <i> of <n>", and a null name prints "null".
TEST(DscCore, TickerPrintsOncePerPeriod) {
  // Nothing at all unless asked for (the gateway asks at chat > 0).
  io_ticker_show(false);
  // With display off, even ticks under a negative period print nothing.
  const Captured off = capture([] {
    io_ticker(-1, nullptr, 0, 0);
    io_ticker(0, "dsc_back_one", 3, 7);
  });
  EXPECT_EQ(off.out, "");
  io_ticker_show(true);
  // A negative period makes every tick print; a long one none.
  const Captured every = capture([] {
    io_ticker(-1, nullptr, 0, 0);
    io_ticker(0, "dsc_back_one", 3, 7);
    io_ticker(0, nullptr, 4, 7);
  });
  EXPECT_EQ(every.out, "dsc_back_one 3 of 7\nnull 4 of 7\n");
  const Captured none = capture([] {
    io_ticker(1e9, nullptr, 0, 0);
    io_ticker(0, "dsc_proj_pix", 1, 2);
  });
  EXPECT_EQ(none.out, "");
  // Display is switched off again so later tests get no ticker output.
  io_ticker_show(false);
}
