/*
 * Thin readers over arg_get_int and arg_get_double that turn a failed read into diag_fail under
 * the caller's unit, plus the parsing and angle tables shared by the parallel-beam models.
 * parse_common reads the sizes and the shared keys into a common, check_spacing validates its
 * lengths, preset_common derives the centres and angle tables, and release_common frees those
 * tables. preset_common relies on the sizes and flip_y that parse_common stores, so parse_common
 * must run first.
 */
#include "gensys/sys_parallel.h"

#include <cstdio>

#include "arg/arg.h"
#include "util/diag.h"

namespace par {

// The required readers pass 0 as the default and 0 as the last argument, while the optional
// readers pass def and 2 with chat or 1 without it.
int req_int(const char* unit, int* dest, const char* key, const arg_list* ap) {
  if (!arg_get_int(dest, key, ap, 0, 0)) return diag_fail(unit, __LINE__, "get int %s", key);
  return 1;
}

int opt_int(const char* unit, int* dest, const char* key, const arg_list* ap, int def, int chat) {
  if (!arg_get_int(dest, key, ap, def, chat ? 2 : 1)) return diag_fail(unit, __LINE__, "get int %s", key);
  return 1;
}

int req_double(const char* unit, double* dest, const char* key, const arg_list* ap) {
  if (!arg_get_double(dest, key, ap, 0, 0)) return diag_fail(unit, __LINE__, "get double %s", key);
  return 1;
}

int opt_double(const char* unit, double* dest, const char* key, const arg_list* ap, double def, int chat) {
  if (!arg_get_double(dest, key, ap, def, chat ? 2 : 1)) return diag_fail(unit, __LINE__, "get double %s", key);
  return 1;
}

// ny falls back to nx only when ny_required is false, and the first key that fails to read stops
// the parse.
int parse_common(const char* unit, gen_geom* geom, common& c, const arg_list* ap, int chat, bool ny_required) {
  if (!req_int(unit, &geom->nx, "nx", ap)) return 0;
  if (ny_required ? !req_int(unit, &geom->ny, "ny", ap) : !opt_int(unit, &geom->ny, "ny", ap, geom->nx, chat))
    return 0;
  if (!req_int(unit, &geom->nb, "nb", ap) || !req_int(unit, &geom->na, "na", ap)) return 0;
  // Every array of the matrix and the projector is sized from these.
  if (geom->nx < 1 || geom->ny < 1 || geom->nb < 1 || geom->na < 1 ||
      static_cast<long long>(geom->nx) * geom->ny > INT_MAX || static_cast<long long>(geom->nb) * geom->na > INT_MAX)
    return diag_fail(unit, __LINE__, "bad size nx=%d ny=%d nb=%d na=%d", geom->nx, geom->ny, geom->nb, geom->na);

  // offset_odd is read after offset_even so that it can default to it, and bin_max defaults to the
  // nb just read.
  if (!opt_double(unit, &c.center_x, "center_x", ap, 0, chat) ||
      !opt_double(unit, &c.center_y, "center_y", ap, 0, chat) ||
      !opt_double(unit, &c.offset_even, "offset_even", ap, 0, chat) ||
      !opt_double(unit, &c.offset_odd, "offset_odd", ap, c.offset_even, chat) ||
      !opt_int(unit, &c.bin_min, "bin_min", ap, 0, chat) ||
      !opt_int(unit, &c.bin_max, "bin_max", ap, geom->nb, chat) ||
      !opt_int(unit, &c.flip_y, "flip_y", ap, 1, chat))
    return 0;
  // The bin range bounds every range the model hands out.
  if (c.bin_min < 0 || c.bin_min > geom->nb) return diag_fail(unit, __LINE__, "bin_min %d", c.bin_min);
  // An empty range with bin_min equal to bin_max passes, and so does bin_max equal to nb.
  if (c.bin_max < c.bin_min || c.bin_max > geom->nb) return diag_fail(unit, __LINE__, "bin_max %d", c.bin_max);
  return 1;
}

int check_spacing(const char* unit, const common& c) {
  if (!(c.pixel_size > 0) || !(c.ray_spacing > 0))
    return diag_fail(unit, __LINE__, "pixel_size=%g ray_spacing=%g must be positive", c.pixel_size, c.ray_spacing);
  return 1;
}

int preset_common(const char* unit, gen_geom* geom, common& c, double orbit, double orbit_start) {
  c.wx = (geom->nx - 1) / 2.0;
  c.wy = (geom->ny - 1) / 2.0;
  c.wb = (geom->nb - 1) / 2.0;
  // flip_y is checked here rather than at parse time, and only 1 or -1 is accepted.
  if (c.flip_y != 1 && c.flip_y != -1) return diag_fail(unit, __LINE__, "flip_y = %d ?", c.flip_y);
  if (!preset_angles(&c.angle, &c.cos_a, &c.sin_a, geom->na, orbit, orbit_start))
    return diag_fail(unit, __LINE__, "preset_angles");
  // Negating the sines mirrors each angle vertically; for example, sin 30° becomes -0.5.
  if (c.flip_y == -1)
    for (int ia = 0; ia < geom->na; ++ia) c.sin_a[ia] = -c.sin_a[ia];
  return 1;
}

// Freeing stops at the first table that fails, and the failure is returned as 0 with no message.
int release_common(common& c) {
  if (!gen_free_table(&c.angle, "geom->angle") || !gen_free_table(&c.cos_a, "geom->cos_a") ||
      !gen_free_table(&c.sin_a, "geom->sin_a"))
    return 0;
  return 1;
}

// The note goes straight to stderr and is flushed, and then diag_warn reports it at the caller's
// line.
void warn_outside(const char* unit, int line, int ix, int iy, int ia, double bb, const char* which, int b) {
  std::fprintf(stderr, "\nNote! Pixel outside FOV, ix=%d iy=%d ia=%d bb=%g %s=%d - IGNORING.\n", ix, iy, ia, bb,
               which, b);
  std::fflush(stderr);
  diag_warn(unit, line, "LAST Warning!");
}

}  // namespace par
