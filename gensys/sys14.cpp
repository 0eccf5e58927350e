// Model 14: as model 13 on an arc detector centred on the source: a corner
// seen at ray angle atan(q) lands at tau = (sdd/ds) atan(q). Strip integrals
// take "scale" 0; the orbit defaults to a full turn. See sys_fan_impl.h.
#include "gensys/sys_fan_impl.h"

int parse14(gen_geom* geom, const arg_list* ap, int chat) {
  return fan::parse<14>(geom, ap, chat, weight_value14_line);
}
int preset14(gen_geom* geom, int stage, const double* camrad, int chat) {
  return fan::preset<14>(geom, stage, camrad, chat);
}
int bin_support14(int ix, int iy, int ia, gen_geom* geom) { return fan::bin_support<14>(ix, iy, ia, geom); }
float weight_value14(int ib, gen_geom* geom) { return fan::weight_strip<14>(ib, geom); }
float weight_value14_line(int ib, gen_geom* geom) { return fan::weight_line<14>(ib, geom); }
