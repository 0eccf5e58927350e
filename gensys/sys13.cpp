// Model 13: fan beam on a flat detector. The four corners of the pixel are
// projected from the source onto the detector, tau = (sdd/ds) q, and the
// footprint is the trapezoid through them, of one height per pixel and angle:
// the chord of the unit pixel along the ray through its centre. Bins get the
// trapezoid integrated over their strip, or its value at their centre when
// "strip_width" is 0. The geometry is described in sys_fan_impl.h.
#include "gensys/sys_fan_impl.h"

int parse13(gen_geom* geom, const arg_list* ap, int chat) {
  return fan::parse<13>(geom, ap, chat, weight_value13_line);
}
int preset13(gen_geom* geom, int stage, const double* camrad, int chat) {
  return fan::preset<13>(geom, stage, camrad, chat);
}
int bin_support13(int ix, int iy, int ia, gen_geom* geom) { return fan::bin_support<13>(ix, iy, ia, geom); }
float weight_value13(int ib, gen_geom* geom) { return fan::weight_strip<13>(ib, geom); }
float weight_value13_line(int ib, gen_geom* geom) { return fan::weight_line<13>(ib, geom); }
