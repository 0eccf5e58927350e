// What the four parallel-beam models (2, 5, 9, 11) share: the common keys,
// the image and detector centres, the angle tables with the "flip_y" sign,
// and the once-per-module warning text of a pixel outside the detector.
//
// Projected position of the centre of pixel (ix, iy) at angle ia, in pixels:
//   p = (ix - wx - center_x) cos_a[ia] + (wy - iy - center_y) sin_a[ia]
// with wx = (nx-1)/2, wy = (ny-1)/2; bins are counted from wb = (nb-1)/2.
// Even angles are shifted by offset_even bins, odd angles by offset_odd.
#pragma once

#include <climits>
#include <cmath>

#include "gensys/gen_geom.h"

namespace par {

struct common {
  double pixel_size, ray_spacing;
  double center_x, center_y;
  double offset_even, offset_odd;  // bins
  int bin_min, bin_max;            // bins used: bin_min <= ib < bin_max
  int flip_y;                      // +1, or -1 to mirror the image rows
  double wx, wy, wb;
  double *angle, *cos_a, *sin_a;   // radians, and their cosines and sines
};

// Key lookups that report "get int %s" / "get double %s" under the model's
// unit. Optional keys announce their default when chat is nonzero.
int req_int(const char* unit, int* dest, const char* key, const arg_list* ap);
int opt_int(const char* unit, int* dest, const char* key, const arg_list* ap, int def, int chat);
int req_double(const char* unit, double* dest, const char* key, const arg_list* ap);
int opt_double(const char* unit, double* dest, const char* key, const arg_list* ap, double def, int chat);

// Reads nx, ny (required or defaulting to nx), nb, na, center_x, center_y,
// offset_even, offset_odd, bin_min, bin_max and flip_y, and checks that the
// sizes and the bin range are usable.
int parse_common(const char* unit, gen_geom* geom, common& c, const arg_list* ap, int chat, bool ny_required);
// pixel_size and ray_spacing must be positive.
int check_spacing(const char* unit, const common& c);

// Centres and angle tables. c.angle may already hold na angles in degrees;
// otherwise they are ia*orbit/na + orbit_start. flip_y -1 negates sin_a.
int preset_common(const char* unit, gen_geom* geom, common& c, double orbit, double orbit_start);
int release_common(common& c);

inline double offset_of(const common& c, int ia) { return ia % 2 ? c.offset_odd : c.offset_even; }

// Bin number from a bin position, kept far inside the int range so that a
// wild position (or NaN) lands outside every bin range instead of
// overflowing the conversion.
inline int to_bin(double v) {
  constexpr double lim = 1 << 30;
  if (!(v > -lim)) return -(1 << 30);
  if (v > lim) return 1 << 30;
  return static_cast<int>(v);
}

inline void empty_range(gen_geom* geom) { geom->bmin = geom->bmax = 0; }

// The two-part warning of models 2 and 11: a raw line on standard error,
// then WARN "LAST Warning!".
void warn_outside(const char* unit, int line, int ix, int iy, int ia, double bb, const char* which, int b);

}  // namespace par
