// Fuzz harness of the geometry text and the nineteen geometry models. The
// input is a geometry description, one "key value" per line; a first line
// "# row" or "# bump" picks that grouping (column grouping otherwise). The
// text goes into the generator with a support mask of scattered holes;
// a generated matrix is then applied forward and back. The same text drives
// the on-the-fly projector with one and with two threads, whose results
// must agree bit for bit. The scratch folder holds a response file
// (resp.txt, for model 1) and a mask image (mask.pgm) that inputs may name.
#include <algorithm>

#include "arg/arg.h"
#include "dsc/dsc_proj.h"
#include "fuzz/fuzz_common.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

namespace {

// Problems larger than this take long for a good reason; the harness
// leaves them out so that a slow input means a real fault.
// (Generation and projection cost grows with pixels x angles.)
constexpr int64_t kMaxPixels = 4096, kMaxRays = 16384, kMaxPixelAngles = int64_t(1) << 16;
constexpr int kMaxSide = 1024;

void setup_files() {
  static const bool done = [] {
    const char resp[] = "# responses\n0 3 0.2 0.5 0.3\n(7)\n";
    std::string pgm = "P5\n8 6\n255\n";
    for (int j = 0; j < 48; ++j) pgm += char(j % 5 ? 1 : 0);
    return fz::put_file("resp.txt", resp, sizeof resp - 1) && fz::put_file("mask.pgm", pgm.data(), pgm.size());
  }();
  (void)done;
}

struct TextList {
  arg_list* ap;
  ~TextList() { arg_free(ap); }
};

void project_both_ways(const arg_list* ap, const unsigned char* mask, int nx, int ny, int nb, int na) {
  const size_t nxy = size_t(nx) * ny, nba = size_t(nb) * na;
  const std::vector<float> image = fz::values(nxy, 11), sino = fz::values(nba, 12);
  std::vector<float> s1(nba), s2(nba), i1(nxy), i2(nxy);
  const int p1 = dsc_proj_top(s1.data(), image.data(), mask, ap, nx, ny, nb, na, 1, 0, 1, 1, 0);
  const int p2 = dsc_proj_top(s2.data(), image.data(), mask, ap, nx, ny, nb, na, 1, 0, 1, 2, 0);
  if (p1 != p2 || (p1 && !fz::same_bits(s1, s2))) fz::finding("projector: two threads differ from one");
  const int b1 = dsc_back_top(i1.data(), sino.data(), mask, ap, nx, ny, nb, na, 1, 1, 2, 1, 0);
  const int b2 = dsc_back_top(i2.data(), sino.data(), mask, ap, nx, ny, nb, na, 1, 1, 2, 2, 0);
  if (b1 != b2 || (b1 && !fz::same_bits(i1, i2))) fz::finding("back projector: two threads differ from one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::InScratch in_scratch;
  setup_files();
  fz::TrackedBalance balance;

  std::vector<std::string> lines;
  const char* text = reinterpret_cast<const char*>(data);
  for (size_t at = 0; at < size;) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    lines.emplace_back(text + at, end - at);
    at = end + 1;
  }
  const char* group = "col";
  if (!lines.empty() && (lines[0] == "# row" || lines[0] == "# bump")) group = lines[0].c_str() + 2;
  std::vector<const char*> p;
  for (const std::string& s : lines) p.push_back(s.c_str());
  TextList t{arg_create(p.data(), int(p.size()), 0)};
  if (!t.ap) return 0;

  int nx = 0, ny = 0, nb = 0, na = 0;
  if (!arg_get_nxyba(&nx, &ny, &nb, &na, t.ap, 0)) return 0;
  if (nx < 1 || ny < 1 || nb < 1 || na < 1 || std::max({nx, ny, nb, na}) > kMaxSide ||
      int64_t(nx) * ny > kMaxPixels || int64_t(nb) * na > kMaxRays || int64_t(nx) * ny * na > kMaxPixelAngles)
    return 0;

  std::vector<unsigned char> mask(size_t(nx) * ny, 1);
  for (size_t j = 3; j < mask.size(); j += 5) mask[j] = 0;

  if (sp_matrix* sp = gen_sp_arg(t.ap, group, nullptr, nullptr, mask.data(), 0, long(mask.size()))) {
    const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
    if (nxy <= kMaxPixels && nba <= kMaxRays) {
      const std::vector<float> x = fz::values(size_t(nxy), 3), y = fz::values(size_t(nba), 4);
      std::vector<float> yo(static_cast<size_t>(nba)), xo(static_cast<size_t>(nxy));
      sp_project(yo.data(), x.data(), sp, 0);
      sp_back_project(sp, xo.data(), y.data(), 0);
    }
    sp_free(sp);
  }
  project_both_ways(t.ap, mask.data(), nx, ny, nb, na);
  return 0;
}
