// Model 6: detector ring; the angle of view of the detector pair of the one
// bin that contains the pixel centre.
//
// The centre of pixel (ix, iy) lies laterally at r = (ix - wx) cos + (wy - iy) sin
// and along the rays at e = (wy - iy) cos - (ix - wx) sin; its bin is the
// first b with tau_m[b] <= r <= tau_p[b], its weight W(|r|, |e|)
// (ring::view_angle), scaled by 1/pi.
#include <algorithm>
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "gensys/sys_ring.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys06";

namespace {

struct sys06 {
  ring::common c;
  // current pixel and angle
  int q;
  double r, e;
};

}  // namespace

int parse06(gen_geom* geom, const arg_list* ap, int chat) {
  sys06& g = gen_geom_fields<sys06>(geom);
  Warn("THIS FUNCTION HAS NOT BEEN TESTED IN AGES, IF EVER.\n\t\tIT PROBABLY WILL NOT WORK!");
  if (!ring::parse_sizes(DIAG_UNIT, geom, ap, chat, false)) return 0;
  double scale, radius;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &g.c.pixel_size, "pixel_size", ap, 1, chat) ||
      !par::req_double(DIAG_UNIT, &radius, "ring_rad", ap))
    return 0;
  if (!ring::set_radius(DIAG_UNIT, g.c, radius, "ring_rad")) return 0;
  geom->scale = 1 / M_PI;  // the given scale has no effect
  // Last, so that no failure above leaves the list allocated.
  g.c.angle = get_angles(ap, geom->na, chat);
  if (!g.c.angle) return Fail("geom->angles = get_angles");
  return 1;
}

int preset06(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  ring::common& c = gen_geom_fields<sys06>(geom).c;
  if (stage == 0) {
    if (geom->nb % 2) return Fail("need even nb");
    if (!preset_angles(&c.angle, &c.cos_a, &c.sin_a, geom->na, 180, 0)) return Fail("preset_angles");
    return ring::preset_tables(DIAG_UNIT, geom, c, false);
  }
  if (!ring::release(c)) return Fail("io_mem_free");
  return 1;
}

int bin_support06(int ix, int iy, int ia, gen_geom* geom) {
  sys06& g = gen_geom_fields<sys06>(geom);
  const ring::common& c = g.c;
  const ring::tables& t = ring::of_angle(c, ia);
  const double cs = c.cos_a[ia], sn = c.sin_a[ia];
  const int nb = geom->nb;
  geom->bmin = geom->bmax = 0;
  g.q = ia % 2;
  g.r = (ix - c.wx) * cs + (c.wy - iy) * sn;
  g.e = (c.wy - iy) * cs - (ix - c.wx) * sn;
  int b = 0;
  while (b < nb && !(t.tau_m[b] <= g.r && g.r <= t.tau_p[b])) ++b;
  if (b == nb) return GenFail("bug");
  const int bmin = std::max(b, 0), bmax = std::min(b + 1, nb);
  if (bmax <= bmin) return GenFail("bug?");
  geom->bmin = bmin;
  geom->bmax = bmax;
  return 1;
}

float weight_value06(int ib, gen_geom* geom) {
  const sys06& g = gen_geom_fields<sys06>(geom);
  double w;
  if (ring::view_angle(g.q ? g.c.odd : g.c.even, ib, std::fabs(g.r), std::fabs(g.e), &w)) {
    GenFail("bug ?");
    return 0;
  }
  return static_cast<float>(w);
}
