// Helpers of the depth-dependent response models: sizes, the orbit keys and
// the per-angle tables of a camera rotating on an ellipse.
#include <algorithm>
#include <climits>
#include <cmath>

#include "arg/arg.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

namespace depth {

// The products are formed in long long, so nx = ny = 50000 (2.5e9 cells) fails here instead of
// wrapping an int; any count below 1 fails as well.
int check_sizes(const char* unit, const gen_geom* geom) {
  if (geom->nx < 1 || geom->ny < 1 || geom->nb < 1 || geom->na < 1 ||
      static_cast<long long>(geom->nx) * geom->ny > INT_MAX || static_cast<long long>(geom->nb) * geom->na > INT_MAX)
    return diag_fail(unit, __LINE__, "bad size nx=%d ny=%d nb=%d na=%d", geom->nx, geom->ny, geom->nb, geom->na);
  return 1;
}

// ny defaults to nx unless ny_required is set, and the first key that fails to read stops the
// parse.
int parse_sizes(const char* unit, gen_geom* geom, const arg_list* ap, int chat, bool ny_required) {
  if (!par::req_int(unit, &geom->nx, "nx", ap)) return 0;
  if (ny_required ? !par::req_int(unit, &geom->ny, "ny", ap) : !par::opt_int(unit, &geom->ny, "ny", ap, geom->nx, chat))
    return 0;
  if (!par::req_int(unit, &geom->nb, "nb", ap) || !par::req_int(unit, &geom->na, "na", ap)) return 0;
  return check_sizes(unit, geom);
}

int parse_orbit(const char* unit, gen_geom* geom, orbit& o, const arg_list* ap, int chat, bool ox_in_length_unit) {
  // bin_max defaults to geom->nb, so the sizes must already be parsed, and ray_spacing is read
  // after pixel_size because it defaults to it.
  if (!par::opt_double(unit, &o.orbit, "orbit", ap, 180, chat) ||
      !par::opt_double(unit, &o.orbit_start, "orbit_start", ap, 0, chat) ||
      !par::opt_double(unit, &o.center_x, "center_x", ap, 0, chat) ||
      !par::opt_double(unit, &o.center_y, "center_y", ap, 0, chat) ||
      !par::opt_int(unit, &o.bin_min, "bin_min", ap, 0, chat) ||
      !par::opt_int(unit, &o.bin_max, "bin_max", ap, geom->nb, chat) ||
      !par::opt_double(unit, &o.pixel_size, "pixel_size", ap, 1, chat) ||
      !par::opt_double(unit, &o.ray_spacing, "ray_spacing", ap, o.pixel_size, chat))
    return 0;
  // The bin range bounds every range the model hands out.
  if (o.bin_min < 0 || o.bin_min > geom->nb) return diag_fail(unit, __LINE__, "bin_min %d", o.bin_min);
  // An empty bin range with bin_min equal to bin_max is accepted.
  if (o.bin_max < o.bin_min || o.bin_max > geom->nb) return diag_fail(unit, __LINE__, "bin_max %d", o.bin_max);
  // The negated tests reject NaN as well as zero and negative values.
  if (!(o.pixel_size > 0) || !(o.ray_spacing > 0))
    return diag_fail(unit, __LINE__, "pixel_size=%g ray_spacing=%g must be positive", o.pixel_size, o.ray_spacing);
  // With nx = 128, ny = 64 and pixel_size 0.5, the default is 64 when ox_in_length_unit is set and
  // 128 when it is not.
  const double ox_default = std::max(geom->nx, geom->ny) * (ox_in_length_unit ? o.pixel_size : 1);
  if (!par::opt_double(unit, &o.ox, "obj2det_x", ap, ox_default, chat) ||
      !par::opt_double(unit, &o.oy, "obj2det_y", ap, o.ox, chat))
    return 0;
  if (!(o.ox > 0) || !(o.oy > 0))
    return diag_fail(unit, __LINE__, "obj2det_x=%g obj2det_y=%g must be positive", o.ox, o.oy);
  return 1;
}

int preset_orbit(const char* unit, gen_geom* geom, orbit& o, const double* camrad, bool swap_axes) {
  const int na = geom->na;
  // Centres lie between the middle pixels, so nx = 128 gives wx = 63.5; center_x is not added to
  // them here.
  o.wx = (geom->nx - 1) / 2.0;
  o.wy = (geom->ny - 1) / 2.0;
  o.wb = (geom->nb - 1) / 2.0;
  if (!preset_angles(&o.angle, &o.cos_a, &o.sin_a, na, o.orbit, o.orbit_start))
    return diag_fail(unit, __LINE__, "preset_angles");
  o.camrad = static_cast<double*>(io_mem_alloc(na, sizeof(double), unit, __LINE__, "geom->camrad"));
  if (!o.camrad) return diag_fail(unit, __LINE__, "io_mem_alloc(%d,%d)", na, static_cast<int>(sizeof(double)));
  // Given radii are copied only after each one is checked to be finite.
  if (camrad) {
    for (int ia = 0; ia < na; ++ia) {
      if (!std::isfinite(camrad[ia])) return diag_fail(unit, __LINE__, "camrad[%d]=%g", ia, camrad[ia]);
      o.camrad[ia] = camrad[ia];
    }
    return 1;
  }
  // With ox = 2 and oy = 1 at 90° (cos 0, sin 1), camrad is 1/sqrt(0 + 1) = 1, or 2 when swap_axes
  // is set.
  const double ax = swap_axes ? o.oy : o.ox, ay = swap_axes ? o.ox : o.oy;
  for (int ia = 0; ia < na; ++ia) {
    const double c = o.cos_a[ia] / ax, s = o.sin_a[ia] / ay;
    o.camrad[ia] = 1 / std::sqrt(c * c + s * s);
  }
  return 1;
}

// This returns 1 only if all four frees succeed, and the chain stops at the first one that fails.
int release_orbit(orbit& o) {
  return gen_free_table(&o.angle, "geom->angle") && gen_free_table(&o.cos_a, "geom->cos_a") &&
         gen_free_table(&o.sin_a, "geom->sin_a") && gen_free_table(&o.camrad, "geom->camrad");
}

// NaN and values at or below INT_MIN give INT_MIN, and values at or above INT_MAX give INT_MAX.
// Values in between are truncated toward zero, so -2.7 gives -2.
int shown_bin(double v) {
  if (!(v > INT_MIN)) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace depth
