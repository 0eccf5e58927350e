// Model 9: parallel beam, linear interpolation of the pixel centre's
// projection between the two nearest bins.
//
// The pixel centre falls at bin position
//   bb = offset + wb + ((ix - wx - center_x) sx cos + (wy - iy - center_y) sy sin)/dr
// (sx, sy the "stretch" factors, dr = ray_spacing/pixel_size). With
// bmin = floor(bb + tiny) the weights are bmin + 1 - bb for bmin and
// bb - bmin for bmin + 1; a position within tiny below a bin centre counts as
// on it (one bin, weight 1).
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys09";

namespace {

struct sys09 {
  par::common c;
  double orbit, orbit_start, dr, tiny, sx, sy;
  double bb;  // current pixel's position in bins
};

gen_once outside_fov;

// Three WARN lines; the second names the end of the range that is out.
void warn_outside(int ix, int iy, int ia, bool low_end, double bb, int b) {
  Warn("Pixel outside FOV, ix,y=%d,%d ia=%d", ix, iy, ia);
  if (low_end)
    Warn("bb=%g bmin=%d - IGNORING", bb, b);
  else
    Warn("bb=%g bmax=%d - IGNORING", bb, b);
  Warn("Last message!");
}

}  // namespace

int parse09(gen_geom* geom, const arg_list* ap, int chat) {
  sys09& g = gen_geom_fields<sys09>(geom);
  par::common& c = g.c;
  if (!par::parse_common(DIAG_UNIT, geom, c, ap, chat, false)) return 0;
  double scale;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &g.orbit, "orbit", ap, 180, chat) ||
      !par::opt_double(DIAG_UNIT, &g.orbit_start, "orbit_start", ap, 0, chat) ||
      !par::opt_double(DIAG_UNIT, &c.pixel_size, "pixel_size", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &c.ray_spacing, "ray_spacing", ap, c.pixel_size, chat) ||
      !par::opt_double(DIAG_UNIT, &g.tiny, "tiny", ap, 0, chat))
    return 0;
  double stretch[2];
  if (arg_get_doubles(stretch, "stretch", ap, 2, 1)) {
    if (!std::isfinite(stretch[0]) || !std::isfinite(stretch[1])) return Fail("get double %s", "stretch");
    g.sx = stretch[0], g.sy = stretch[1];
  } else if (arg_get_line("stretch", ap)) {
    return Fail("get double %s", "stretch");  // present but not two numbers
  } else {
    g.sx = g.sy = 1;
  }
  if (!par::check_spacing(DIAG_UNIT, c)) return 0;
  g.dr = c.ray_spacing / c.pixel_size;
  geom->scale = scale != 0 ? scale * M_PI / (g.dr * g.dr) : (M_PI / geom->na) / c.ray_spacing;
  return 1;
}

int preset09(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys09& g = gen_geom_fields<sys09>(geom);
  if (stage == 0) return par::preset_common(DIAG_UNIT, geom, g.c, g.orbit, g.orbit_start);
  if (!par::release_common(g.c)) return Fail("io_mem_free");
  return 1;
}

int bin_support09(int ix, int iy, int ia, gen_geom* geom) {
  sys09& g = gen_geom_fields<sys09>(geom);
  const par::common& c = g.c;
  g.bb = par::offset_of(c, ia) + c.wb +
         ((ix - c.wx - c.center_x) * g.sx * c.cos_a[ia] + (c.wy - iy - c.center_y) * g.sy * c.sin_a[ia]) / g.dr;

  int bmin = par::to_bin(std::floor(g.bb + g.tiny));
  if (bmin < c.bin_min || bmin >= c.bin_max) {
    if (outside_fov.first()) warn_outside(ix, iy, ia, true, g.bb, bmin);
    if (bmin >= c.bin_max) {
      par::empty_range(geom);
      return 1;
    }
    bmin = c.bin_min;
  }
  int bmax = bmin + (bmin + g.tiny < g.bb ? 2 : 1);
  if (!(c.bin_min < bmax && bmax <= c.bin_max)) {
    if (outside_fov.first()) warn_outside(ix, iy, ia, false, g.bb, bmax);
    if (bmax <= c.bin_min) {
      par::empty_range(geom);
      return 1;
    }
    bmax = c.bin_max;
  }
  geom->bmin = bmin;
  geom->bmax = bmax;
  return 1;
}

float weight_value09(int ib, gen_geom* geom) {
  const sys09& g = gen_geom_fields<sys09>(geom);
  const int bmin = geom->bmin;
  if (ib == bmin) return static_cast<float>(bmin + g.tiny <= g.bb ? (bmin + 1) - g.bb : 1.0);
  if (ib == bmin + 1) return static_cast<float>(g.bb - bmin);
  return 0;
}
