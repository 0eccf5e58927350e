// Method declarations of the ring geometry models, registered in
// gen_models.cpp, and what the three of them share.
//
// A ring of detectors of radius R (pixels) around the image. At angle a a
// point (x, y) of the image (pixel units, y upward) lies at lateral position
// t = x cos a + y sin a and at e = y cos a - x sin a along the rays. Bin b of
// that angle is the tube between two detector arcs facing each other across
// the ring: the ring positions theta_m .. theta_p (seen from the centre,
// measured from the ray direction) on one side and their mirror image on
// the other, with
//   theta = (b - wb + q/2) dtheta,  theta_p/m = theta +- dtheta/2,
//   dtheta = 2 pi/na, wb = (nb-1)/2, q = ia % 2.
// So the bins' lateral edges R sin(theta) are not equally spaced, and odd
// angles are shifted by half a bin against even ones. For a point at
// lateral distance t and distance d from the centre line (both folded to be
// non-negative; the bins are symmetric), the two detector faces of a bin are
// taken as the chords from (tau1, rad1) to (tau2, rad2) and from
// (tau1, -rad1) to (tau2, -rad2).
#pragma once

#include "gensys/gen_geom.h"

int parse03(gen_geom*, const arg_list*, int);
int preset03(gen_geom*, int, const double*, int);
int bin_support03(int, int, int, gen_geom*);
float weight_value03(int, gen_geom*);
int parse06(gen_geom*, const arg_list*, int);
int preset06(gen_geom*, int, const double*, int);
int bin_support06(int, int, int, gen_geom*);
float weight_value06(int, gen_geom*);
int parse07(gen_geom*, const arg_list*, int);
int preset07(gen_geom*, int, const double*, int);
int bin_support07(int, int, int, gen_geom*);
float weight_value07(int, gen_geom*);

namespace ring {

// The bins of one angle parity; each table has nb entries.
struct tables {
  double *theta, *theta_p, *theta_m;
  double *tau_p, *tau_m;  // lateral edges R sin(theta_p), R sin(theta_m)
  double *rad_p, *rad_m;  // R cos(|theta_p|), R cos(|theta_m|)
  double *tau1, *tau2;    // min and max of |tau_p|, |tau_m|
  double *rad1, *rad2;    // max and min of rad_p, rad_m
  double* slope;          // |tau_p - tau_m| / (|rad_p| + |rad_m|)
  // Model 3: bin lookup by lateral position. The list has n_list entries in
  // all; only entries list_first .. list_last, the ones the image's points
  // can reach, are kept, ib_list[0] holding entry list_first.
  int* ib_list;
  int n_list, list_first, list_last;
};

struct common {
  double pixel_size;
  double R;       // ring radius in pixels
  double dtheta;  // 2 pi/na
  double wx, wy, wb;
  double *angle, *cos_a, *sin_a;
  tables even, odd;
};

inline const tables& of_angle(const common& c, int ia) { return ia % 2 ? c.odd : c.even; }

// Reads nx, ny (required, or defaulting to nx), nb and na and checks that
// they are usable sizes.
int parse_sizes(const char* unit, gen_geom* geom, const arg_list* ap, int chat, bool ny_required);
// pixel_size and the ring radius (text units, read from key) must be
// positive; sets c.R.
int set_radius(const char* unit, common& c, double radius, const char* key);

// Centres, dtheta, both table sets and, with lists, model 3's bin lookup
// (2 ceil(R) entries; entry i holds the last bin b with tau_m[b] < i - R,
// or -1; only the entries that points of the image reach are built). The
// angle tables are the caller's.
int preset_tables(const char* unit, const gen_geom* geom, common& c, bool lists);
// Frees the angle tables and both table sets; null pointers are skipped.
int release(common& c);

// Angle of view W(t, d) of bin ib's detector pair from a point at lateral
// distance t >= 0 and distance d >= 0 from the centre line. Returns 0 with
// *w set, 1 when d > rad2 (the point lies beyond the detector face), 2 when t
// is outside [tau1, tau2] (not in the bin); *w is 0 then.
int view_angle(const tables& t, int ib, double tt, double d, double* w);

}  // namespace ring
