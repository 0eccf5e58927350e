// Model 18: as model 17 on an arc detector, with channel offset, rotation
// centre and integer flips; pixels outside the source-to-detector span get no
// bins. See sys_fan_impl.h.
#include "gensys/sys_fan_impl.h"

int parse18(gen_geom* geom, const arg_list* ap, int chat) {
  return fan::parse<18>(geom, ap, chat, weight_value18_line);
}
int preset18(gen_geom* geom, int stage, const double* camrad, int chat) {
  return fan::preset<18>(geom, stage, camrad, chat);
}
int bin_support18(int ix, int iy, int ia, gen_geom* geom) { return fan::bin_support<18>(ix, iy, ia, geom); }
float weight_value18(int ib, gen_geom* geom) { return fan::weight_strip<18>(ib, geom); }
float weight_value18_line(int ib, gen_geom* geom) { return fan::weight_line<18>(ib, geom); }
