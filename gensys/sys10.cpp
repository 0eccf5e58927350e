// Model 10: depth-dependent Gaussian detector response, read from a table.
//
// In bins (ds = ray_spacing/pixel_size), with xr = ix - wx - center_x and
// yr = iy - wy + center_y, the pixel centre projects to
//   tau = (xr cos - yr sin)/ds + wb,   depth = (xr sin + yr cos)/ds + camrad[ia]
// and the response is a normal density cut at two standard deviations,
// whose half width w = sqrt((a depth + b)^2 + c^2) grows with depth
// (a = 0.0568, b = 1.76/pixel_size, c = 3.2/pixel_size). Bin ib covers
// [ib, ib + 1); its weight is the cut density's mass over the bin's part
// inside [tau - w, tau + w], read from a cumulative table of 201 entries
// over [-w, w]: cdf[((x - tau)/w + 1)*100].
#include <cmath>
#include <cstdio>

#include "arg/arg.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys10";

namespace {

constexpr int ncdf = 201;

struct sys10 {
  depth::orbit o;
  double ds, a, b, c2;
  double cdf[ncdf];
  // current pixel and angle
  double tau, w;
};

// The cumulative distribution of the standard normal density at the 200
// midpoints -1.99, -1.97, ..., 1.99 (two standard deviations each side),
// normalised to 1: cdf[0] = 0, cdf[100] = 1/2, cdf[200] = 1.
int preset_cdf(double* cdf) {
  double* pdf = static_cast<double*>(IO_MEM_ALLOC(ncdf - 1, sizeof(double), "pdf"));
  if (!pdf) return Fail("io_mem_alloc(%d,%d)", ncdf - 1, static_cast<int>(sizeof(double)));
  double sum = 0;
  for (int i = -100; i < 100; ++i) {
    const double x = 2 * (i + 0.5) / 100;
    sum += pdf[i + 100] = std::exp(-x * x / 2) / std::sqrt(2 * M_PI);
  }
  for (int i = 0; i < ncdf - 1; ++i) pdf[i] /= sum;
  cdf[0] = 0;
  for (int j = 1; j < ncdf - 1; ++j) cdf[j] = cdf[j - 1] + pdf[j - 1];
  cdf[ncdf - 1] = 1;
  if (!IO_MEM_FREE(pdf, "pdf")) return Fail("io_mem_free");
  return 1;
}

// Table index of position x, truncated toward zero; -1 for a position off
// the table (or not a number).
int cdf_index(double x, double tau, double w) {
  const double j = ((x - tau) / w + 1) * 100;
  return j > -1 && j < ncdf ? static_cast<int>(j) : -1;
}

}  // namespace

int parse10(gen_geom* geom, const arg_list* ap, int chat) {
  sys10& g = gen_geom_fields<sys10>(geom);
  double scale;
  if (!depth::parse_sizes(DIAG_UNIT, geom, ap, chat, false)) return 0;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat)) return 0;
  if (!depth::parse_orbit(DIAG_UNIT, geom, g.o, ap, chat, false)) return 0;
  g.ds = g.o.ray_spacing / g.o.pixel_size;
  g.a = 0.0568;
  g.b = 1.76 / g.o.pixel_size;
  g.c2 = (3.2 / g.o.pixel_size) * (3.2 / g.o.pixel_size);
  geom->scale = scale;
  return 1;
}

int preset10(gen_geom* geom, int stage, const double* camrad, int /*chat*/) {
  sys10& g = gen_geom_fields<sys10>(geom);
  if (stage == 0) {
    if (!depth::preset_orbit(DIAG_UNIT, geom, g.o, camrad, false)) return 0;
    return preset_cdf(g.cdf);
  }
  if (!depth::release_orbit(g.o)) return Fail("io_mem_free");
  return 1;
}

int bin_support10(int ix, int iy, int ia, gen_geom* geom) {
  sys10& g = gen_geom_fields<sys10>(geom);
  const depth::orbit& o = g.o;
  const double c = o.cos_a[ia], s = o.sin_a[ia];
  const double xr = ix - o.wx - o.center_x, yr = iy - o.wy + o.center_y;
  g.tau = (xr * c - yr * s) / g.ds + o.wb;
  const double d = (xr * s + yr * c) / g.ds + o.camrad[ia];
  const double aw = g.a * d + g.b;
  g.w = std::sqrt(aw * aw + g.c2);
  if (!std::isfinite(g.tau) || !(g.w > 0) || !std::isfinite(g.w))
    return GenFail("pixel %d,%d at angle %d: centre %g width %g", ix, iy, ia, g.tau, g.w);

  // Bins [ib, ib + 1) that meet [tau - w, tau + w], within the bins in use;
  // a pixel beyond either end gets an empty range.
  const double bmin = std::floor(std::fmax(o.bin_min, g.tau - g.w));
  const double bmax = std::floor(std::fmin(o.bin_max, g.tau + g.w + 1));
  if (bmin >= o.bin_max || bmax <= bmin) {
    geom->bmin = geom->bmax = 0;
    return 1;
  }
  geom->bmin = static_cast<int>(bmin);
  geom->bmax = static_cast<int>(bmax);
  return 1;
}

float weight_value10(int ib, gen_geom* geom) {
  const sys10& g = gen_geom_fields<sys10>(geom);
  const int bmin = geom->bmin, bmax = geom->bmax;
  // The part of [ib, ib + 1] inside the response; a bin at both ends of the
  // range (a response narrower than a bin) is cut on both sides.
  const double x_lo = std::fmax(g.tau - g.w, ib), x_hi = std::fmin(g.tau + g.w, ib + 1.0);
  // The ends of the response are the ends of the table, whatever the
  // rounding of (x - tau)/w there.
  int j_lo = x_lo == g.tau - g.w ? 0 : cdf_index(x_lo, g.tau, g.w);
  int j_hi = x_hi == g.tau + g.w ? ncdf - 1 : cdf_index(x_hi, g.tau, g.w);
  const double fwhm = g.w, tau = g.tau;
  if (j_lo < 0) {
    if (gen_speaks()) std::fprintf(stderr, "ERROR: index1=%d ib=%d bmin=%d bmax=%d fwhm=%f tau=%f\n",
                 depth::shown_bin(((x_lo - tau) / fwhm + 1) * 100), ib, bmin, bmax, fwhm, tau);
    std::fflush(stderr);
    j_lo = 0;
  }
  if (j_hi < 0) {
    if (gen_speaks()) std::fprintf(stderr, "ERROR: index2=%d ib=%d bmin=%d bmax=%d fwhm=%f tau=%f\n",
                 depth::shown_bin(((x_hi - tau) / fwhm + 1) * 100), ib, bmin, bmax, fwhm, tau);
    std::fflush(stderr);
    j_hi = 0;
  }
  if (j_hi < j_lo) {
    if (gen_speaks()) std::fprintf(stderr, "ERROR: index1=%d index2=%d ib=%d bmin=%d bmax=%d fwhm=%f tau=%f\n", j_lo, j_hi, ib, bmin,
                 bmax, fwhm, tau);
    std::fflush(stderr);
    return 0;
  }
  const double wt = g.cdf[j_hi] - g.cdf[j_lo];
  if (wt < 0) {
    if (gen_speaks()) std::fprintf(stderr, "weight : %f < 0, index1=%d index2=%d ib=%d bmin=%d bmax=%d fwhm=%f tau=%f\n", wt, j_lo,
                 j_hi, ib, bmin, bmax, fwhm, tau);
    std::fflush(stderr);
    return 0;
  }
  return static_cast<float>(wt);
}
