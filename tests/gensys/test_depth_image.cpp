// Model 0 (blur by a kernel written in the text) against a direct
// convolution, plain and periodic in x; its kernel block; model 1
// (responses from a file) against the file's entries, whatever order the
// pixels are asked in; the refusals of both.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "gen_fixture.h"
#include "io/univ/io_mem.h"

using namespace gent;
using Bins = std::vector<std::pair<int, float>>;

namespace {

// A kernel block: "psf npx npy" and npy rows of npx numbers.
std::vector<std::string> psf_lines(int npx, int npy, const std::vector<double>& k) {
  std::vector<std::string> t = {"psf " + std::to_string(npx) + " " + std::to_string(npy)};
  for (int py = 0; py < npy; ++py) {
    std::string row;
    for (int px = 0; px < npx; ++px) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%s%.17g", px ? "  " : "", k[size_t(px + npx * py)]);
      row += buf;
    }
    t.push_back(row);
  }
  return t;
}

std::vector<double> gaussian(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d;
  std::vector<double> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

// The blur scattered pixel by pixel: kernel element (px, py) of pixel
// (ix, iy) lands on output pixel (ix + px - hx, iy + py - hy), wrapped
// around the row when periodic, dropped outside the image otherwise.
std::vector<std::vector<float>> blur(int nx, int ny, int npx, int npy, const std::vector<double>& k, double scale,
                                     bool periodic) {
  std::vector<std::vector<float>> d(size_t(nx) * ny, std::vector<float>(size_t(nx) * ny));
  const int hx = (npx - 1) / 2, hy = (npy - 1) / 2;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix)
      for (int py = 0; py < npy; ++py)
        for (int px = 0; px < npx; ++px) {
          int ob = ix + px - hx;
          const int oa = iy + py - hy;
          if (periodic) ob = (ob + nx) % nx;
          if (ob < 0 || ob >= nx || oa < 0 || oa >= ny) continue;
          d[size_t(ob + oa * nx)][size_t(ix + iy * nx)] =
              static_cast<float>(double(static_cast<float>(k[size_t(px + npx * py)])) * scale);
        }
  return d;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Files of this test, removed at exit.
struct Scratch {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("depth_image_" + std::to_string(getpid()));
  Scratch() { std::filesystem::create_directories(dir); }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, const std::string& body) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << body;
    return p.string();
  }
};
Scratch scratch;

std::vector<std::string> responses(const std::string& path, const std::vector<std::string>& extra = {}) {
  return join(extra, {"nx 4", "nb 5", "system 1", "file " + path});
}

}  // namespace

TEST(Sys00, MatrixBlursWithTheKernel) {
  struct Case {
    int nx, ny, npx, npy;
    bool periodic;
  } cases[] = {
      {7, 6, 5, 3, false},
      {7, 6, 3, 5, false},
      {7, 4, 5, 3, true},  // passes both edges for ix < 2 and ix > 4
      {7, 4, 7, 1, true},  // as wide as the image
      {5, 5, 1, 1, false},
  };
  unsigned seed = 1;
  for (auto& c : cases) {
    const auto k = gaussian(size_t(c.npx) * c.npy, seed++);
    auto lines = join({"nx " + std::to_string(c.nx), "ny " + std::to_string(c.ny), "scale 2.5", "system 0",
                       c.periodic ? "xperiodic 1" : "xperiodic 0"},
                      psf_lines(c.npx, c.npy, k));
    Model m(0, lines);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.g->nb, c.nx);
    EXPECT_EQ(m.g->na, c.ny);
    EXPECT_EQ(m.g->scale, 2.5);
    EXPECT_EQ(m.dense(), blur(c.nx, c.ny, c.npx, c.npy, k, 2.5, c.periodic)) << c.nx << "x" << c.ny << " kernel "
                                                                              << c.npx << "x" << c.npy;
  }
}

TEST(Sys00, PeriodicRowsWrapAtBothEnds) {
  // nx 8, kernel 1 2 3: the whole row is the range, and the kernel's three
  // bins wrap around the ends; the other bins have zero weights.
  Model m(0, {"nx 8", "ny 1", "xperiodic 1", "system 0", "psf 3 1", "1 2 3"});
  ASSERT_TRUE(m.ok);
  auto nonzero = [&](int ix) {
    Bins out;
    auto all = m.bins(ix, 0, 0);
    EXPECT_EQ(all.size(), 8u);
    for (auto [ib, w] : all)
      if (w != 0) out.push_back({ib, w});
    return out;
  };
  EXPECT_EQ(nonzero(7), (Bins{{0, 3}, {6, 1}, {7, 2}}));
  EXPECT_EQ(nonzero(0), (Bins{{0, 2}, {1, 3}, {7, 1}}));
  EXPECT_EQ(nonzero(3), (Bins{{2, 1}, {3, 2}, {4, 3}}));
}

TEST(Sys00, KernelBlockFromAFileWithWordsThatAreNotNumbers) {
  // Lines as a file gives them, with their newlines; the block sits between
  // other keys; "x" and "-" read as 0, words past npx are ignored.
  Text t = text({"nx 3\n", "# a comment\n", "psf 3 3\n", "1 x 2.5 9\n", " -  4\t5\n", "7 8 9\n", "ny 2\n"});
  gen_geom g{};
  ASSERT_TRUE(gen_geom_method(&g, 0));
  arg_master(t.get(), "reset", 0);
  std::string out;
  stderr_of([&] { out = stdout_of([&] { ASSERT_EQ(g.parse(&g, t.get(), 2), 1); }); });
  EXPECT_NE(out.find("sys00: nx=3 ny=2 xper=0 yper=0 scale=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\tpsf iy= 0: 1 0 2.5 \n\tpsf iy= 1: 0 4 5 \n\tpsf iy= 2: 7 8 9 \n"), std::string::npos) << out;
  // The block's lines count as read.
  std::string err = stderr_of([&] { EXPECT_EQ(arg_master(t.get(), "extra", 0), 1); });
  EXPECT_EQ(err, "");
  ASSERT_TRUE(g.preset(&g, 0, nullptr, 0));
  // Weight K[ib - ix + 1, ia - iy + 1].
  auto w = [&](int ix, int iy, int ia, int ib) {
    g.bin_support(ix, iy, ia, &g);
    return g.weight_value(ib, &g);
  };
  EXPECT_EQ(w(1, 1, 0, 0), 1);
  EXPECT_EQ(w(1, 1, 0, 2), 2.5);
  EXPECT_EQ(w(1, 1, 1, 0), 0);
  EXPECT_EQ(w(1, 1, 1, 2), 5);
  EXPECT_EQ(w(1, 0, 1, 1), 8);
  EXPECT_EQ(g.preset(&g, 1, nullptr, 0), 1);
}

TEST(Sys00, RefusedDescriptions) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> fails;  // in order
    const char* out;                 // expected on standard output, or null
  } cases[] = {
      {{"nx 5", "psf 4 1", "1 2 3 4"}, {"odd psf size required"}, nullptr},
      {{"nx 5", "psf 3 2", "1 2 3", "4 5 6 7"}, {"odd psf size required"}, nullptr},
      {{"nx 5", "psf x 1"}, {"No size in psf x 1", "arg_read_psf"}, nullptr},
      {{"nx 5", "psfsize 1 1", "7"}, {"No size in psfsize 1 1", "arg_read_psf"}, nullptr},
      {{"nx 5", "ny 3"}, {"psf not found", "arg_read_psf"}, nullptr},
      {{"nx 5", "psf 3 3", "1 2 3", "4 5", "6 7 8"}, {"cannot get word from <>", "arg_read_psf"}, "iy=1 ix=2\n"},
      {{"nx 5", "psf 3 3", "1 2 3"}, {"cannot get word from <>", "arg_read_psf"}, "iy=1 ix=0\n"},
      {{"nx 5", "psf 3 1", "1 nan 2"}, {"psf value <nan> is not finite", "arg_read_psf"}, nullptr},
      {{"nx 5", "psf 3 1", "1 1e999 2"}, {"psf value <1e999> is not finite", "arg_read_psf"}, nullptr},
      {{"nx 5", "psf 0 1"}, {"bad psf size 0 1", "arg_read_psf"}, nullptr},
      {{"nx 5", "psf 3 -1"}, {"bad psf size 3 -1", "arg_read_psf"}, nullptr},
      {{"nx 5", "psf 99999 99999"}, {"bad psf size 99999 99999", "arg_read_psf"}, nullptr},
      {{"nx 5", "psf 1 99999999999"}, {"No size in psf 1 99999999999", "arg_read_psf"}, nullptr},
      {{"nx 5", "yperiodic 1", "psf 1 1", "1"}, {"fix: yperiodic not done"}, nullptr},
      {{"nx 0", "psf 1 1", "1"}, {"bad size nx=0 ny=0 nb=0 na=0"}, nullptr},
      {{"nx 70000", "psf 1 1", "1"}, {"bad size nx=70000 ny=70000 nb=70000 na=70000"}, nullptr},
      {{"psf 1 1", "1"}, {"get int nx"}, nullptr},
  };
  const long live = io_mem_get_stats().live;
  for (auto& c : cases) {
    bool ok = true;
    std::string out;
    std::string err = stderr_of([&] { out = stdout_of([&] { ok = Model(0, c.lines).ok; }); });
    EXPECT_FALSE(ok) << c.fails[0];
    size_t at = 0;
    for (auto& f : c.fails) {  // innermost first
      EXPECT_TRUE(has_line(err, "FAIL", "sys00", f)) << f << "\n" << err;
      const size_t pos = err.find(f);
      EXPECT_TRUE(pos != std::string::npos && pos >= at) << f << "\n" << err;
      if (pos != std::string::npos) at = pos;
    }
    if (c.out) {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(io_mem_get_stats().live, live) << c.fails[0];  // the kernel is not kept
  }
}

TEST(Sys01, EntriesAndRepeatsPerPixel) {
  // Other lines (comments, blank, words) are skipped; "(3)" shifts the last
  // response one bin per pixel.
  const auto path = scratch.file("r1.txt", "# responses\n\n0 2 0.5 0.5\nnext three:\n(3)\n");
  Model m(1, responses(path, {"scale 3"}));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.g->scale, 3);
  EXPECT_EQ(m.g->ny, 1);
  EXPECT_EQ(m.g->na, 1);
  const Bins want[] = {{{0, .5f}, {1, .5f}}, {{1, .5f}, {2, .5f}}, {{2, .5f}, {3, .5f}}, {{3, .5f}, {4, .5f}}};
  // Any order, any number of times: each pixel has its own entry.
  for (int ix : {0, 1, 2, 3, 3, 1, 0, 2}) EXPECT_EQ(m.bins(ix, 0, 0), want[ix]) << ix;
}

TEST(Sys01, LongLinesAndEmptyResponses) {
  // 200 values on one line of some 2000 characters; a response of no bins.
  std::string line = "1 200";
  for (int k = 0; k < 200; ++k) line += " " + std::to_string(0.001 * (k + 1)).substr(0, 9);
  const auto path = scratch.file("r2.txt", line + "\n3 0\n(2)\n");
  Model m(1, {"nx 4", "nb 210", "system 1", "file " + path});
  ASSERT_TRUE(m.ok);
  auto b = m.bins(0, 0, 0);
  ASSERT_EQ(b.size(), 200u);
  for (int k = 0; k < 200; ++k) {
    EXPECT_EQ(b[size_t(k)].first, 1 + k);
    EXPECT_FLOAT_EQ(b[size_t(k)].second, 0.001f * (k + 1));
  }
  EXPECT_EQ(m.bins(1, 0, 0), Bins{});
  EXPECT_EQ(m.bins(3, 0, 0), Bins{});
  m.g->bin_support(3, 0, 0, m.g.get());
  EXPECT_EQ(m.g->bmin, 5);  // 3 0, shifted twice
}

TEST(Sys01, PixelsPastABadEntryFailWithItsReason) {
  struct Case {
    const char* body;
    int nvalid;  // pixels before the bad entry
    std::vector<std::string> fails;
  } cases[] = {
      {"0 1 1\n1 1 1\n", 2, {"out of lines in input file?"}},
      {"", 0, {"out of lines in input file?"}},
      {"0 1 1\n(x)\n", 1, {"Can't scan repeat count in <(x)>"}},
      {"0 1 1\n(0)\n", 1, {"bad repeat count 0 in <(0)>"}},
      {"0 x 1\n", 0, {"can't parse start and n_resp 0 x 1", "get_response 0 x 1"}},
      {"99999999999 1 1\n", 0, {"can't parse start and n_resp 99999999999 1 1", "get_response 99999999999 1 1"}},
      {"0 1 1\n0 300 1\n", 1, {"N_resp too large 300", "get_response 0 300 1"}},
      {"0 3 1 2\n", 0, {"Can't parse response 2", "get_response 0 3 1 2"}},
      {"0 2 1 inf\n", 0, {"Can't parse response 1", "get_response 0 2 1 inf"}},
      {"4 2 1 1\n", 0, {"bin range error 4 2 1 1"}},
      {"0 2 1 1\n2 -1\n", 1, {"bin range error 2 -1"}},
      {"2 2 1 1\n(3)\n", 2, {"bin range error (3)"}},  // pixel 2 would reach bin 5
  };
  for (auto& c : cases) {
    Model m(1, responses(scratch.file("bad.txt", c.body)));
    ASSERT_TRUE(m.ok) << c.body;
    for (int ix = 0; ix < c.nvalid; ++ix) {
      std::string err = stderr_of([&] { EXPECT_EQ(m.g->bin_support(ix, 0, 0, m.g.get()), 1) << c.body; });
      EXPECT_EQ(err, "");
    }
    for (int ix = c.nvalid; ix < 4; ++ix) {
      int ok = 1;
      std::string err = stderr_of([&] { ok = m.g->bin_support(ix, 0, 0, m.g.get()); });
      EXPECT_EQ(ok, 0) << c.body << " pixel " << ix;
      for (auto& f : c.fails) EXPECT_TRUE(has_line(err, "FAIL", "sys01", f)) << c.body << "\n" << err;
    }
  }
}

// A line longer than 65536 characters (a file without line ends) ends the
// entries: the pixels before it keep theirs, the next one fails naming the
// file and the line.
TEST(Sys01, OverlongLineStopsTheEntries) {
  const auto f = scratch.file("long.txt", "0 1 1\n# " + std::string(70000, 'x') + "\n1 1 1\n");
  Model m(1, responses(f));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.bins(0, 0, 0), (Bins{{0, 1.0f}}));
  int ok = 1;
  const std::string err = stderr_of([&] { ok = m.g->bin_support(1, 0, 0, m.g.get()); });
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(has_line(err, "FAIL", "sys01", "line 2 of '" + f + "' is longer than 65536 characters")) << err;
}

TEST(Sys01, RefusedDescriptions) {
  const auto good = scratch.file("good.txt", "0 1 1\n(9)\n");
  const std::string fifo = (scratch.dir / "pipe").string();
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> lines;
    std::string fail;
  } cases[] = {
      {{"na 2", "file " + good}, "na and ny must be 1"},
      {{"ny 3", "file " + good}, "na and ny must be 1"},
      {{}, "get str file"},
      {{"file " + std::string(1100, 'a')}, "get str file"},
      {{"file " + (scratch.dir / "none.txt").string()}, "fopen '" + (scratch.dir / "none.txt").string() + "'"},
      {{"nb 0", "file " + good}, "bad size nx=4 ny=1 nb=0 na=1"},
      // not regular files: refused before a byte is read (a FIFO without a
      // writer would block in open, /dev/zero never ends)
      {{"file /dev/zero"}, "'/dev/zero' is a character device, not a regular file"},
      {{"file " + scratch.dir.string()}, "'" + scratch.dir.string() + "' is a directory, not a regular file"},
      {{"file " + fifo}, "'" + fifo + "' is a FIFO, not a regular file"},
  };
  const long live = io_mem_get_stats().live;
  for (auto& c : cases) {
    bool ok = true;
    std::string err = stderr_of([&] { ok = Model(1, join(c.lines, {"nx 4", "system 1"})).ok; });
    EXPECT_FALSE(ok) << c.fail;
    EXPECT_TRUE(has_line(err, "FAIL", "sys01", c.fail)) << err;
  }
  EXPECT_EQ(io_mem_get_stats().live, live);
}
