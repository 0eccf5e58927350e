// Model 8: fan beam with an elliptical orbit; the parallel-beam footprint of
// the square pixel (ray_setup), tilted to the ray's own angle and magnified
// onto the detector.
//
// In pixel units, at angle ia (c = cos, s = sin) pixel (ix, iy) sits at
// x = ix - wx, y = wy - iy, lateral position t = x c + y s and depth
// e = y c - x s towards the detector, which lies camrad[ia] from the rotation
// centre; the source lies D = sdd - camrad on the other side. The pixel is
// magnified by m = sdd/(e + D), seen under the ray angle
// gamma = atan(m t/sdd), and its footprint is that of a parallel projection at
// angle[ia] - fan_sign*gamma: a trapezoid of half width dmax around t, which
// covers detector positions (t -+ dmax) m/ds bins from wb (ds = ray spacing
// in pixels). Bin ib's strip covers [a, b] = (ib - wb -+ hw) ds/m in the
// pixel's plane; its weight is the footprint's mean over [a, b] (or, for
// line integrals, the footprint at the bin centre).
#include <algorithm>
#include <cmath>

#include "gensys/sys_fan_impl.h"

static const char DIAG_UNIT[] = "sys08";

namespace {

struct sys08 {
  double pixel_size, ray_spacing, strip_width, orbit, orbit_start, fan_sign;
  double src_det_dis, obj2det_x, obj2det_y;
  int bin_min, bin_max;
  double ds, hw, sdd, ox, oy;
  double wx, wy, wb;
  double *angle, *cos_a, *sin_a, *camrad;
  // current pixel and angle
  double t, m, length, dmax, dcrit;
};

gen_once outside_fov;

}  // namespace

int parse08(gen_geom* geom, const arg_list* ap, int chat) {
  sys08& g = gen_geom_fields<sys08>(geom);
  double scale;
  if (!par::opt_int(DIAG_UNIT, &geom->nx, "nx", ap, 128, chat) ||
      !par::opt_int(DIAG_UNIT, &geom->ny, "ny", ap, geom->nx, chat) || !par::req_int(DIAG_UNIT, &geom->nb, "nb", ap) ||
      !par::req_int(DIAG_UNIT, &geom->na, "na", ap))
    return 0;
  if (!fan::check_sizes(DIAG_UNIT, geom)) return 0;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &g.orbit, "orbit", ap, 180, chat) ||
      !par::opt_double(DIAG_UNIT, &g.orbit_start, "orbit_start", ap, 0, chat) ||
      !par::req_double(DIAG_UNIT, &g.pixel_size, "pixel_size", ap) ||
      !par::opt_double(DIAG_UNIT, &g.ray_spacing, "ray_spacing", ap, g.pixel_size, chat) ||
      !par::opt_double(DIAG_UNIT, &g.strip_width, "strip_width", ap, g.ray_spacing, chat) ||
      !par::opt_double(DIAG_UNIT, &g.fan_sign, "fan_sign", ap, 1, chat) ||
      !par::req_double(DIAG_UNIT, &g.src_det_dis, "src_det_dis", ap) ||
      !par::opt_int(DIAG_UNIT, &g.bin_min, "bin_min", ap, 0, chat) ||
      !par::opt_int(DIAG_UNIT, &g.bin_max, "bin_max", ap, geom->nb, chat) ||
      !par::opt_double(DIAG_UNIT, &g.obj2det_x, "obj2det_x", ap, std::max(geom->nx, geom->ny), chat) ||
      !par::opt_double(DIAG_UNIT, &g.obj2det_y, "obj2det_y", ap, g.obj2det_x, chat))
    return 0;
  if (!fan::check_lengths(DIAG_UNIT, g.pixel_size, g.ray_spacing, g.strip_width)) return 0;
  // The range a pixel gets is clipped to these, so they must lie in the detector.
  if (!fan::check_bin_range(DIAG_UNIT, g.bin_min, g.bin_max, geom->nb)) return 0;

  g.ds = g.ray_spacing / g.pixel_size;
  g.hw = g.strip_width / g.ray_spacing / 2;
  g.sdd = g.src_det_dis / g.pixel_size;
  g.ox = g.obj2det_x / g.pixel_size;
  g.oy = g.obj2det_y / g.pixel_size;
  if (scale != 0)
    geom->scale = scale * g.pixel_size;
  else if (g.strip_width != 0)
    geom->scale = g.pixel_size * g.pixel_size / g.strip_width;
  else
    return Fail("scale 0 needs a nonzero strip_width");
  if (chat) Note("fan_sign = %g", g.fan_sign);
  return 1;
}

int preset08(gen_geom* geom, int stage, const double* camrad, int /*chat*/) {
  sys08& g = gen_geom_fields<sys08>(geom);
  const int na = geom->na;
  if (stage != 0) {
    if (!gen_free_table(&g.angle, "geom->angle") || !gen_free_table(&g.cos_a, "geom->cos_a") ||
        !gen_free_table(&g.sin_a, "geom->sin_a") || !gen_free_table(&g.camrad, "geom->camrad"))
      return Fail("io_mem_free");
    return 1;
  }
  g.wx = (geom->nx - 1) / 2.0;
  g.wy = (geom->ny - 1) / 2.0;
  g.wb = (geom->nb - 1) / 2.0;
  if (!preset_angles(&g.angle, &g.cos_a, &g.sin_a, na, g.orbit, g.orbit_start)) return Fail("preset_angles");
  if (!camrad) Note("elliptical orbit with %g %g", g.ox, g.oy);
  g.camrad = fan::orbit_radii(DIAG_UNIT, camrad, g.cos_a, g.sin_a, na, g.ox, g.oy);
  if (!g.camrad) return 0;
  // Pixels beyond the orbit are dropped one by one, but a radius that is not
  // a number would slip past every comparison.
  for (int ia = 0; ia < na; ++ia)
    if (!std::isfinite(g.camrad[ia])) return Fail("camrad[%d]=%g is not a finite radius", ia, g.camrad[ia]);
  return 1;
}

int bin_support08(int ix, int iy, int ia, gen_geom* geom) {
  sys08& g = gen_geom_fields<sys08>(geom);
  const int nb = geom->nb;
  auto empty = [geom]() {
    geom->bmin = geom->bmax = 0;
    return 1;
  };
  const double c = g.cos_a[ia], s = g.sin_a[ia];
  const double x = ix - g.wx, y = g.wy - iy;
  const double t = x * c + y * s, e = y * c - x * s;
  const double D = g.sdd - g.camrad[ia];
  // A pixel centred on the source (e = -D) would have an infinite
  // magnification: it counts as outside too.
  if (g.camrad[ia] < e || D <= -e) {
    GenWarn("pixel outside of orbit, camrad=%g, disproj=%g obj_src=%g, ignoring!!!!!!!!!", g.camrad[ia], e, D);
    return empty();
  }
  g.t = t;
  g.m = g.sdd / (e + D);
  const double gamma = std::atan(g.m * t / g.sdd);
  ray_setup(&g.length, &g.dmax, &g.dcrit, g.angle[ia] - g.fan_sign * gamma);

  const double lo = (t - g.dmax) * g.m / g.ds + g.wb - g.hw;
  const double hi = (t + g.dmax) * g.m / g.ds + g.wb + g.hw;
  int bmin = par::to_bin(std::ceil(lo)), bmax = par::to_bin(std::floor(hi)) + 1;
  if (bmax < 1 || bmin >= nb || !std::isfinite(lo) || !std::isfinite(hi)) {
    if (outside_fov.first()) {
      Warn("PIXEL OUTSIDE FOV, ix,y=%d,%d ia=%d", ix, iy, ia);
      Warn("ibmin,max=%d,%d", bmin, bmax);
      Warn("IGNORING THIS TRUNCATION!");
      Warn("THIS IS THE LAST WARNING!");
    }
    return empty();
  }
  bmin = std::max(bmin, 0);
  bmax = std::min(bmax, nb);
  // A bin whose strip reaches the footprint by less than 0.02 bin is left
  // out, at either end, as long as one bin remains. A line integral's bin
  // exactly on the edge of a box footprint (the ray along the pixel's edge,
  // on the axes) stays: it has half the height (ray_length), and the
  // neighbouring pixel the other half.
  const bool box_line = g.hw == 0 && g.dmax == g.dcrit;
  if (bmax - bmin > 1) {
    if (bmin - lo < 0.02 && !(box_line && bmin == lo)) ++bmin;
    if (bmax - bmin >= 2 && hi - (bmax - 1) < 0.02 && !(box_line && bmax - 1 == hi)) --bmax;
  }
  bmin = std::max(bmin, g.bin_min);
  bmax = std::min(bmax, g.bin_max);
  if (bmin > bmax) return empty();
  geom->bmin = bmin;
  geom->bmax = bmax;
  return 1;
}

float weight_value08(int ib, gen_geom* geom) {
  const sys08& g = gen_geom_fields<sys08>(geom);
  if (g.hw == 0)
    return static_cast<float>(ray_length(std::fabs((ib - g.wb) * g.ds / g.m - g.t), g.length, g.dmax, g.dcrit));
  const double a = (ib - g.wb - g.hw) * g.ds / g.m, b = (ib - g.wb + g.hw) * g.ds / g.m;
  const float area = static_cast<float>(ray_int(a - g.t, b - g.t, g.length, g.dmax, g.dcrit));
  return static_cast<float>(area / (b - a));
}
