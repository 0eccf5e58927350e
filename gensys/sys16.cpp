// Model 16: as model 15 on an arc detector (the ray of bin u leaves at angle
// u ds/sdd), with channel offset, rotation centre and integer flips; pixels
// outside the source-to-detector span get no bins. See sys_fan_impl.h.
#include "gensys/sys_fan_impl.h"

int parse16(gen_geom* geom, const arg_list* ap, int chat) {
  return fan::parse<16>(geom, ap, chat, weight_value16_line);
}
int preset16(gen_geom* geom, int stage, const double* camrad, int chat) {
  return fan::preset<16>(geom, stage, camrad, chat);
}
int bin_support16(int ix, int iy, int ia, gen_geom* geom) { return fan::bin_support<16>(ix, iy, ia, geom); }
float weight_value16(int ib, gen_geom* geom) { return fan::weight_strip<16>(ib, geom); }
float weight_value16_line(int ib, gen_geom* geom) { return fan::weight_line<16>(ib, geom); }
