// Model 7: detector ring; the square pixel's trapezoid footprint integrated
// over each bin's lateral extent.
//
// At angle ia the footprint (ray_setup) is centred at
//   r = (ix - wx) cos + (wy - iy) sin
// and bin ib spans [tau_m[ib], tau_p[ib]] of the angle's parity, so its
// weight is ray_int(tau_m - r, tau_p - r). The ends of the footprint, each
// moved 0.02 pixel inward, are turned into bins through the inverse of the
// bin edges tau = R sin((b - nb/2 + q/2) dtheta); pixels whose footprint
// leaves the bins are dropped (the projections are truncated). The scale
// divides by the chord between neighbouring detectors, 2 R sin(dtheta/2).
#include <cmath>
#include <cstdio>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "gensys/sys_ring.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys07";

namespace {

struct sys07 {
  ring::common c;
  double *p_length, *p_dmax, *p_dcrit;
  // current pixel and angle
  int q;
  double r, length, dmax, dcrit;
};

void warn_outside(int ix, int iy, int ia, double v, const char* which, int b) {
  std::fprintf(stderr, "\nWarnING! Pixel outside FOV, ix=%d iy=%d ia=%d tmp=%g %s=%d - IGNORING.\n", ix, iy, ia, v,
               which, b);
  std::fflush(stderr);
}

void show_bin(double v, double bb, const char* which, int b, const ring::tables& t, int it) {
  std::fprintf(stderr, "tmp=%g bb=%g %s=%d tau_m=%g tau_p=%g\n", v, bb, which, b, t.tau_m[it], t.tau_p[it]);
  std::fflush(stderr);
}

}  // namespace

int parse07(gen_geom* geom, const arg_list* ap, int chat) {
  sys07& g = gen_geom_fields<sys07>(geom);
  if (!ring::parse_sizes(DIAG_UNIT, geom, ap, chat, true)) return 0;
  double scale, radius;
  if (!par::req_double(DIAG_UNIT, &g.c.pixel_size, "pixel_size", ap) ||
      !par::req_double(DIAG_UNIT, &radius, "ring_radius", ap) ||
      !par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat))
    return 0;
  if (!ring::set_radius(DIAG_UNIT, g.c, radius, "ring_radius")) return 0;
  const double dtheta = 2 * M_PI / geom->na;
  geom->scale = scale * g.c.pixel_size / (2 * radius * std::sin(dtheta / 2));
  Warn("truncated projections!");
  return 1;
}

int preset07(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys07& g = gen_geom_fields<sys07>(geom);
  ring::common& c = g.c;
  if (stage == 0) {
    if (geom->nb % 2) return Fail("odd nb");
    if (!preset_angles(&c.angle, &c.cos_a, &c.sin_a, geom->na, 180, 0)) return Fail("preset_angles");
    if (!preset_boxes(&g.p_length, &g.p_dmax, &g.p_dcrit, c.angle, geom->na)) return Fail("preset_boxes");
    return ring::preset_tables(DIAG_UNIT, geom, c, false);
  }
  int ok = ring::release(c);
  ok &= gen_free_table(&g.p_length, "geom->p_length");
  ok &= gen_free_table(&g.p_dmax, "geom->p_dmax");
  ok &= gen_free_table(&g.p_dcrit, "geom->p_dcrit");
  if (!ok) return Fail("io_mem_free");
  return 1;
}

int bin_support07(int ix, int iy, int ia, gen_geom* geom) {
  sys07& g = gen_geom_fields<sys07>(geom);
  const ring::common& c = g.c;
  const ring::tables& t = ring::of_angle(c, ia);
  const int nb = geom->nb;
  geom->bmin = geom->bmax = 0;
  g.q = ia % 2;
  g.r = (ix - c.wx) * c.cos_a[ia] + (c.wy - iy) * c.sin_a[ia];
  g.length = g.p_length[ia];
  g.dmax = g.p_dmax[ia];
  g.dcrit = g.p_dcrit[ia];
  // Bin position of a lateral position: the inverse of the bin edges.
  const double first = nb / 2 - g.q / 2.0;
  auto bin_of = [&](double v) { return std::asin(v / c.R) / c.dtheta + first; };

  double v = g.r - g.dmax + 0.02;
  double bb = bin_of(v);
  const int bmin = par::to_bin(std::floor(bb));
  if (bmin < 0 || bmin >= nb) {
    if (gen_speaks()) warn_outside(ix, iy, ia, v, "bmin", bmin);
    return 1;
  }
  if (v + 0.02 < t.tau_m[bmin]) {
    if (gen_speaks()) show_bin(v, bb, "bmin", bmin, t, bmin);
    return GenFail("bug for bmin");
  }

  v = g.r + g.dmax - 0.02;
  bb = bin_of(v);
  const int bmax = par::to_bin(std::floor(bb)) + 1;
  if (bmax < 1 || bmax > nb) {
    if (gen_speaks()) warn_outside(ix, iy, ia, v, "bmax", bmax);
    return 1;
  }
  if (v - 0.02 > t.tau_p[bmax - 1]) {
    if (gen_speaks()) show_bin(v, bb, "bmax", bmax, t, bmax - 1);
    return GenFail("bug for bmax");
  }
  if (bmax < bmin) return 1;  // cannot happen: the footprint is wider than 0.04
  geom->bmin = bmin;
  geom->bmax = bmax;
  return 1;
}

float weight_value07(int ib, gen_geom* geom) {
  const sys07& g = gen_geom_fields<sys07>(geom);
  const ring::tables& t = g.q ? g.c.odd : g.c.even;
  return static_cast<float>(ray_int(t.tau_m[ib] - g.r, t.tau_p[ib] - g.r, g.length, g.dmax, g.dcrit));
}
