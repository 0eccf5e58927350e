// Model 15: fan beam on a flat detector that stays put when the source is
// offset (the bin reference moves with source_offset/ds). The trapezoid of
// the projected corners gets a height per bin, the chord of the unit pixel
// along the ray through that bin's centre. A pixel behind the source or
// beyond the detector stops generation. See sys_fan_impl.h.
#include "gensys/sys_fan_impl.h"

int parse15(gen_geom* geom, const arg_list* ap, int chat) {
  return fan::parse<15>(geom, ap, chat, weight_value15_line);
}
int preset15(gen_geom* geom, int stage, const double* camrad, int chat) {
  return fan::preset<15>(geom, stage, camrad, chat);
}
int bin_support15(int ix, int iy, int ia, gen_geom* geom) { return fan::bin_support<15>(ix, iy, ia, geom); }
float weight_value15(int ib, gen_geom* geom) { return fan::weight_strip<15>(ib, geom); }
float weight_value15_line(int ib, gen_geom* geom) { return fan::weight_line<15>(ib, geom); }
