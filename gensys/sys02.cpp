// Model 2: parallel beam, strip integrals of the square pixel's footprint.
//
// At angle ia a unit pixel projects to a trapezoid (ray_setup) centred at
//   r = (ix - wx) cos + (wy - iy) sin + bin_offset[ia]           (pixels)
// with bin_offset = offset*dr - center_x cos - center_y sin. Bin ib's centre
// lies at (ib - wb)*dr, so with t = (ib - wb)*dr - r the weight is
//   strip_width > 0: integral of the trapezoid over [t - hw*dr, t + hw*dr]
//   strip_width = 0: the trapezoid's height at t (a line integral)
// where dr = ray_spacing/pixel_size and hw = strip_width/ray_spacing/2.
// "tiny" (pixels) leaves out end bins whose strip or ray reaches less than
// tiny into the footprint, unless their weight is at least tiny times the
// largest weight of a bin at that angle.
#include <algorithm>
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys02";

namespace {

struct sys02 {
  par::common c;
  double strip_width, dr, hw, tiny;
  double *p_length, *p_dmax, *p_dcrit, *bin_offset;
  // current pixel and angle
  double r, length, dmax, dcrit;
};

gen_once outside_fov;

// Weight of bin ib for the current pixel and angle, before scale.
double weight_of(const sys02& g, int ib) {
  const double t = (ib - g.c.wb) * g.dr - g.r;
  if (g.hw == 0) return ray_length(std::fabs(t), g.length, g.dmax, g.dcrit);
  return ray_int(t - g.hw * g.dr, t + g.hw * g.dr, g.length, g.dmax, g.dcrit);
}

// The largest weight a pixel can give one bin at the current angle: the
// footprint's height (line integrals) or its integral over a strip centred
// on it.
double largest_weight(const sys02& g) {
  if (g.hw == 0) return g.length;
  return ray_int(-g.hw * g.dr, g.hw * g.dr, g.length, g.dmax, g.dcrit);
}

}  // namespace

int parse02(gen_geom* geom, const arg_list* ap, int chat) {
  sys02& g = gen_geom_fields<sys02>(geom);
  par::common& c = g.c;
  if (!par::parse_common(DIAG_UNIT, geom, c, ap, chat, false)) return 0;
  double scale;
  if (!par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &c.pixel_size, "pixel_size", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &c.ray_spacing, "ray_spacing", ap, c.pixel_size, chat) ||
      !par::opt_double(DIAG_UNIT, &g.strip_width, "strip_width", ap, c.ray_spacing, chat) ||
      !par::opt_double(DIAG_UNIT, &g.tiny, "tiny", ap, 0, chat))
    return 0;
  if (!par::check_spacing(DIAG_UNIT, c)) return 0;
  if (!(g.strip_width >= 0)) return Fail("strip_width=%g negative", g.strip_width);
  c.angle = get_angles(ap, geom->na, chat);
  if (!c.angle) return Fail("geom->angles = get_angles");

  g.dr = c.ray_spacing / c.pixel_size;
  g.hw = g.strip_width / c.ray_spacing / 2;
  if (g.strip_width != 0)
    geom->scale = scale != 0 ? scale * (c.ray_spacing / g.strip_width) / geom->na
                             : c.pixel_size * c.pixel_size / g.strip_width;
  else
    geom->scale = c.pixel_size;  // line integrals in the pixel's unit of length
  if (chat)
    Note("pixel_size=%g ray_spacing=%g strip_width=%g scale=%g", c.pixel_size, c.ray_spacing, g.strip_width,
         geom->scale);
  return 1;
}

int preset02(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys02& g = gen_geom_fields<sys02>(geom);
  par::common& c = g.c;
  const int na = geom->na;
  if (stage == 0) {
    if (!par::preset_common(DIAG_UNIT, geom, c, 180, 0)) return 0;
    if (!preset_boxes(&g.p_length, &g.p_dmax, &g.p_dcrit, c.angle, na)) return Fail("preset_boxes");
    g.bin_offset = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "geom->bin_offset"));
    if (!g.bin_offset) return Fail("io_mem_alloc(%d,%d)", na, static_cast<int>(sizeof(double)));
    for (int ia = 0; ia < na; ++ia)
      g.bin_offset[ia] = par::offset_of(c, ia) * g.dr - c.center_x * c.cos_a[ia] - c.center_y * c.sin_a[ia];
    return 1;
  }
  if (!par::release_common(c) || !gen_free_table(&g.p_length, "geom->p_length") ||
      !gen_free_table(&g.p_dmax, "geom->p_dmax") || !gen_free_table(&g.p_dcrit, "geom->p_dcrit") ||
      !gen_free_table(&g.bin_offset, "geom->bin_offset"))
    return Fail("io_mem_free");
  return 1;
}

int bin_support02(int ix, int iy, int ia, gen_geom* geom) {
  sys02& g = gen_geom_fields<sys02>(geom);
  const par::common& c = g.c;
  g.r = (ix - c.wx) * c.cos_a[ia] + (c.wy - iy) * c.sin_a[ia] + g.bin_offset[ia];
  g.length = g.p_length[ia];
  g.dmax = g.p_dmax[ia];
  g.dcrit = g.p_dcrit[ia];

  // First bin whose strip reaches the footprint's left end.
  const double lo = c.wb - g.hw + (g.r - g.dmax + g.tiny) / g.dr;
  int bmin = par::to_bin(std::ceil(lo));
  if (bmin < c.bin_min || bmin >= c.bin_max) {
    if (outside_fov.first()) par::warn_outside(DIAG_UNIT, __LINE__, ix, iy, ia, lo, "bmin", bmin);
    if (bmin >= c.bin_max) {
      par::empty_range(geom);
      return 1;
    }
    bmin = c.bin_min;
  }
  // One past the last bin whose strip reaches the right end.
  const double hi = c.wb + g.hw + (g.r + g.dmax - g.tiny) / g.dr;
  int bmax = par::to_bin(std::floor(hi)) + 1;
  if (!(c.bin_min < bmax && bmax < c.bin_max)) {
    if (outside_fov.first()) par::warn_outside(DIAG_UNIT, __LINE__, ix, iy, ia, hi, "bmax", bmax);
    if (bmax <= c.bin_min) {
      par::empty_range(geom);
      return 1;
    }
    bmax = c.bin_max;
  }
  // A tolerance wider than the footprint can cross the two ends over.
  if (bmax < bmin) {
    par::empty_range(geom);
    return 1;
  }
  // "tiny" is meant to leave out weights that are small beside what a pixel
  // can give one bin at this angle, not whole rays: a line along a pixel
  // edge meets the box footprint exactly at its end, at half its height (the
  // neighbouring pixel has the other half). A bin that the tolerance left
  // out comes back when its weight is at least tiny times the largest one.
  if (g.tiny > 0) {
    const double keep = g.tiny * largest_weight(g);
    const int b0 = std::max(c.bin_min, par::to_bin(std::ceil(c.wb - g.hw + (g.r - g.dmax) / g.dr)));
    const int b1 = std::min(c.bin_max, par::to_bin(std::floor(c.wb + g.hw + (g.r + g.dmax) / g.dr)) + 1);
    while (bmin > b0 && weight_of(g, bmin - 1) >= keep) --bmin;
    while (bmax < b1 && weight_of(g, bmax) >= keep) ++bmax;
  }
  geom->bmin = bmin;
  geom->bmax = bmax;
  return 1;
}

float weight_value02(int ib, gen_geom* geom) {
  return static_cast<float>(weight_of(gen_geom_fields<sys02>(geom), ib));
}
