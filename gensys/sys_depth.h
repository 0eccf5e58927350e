// Geometry models registered in gen_models.cpp from this family:
//   0  image-domain blur by a point-spread function written in the text
//   1  one-dimensional responses read from a file, one entry per pixel
//   4  parallel-hole collimator: aperture angle of a hole seen from the pixel
//  10  depth-dependent Gaussian detector response from a tabulated CDF
//  12  depth-dependent Gaussian detector response integrated with erf
// and the helpers that models 4, 10 and 12 share (sizes, the rotating
// camera's orbit and its per-angle tables).
#pragma once

#include "gensys/gen_geom.h"

int parse00(gen_geom*, const arg_list*, int);
int preset00(gen_geom*, int, const double*, int);
int bin_support00(int, int, int, gen_geom*);
float weight_value00(int, gen_geom*);
int parse01(gen_geom*, const arg_list*, int);
int preset01(gen_geom*, int, const double*, int);
int bin_support01(int, int, int, gen_geom*);
float weight_value01(int, gen_geom*);
int parse04(gen_geom*, const arg_list*, int);
int preset04(gen_geom*, int, const double*, int);
int bin_support04(int, int, int, gen_geom*);
float weight_value04(int, gen_geom*);
int parse10(gen_geom*, const arg_list*, int);
int preset10(gen_geom*, int, const double*, int);
int bin_support10(int, int, int, gen_geom*);
float weight_value10(int, gen_geom*);
int parse12(gen_geom*, const arg_list*, int);
int preset12(gen_geom*, int, const double*, int);
int bin_support12(int, int, int, gen_geom*);
float weight_value12(int, gen_geom*);

namespace depth {

// Every array of the matrix and the projector is sized from nx, ny, nb, na.
int check_sizes(const char* unit, const gen_geom* geom);
// nx (required), ny (required, or nx), nb and na (required), then the size
// check.
int parse_sizes(const char* unit, gen_geom* geom, const arg_list* ap, int chat, bool ny_required);

// A camera on an elliptical orbit about the rotation centre, with bins
// bin_min <= ib < bin_max in use (models 10 and 12).
struct orbit {
  double orbit, orbit_start;       // degrees
  double center_x, center_y;       // rotation centre relative to the image centre, pixels
  double pixel_size, ray_spacing;
  double ox, oy;                   // half axes of the orbit
  int bin_min, bin_max;
  double wx, wy, wb;               // image and detector centres
  double *angle, *cos_a, *sin_a;   // radians, cosines, sines
  double* camrad;                  // rotation centre to detector, per angle
};

// Reads orbit, orbit_start, center_x, center_y, bin_min, bin_max,
// pixel_size, ray_spacing, obj2det_x (default max(nx, ny), times pixel_size
// when ox_in_length_unit) and obj2det_y (default obj2det_x). Sizes must be
// read before.
int parse_orbit(const char* unit, gen_geom* geom, orbit& o, const arg_list* ap, int chat, bool ox_in_length_unit);
// Centres, angle tables and camrad: the caller's na radii when given, else
// the ellipse 1/sqrt((cos/ox)^2 + (sin/oy)^2), or with the half axes
// exchanged when swap_axes is set.
int preset_orbit(const char* unit, gen_geom* geom, orbit& o, const double* camrad, bool swap_axes);
int release_orbit(orbit& o);

// A bin bound held as a double, converted once it is known to lie in
// [lo, hi] (NaN never does).
inline bool bin_in(double v, int lo, int hi) { return v >= lo && v <= hi; }
// An int for messages about a bound that may lie far outside any range.
int shown_bin(double v);

}  // namespace depth
