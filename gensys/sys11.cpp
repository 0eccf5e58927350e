// Model 11: parallel beam, weight 1 in the bin nearest to the pixel centre's
// projection bb = offset + wb + ((ix - wx - center_x) cos + (wy - iy - center_y) sin)/dr.
// Pixels whose nearest bin lies outside bin_min .. bin_max-1 are dropped.
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys11";

namespace {

struct sys11 {
  par::common c;
  double orbit, orbit_start, dr;
};

gen_once outside_fov;

}  // namespace

int parse11(gen_geom* geom, const arg_list* ap, int chat) {
  sys11& g = gen_geom_fields<sys11>(geom);
  par::common& c = g.c;
  if (!par::parse_common(DIAG_UNIT, geom, c, ap, chat, false)) return 0;
  if (!par::opt_double(DIAG_UNIT, &geom->scale, "scale", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &g.orbit, "orbit", ap, 180, chat) ||
      !par::opt_double(DIAG_UNIT, &g.orbit_start, "orbit_start", ap, 0, chat) ||
      !par::opt_double(DIAG_UNIT, &c.pixel_size, "pixel_size", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &c.ray_spacing, "ray_spacing", ap, c.pixel_size, chat))
    return 0;
  if (!par::check_spacing(DIAG_UNIT, c)) return 0;
  g.dr = c.ray_spacing / c.pixel_size;
  return 1;
}

int preset11(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys11& g = gen_geom_fields<sys11>(geom);
  if (stage == 0) return par::preset_common(DIAG_UNIT, geom, g.c, g.orbit, g.orbit_start);
  if (!par::release_common(g.c)) return Fail("io_mem_free");
  return 1;
}

int bin_support11(int ix, int iy, int ia, gen_geom* geom) {
  const sys11& g = gen_geom_fields<sys11>(geom);
  const par::common& c = g.c;
  const double bb = par::offset_of(c, ia) + c.wb +
                    ((ix - c.wx - c.center_x) * c.cos_a[ia] + (c.wy - iy - c.center_y) * c.sin_a[ia]) / g.dr;
  // Round half away from zero.
  const int bmin = par::to_bin(bb >= 0 ? bb + 0.5 : bb - 0.5);
  if (bmin < c.bin_min || bmin >= c.bin_max) {
    if (outside_fov.first()) par::warn_outside(DIAG_UNIT, __LINE__, ix, iy, ia, bb, "bmin", bmin);
    par::empty_range(geom);
    return 1;
  }
  geom->bmin = bmin;
  geom->bmax = bmin + 1;
  return 1;
}

float weight_value11(int /*ib*/, gen_geom* /*geom*/) { return 1; }
