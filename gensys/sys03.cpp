// Model 3: detector ring; the angle of view of each bin's detector pair,
// averaged over S x S points of the pixel.
//
// Point (j, k) of pixel (ix, iy), j, k = 0 .. S-1, lies at
//   px = ix + (2k - S + 1)/(2S) - wx,   py = wy - (iy + (2j - S + 1)/(2S)),
// laterally at tau = px cos + py sin and along the rays at e = py cos - px sin.
// A point counts only in the bin that contains tau, with the angle of view
// W(|tau|, |e|) of that bin's detector pair (ring::view_angle); a bin's
// weight is the sum over its points divided by S^2.
#include <algorithm>
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "gensys/sys_ring.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys03";

namespace {

constexpr int max_subdivide = 8;
constexpr int max_point = max_subdivide * max_subdivide;

struct sys03 {
  ring::common c;
  int S;
  // current pixel and angle
  int q;  // parity of the angle
  double tau[max_point], dis[max_point];
  int bin[max_point];
};

}  // namespace

int parse03(gen_geom* geom, const arg_list* ap, int chat) {
  sys03& g = gen_geom_fields<sys03>(geom);
  if (!ring::parse_sizes(DIAG_UNIT, geom, ap, chat, true)) return 0;
  double radius;
  if (!par::req_int(DIAG_UNIT, &g.S, "subdivide", ap) ||
      !par::req_double(DIAG_UNIT, &g.c.pixel_size, "pixel_size", ap) ||
      !par::req_double(DIAG_UNIT, &radius, "ring_radius", ap) ||
      !par::opt_double(DIAG_UNIT, &geom->scale, "scale", ap, 1, chat))
    return 0;
  if (g.S > max_subdivide) return Fail("subdivide too large");
  if (g.S < 1) return Fail("subdivide=%d must be at least 1", g.S);
  return ring::set_radius(DIAG_UNIT, g.c, radius, "ring_radius");
}

int preset03(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  ring::common& c = gen_geom_fields<sys03>(geom).c;
  if (stage == 0) {
    if (geom->nb % 2) return Fail("need even nb");
    if (!preset_angles(&c.angle, &c.cos_a, &c.sin_a, geom->na, 180, 0)) return Fail("preset_angles");
    return ring::preset_tables(DIAG_UNIT, geom, c, true);
  }
  if (!ring::release(c)) return Fail("io_mem_free");
  return 1;
}

int bin_support03(int ix, int iy, int ia, gen_geom* geom) {
  sys03& g = gen_geom_fields<sys03>(geom);
  const ring::common& c = g.c;
  const ring::tables& t = ring::of_angle(c, ia);
  const double cs = c.cos_a[ia], sn = c.sin_a[ia];
  const int S = g.S, nb = geom->nb;
  geom->bmin = geom->bmax = 0;
  g.q = ia % 2;
  int lo = nb, hi = -1, n = 0;
  for (int j = 0; j < S; ++j)
    for (int k = 0; k < S; ++k, ++n) {
      const double px = ix + (2.0 * k - S + 1) / (2.0 * S) - c.wx;
      const double py = c.wy - (iy + (2.0 * j - S + 1) / (2.0 * S));
      const double tau = px * cs + py * sn;
      // The bin lookup list covers the ring's diameter only.
      if (!(-c.R <= tau && tau < c.R))
        return GenFail("point of pixel ix=%d iy=%d at tau=%g outside the ring (radius %g) at ia=%d", ix, iy, tau, c.R,
                    ia);
      // tau + R may round up to 2R, one past the last entry.
      const int i = std::min(static_cast<int>(tau + c.R), t.n_list - 1);
      if (i < t.list_first || i > t.list_last)
        return GenFail("point of pixel ix=%d iy=%d at tau=%g outside the bin lookup list", ix, iy, tau);
      // The list gives the bin at the cell's left end, so the point may lie
      // one bin further, also when the cell begins left of bin 0 (-1).
      int b = t.ib_list[i - t.list_first];
      if (b < nb - 1 && tau > t.tau_m[b + 1]) ++b;
      if (b < 0 || b >= nb) return GenFail("bad ib %d", b);
      if (!(t.tau_m[b] <= tau && tau <= t.tau_p[b])) return GenFail("bad tau");
      g.tau[n] = tau;
      g.dis[n] = cs * py - px * sn;
      g.bin[n] = b;
      lo = std::min(lo, b);
      hi = std::max(hi, b);
    }
  geom->bmin = lo;
  geom->bmax = hi + 1;
  return 1;
}

float weight_value03(int ib, gen_geom* geom) {
  const sys03& g = gen_geom_fields<sys03>(geom);
  const ring::tables& t = g.q ? g.c.odd : g.c.even;
  const int npoint = g.S * g.S;
  double sum = 0;
  for (int n = 0; n < npoint; ++n) {
    if (g.bin[n] != ib) continue;
    double w;
    switch (ring::view_angle(t, ib, std::fabs(g.tau[n]), std::fabs(g.dis[n]), &w)) {
      case 1:
        GenFail("bad dis");
        return 0;
      case 2:
        GenFail("bad tau");
        return 0;
    }
    sum += w;
  }
  return static_cast<float>(sum / npoint);
}
