// spspsim end to end: waveform files written here, the built program run on
// them, its result file compared with closed-form rotations and with a
// double-precision simulation written from the rotation formula; failures
// and the printed parameters.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "spspsim.XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct Waves {
  std::vector<int16_t> gx, gy, gz, mag, ph;  // npnts * nshots samples each
};

// The simulation parameters, as passed on the command line.
struct Params {
  float fa = 90;
  int nf = 1, nz = 1;
  double simfovz = 0;
  int npnts = 8, simfovf = 0, fovf = 5, fovz = 2, nshots = 1, npulses = 1;
  double trfpw = 1.5;
  int simnpnts = 8;
  double gmax = 4, pnttime = 4e-6;
};

Waves zero_waves(const Params& p) {
  const size_t n = size_t(p.npnts) * size_t(p.nshots);
  Waves w;
  w.gx = w.gy = w.gz = w.mag = w.ph = std::vector<int16_t>(n, 0);
  return w;
}

std::string stem(const std::string& base, const Params& p, int pulse) {
  std::ostringstream s;
  s << base << '.' << p.npnts << '.' << p.fovf << '.' << p.fovz << '.' << p.nshots << '.' << pulse;
  return s.str();
}

void write_raw(const std::string& name, const int16_t* v, size_t n) {
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(v), std::streamsize(n * sizeof(int16_t)));
}

// Writes the five files of every pulse set: pulse p holds samples
// (p-1)*L .. p*L-1 with L = npnts*nshots/npulses.
void write_pulses(const std::string& base, const Params& p, const Waves& w) {
  const size_t L = size_t(p.npnts) * size_t(p.nshots) / size_t(p.npulses);
  for (int pulse = 1; pulse <= p.npulses; ++pulse) {
    const size_t first = (size_t(pulse) - 1) * L;
    const std::string s = stem(base, p, pulse);
    write_raw(s + ".gx", w.gx.data() + first, L);
    write_raw(s + ".gy", w.gy.data() + first, L);
    write_raw(s + ".gz", w.gz.data() + first, L);
    write_raw(s + ".mag", w.mag.data() + first, L);
    write_raw(s + ".ph", w.ph.data() + first, L);
  }
}

std::vector<std::string> arguments(const std::string& in, const std::string& out, const Params& p) {
  auto num = [](double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  };
  return {in,
          out,
          num(p.fa),
          std::to_string(p.nf),
          std::to_string(p.nz),
          num(p.simfovz),
          std::to_string(p.npnts),
          std::to_string(p.simfovf),
          std::to_string(p.fovf),
          std::to_string(p.fovz),
          std::to_string(p.nshots),
          std::to_string(p.npulses),
          num(p.trfpw),
          std::to_string(p.simnpnts),
          num(p.gmax),
          num(p.pnttime)};
}

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with args; `limit` (a shell command) goes first, e.g. to
// lower the address-space limit of the run.
Outcome run(const TempDir& dir, const std::vector<std::string>& args, const std::string& limit = "") {
  std::string cmd = limit + std::string("'") + SPSPSIM + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " >'" + (dir / "stdout") + "' 2>'" + (dir / "stderr") + "'";
  const int st = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(dir / "stdout");
  r.err = slurp(dir / "stderr");
  return r;
}

std::string result_name(const std::string& base, const Params& p) {
  return base + "." + std::to_string(p.nf) + "." + std::to_string(p.nz) + "." + std::to_string(p.nshots) + ".dat";
}

std::vector<int16_t> read_result(const std::string& name) {
  const std::string bytes = slurp(name);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

// Runs the simulator on `w` and returns the result file's values.
std::vector<int16_t> simulate(const TempDir& dir, const Params& p, const Waves& w) {
  write_pulses(dir / "pulse", p, w);
  Outcome r = run(dir, arguments(dir / "pulse", dir / "res", p));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string name = result_name(dir / "res", p);
  EXPECT_EQ(fs::file_size(name), 6u * size_t(p.nf) * size_t(p.nz) * size_t(p.nshots));
  return read_result(name);
}

// Reference: the same grid simulated in double precision. Each step rotates
// m about the field direction n by the field's length w in the sense of
// dm/dt = gamma m x B (Rodrigues):
//   m' = m cos w + (m x n) sin w + n (n.m)(1 - cos w).
// Samples past the loaded pulses (npulses*L .. ) are zero, as are the RF
// samples of later shots that the program has not yet converted.
std::vector<int16_t> reference(const Params& p, Waves w) {
  const size_t L = size_t(p.npnts) * size_t(p.nshots) / size_t(p.npulses);
  for (auto* v : {&w.gz, &w.mag, &w.ph}) {
    for (size_t i = L * size_t(p.npulses); i < v->size(); ++i) (*v)[i] = 0;
  }
  const double gamma = 26751, dt = p.pnttime;
  std::vector<int16_t> out;
  for (int s = 0; s < p.nshots; ++s)
    for (int zi = 0; zi < p.nz; ++zi)
      for (int fi = 0; fi < p.nf; ++fi) {
        const double f = double(p.simfovf) * (fi - p.nf / 2) / p.nf, z = (zi - p.nz / 2) * p.simfovz / p.nz;
        double m[3] = {0, 0, 1};
        for (int t = 0; t < p.simnpnts; ++t) {
          const size_t i = size_t(s) * size_t(p.npnts) + size_t(t);
          const bool rf_ready = i < size_t(s + 1) * size_t(p.npnts);
          const double a = i < w.mag.size() && rf_ready ? w.mag[i] / 32767.0 : 0;
          const double phi = i < w.ph.size() ? M_PI * w.ph[i] / 32767.0 : 0;
          const double g = i < w.gz.size() ? w.gz[i] * p.gmax / 32767.0 : 0;
          const double b[3] = {a * std::cos(phi) * dt * gamma, a * std::sin(phi) * dt * gamma,
                               dt * (z * g * gamma + f * 2 * M_PI)};
          const double len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
          if (len == 0) continue;
          const double n[3] = {b[0] / len, b[1] / len, b[2] / len};
          const double cw = std::cos(len), sw = std::sin(len), nm = n[0] * m[0] + n[1] * m[1] + n[2] * m[2];
          const double mxn[3] = {m[1] * n[2] - m[2] * n[1], m[2] * n[0] - m[0] * n[2], m[0] * n[1] - m[1] * n[0]};
          for (int k = 0; k < 3; ++k) m[k] = m[k] * cw + mxn[k] * sw + n[k] * nm * (1 - cw);
        }
        for (double c : m) out.push_back(int16_t(std::trunc(c * 32767)));
      }
  return out;
}

void expect_near_counts(const std::vector<int16_t>& got, const std::vector<int16_t>& want, int tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - want[i]), tol) << "value " << i;
}

// A deterministic waveform with positive and negative values.
std::vector<int16_t> wave(size_t n, double freq, double amp, double phase) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(std::lround(amp * std::sin(freq * double(i) + phase)));
  return v;
}

TEST(Spspsim, ZeroRfLeavesMagnetizationAlongZ) {
  TempDir dir;
  Params p;
  p.nf = 4, p.nz = 3, p.nshots = 2, p.npulses = 2, p.npnts = 6, p.simnpnts = 6;
  p.simfovf = 800, p.simfovz = 3;
  Waves w = zero_waves(p);
  // Gradients and off-resonance turn m about z only; gx and gy are not used.
  w.gx = wave(12, 0.7, 30000, 0);
  w.gy = wave(12, 1.1, -30000, 0);
  w.gz = wave(12, 0.4, 20000, 0.3);
  const std::vector<int16_t> got = simulate(dir, p, w);
  ASSERT_EQ(got.size(), 3u * 4 * 3 * 2);
  for (size_t i = 0; i < got.size(); i += 3) {
    EXPECT_EQ(got[i], 0);
    EXPECT_EQ(got[i + 1], 0);
    EXPECT_EQ(got[i + 2], 32767);
  }
}

TEST(Spspsim, ConstantOnResonanceRfRotatesAboutItsAxis) {
  // On resonance (nf = nz = 1: fstep = zstep = 0) a constant RF field along
  // the direction phi turns m from z by theta = steps * a * dt * gamma:
  // about x to (0, sin, cos), about -x to (0, -sin, cos), about y to
  // (-sin, 0, cos). Two shots with different amplitudes check the shot offset.
  struct Case {
    int16_t phase;
    double ux, uy;  // direction of the transverse result
  };
  const Case cases[] = {{0, 0, 1}, {32767, 0, -1}, {16384, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    TempDir dir;
    Params p;
    p.nshots = 2, p.npnts = 25, p.simnpnts = 25;
    Waves w = zero_waves(p);
    const int16_t amp[2] = {16384, 30000};
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 25; ++k) {
        w.mag[size_t(s * 25 + k)] = amp[s];
        w.ph[size_t(s * 25 + k)] = c.phase;
      }
    w.gz = wave(50, 0.3, 20000, 0);  // no effect at z = 0
    const std::vector<int16_t> got = simulate(dir, p, w);
    ASSERT_EQ(got.size(), 6u);
    for (int s = 0; s < 2; ++s) {
      const double theta = 25 * (amp[s] / 32767.0) * 4e-6 * 26751;
      const int16_t* m = got.data() + 3 * s;
      EXPECT_NEAR(m[0], 32767 * c.ux * std::sin(theta), 3.0);
      EXPECT_NEAR(m[1], 32767 * c.uy * std::sin(theta), 3.0);
      EXPECT_NEAR(m[2], 32767 * std::cos(theta), 3.0);
    }
  }
}

TEST(Spspsim, FreePrecessionTurnsTheTransverseMagnetizationAboutZ) {
  // A strong short RF pulse (about x, through 90 degrees) followed by free
  // precession; off-resonance f turns the transverse part by 2 pi f T:
  // mx' = mx cos + my sin, my' = my cos - mx sin. With nf = 4 the offsets
  // are -2/4, -1/4, 0, 1/4 of simfovf.
  TempDir dir;
  Params p;
  p.nf = 4, p.npnts = 40, p.simnpnts = 40, p.simfovf = 200, p.pnttime = 1e-4;
  Waves w = zero_waves(p);
  const double a = (M_PI / 2) / (1e-4 * 26751);  // one step of 90 degrees
  w.mag[0] = int16_t(std::lround(a * 32767));
  const std::vector<int16_t> got = simulate(dir, p, w);
  const std::vector<int16_t> want = reference(p, w);
  expect_near_counts(got, want, 3);
  // Independent of the reference: at f = 0 m stays at (0, 1, 0) after the
  // pulse; at f = +-50 Hz the 39 free steps of 100 us turn it by
  // +-2 pi * 0.195 (the RF step itself adds a little), mirror images of each
  // other in x.
  EXPECT_NEAR(got[6], 0, 20);
  EXPECT_NEAR(got[7], 32767, 20);
  const double ph = 2 * M_PI * 50 * 39e-4;
  EXPECT_NEAR(std::atan2(got[9], got[10]), ph, 0.03);
  EXPECT_NEAR(std::hypot(got[9], got[10]), 32767, 300);
  EXPECT_NEAR(got[3], -got[9], 1);
  EXPECT_NEAR(got[4], got[10], 1);
  EXPECT_NEAR(got[5], got[11], 1);
}

TEST(Spspsim, MatchesDoublePrecisionSimulation) {
  // Grid in frequency and z, gradients, RF with phase, several shots and
  // pulse sets; the second case simulates fewer steps than it has samples,
  // the last has npnts*nshots not divisible by npulses (the samples past
  // npulses*L stay zero).
  struct Case {
    int nf, nz, npnts, nshots, npulses, simnpnts;
  };
  const Case cases[] = {{4, 3, 30, 2, 2, 30}, {5, 2, 16, 3, 1, 12}, {3, 3, 7, 2, 3, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nf << "x" << c.nz << " npnts " << c.npnts << " npulses " << c.npulses);
    TempDir dir;
    Params p;
    p.nf = c.nf, p.nz = c.nz, p.npnts = c.npnts, p.nshots = c.nshots, p.npulses = c.npulses;
    p.simnpnts = c.simnpnts, p.simfovf = 1500, p.simfovz = 4, p.gmax = 3.5, p.pnttime = 4e-6;
    const size_t n = size_t(c.npnts) * size_t(c.nshots);
    Waves w;
    w.gx = wave(n, 0.2, 1000, 0);
    w.gy = wave(n, 0.3, 1000, 0);
    w.gz = wave(n, 0.45, 25000, 0.2);
    w.mag = wave(n, 0.11, 12000, 0.9);
    w.ph = wave(n, 0.05, 20000, -0.5);
    const std::vector<int16_t> got = simulate(dir, p, w);
    expect_near_counts(got, reference(p, w), 3);
  }
}

TEST(Spspsim, StepsPastTheWaveformSeeZeroField) {
  // simnpnts > npnts on the last shot: the extra steps have no field, so on
  // resonance the result is that of simnpnts = npnts.
  TempDir dir;
  Params p;
  p.npnts = 10, p.simnpnts = 10;
  Waves w = zero_waves(p);
  w.mag = wave(10, 0.3, 20000, 1);
  w.ph = wave(10, 0.2, 10000, 0);
  const std::vector<int16_t> a = simulate(dir, p, w);
  p.simnpnts = 25;
  const std::vector<int16_t> b = simulate(dir, p, w);
  EXPECT_EQ(a, b);
}

TEST(Spspsim, PrintsItsParameters) {
  TempDir dir;
  Params p;
  p.npnts = 10, p.simnpnts = 10, p.simfovf = 1000, p.simfovz = 2.5, p.fovf = 7, p.fovz = 3;
  Waves w = zero_waves(p);
  w.mag.assign(10, 32767);
  write_pulses(dir / "in", p, w);
  Outcome r = run(dir, arguments(dir / "in", dir / "out", p));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "files in=" + (dir / "in") + ", out=" + (dir / "out") +
                       "\nfa=90.000000\n"
                       "simfovf=1000, simfovz=2.500000, fovf=7, fovz=3\n"
                       "tfinal=0.000044\n"
                       "pnttime=0.00000400\n"
                       "npnts=10\n"
                       "arf=1.467979\n"
                       "nshots=1\n"
                       "npulses=1\n"
                       "simnpnts=10\n"
                       "therefore sim time = 0.00004000\n");
}

TEST(Spspsim, Refusals) {
  const std::string usage =
      "Usage: spspsim infile outfile flipangle(degrees) nf nz simfovz(cm) npnts simfovf(Hz) dfovf(Hz) dfovz(cm) "
      "nshots npulses trfpw simnpnts gmax pnttime\n";
  {
    TempDir dir;
    Outcome r = run(dir, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, usage);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> fifteen(15, "1");
    r = run(dir, fifteen);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, usage);
  }

  // Each case starts from a valid set of two pulses and breaks one thing.
  struct Case {
    const char* what;
    void (*spoil)(const TempDir&, Params&, std::string& out);
    const char* message;  // expected in the FAIL lines
    const char* limit = "";
  };
  // 2e9 steps need 36 GB; under a 2 GB address-space limit the request must
  // be refused by its size, before any allocation is tried, whatever the
  // machine holds.
  const char* two_gb = "ulimit -v 2097152; ";
  const Case cases[] = {
      {"missing file", [](const TempDir& d, Params& p, std::string&) { fs::remove(stem(d / "in", p, 2) + ".ph"); },
       ".2.ph"},
      {"short file",
       [](const TempDir& d, Params& p, std::string&) { fs::resize_file(stem(d / "in", p, 1) + ".gz", 5); },
       "holds 2 of 8 samples"},
      {"wrong name parameter", [](const TempDir&, Params& p, std::string&) { p.fovz = 9; }, "cannot open input"},
      {"more pulse sets than written", [](const TempDir&, Params& p, std::string&) { p.npulses = 4; },
       "cannot open input"},
      {"negative count", [](const TempDir&, Params& p, std::string&) { p.nf = -1; }, "negative count"},
      {"negative steps", [](const TempDir&, Params& p, std::string&) { p.simnpnts = -5; }, "negative count"},
      {"no output directory", [](const TempDir& d, Params&, std::string& out) { out = d / "none/out"; },
       "cannot open output file"},
      {"steps beyond memory", [](const TempDir&, Params& p, std::string&) { p.simnpnts = 2000000000; },
       "cannot store 2000000008 waveform samples and 3 results per shot: more than the 2147483648 bytes", two_gb},
      {"grid beyond memory", [](const TempDir&, Params& p, std::string&) { p.nf = p.nz = 1 << 30; },
       "cannot store 16 waveform samples and 3458764513820540928 results per shot: more than the 2147483648 bytes",
       two_gb},
      {"samples beyond any machine", [](const TempDir&, Params& p, std::string&) { p.npnts = p.nshots = 1 << 30; },
       "cannot store 1152921504606846976 waveform samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // AddressSanitizer reserves terabytes of shadow address space at start,
    // which the address-space limit forbids: those cases need a plain build.
    if (kAddressSanitizer && *c.limit) continue;
    TempDir dir;
    Params p;
    p.npnts = 8, p.nshots = 2, p.npulses = 2, p.simnpnts = 8;
    write_pulses(dir / "in", p, zero_waves(p));
    std::string out = dir / "out";
    c.spoil(dir, p, out);
    Outcome r = run(dir, arguments(dir / "in", out, p), c.limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FAIL spspsim "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
