// Model 12: depth-dependent Gaussian detector response integrated over each
// bin with the error function.
//
// With xr = ix - wx - center_x and yr = iy - wy + center_y the pixel centre
// projects to bin position p and lies depth from the detector (lengths in
// the text's unit):
//   p = (xr cos - yr sin) pixel_size/ray_spacing + wb
//   depth = (xr sin + yr cos) pixel_size + camrad[ia]      (0 if negative)
// The response's FWHM in bins is f = sqrt((depth fs + f0)^2 + fd^2)/ray_spacing
// (fd "fwhm_detector", f0 "fwhm_collimator0", fs "fwhm_slope"). Bins
// floor(p - k f) .. floor(p + k f) are kept (k "fwhm_factor"); bin ib, whose
// centre is at ib, gets the Gaussian's mass over [ib - 1/2, ib + 1/2]
// divided by its mass over the kept bins, so each pixel's weights at one
// angle sum to 1:
//   [erf((v + 1/2)/s) - erf((v - 1/2)/s)] / [erf((bmax - p - 1/2)/s) - erf((bmin - p - 1/2)/s)]
// with v = ib - p and s = f/(2 sqrt(ln 2)) (so that erf(x/s) is the mass
// within x of the centre).
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_parallel.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys12";

namespace {

constexpr double fwhm_to_s = 1.6651092223154;  // 2 sqrt(ln 2)

struct sys12 {
  depth::orbit o;
  double fd, f0, fs, k;
  // current pixel and angle
  double p, s;     // centre, width (bins)
  double norm;     // mass over the kept bins
  int tails;       // norm (and the weights) from the accurate tail form
  int nearest;     // >= 0: all weight in this bin (no measurable mass)
};

gen_once negative_depth, below_fov, above_fov, truncated;

// erf(x2) - erf(x1) for x1 <= x2 without the cancellation of two values
// near +-1: on one side of 0 the difference of erfc is taken.
double erf_diff(double x1, double x2) {
  if (x1 >= 0) return std::erfc(x1) - std::erfc(x2);
  if (x2 <= 0) return std::erfc(-x2) - std::erfc(-x1);
  return std::erf(x2) - std::erf(x1);
}

// The depth of pixel (ix, iy) at angle ia, not clipped.
double depth_of(const sys12& g, double ix, double iy, int ia) {
  const depth::orbit& o = g.o;
  const double xr = ix - o.wx - o.center_x, yr = iy - o.wy + o.center_y;
  return (xr * o.sin_a[ia] + yr * o.cos_a[ia]) * o.pixel_size + o.camrad[ia];
}

}  // namespace

int parse12(gen_geom* geom, const arg_list* ap, int chat) {
  sys12& g = gen_geom_fields<sys12>(geom);
  double scale;
  if (!depth::parse_sizes(DIAG_UNIT, geom, ap, chat, false)) return 0;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat)) return 0;
  // Lengths stay in the text's unit, so obj2det_x follows the pixel size.
  if (!depth::parse_orbit(DIAG_UNIT, geom, g.o, ap, chat, true)) return 0;
  if (!par::opt_double(DIAG_UNIT, &g.fd, "fwhm_detector", ap, 0, chat) ||
      !par::opt_double(DIAG_UNIT, &g.f0, "fwhm_collimator0", ap, 0, chat) ||
      !par::opt_double(DIAG_UNIT, &g.fs, "fwhm_slope", ap, 0, chat) ||
      !par::opt_double(DIAG_UNIT, &g.k, "fwhm_factor", ap, 1, chat))
    return 0;
  if (g.k < 0) return Fail("fwhm_factor=%g negative", g.k);
  geom->scale = scale / geom->na;
  if (geom->scale <= 0) return Fail("scale<=0? it probably should be '1' or %d=na", geom->na);
  return 1;
}

int preset12(gen_geom* geom, int stage, const double* camrad, int chat) {
  sys12& g = gen_geom_fields<sys12>(geom);
  if (stage != 0) {
    if (!depth::release_orbit(g.o)) return Fail("io_mem_free");
    return 1;
  }
  // The ellipse pairs obj2det_y with the cosine here.
  if (!depth::preset_orbit(DIAG_UNIT, geom, g.o, camrad, true)) return 0;
  if (chat) {
    Note("FWHM minimum = %g", std::sqrt(g.f0 * g.f0 + g.fd * g.fd));
    const double d0 = depth_of(g, geom->nx / 2, geom->ny / 2, 0), f = d0 * g.fs + g.f0;
    Note("FWHM at center for angle 0: %g", std::sqrt(f * f + g.fd * g.fd));
    Note("For fwhm_factor=%g, coverage is %g", g.k, std::erf(fwhm_to_s * g.k));
    if (g.k < 1) Warn("Significant loss of counts!");
  }
  return 1;
}

int bin_support12(int ix, int iy, int ia, gen_geom* geom) {
  sys12& g = gen_geom_fields<sys12>(geom);
  const depth::orbit& o = g.o;
  const double xr = ix - o.wx - o.center_x, yr = iy - o.wy + o.center_y;
  g.p = (xr * o.cos_a[ia] - yr * o.sin_a[ia]) * o.pixel_size / o.ray_spacing + o.wb;
  double d = depth_of(g, ix, iy, ia);
  if (d < 0) {
    if (negative_depth.first()) Warn("negative depth %g, pixel hits detector!? zeroed", d);
    d = 0;
  }
  const double fc = d * g.fs + g.f0;
  const double f = std::sqrt(fc * fc + g.fd * g.fd) / o.ray_spacing;
  if (!std::isfinite(g.p) || !std::isfinite(f))
    return GenFail("pixel %d,%d at angle %d: centre %g fwhm %g", ix, iy, ia, g.p, f);
  g.s = f / fwhm_to_s;

  double bmin = std::floor(g.p - g.k * f);
  if (bmin < o.bin_min) {
    if (below_fov.first()) {
      Warn("pixel projects outside FOV bmin=%d", depth::shown_bin(bmin));
      Warn("using bin_min=%d. last warning!", o.bin_min);
    }
    bmin = o.bin_min;
  }
  double bmax = std::floor(g.p + g.k * f) + 1;
  if (bmax > o.bin_max) {
    if (above_fov.first()) {
      Warn("pixel projects outside FOV bmax=%d", depth::shown_bin(bmax));
      Warn("using bin_max=%d. last warning!", o.bin_max);
    }
    bmax = o.bin_max;
  }
  if (bmin >= o.bin_max || bmax <= o.bin_min) {
    if (truncated.first()) Warn("Truncated Gaussian at( %d,%d), last warning", ix, iy);
    geom->bmin = geom->bmax = 0;
    return 1;
  }
  geom->bmin = static_cast<int>(bmin);
  geom->bmax = static_cast<int>(bmax);

  // The mass over the kept bins. Where the plain difference has cancelled
  // (bins far out in one tail, kept by bin_min or bin_max or by a response
  // much narrower than a bin) the tail form is used; where even that has no
  // mass, or the width is 0, the limit puts all weight in the kept bin
  // nearest the centre.
  const double lo = (bmin - g.p - 0.5) / g.s, hi = (bmax - g.p - 0.5) / g.s;
  g.norm = std::erf(hi) - std::erf(lo);
  g.tails = 0;
  g.nearest = -1;
  if (!(g.norm >= 1e-3)) {
    g.norm = erf_diff(lo, hi);
    g.tails = 1;
    if (!(g.norm > 0) || !std::isfinite(g.norm))
      g.nearest = static_cast<int>(std::fmin(std::fmax(std::floor(g.p + 0.5), bmin), bmax - 1));
  }
  return 1;
}

float weight_value12(int ib, gen_geom* geom) {
  const sys12& g = gen_geom_fields<sys12>(geom);
  if (g.nearest >= 0) return ib == g.nearest ? 1.0f : 0.0f;
  const double v = ib - g.p, lo = (v - 0.5) / g.s, hi = (v + 0.5) / g.s;
  const double mass = g.tails ? erf_diff(lo, hi) : std::erf(hi) - std::erf(lo);
  return static_cast<float>(mass / g.norm);
}
