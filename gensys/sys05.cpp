// Model 5: parallel beam with a triangular detector response.
//
// The pixel centre projects to u = p*dp bins from the detector centre wb
// (dp = pixel_size/ray_spacing). The response is a unit-area triangle of
// half width tw = tri_width/ray_spacing bins centred there; bin ib receives
// its integral over [ib - 0.5, ib + 0.5], i.e. with v = ib - wb - u the
// integral of 1 - |x| over [(v - 0.5)/tw, (v + 0.5)/tw].
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys05";

namespace {

struct sys05 {
  par::common c;
  double orbit, orbit_start, tri_width, dp, tw;
  double *p_length, *p_dmax, *p_dcrit;
  double u;  // current pixel's projected centre, bins from wb
};

gen_once bad_range;

}  // namespace

int parse05(gen_geom* geom, const arg_list* ap, int chat) {
  sys05& g = gen_geom_fields<sys05>(geom);
  par::common& c = g.c;
  if (!par::parse_common(DIAG_UNIT, geom, c, ap, chat, true)) return 0;
  double scale;
  if (!par::req_double(DIAG_UNIT, &g.orbit, "orbit", ap) ||
      !par::req_double(DIAG_UNIT, &g.orbit_start, "orbit_start", ap) ||
      !par::req_double(DIAG_UNIT, &c.pixel_size, "pixel_size", ap) ||
      !par::req_double(DIAG_UNIT, &c.ray_spacing, "ray_spacing", ap) ||
      !par::req_double(DIAG_UNIT, &g.tri_width, "tri_width", ap) ||
      !par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat))
    return 0;
  if (!par::check_spacing(DIAG_UNIT, c)) return 0;
  if (!(g.tri_width > 0)) return Fail("tri_width=%g must be positive", g.tri_width);
  g.dp = c.pixel_size / c.ray_spacing;
  g.tw = g.tri_width / c.ray_spacing;
  if (scale == 0) return Fail("not done");
  geom->scale = scale * (1.0 / geom->na) / (c.pixel_size * c.pixel_size);
  return 1;
}

int preset05(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys05& g = gen_geom_fields<sys05>(geom);
  par::common& c = g.c;
  if (stage == 0) {
    if (c.offset_even != 0 || c.offset_odd != 0) return Fail("fix: offset not implemented");
    if (!par::preset_common(DIAG_UNIT, geom, c, g.orbit, g.orbit_start)) return 0;
    if (!preset_boxes(&g.p_length, &g.p_dmax, &g.p_dcrit, c.angle, geom->na)) return Fail("preset_boxes");
    return 1;
  }
  if (!par::release_common(c) || !gen_free_table(&g.p_length, "geom->p_length") ||
      !gen_free_table(&g.p_dmax, "geom->p_dmax") || !gen_free_table(&g.p_dcrit, "geom->p_dcrit"))
    return Fail("io_mem_free");
  return 1;
}

int bin_support05(int ix, int iy, int ia, gen_geom* geom) {
  sys05& g = gen_geom_fields<sys05>(geom);
  const par::common& c = g.c;
  const double p = (ix - c.wx - c.center_x) * c.cos_a[ia] + (c.wy - iy - c.center_y) * c.sin_a[ia];
  g.u = p * g.dp;
  const double centre = g.u + c.wb;
  int bmin = par::to_bin(std::floor(centre - g.tw + 0.5));
  int bmax = par::to_bin(std::ceil(centre + g.tw + 0.5));
  if (bmin < c.bin_min) bmin = c.bin_min;
  if (bmax > c.bin_max) bmax = c.bin_max;
  if (bmax < bmin) {
    if (bad_range.first()) Warn("bmin > bmax => fix this bug later! (last warning)");
    par::empty_range(geom);
    return 1;
  }
  geom->bmin = bmin;
  geom->bmax = bmax;
  return 1;
}

float weight_value05(int ib, gen_geom* geom) {
  const sys05& g = gen_geom_fields<sys05>(geom);
  const double v = ib - g.c.wb - g.u;
  const double a = (v - 0.5) / g.tw, b = (v + 0.5) / g.tw;
  // Left half of the triangle (rising, on [-1, 0]) and right half (falling,
  // on [0, 1]), each clipped to [a, b].
  const double l1 = std::fmin(std::fmax(a, -1), 0), l2 = std::fmax(std::fmin(b, 0), -1);
  const double r1 = std::fmin(std::fmax(a, 0), 1), r2 = std::fmax(std::fmin(b, 1), 0);
  if (l1 > l2 || r1 > r2) {
    GenFail("bug sys05 l1");
    return 0;
  }
  return static_cast<float>((l2 - l1) * (1 + (l1 + l2) / 2) + (r2 - r1) * (1 - (r1 + r2) / 2));
}
