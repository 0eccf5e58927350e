// Model 4: camera behind a parallel-hole collimator on an elliptical orbit;
// the weight is the aperture angle of a hole as seen from the pixel centre.
//
// All lengths in pixels. Holes of width a ("ray_size") and length L
// ("hole_length") sit side by side, hole ib centred at (ib - wb)*a along the
// detector. At angle ia the camera's near hole ends lie R(ia) from the
// rotation centre, on the ellipse with half axes rx (x) and ry (y):
//   R = 1/sqrt(sin^2/rx^2 + cos^2/ry^2),   det_dis = R + L (the far ends).
// Pixel (x, y) = (ix - wx, wy - iy) has lateral position t = x cos + y sin
// and lies depth = det_dis - (y cos - x sin) from the far ends. A direction
// passes hole ib when it crosses both openings, at distances depth - L and
// depth; with v = |(ib - wb) a - t| and half = a/2 the angle of those
// directions is
//   v <= half:  atan((half - v)/depth) + atan((half + v)/depth)
//   v <  h:     atan((half + v)/depth) - atan((v - half)/(depth - L))
//   otherwise 0,   where h = (depth/L - 1/2) a.
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys04";

namespace {

struct sys04 {
  double orbit, orbit_start, pixel_size;
  double ray_size, hole_length, rx, ry;  // pixels
  double tiny;
  double wx, wy, wb;
  double *angle, *cos_a, *sin_a, *det_dis;
  // current pixel and angle
  double t, depth, h;
};

}  // namespace

int parse04(gen_geom* geom, const arg_list* ap, int chat) {
  sys04& g = gen_geom_fields<sys04>(geom);
  double scale;
  if (!depth::parse_sizes(DIAG_UNIT, geom, ap, chat, true)) return 0;
  if (!par::req_double(DIAG_UNIT, &g.orbit, "orbit", ap) ||
      !par::req_double(DIAG_UNIT, &g.orbit_start, "orbit_start", ap) ||
      !par::req_double(DIAG_UNIT, &g.pixel_size, "pixel_size", ap) ||
      !par::req_double(DIAG_UNIT, &g.ray_size, "ray_size", ap) ||
      !par::req_double(DIAG_UNIT, &g.hole_length, "hole_length", ap) ||
      !par::req_double(DIAG_UNIT, &g.rx, "rot_rad_x", ap) || !par::req_double(DIAG_UNIT, &g.ry, "rot_rad_y", ap) ||
      !par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &g.tiny, "tiny", ap, 0, chat))
    return 0;
  // Every one of them divides somewhere.
  if (!(g.pixel_size > 0) || !(g.ray_size > 0) || !(g.hole_length > 0) || !(g.rx > 0) || !(g.ry > 0))
    return Fail("pixel_size=%g ray_size=%g hole_length=%g rot_rad_x=%g rot_rad_y=%g must be positive", g.pixel_size,
                g.ray_size, g.hole_length, g.rx, g.ry);
  g.ray_size /= g.pixel_size;
  g.hole_length /= g.pixel_size;
  g.rx /= g.pixel_size;
  g.ry /= g.pixel_size;
  geom->scale = scale / (2 * M_PI * geom->na);
  return 1;
}

int preset04(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys04& g = gen_geom_fields<sys04>(geom);
  const int na = geom->na;
  if (stage == 0) {
    g.wx = (geom->nx - 1) / 2.0;
    g.wy = (geom->ny - 1) / 2.0;
    g.wb = (geom->nb - 1) / 2.0;
    if (!preset_angles(&g.angle, &g.cos_a, &g.sin_a, na, g.orbit, g.orbit_start)) return Fail("preset_angles");
    g.det_dis = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "geom->det_dis"));
    if (!g.det_dis) return Fail("io_mem_alloc(%d,%d)", na, static_cast<int>(sizeof(double)));
    for (int ia = 0; ia < na; ++ia) {
      const double s = g.sin_a[ia] / g.rx, c = g.cos_a[ia] / g.ry;
      g.det_dis[ia] = 1 / std::sqrt(s * s + c * c) + g.hole_length;
    }
    return 1;
  }
  if (!gen_free_table(&g.angle, "geom->angle") || !gen_free_table(&g.cos_a, "geom->cos_a") ||
      !gen_free_table(&g.sin_a, "geom->sin_a") || !gen_free_table(&g.det_dis, "geom->det_dis"))
    return Fail("io_mem_free");
  return 1;
}

int bin_support04(int ix, int iy, int ia, gen_geom* geom) {
  sys04& g = gen_geom_fields<sys04>(geom);
  const double c = g.cos_a[ia], s = g.sin_a[ia];
  const double x = ix - g.wx, y = g.wy - iy;
  g.t = x * c + y * s;
  g.depth = g.det_dis[ia] - (y * c - x * s);
  if (!(g.depth > 0)) return GenFail("Orbital radius too small");

  // Bins whose centres lie strictly inside (t - h, t + h).
  g.h = (g.depth / g.hole_length - 0.5) * g.ray_size;
  const double lo = (g.t - g.h) / g.ray_size + g.wb, hi = (g.t + g.h) / g.ray_size + g.wb;
  double bmin = std::floor(lo) + 1, bmax = std::ceil(hi);
  if (!(bmax > bmin)) return GenFail("bad bmin,bmax");
  if (bmin < 0) bmin = 0;
  if (bmax > geom->nb) bmax = geom->nb;
  if (bmax < 1 || bmin >= geom->nb) {
    GenWarn("Pixel outside FOV ix,y=%d,%d ia=%d ibmin=%d - IGNORING.", ix, iy, ia, depth::shown_bin(bmin));
    geom->bmin = geom->bmax = 0;
    return 1;
  }
  int b0 = static_cast<int>(bmin), b1 = static_cast<int>(bmax);
  // Bins that the region barely reaches are dropped, but never the last one.
  if (b1 - b0 >= 2) {
    if (b0 - lo < g.tiny) ++b0;
    if (b1 - b0 >= 2 && hi - (b1 - 1) < g.tiny) --b1;
  }
  geom->bmin = b0;
  geom->bmax = b1;
  return 1;
}

float weight_value04(int ib, gen_geom* geom) {
  const sys04& g = gen_geom_fields<sys04>(geom);
  const double half = g.ray_size / 2, v = std::fabs((ib - g.wb) * g.ray_size - g.t);
  if (v <= half) return static_cast<float>(std::atan((half - v) / g.depth) + std::atan((v + half) / g.depth));
  if (v < g.h)
    return static_cast<float>(std::atan((half + v) / g.depth) - std::atan((v - half) / (g.depth - g.hole_length)));
  return 0;
}
