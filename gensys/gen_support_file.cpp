// Support mask from an image file, found as named or beside the description
// file, read as an nx by ny byte image.
#include "gensys/gen_support_file.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/univ/io_image.h"
#include "util/diag.h"

// Scans the file name out of a "file <name>" description, looks for it as written and otherwise in
// ref_file's directory, and reads it as an nx by ny byte image straight into mask. It can then sum
// the mask bytes into *count.
static const char DIAG_UNIT[] = "gen-support";

int gen_support_file(unsigned char* mask, int* count, const char* text, int nx, int ny, const char* ref_file,
                     int chat) {
  if (!mask || !text) return Fail("no mask or no description");
  if (nx < 1 || ny < 1 || static_cast<long long>(nx) * ny > INT_MAX) return Fail("bad image size nx=%d ny=%d", nx, ny);

  // One character beyond the limit tells a name that is too long.
  char name[io_name_max + 2];
  static_assert(io_name_max == 1023, "the scan width below");
  // Width 1024 reads one character past io_name_max, so an overlong name reaches the length check
  // below.
  if (std::sscanf(text, "file %1024s", name) != 1) return Fail("support problem '%s'", text);
  if (std::strlen(name) > io_name_max) return Fail("support file name longer than %d characters", io_name_max);

  std::string use = name;
  if (!io_file_exist(name) && ref_file) {
    if (chat) Warn("support file '%s' not found", name);
    const char* slash = std::strrchr(ref_file, '/');
    if (!slash) return Fail("%s does not exist, and %s not suitable for filename sub", name, ref_file);
    // Keeps ref_file up to and including its last slash: "dir/a.dsc" with "m.pgm" gives
    // "dir/m.pgm".
    const std::string beside = std::string(ref_file, static_cast<size_t>(slash - ref_file) + 1) + name;
    if (chat) Note("trying %s", beside.c_str());
    // If neither path exists, use keeps the name as written and the read below fails naming it.
    if (io_file_exist(beside.c_str())) {
      use = beside;
      if (chat) Note("%s found", beside.c_str());
    }
  }

  if (!io_read_5d(mask, "byte", nullptr, nx, ny, 0, 0, 0, 0, 0, 0, 0, 0, 0, use.c_str(), nullptr, 0, 0, 0,
                  chat > 0 ? chat - 1 : 0))
    return Fail("io_read_5d %s", use.c_str());

  if (count) {
    // Sums byte values, not nonzero pixels, so a mask of 255s adds 255 per pixel; the total is
    // clamped to INT_MAX.
    long long sum = 0;
    const long n = static_cast<long>(nx) * ny;
    for (long j = 0; j < n; ++j) sum += mask[j];
    *count = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
  }
  return 1;
}
