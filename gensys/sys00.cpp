// Model 0: shift-invariant blur in the image domain.
//
// The "sinogram" is an image of the same size (nb = nx, na = ny) and the
// matrix convolves with a point-spread function K of npx x npy (both odd)
// given in the text:
//   g((ib, ia), (ix, iy)) = K[ib - ix + hx, ia - iy + hy],  hx = (npx-1)/2, hy = (npy-1)/2
// so a point at (ix, iy) spreads to K centred on it. With "xperiodic" the
// kernel wraps around the rows (every pixel's range is then the whole row,
// and the bins the kernel misses get zero weights).
//
// The kernel is a block of the text: a line "psf <npx> <npy>" followed by
// npy lines of npx numbers, kernel row py = 0, 1, ... (element (px, py) at
// px + npx*py). Words that are not numbers read as 0.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arg/arg.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys00";

namespace {

struct sys00 {
  int xperiodic, yperiodic;
  int npx, npy, hx, hy;
  double* psf;  // npx*npy, owned from parse to release
  // current pixel and output row
  int ix, iy;
  long long py;
};

// A line as shown in messages: without its line end.
std::string shown(const char* line) {
  std::string s = line ? line : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// One int of a size header (strtol, so no overflow).
bool scan_int(const char*& s, int* v) {
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(s, &end, 10);
  if (end == s || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
  *v = static_cast<int>(x);
  s = end;
  return true;
}

// The "psf" block: first line beginning with "psf", then npy kernel rows.
// The lines it reads are marked as used, so they are not extra arguments.
int arg_read_psf(sys00& g, const arg_list* ap, int chat) {
  int at = -1;
  for (int ii = 0; ap && ap->line && ii < ap->nline; ++ii)
    if (ap->line[ii] && std::strncmp(ap->line[ii], "psf", 3) == 0) {
      at = ii;
      break;
    }
  if (at < 0) return Fail("psf not found");
  const char* header = ap->line[at];
  const char* s = header + 3;
  if (!scan_int(s, &g.npx) || !scan_int(s, &g.npy)) return Fail("No size in %s", shown(header).c_str());
  // The table is indexed px + npx*py in int arithmetic.
  if (g.npx < 1 || g.npy < 1 || static_cast<long long>(g.npx) * g.npy > INT_MAX / 8)
    return Fail("bad psf size %d %d", g.npx, g.npy);
  if (at < arg_found_size) arg_master(ap, "found", at);

  g.psf = static_cast<double*>(IO_MEM_ALLOC(static_cast<long>(g.npx) * g.npy, sizeof(double), "*psf"));
  if (!g.psf) return Fail("io_mem_alloc(%d,%d)", g.npx * g.npy, static_cast<int>(sizeof(double)));
  for (int py = 0; py < g.npy; ++py) {
    const int ii = at + 1 + py;
    // A block cut short by the end of the text reads as an empty row.
    const char* p = ii < ap->nline && ap->line[ii] ? ap->line[ii] : "";
    if (ii < ap->nline && ii < arg_found_size) arg_master(ap, "found", ii);
    if (chat > 1) std::printf("\tpsf iy=%2d: ", py);
    for (int px = 0; px < g.npx; ++px) {
      while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (!*p) {
        if (chat > 1) std::printf("\n");
        std::printf("iy=%d ix=%d\n", py, px);
        std::fflush(stdout);
        return Fail("cannot get word from <%s>", shown(p).c_str());
      }
      const char* word = p;
      while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
      const std::string w(word, p);
      const double v = std::atof(w.c_str());  // 0 for a word that is not a number
      if (!std::isfinite(v)) return Fail("psf value <%s> is not finite", w.c_str());
      g.psf[px + g.npx * py] = v;
      if (chat > 1) std::printf("%g ", v);
    }
    if (chat > 1) std::printf("\n"), std::fflush(stdout);
  }
  return 1;
}

}  // namespace

int parse00(gen_geom* geom, const arg_list* ap, int chat) {
  sys00& g = gen_geom_fields<sys00>(geom);
  double scale;
  if (!par::req_int(DIAG_UNIT, &geom->nx, "nx", ap) ||
      !par::opt_int(DIAG_UNIT, &geom->ny, "ny", ap, geom->nx, chat) ||
      !par::opt_int(DIAG_UNIT, &g.xperiodic, "xperiodic", ap, 0, chat) ||
      !par::opt_int(DIAG_UNIT, &g.yperiodic, "yperiodic", ap, 0, chat))
    return 0;
  geom->nb = geom->nx;
  geom->na = geom->ny;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat)) return 0;
  geom->scale = scale;
  if (chat)
    std::printf("sys00: nx=%d ny=%d xper=%d yper=%d scale=%g\n", geom->nx, geom->ny, g.xperiodic, g.yperiodic, scale),
        std::fflush(stdout);
  if (!depth::check_sizes(DIAG_UNIT, geom)) return 0;
  if (g.yperiodic) return Fail("fix: yperiodic not done");

  // The table belongs to the record only once the whole block is good.
  auto drop = [&g]() {
    gen_free_table(&g.psf, "*psf");
    return 0;
  };
  if (!arg_read_psf(g, ap, chat)) return drop(), Fail("arg_read_psf");
  if (g.npx % 2 == 0 || g.npy % 2 == 0) return drop(), Fail("odd psf size required");
  g.hx = (g.npx - 1) / 2;
  g.hy = (g.npy - 1) / 2;
  return 1;
}

int preset00(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys00& g = gen_geom_fields<sys00>(geom);
  if (stage == 0) return 1;
  if (!gen_free_table(&g.psf, "geom->psf")) return Fail("io_mem_free");
  return 1;
}

int bin_support00(int ix, int iy, int ia, gen_geom* geom) {
  sys00& g = gen_geom_fields<sys00>(geom);
  const int nx = geom->nx;
  g.ix = ix;
  g.iy = iy;
  g.py = static_cast<long long>(ia) - iy + g.hy;
  if (g.py < 0 || g.py >= g.npy) {  // row ia lies beyond the kernel
    geom->bmin = geom->bmax = 0;
    return 1;
  }
  if (g.xperiodic) {
    geom->bmin = 0;
    geom->bmax = nx;
  } else {
    geom->bmin = static_cast<int>(std::max(static_cast<long long>(ix) - g.hx, 0LL));
    geom->bmax = static_cast<int>(std::min(static_cast<long long>(ix) + g.hx + 1, static_cast<long long>(nx)));
  }
  return 1;
}

float weight_value00(int ib, gen_geom* geom) {
  const sys00& g = gen_geom_fields<sys00>(geom);
  const long long nx = geom->nx, ix = g.ix, hx = g.hx, npx = g.npx;
  if (g.py < 0 || g.py >= g.npy) {
    Warn("ixy=%d,%d ib=%d py=%lld", g.ix, g.iy, ib, g.py);
    Exit("y location bug");
  }
  long long px = ib - ix + hx;
  if ((px < 0 || px >= npx) && g.xperiodic) {
    // Wrap around the row: the kernel passes the right edge, lies inside,
    // or passes the left edge.
    if (ix + hx >= nx) {
      if (ib > ix + hx - nx) return 0;
      px += nx;
    } else if (ix >= hx) {
      return 0;
    } else {
      if (ib < nx + ix - hx) return 0;
      px -= nx;
    }
  }
  if (px < 0 || px >= npx) {
    GenFail("x location bug");
    return 0;
  }
  return static_cast<float>(g.psf[px + npx * g.py]);
}
