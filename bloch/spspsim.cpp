// spspsim: simulates a spectral-spatial RF excitation with the Bloch equation
// (precession only, no relaxation).
//
//   spspsim infile outfile flipangle nf nz simfovz npnts simfovf dfovf dfovz
//           nshots npulses trfpw simnpnts gmax pnttime
//
// The RF magnitude and phase and the gradient waveforms of all shots are read
// from raw 16-bit files, five per pulse set. For every shot, every z position
// and every off-resonance frequency of the grid the magnetization starts at
// (0, 0, 1) and is rotated step by step about the field of each time step; the
// final magnetization, scaled to full-scale integers, goes to one raw 16-bit
// result file. Full scale (32767) stands for 1 gauss of RF and for `gmax` of
// gradient.
//
// Storage is sized from the arguments once, before the simulation; inputs
// that cannot be read, short input files and sizes that cannot be stored stop
// the program with a FAIL line and status 1.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "util/diag.h"
#include "util/memory.h"

static const char DIAG_UNIT[] = "spspsim";

namespace {

constexpr double kGamma = 26751.0;                 // rad / (s * gauss)
constexpr double kGammaHz = 4257.553882651292;     // kGamma / 2 pi
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr float kFullScale = 32767.0f;

// ---- program state ----
std::string ifn, ofn;          // input and output base names
float fa;                      // flip angle (degrees)
int nf, nz;                    // frequency and z grid points
float simfovz;                 // simulated z extent (cm)
int npnts;                     // waveform samples per shot
int simfovf;                   // simulated frequency extent (Hz)
int fovf, fovz;                // only part of the input file names
int nshots, npulses;           // shots; pulse file sets
double trfpw;                  // parsed only
int simnpnts;                  // simulated time steps per shot
double gscale;                 // gradient value of full scale
double pnttime;                // time step (s)
float tfinal, deltat;          // printed duration; simulation time step
float filescale;               // full-scale integer value
float arf;                     // RF amplitude of the flip angle (printed only)
std::vector<int16_t> gx, gy, gz, magrf, phrf;  // waveforms of all shots, concatenated
std::vector<float> b1xar, b1yar;               // RF field components (gauss)
float m[3];                    // magnetization (mx, my, mz)
float fstep, zstep;            // current frequency offset (Hz) and z position (cm)
std::vector<int16_t> mfinal;   // results of one shot: [zi][fi][component]

const char kUsage[] =
    "Usage: spspsim infile outfile flipangle(degrees) nf nz simfovz(cm) npnts simfovf(Hz) dfovf(Hz) dfovz(cm) "
    "nshots npulses trfpw simnpnts gmax pnttime\n";

// Whole-number argument: leading blanks, a sign and digits; anything else
// ends the number (no digits read as 0). Values beyond int saturate.
int whole(const char* s) {
  long v = std::strtol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}
double real(const char* s) { return std::strtod(s, nullptr); }
float single(const char* s) { return std::strtof(s, nullptr); }

// Reads n raw 16-bit values of `name` into `dst`; fails when the file cannot
// be opened or holds fewer values.
int read_samples(const std::string& name, int16_t* dst, size_t n) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return Fail("cannot open input file %s", name.c_str());
  const size_t got = n ? std::fread(dst, sizeof(int16_t), n, f) : 0;
  std::fclose(f);
  if (got != n) return Fail("input file %s holds %zu of %zu samples", name.c_str(), got, n);
  return 1;
}

// Reads the five waveform files of pulse set p (1 .. npulses); its samples
// occupy positions (p-1)*L .. p*L-1 with L = npnts*nshots/npulses.
int read_pulse(int p) {
  const int64_t L = static_cast<int64_t>(npnts) * nshots / npulses;
  const size_t first = static_cast<size_t>((p - 1) * L);
  const std::string stem = ifn + "." + std::to_string(npnts) + "." + std::to_string(fovf) + "." +
                           std::to_string(fovz) + "." + std::to_string(nshots) + "." + std::to_string(p);
  struct {
    const char* suffix;
    std::vector<int16_t>* wave;
  } files[] = {{".gx", &gx}, {".gy", &gy}, {".gz", &gz}, {".mag", &magrf}, {".ph", &phrf}};
  for (auto& f : files)
    if (!read_samples(stem + f.suffix, f.wave->data() + first, static_cast<size_t>(L)))
      return Fail("pulse %d", p);
  return 1;
}

// RF amplitude that would give the flip angle with the first shot's pulse.
void flip_angle() {
  float sum = 0;
  for (int i = 0; i < npnts; ++i) sum += magrf[static_cast<size_t>(i)] / kFullScale;
  arf = static_cast<float>((fa / 360) / (sum * (pnttime * kGammaHz)));
}

void print_parmeters() {
  std::printf("files in=%s, out=%s\n", ifn.c_str(), ofn.c_str());
  std::printf("fa=%f\n", fa);
  std::printf("simfovf=%d, simfovz=%f, fovf=%d, fovz=%d\n", simfovf, simfovz, fovf, fovz);
  std::printf("tfinal=%f\n", tfinal);
  std::printf("pnttime=%1.8f\n", pnttime);
  std::printf("npnts=%d\n", npnts);
  std::printf("arf=%f\n", arf);
  std::printf("nshots=%d\n", nshots);
  std::printf("npulses=%d\n", npulses);
  std::printf("simnpnts=%d\n", simnpnts);
  std::printf("therefore sim time = %1.8f\n", pnttime * simnpnts);
  std::fflush(stdout);
}

// Simulates one grid point (fstep, zstep) of shot s from the current m. Each
// time step rotates m about the step's field (bx, by, bz), given as angles in
// radians, by its length w: in the frame whose z axis is the field direction
// (polar angle theta, azimuth phi) the rotation is a precession about z.
void bloch(int s) {
  for (int tindex = 0; tindex < simnpnts; ++tindex) {
    const size_t i = static_cast<size_t>(static_cast<int64_t>(s) * npnts + tindex);
    const float bx = b1xar[i] * deltat * static_cast<float>(kGamma);
    const float by = b1yar[i] * deltat * static_cast<float>(kGamma);
    const float g = static_cast<float>(gz[i] * gscale / 32767.0);
    const float bz = static_cast<float>(deltat * (zstep * static_cast<double>(g) * kGamma + fstep * kTwoPi));

    const float w = std::sqrt(bx * bx + by * by + bz * bz);
    const float rho = std::sqrt(bx * bx + by * by);
    const float ctheta = w == 0 ? 1.0f : bz / w;
    const float stheta = std::sqrt(std::fmax(0.0f, 1.0f - ctheta * ctheta));  // rounding may pass 1
    const float cphi = rho == 0 ? 1.0f : bx / rho;
    const float sphi = rho == 0 ? 0.0f : by / rho;
    const float c = std::cos(w), sn = std::sin(w);

    const float mx = m[0], my = m[1], mz = m[2];
    const float R = sphi * my + cphi * mx, Y = cphi * my - sphi * mx;  // azimuth to 0
    const float W = R * ctheta - stheta * mz, B = ctheta * mz + R * stheta;  // field onto z
    const float P = W * c + Y * sn, Q = -W * sn + Y * c;                   // precession
    const float C = P * ctheta + B * stheta;                               // and back
    m[0] = C * cphi - Q * sphi;
    m[1] = C * sphi + Q * cphi;
    m[2] = B * ctheta - P * stheta;
  }
}

// A magnetization component as a full-scale integer, truncated towards zero.
// Values that rounding pushed past full scale saturate; NaN (from infinite
// fields) is stored as 0.
int16_t to_sample(float v) {
  const float x = v * filescale;
  if (!(x == x)) return 0;
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return static_cast<int16_t>(x);
}

// Checks the counts and sizes the storage. Every index the simulation uses
// stays below the waveform length: s*npnts + t < (nshots-1)*npnts + simnpnts.
// Samples past the loaded waveforms are zero.
int size_storage() {
  if (nf < 0 || nz < 0 || npnts < 0 || nshots < 0 || npulses < 0 || simnpnts < 0)
    return Fail("negative count: nf=%d nz=%d npnts=%d nshots=%d npulses=%d simnpnts=%d", nf, nz, npnts, nshots,
                npulses, simnpnts);
  int64_t n = static_cast<int64_t>(npnts) * nshots;
  if (nshots > 0) n = std::max<int64_t>(n, static_cast<int64_t>(nshots - 1) * npnts + simnpnts);
  n = std::max<int64_t>(n, npnts);  // flip_angle reads the first shot's samples
  const int64_t results = static_cast<int64_t>(nf) * nz;
  if (results > INT64_MAX / 3) return Fail("nf*nz too large: %d * %d", nf, nz);
  // Five 16-bit waveforms and two float RF components per sample, three
  // 16-bit results per grid point: refused before anything is zero-filled
  // when the machine cannot hold them (the kernel would end the process
  // part-way through with no message).
  constexpr int64_t kSampleBytes = 5 * sizeof(int16_t) + 2 * sizeof(float), kResultBytes = 3 * sizeof(int16_t);
  const bool parts = mem_can_hold(n, kSampleBytes) && mem_can_hold(results, kResultBytes);
  const uint64_t need = parts ? uint64_t(n) * kSampleBytes + uint64_t(results) * kResultBytes : 0;
  if (!parts || need > uint64_t(INT64_MAX) || !mem_can_hold(int64_t(need), 1))
    return Fail("cannot store %lld waveform samples and %lld results per shot: more than the %llu bytes this "
                "machine can give",
                static_cast<long long>(n), static_cast<long long>(results * 3),
                static_cast<unsigned long long>(mem_machine_bytes()));
  try {
    for (auto* w : {&gx, &gy, &gz, &magrf, &phrf}) w->assign(static_cast<size_t>(n), 0);
    b1xar.assign(static_cast<size_t>(n), 0.0f);
    b1yar.assign(static_cast<size_t>(n), 0.0f);
    mfinal.assign(static_cast<size_t>(results * 3), 0);
  } catch (const std::exception&) {
    return Fail("cannot store %lld waveform samples and %lld results per shot", static_cast<long long>(n),
                static_cast<long long>(results * 3));
  }
  return 1;
}

int run(char** argv) {
  ifn = argv[1];
  ofn = argv[2];
  fa = single(argv[3]);
  nf = whole(argv[4]);
  nz = whole(argv[5]);
  simfovz = single(argv[6]);
  npnts = whole(argv[7]);
  simfovf = whole(argv[8]);
  fovf = whole(argv[9]);
  fovz = whole(argv[10]);
  nshots = whole(argv[11]);
  npulses = whole(argv[12]);
  trfpw = real(argv[13]);
  simnpnts = whole(argv[14]);
  gscale = real(argv[15]);
  pnttime = real(argv[16]);

  if (!size_storage()) return Fail("arguments");
  for (int p = 1; p <= npulses; ++p)
    if (!read_pulse(p)) return Fail("reading the waveforms");

  tfinal = static_cast<float>(pnttime * (static_cast<double>(npnts) + 1));
  deltat = static_cast<float>(pnttime);
  filescale = kFullScale;
  flip_angle();
  print_parmeters();

  const std::string out = ofn + "." + std::to_string(nf) + "." + std::to_string(nz) + "." +
                          std::to_string(nshots) + ".dat";
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return Fail("cannot open output file %s", out.c_str());

  for (int s = 0; s < nshots; ++s) {
    for (int k = 0; k < npnts; ++k) {
      const size_t i = static_cast<size_t>(static_cast<int64_t>(s) * npnts + k);
      const float a = magrf[i] / kFullScale;
      const double phi = kPi * (phrf[i] / kFullScale);
      b1xar[i] = static_cast<float>(std::cos(phi) * a);
      b1yar[i] = static_cast<float>(std::sin(phi) * a);
    }
    size_t r = 0;
    for (int zi = 0; zi < nz; ++zi)
      for (int fi = 0; fi < nf; ++fi) {
        m[0] = 0;
        m[1] = 0;
        m[2] = 1;
        fstep = static_cast<float>(simfovf) * static_cast<float>(fi - nf / 2) / static_cast<float>(nf);
        zstep = static_cast<float>(zi - nz / 2) * simfovz / static_cast<float>(nz);
        bloch(s);
        for (float c : m) mfinal[r++] = to_sample(c);
      }
    if (std::fwrite(mfinal.data(), sizeof(int16_t), r, f) != r) {
      std::fclose(f);
      return Fail("cannot write %s", out.c_str());
    }
  }
  if (std::fclose(f) != 0) return Fail("cannot write %s", out.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 17) {
    std::fputs(kUsage, stderr);
    std::fflush(stderr);
    return -1;
  }
  return run(argv) ? 0 : 1;
}
