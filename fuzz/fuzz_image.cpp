// Fuzz harness of the image-file readers and of the support-mask reader.
// The input is the content of one file, named with the suffix its first
// bytes suggest ("P" for a grey map, an AVS field file otherwise). The
// header query reports its sizes; the samples are then read as the sizes
// say (when they are small) and as a 4 x 4 image, in three sample types;
// finally the file is read as the support mask of a geometry ("support
// file ...").
#include <algorithm>

#include "fuzz/fuzz_common.h"
#include "gensys/gen_support.h"
#include "io/univ/io_image.h"

namespace {

constexpr int64_t kMaxSamples = 1 << 16;

void read_as(const char* name, const char* type, int nx, int ny, int nz, int frame) {
  const int64_t n = int64_t(nx) * ny * nz;
  if (nx < 1 || ny < 1 || nz < 1 || n > kMaxSamples) return;
  // Exactly the asked-for size, so that any write past it is caught.
  std::vector<double> block(size_t(n * io_datatype_size(type) + 7) / 8);
  double scale = 0;
  io_read_5d(block.data(), type, &scale, nx, ny, nz, 0, 0, 0, nz - 1, frame, frame, 0, 0, name, nullptr, 0, 0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::InScratch in_scratch;
  fz::TrackedBalance balance;
  const char* name = size > 0 && data[0] == 'P' ? "f.pgm" : "f.fld";
  if (!fz::put_file(name, data, size)) return 0;

  int d[5] = {0, 0, 0, 0, 0}, has_offset = 0;
  char type[32] = "";
  const bool head = io_head(&d[0], &d[1], &d[2], &d[3], &d[4], type, &has_offset, name, nullptr, 0) == 1;
  io_file_data_type(name, 0);
  const int nz = std::max(1, std::min(d[2], 4));
  for (const char* t : {"byte", "float", "double"}) {
    if (head) read_as(name, t, d[0], d[1], nz, std::max(0, d[3] - 1));
    read_as(name, t, 4, 4, 1, 0);
  }
  for (const char* suffixed : {"f.fld+1", "f.pgm-1"}) read_as(suffixed, "float", 4, 4, 1, 0);

  const int nx = head && int64_t(d[0]) * d[1] <= kMaxSamples && d[0] > 0 && d[1] > 0 ? d[0] : 4;
  const int ny = nx == d[0] ? d[1] : 4;
  std::vector<unsigned char> mask(size_t(nx) * ny);
  const std::string text = std::string("support file ") + name;
  gen_support(mask.data(), text.c_str(), nx, ny, nullptr, 0);
  gen_support(mask.data(), "file absent.fld", nx, ny, "sub/scan.dsc", 0);
  return 0;
}
