// Binary grey maps ("P5", maximum value 255, one byte per pixel, rows from
// top to bottom) and the TIFF entry points, which this build does not read.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "io/univ/io_image.h"
#include "io/univ/io_mem.h"
#include "io/univ/io_open.h"
#include "io/univ/io_open.h"
#include "util/diag.h"

// Unit name carried by the messages of this file.
static const char DIAG_UNIT[] = "pgm,read";

namespace {

// Reads a line of at most 254 characters into line; the rest of a longer
// line is consumed so that the next read starts on the next line.
bool read_line(char* line, int size, FILE* fp) {
  if (!std::fgets(line, size, fp)) return false;
  const size_t len = std::strlen(line);
  // fgets keeps at most size-1 characters, so a full buffer whose last character is not a newline
  // means the line went on. With size 255, a 300-character line keeps its first 254, and the rest,
  // newline included, is discarded.
  if (len == static_cast<size_t>(size) - 1 && line[len - 1] != '\n') {
    int c;
    while ((c = std::fgetc(fp)) != EOF && c != '\n') {
    }
  }
  return true;
}

}  // namespace

int io_pgm_read_header(int* width, int* height, FILE* fp) {
  if (!fp) return Fail("no file");
  char word[16];
  // The width of 15 leaves room for the terminator in word[16].
  if (std::fscanf(fp, "%15s", word) != 1) return Fail("line 1");
  if (std::strcmp(word, "P5")) return Fail("line 1 is %s", word);
  int c;
  // The whitespace after the magic word is skipped and the first other character is pushed back,
  // so the next line read starts at a comment or at the size line.
  while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, fp);

  char line[255] = "";
  for (;;) {
    if (!read_line(line, sizeof line, fp)) return Fail("line ? of %s", line);
    // Lines starting with '#' are skipped only between the magic word and the size line.
    if (line[0] != '#') break;
  }
  int w = 0, h = 0;
  if (std::sscanf(line, "%d %d", &w, &h) != 2) return Fail("image size string %s", line);
  // The product is taken in long long, so 65536 x 32768 = 2^31 is refused instead of overflowing;
  // this bound lets io_pgm_read count pixels in int.
  if (w < 1 || h < 1 || static_cast<long long>(w) * h > INT_MAX) return Fail("image size %d %d", w, h);

  // Reading the whole maximum-value line leaves fp at the first pixel byte, which io_pgm_read
  // relies on.
  if (!read_line(line, sizeof line, fp)) return Fail("no bits line");
  int bits = 0;
  if (std::sscanf(line, "%d", &bits) != 1) return Fail("bits string %s", line);
  if (bits != 255) return Fail("bits %d not 255", bits);
  // The outputs are written only when every check has passed.
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

int io_pgm_header_dims(int* width, int* height, const char* name) {
  if (!name) return Fail("null file name");
  const char* kind = nullptr;
  FILE* fp = io_open_regular(name, &kind);
  // A set kind means the name exists but was refused; a null kind means the open itself failed.
  if (!fp) return kind ? Fail("'%s' is %s, not a regular file", name, kind) : Fail("fopen '%s'", name);
  const int ok = io_pgm_read_header(width, height, fp);
  std::fclose(fp);
  if (!ok) return Fail("io_pgm_read_header %s", name);
  return 1;
}

int io_pgm_read(void* data, const char* type, double* out_scale, int nx, int ny, const char* name, int chat) {
  if (!name) return Fail("null file name");
  if (!data) return Fail("no destination");
  const char* kind = nullptr;
  FILE* fp = io_open_regular(name, &kind);
  if (!fp) return kind ? Fail("'%s' is %s, not a regular file", name, kind) : Fail("fopen '%s'", name);
  // Its destructor closes fp on every return path below.
  struct closer {
    FILE* fp;
    ~closer() { std::fclose(fp); }
  } close_at_end{fp};

  int w = 0, h = 0;
  if (!io_pgm_read_header(&w, &h, fp)) return Fail("io_pgm_read_header %s", name);
  if (w != nx || h != ny) return Fail("dims");
  const long n = static_cast<long>(nx) * ny;  // below 2^31 (header check)

  auto read = [&](void* to) -> int {
    const size_t got = std::fread(to, 1, static_cast<size_t>(n), fp);
    if (got != static_cast<size_t>(n))
      return Fail("fread found %d bytes, not %d at %ld", static_cast<int>(got), static_cast<int>(n), std::ftell(fp));
    return 1;
  };
  // For "byte", the pixels go straight into data with a scale of 1, and no buffer is used.
  if (type && !std::strcmp(type, "byte")) {
    if (!read(data)) return 0;
    if (out_scale) *out_scale = 1;
    return 1;
  }
  // For other types the bytes are read into a tracked buffer and converted from "byte". The buffer
  // is freed whether the read or the conversion failed or not, and their status is returned.
  void* buff = IO_MEM_ALLOC(n, 1, "buff");
  if (!buff) return Fail("io_mem_alloc buff");
  int ok = read(buff);
  if (ok && !io_convert(data, type, out_scale, buff, "byte", 1.0, n, 0, 1, chat > 1 ? chat - 1 : 0))
    ok = Fail("io_convert");
  if (!IO_MEM_FREE(buff, "buff")) return Fail("io_mem_free");
  return ok;
}

int io_tif_header_dims(int* /*width*/, int* /*height*/, const char* /*name*/) {
  // This local name hides the file-level DIAG_UNIT inside the function.
  static const char DIAG_UNIT[] = "tif,read";
  return Fail("tif not compiled");
}

int io_tif_read(void* /*data*/, const char* /*type*/, double* /*out_scale*/, int /*nx*/, int /*ny*/,
                const char* /*name*/, int /*chat*/) {
  static const char DIAG_UNIT[] = "tif,read";
  return Fail("tif not compiled");
}
