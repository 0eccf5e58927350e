// Support mask from a one-line description.
#include "gensys/gen_support.h"
#include "gensys/gen_support_file.h"

#include <cstdio>
#include <cstring>

#include "util/diag.h"

// Turns a one-line support description into a pixel mask. It drops an optional "support" key and
// the blanks after it, then matches "all", "rect", "ellipse" or "file" as a prefix and passes the
// four numbers, or the file form, to the matching builder. A null description falls back to an
// ellipse. The builder fills count with the pixels it set, and count is printed at chat levels.
static const char DIAG_UNIT[] = "gen-support";

void gen_support_help(FILE* stream) {
  std::fputs(
      "\nsupport types:\n"
      "\tsupport ellipse cx cy rx ry\n"
      "\t\tcenter (in pixels) relative to image center, usually 0 0\n"
      "\t\tradii (in pixels), usually 62 62 for a 128x128 image\n"
      "\tsupport rect cx cy wx wy\n"
      "\t\tc center - see ellipse\n"
      "\t\tw (half) width (in pixels), usually 62 62 for a 128x128 image\n"
      "\tsupport file filename\n"
      "\t\tsupport specified in a 2d file\n\n",
      stream);
}

int gen_support(unsigned char* mask, const char* text, int nx, int ny, const char* ref_file, int chat) {
  if (!mask) return Fail("no mask");
  // The product is taken in 64 bits so that nx*ny fits an int, since the memset below and the
  // builders index up to it; 65536 x 65536 is refused.
  if (nx < 1 || ny < 1 || static_cast<long long>(nx) * ny > 0x7fffffffLL)
    return Fail("bad image size nx=%d ny=%d", nx, ny);

  int count = 0;
  if (!text) {
    // Default: the largest ellipse that keeps two pixels clear of each edge.
    double p[4] = {0, 0, static_cast<double>(nx / 2 - 2), static_cast<double>(ny / 2 - 2)};
    Warn("No support string, using ellipse with radii (nx/2-2=%g, ny/2-2=%g)", p[2], p[3]);
    wt_ell_support(mask, &count, nx, ny, p);
  } else {
    const char* s = text;
    if (std::strncmp(s, "support", 7) == 0) s += 7;
    while (*s == ' ' || *s == '\t') ++s;

    double p[4];
    // Matched as a prefix, so any word starting with "all" selects it; it returns before the count
    // note.
    if (std::strncmp(s, "all", 3) == 0) {
      Warn("using all pixels for support");
      std::memset(mask, 1, static_cast<size_t>(nx) * static_cast<size_t>(ny));
      return 1;
    } else if (std::sscanf(s, "rect %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]) == 4) {
      if (!wt_rect_support(mask, &count, nx, ny, p)) return Fail("wt_rect_support");
      if (chat) std::printf("rect=%g,%g %g,%g\n", p[0], p[1], p[2], p[3]);
    } else if (std::sscanf(s, "ellipse %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]) == 4) {
      if (chat) std::printf("ell = %g %g %g %g\n", p[0], p[1], p[2], p[3]);
      wt_ell_support(mask, &count, nx, ny, p);
    } else if (std::strncmp(s, "file", 4) == 0) {
      // An nx x ny byte image read from a file, possibly found beside the
      // description file; its own failure lines name the cause.
      if (!gen_support_file(mask, &count, s, nx, ny, ref_file, chat)) return 0;
    } else {
      // The whole text, key included, goes into the message.
      return Fail("support type <%s> not implemented", text);
    }
  }
  if (chat) Note("columns used = %d", count);
  return 1;
}
