// Model 17: fan beam on a flat detector, the trapezoid of the projected
// corners with two heights: it rises to the chord along the ray through the
// corner at tau2, falls from the chord along the ray through the corner at
// tau3, and its top runs linearly between the two. Like model 15 the bins
// stay put when the source is offset, and a pixel behind the source or beyond
// the detector stops generation. See sys_fan_impl.h.
#include "gensys/sys_fan_impl.h"

int parse17(gen_geom* geom, const arg_list* ap, int chat) {
  return fan::parse<17>(geom, ap, chat, weight_value17_line);
}
int preset17(gen_geom* geom, int stage, const double* camrad, int chat) {
  return fan::preset<17>(geom, stage, camrad, chat);
}
int bin_support17(int ix, int iy, int ia, gen_geom* geom) { return fan::bin_support<17>(ix, iy, ia, geom); }
float weight_value17(int ib, gen_geom* geom) { return fan::weight_strip<17>(ib, geom); }
float weight_value17_line(int ib, gen_geom* geom) { return fan::weight_line<17>(ib, geom); }
