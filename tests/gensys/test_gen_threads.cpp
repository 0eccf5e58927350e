// The generator's threads, progress and size limits: the counting pass on
// threads prints exactly what one pass prints (each case in a child process,
// whose once-only warnings are fresh) and gives the same matrix bytes; the
// progress hook runs on the calling thread only; sizes the matrix cannot
// hold are refused before anything large is made; the estimate of the
// weight count against the counted one.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gen_fixture.h"
#include "util/memory.h"

using namespace gent;

namespace {

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  return h;
}

// Hash of every array of a column- or row-grouped matrix, and its sums.
uint64_t matrix_hash(const sp_matrix* sp) {
  uint64_t h = 1469598103934665603ull;
  const int64_t ngroup = sp_ngroup(sp);
  h = fnv(h, sp->length, size_t(ngroup) * 4);
  h = fnv(h, sp->offset, size_t(ngroup) * 4);
  h = fnv(h, sp->index, size_t(sp->nwt) * 4);
  h = fnv(h, sp->value, size_t(sp->nwt) * 4);
  h = fnv(h, sp->support, size_t(sp->nx) * sp->ny);
  return fnv(h, &sp->nwt, sizeof sp->nwt);
}

std::string slurp(const std::string& name) {
  std::string s;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
  }
  return s;
}

struct ChildRun {
  std::string out, err;
  uint64_t hash = 0;  // 0: generation failed
};

// One generation in a child process (fresh once-only flags), with its
// standard output and error.
ChildRun in_child(const std::vector<std::string>& lines, const char* group, int nthread) {
  const std::string base = testing::TempDir() + "gen_threads_" + std::to_string(::getpid());
  const std::string out = base + ".out", err = base + ".err", res = base + ".hash";
  std::fflush(stdout), std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1), ::dup2(e, 2);
    gen_set_threads(nthread);
    Text t = text(lines);
    sp_matrix* sp = gen_sp_arg(t.get(), group, nullptr, nullptr, nullptr, 0);
    const uint64_t h = sp ? matrix_hash(sp) : 0;
    std::fflush(stdout), std::fflush(stderr);
    if (FILE* f = std::fopen(res.c_str(), "wb")) std::fwrite(&h, sizeof h, 1, f), std::fclose(f);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRun r;
  r.out = slurp(out), r.err = slurp(err);
  const std::string h = slurp(res);
  if (h.size() == sizeof r.hash) std::memcpy(&r.hash, h.data(), sizeof r.hash);
  for (const std::string& f : {out, err, res}) std::remove(f.c_str());
  return r;
}

}  // namespace

// Geometries whose counting pass meets once-only warnings, warnings on
// every call, a failure, zero weights, or nothing at all: at 2, 3 and 8
// threads the same lines, in the same order, and the same matrix as one
// thread, for both groupings.
TEST(GenThreads, CountingOnThreadsPrintsWhatOnePassPrints) {
  const std::vector<std::vector<std::string>> cases = {
      // quiet: the threaded count stands
      {"system 2", "nx 40", "ny 33", "nb 60", "na 37", "strip_width 0.7", "support all"},
      // model 2, pixels beyond the bins: the once-only outside-FOV warning
      {"system 2", "nx 40", "ny 33", "nb 20", "na 37", "support all"},
      // model 9: the same, with its own three lines; zero weights
      {"system 9", "nx 24", "ny 24", "nb 30", "na 8", "angles 0 0 0 0 0 0 0 0", "support all"},
      // model 8: pixels outside the orbit warn on every call
      {"system 8", "nx 30", "ny 30", "nb 50", "na 24", "orbit 360", "pixel_size 1", "src_det_dis 40", "obj2det_x 12",
       "support all"},
      // model 15: a pixel behind the source stops generation
      {"system 15", "nx 15", "ny 15", "nb 40", "na 8", "orbit 360", "src_det_dis 30", "obj2det_x 20",
       "strip_width 0", "support all"},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines[0] + " " + lines[3]);
    for (const char* group : {"col", "row"}) {
      SCOPED_TRACE(group);
      const ChildRun one = in_child(lines, group, 1);
      for (int nt : {2, 3, 8}) {
        const ChildRun many = in_child(lines, group, nt);
        EXPECT_EQ(many.err, one.err) << nt;
        EXPECT_EQ(many.out, one.out) << nt;
        EXPECT_EQ(many.hash, one.hash) << nt;
      }
    }
  }
  // The cases print what they are meant to.
  EXPECT_NE(in_child(cases[1], "col", 1).err.find("Pixel outside FOV"), std::string::npos);
  EXPECT_NE(in_child(cases[3], "col", 1).err.find("pixel outside of orbit"), std::string::npos);
  EXPECT_EQ(in_child(cases[4], "col", 1).hash, 0u);
  EXPECT_EQ(in_child(cases[0], "col", 3).err.find("sys02"), std::string::npos);
}

// A request beyond thread_cap is lowered, once, with a WARN naming the
// limit; the matrix is the same.
TEST(GenThreads, AbsurdThreadCountsAreCapped) {
  const std::vector<std::string> lines = {"system 2", "nx 20", "ny 6", "nb 30", "na 9", "support all"};
  const ChildRun one = in_child(lines, "col", 1), many = in_child(lines, "col", 100000);
  EXPECT_EQ(many.hash, one.hash);
  const std::string want = "100000 threads lowered to 6 (6 units of work; at most " + std::to_string(thread_limit()) +
                           " threads here)";
  EXPECT_TRUE(has_line(many.err, "WARN", "gen-wt", want)) << many.err;
  EXPECT_EQ(count_of(many.err, "threads lowered"), 1) << many.err;
}

namespace {

struct Call {
  std::thread::id thread;
  std::string pass;
  double done;
};

void record(void* ctx, const char* pass, double done, double) {
  static_cast<std::vector<Call>*>(ctx)->push_back({std::this_thread::get_id(), pass, done});
}

}  // namespace

// The hook is called on the thread that generates, never on a worker; each
// pass ends with done = 1, shares never go down within a pass.
TEST(GenThreads, ProgressHookRunsOnTheCallingThread) {
  const std::vector<std::string> lines = {"system 2", "nx 64", "ny 64", "nb 130", "na 60", "support all"};
  const int before = gen_set_threads(3);
  for (const char* group : {"col", "row"}) {
    std::vector<Call> calls;
    gen_set_progress(record, &calls, 0);  // every poll reports
    Text t = text(lines);
    Matrix sp(gen_sp_arg(t.get(), group, nullptr, nullptr, nullptr, 0));
    gen_set_progress(nullptr, nullptr);
    ASSERT_TRUE(sp);
    ASSERT_GE(calls.size(), 2u);
    std::string last_pass;
    double last = 0;
    int ends = 0;
    for (const Call& c : calls) {
      EXPECT_EQ(c.thread, std::this_thread::get_id());
      if (c.pass != last_pass) last = 0, last_pass = c.pass;
      EXPECT_GE(c.done, last) << c.pass;
      EXPECT_LE(c.done, 1);
      last = c.done;
      ends += c.done == 1;
    }
    EXPECT_EQ(calls.back().pass, "filling");
    EXPECT_EQ(calls.back().done, 1);
    EXPECT_GE(ends, 2) << group;  // counting and filling end, at least
    EXPECT_EQ(calls.front().pass, "counting");
  }
  gen_set_threads(before);
}

// Sizes refused from the sizes alone, each within a second and before any
// large allocation: the index width of each grouping, a group count beyond
// one matrix part, and a weight count estimated past what a matrix holds.
TEST(GenThreads, SizesAMatrixCannotHoldAreRefusedAtOnce) {
  struct Case {
    std::vector<std::string> lines;
    const char* group;
    const char* unit;
    std::string fail;
  } cases[] = {
      {{"system 2", "nx 4", "nb 23171", "na 23171"}, "col", "gen-wt",
       "nb*na = 536895241 rays are more than the 16777216 (2^24) a column-grouped matrix can index"},
      {{"system 2", "nx 46340", "nb 10", "na 10"}, "row", "gen-sp",
       "nx*ny = 2147395600 pixels are more than the 16777216 (2^24) a row-grouped matrix can index"},
      {{"system 2", "nx 46340", "nb 10", "na 10"}, "col", "gen-sp",
       "nx*ny = 2147395600 pixels are more than the 536870911 (2^29) groups one matrix holds"},
      {{"system 2", "nx 4", "nb 46340", "na 46340"}, "row", "gen-wt",
       "2147395600 rays (nb*na) are more than the 536870911 (2^29) groups one matrix holds"},
      {{"system 2", "nx 4000", "nb 4000", "na 4000"}, "col", "gen-wt", ""},  // estimate: ~5e10 weights
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    lines.push_back("support all");
    SCOPED_TRACE(lines[1] + " " + lines[2] + " " + lines[3] + " " + c.group);
    const auto t0 = std::chrono::steady_clock::now();
    Text t = text(lines);
    sp_matrix* sp = nullptr;
    const std::string err = stderr_of([&] { sp = gen_sp_arg(t.get(), c.group, nullptr, nullptr, nullptr, 0); });
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
    EXPECT_EQ(sp, nullptr);
    if (sp) sp_free(sp);
    if (!c.fail.empty()) {
      EXPECT_TRUE(has_line(err, "FAIL", c.unit, c.fail)) << err;
    } else {
      EXPECT_NE(err.find("weights (estimated from a sample of pixels and angles), more than the 536870911 (2^29)"),
                std::string::npos)
          << err;
    }
  }
}

// The estimate against the counted weights: exact when the sample is the
// whole geometry, within a few per cent on larger ones; the buffer bytes
// follow from it.
TEST(GenThreads, EstimateOfTheWeightCount) {
  struct Case {
    std::vector<std::string> lines;
    double tolerance;
  } cases[] = {
      {{"system 2", "nx 40", "ny 30", "nb 60", "na 50", "strip_width 0.8"}, 0},
      {{"system 9", "nx 48", "nb 64", "na 64"}, 0},
      {{"system 2", "nx 120", "nb 180", "na 90", "tiny 0.01"}, 0.03},
      {{"system 14", "nx 100", "nb 140", "na 100", "orbit 360", "src_det_dis 400", "obj2det_x 200", "scale 0"},
       0.03},
      {{"system 2", "nx 100", "nb 130", "na 70", "support ellipse 0 0 40 30"}, 0.05},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    if (lines.back().rfind("support", 0) != 0) lines.push_back("support all");
    SCOPED_TRACE(lines[0] + " " + lines[1]);
    Text t = text(lines);
    double nwt = 0, bytes = 0;
    std::string err = stderr_of([&] { EXPECT_EQ(gen_estimate_arg(t.get(), "col", nullptr, -1, &nwt, &bytes, 0), 1); });
    Matrix sp;
    stderr_of([&] { sp.reset(gen_sp_arg(t.get(), "col", nullptr, nullptr, nullptr, 0)); });
    ASSERT_TRUE(sp);
    const double want = sp->nwt;
    if (c.tolerance == 0)
      EXPECT_EQ(nwt, want);
    else
      EXPECT_NEAR(nwt, want, c.tolerance * want);
    EXPECT_NEAR(bytes, 8 * nwt + 8.0 * sp->nx * sp->ny + sp->nx * sp->ny, 2048);
  }
}
