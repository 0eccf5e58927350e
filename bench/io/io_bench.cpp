// Timings of the image-file readers on a 256 x 256 x 64 volume of big-endian
// floats in an AVS field file (16 MiB, in the page cache after the first
// run), read into:
//  - float: straight into the destination with one read per frame, then
//    swapped in place;
//  - double: plane by plane through a buffer, swapped and converted;
//  - byte with crunch: plane by plane, each squeezed into 0..255;
// next to one plain fread of the same bytes into memory.
// Prints the minimum and the median time per read and the rate over the
// given number of repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/univ/io_image.h"

namespace {

constexpr int nx = 256, ny = 256, nz = 64;
constexpr double kBytes = 4.0 * nx * ny * nz;

void report(const char* what, int repeats, const std::function<bool()>& f) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    if (!f()) {
      std::printf("%s failed\n", what);
      std::exit(1);
    }
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  std::printf("%-28s min %8.2f ms  median %8.2f ms  (%6.0f MB/s at the median)\n", what, 1e3 * t.front(),
              1e3 * t[t.size() / 2], kBytes / t[t.size() / 2] / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
  char dir[] = "/tmp/io_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string name = std::string(dir) + "/vol.fld";
  {
    FILE* fp = std::fopen(name.c_str(), "wb");
    std::fprintf(fp, "# AVS\nndim=3\ndim1=%d\ndim2=%d\ndim3=%d\nnspace=3\nveclen=1\ndata=xdr_float\nfield=uniform\n\f\f", nx,
                 ny, nz);
    std::vector<unsigned char> b(static_cast<size_t>(kBytes));
    for (size_t i = 0; i < b.size(); i += 4) {
      const float v = static_cast<float>((i / 4) % 1000) - 300.0f;
      unsigned char le[4];
      std::memcpy(le, &v, 4);
      for (int k = 0; k < 4; ++k) b[i + k] = le[3 - k];
    }
    std::fwrite(b.data(), 1, b.size(), fp);
    std::fclose(fp);
  }
  const long n = static_cast<long>(nx) * ny * nz;
  std::vector<float> f(n);
  std::vector<double> d(n);
  std::vector<unsigned char> u(n), raw(static_cast<size_t>(kBytes));

  std::printf("reading %d x %d x %d big-endian floats (%.0f MiB), %d repeats\n", nx, ny, nz, kBytes / 1048576, repeats);
  report("plain fread", repeats, [&] {
    FILE* fp = std::fopen(name.c_str(), "rb");
    std::fseek(fp, -static_cast<long>(kBytes), SEEK_END);
    const bool ok = std::fread(raw.data(), 1, raw.size(), fp) == raw.size();
    std::fclose(fp);
    return ok;
  });
  report("into float (direct)", repeats, [&] {
    return io_read_5d(f.data(), "float", nullptr, nx, ny, nz, 0, 0, 0, nz - 1, 0, 0, 0, 0, name.c_str(), nullptr, 0, 0,
                      0, 0) == 1;
  });
  report("into double (converted)", repeats, [&] {
    return io_read_5d(d.data(), "double", nullptr, nx, ny, nz, 0, 0, 0, nz - 1, 0, 0, 0, 0, name.c_str(), nullptr, 0, 0,
                      0, 0) == 1;
  });
  report("into byte, crunch", repeats, [&] {
    return io_read_5d(u.data(), "byte", nullptr, nx, ny, nz, 0, 0, 0, nz - 1, 0, 0, 0, 0, name.c_str(), nullptr, 0, 0,
                      1, 0) == 1;
  });
  std::remove(name.c_str());
  rmdir(dir);
  return 0;
}
