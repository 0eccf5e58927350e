// Method declarations of the fan-beam geometry models, registered in
// gen_models.cpp. A point source and a detector rotate together about the
// rotation centre; each bin's ray runs from the source to that bin.
//   8   the parallel-beam pixel footprint, magnified and tilted by the fan
//   13  flat detector, trapezoid of the projected pixel corners, one height
//       per pixel and angle (ray through the pixel centre)
//   14  as 13 on an arc detector
//   15  flat detector, height from the ray through each bin centre
//   16  as 15 on an arc detector
//   17  flat detector, two heights from the rays through the middle corners
//   18  as 17 on an arc detector
// Models 13 to 18 compute line integrals when "strip_width" is 0: their
// parse then puts the *_line weight function into the weight_value slot.
#pragma once

#include "gensys/gen_geom.h"

int parse08(gen_geom*, const arg_list*, int);
int preset08(gen_geom*, int, const double*, int);
int bin_support08(int, int, int, gen_geom*);
float weight_value08(int, gen_geom*);

int parse13(gen_geom*, const arg_list*, int);
int preset13(gen_geom*, int, const double*, int);
int bin_support13(int, int, int, gen_geom*);
float weight_value13(int, gen_geom*);
float weight_value13_line(int, gen_geom*);

int parse14(gen_geom*, const arg_list*, int);
int preset14(gen_geom*, int, const double*, int);
int bin_support14(int, int, int, gen_geom*);
float weight_value14(int, gen_geom*);
float weight_value14_line(int, gen_geom*);

int parse15(gen_geom*, const arg_list*, int);
int preset15(gen_geom*, int, const double*, int);
int bin_support15(int, int, int, gen_geom*);
float weight_value15(int, gen_geom*);
float weight_value15_line(int, gen_geom*);

int parse16(gen_geom*, const arg_list*, int);
int preset16(gen_geom*, int, const double*, int);
int bin_support16(int, int, int, gen_geom*);
float weight_value16(int, gen_geom*);
float weight_value16_line(int, gen_geom*);

int parse17(gen_geom*, const arg_list*, int);
int preset17(gen_geom*, int, const double*, int);
int bin_support17(int, int, int, gen_geom*);
float weight_value17(int, gen_geom*);
float weight_value17_line(int, gen_geom*);

int parse18(gen_geom*, const arg_list*, int);
int preset18(gen_geom*, int, const double*, int);
int bin_support18(int, int, int, gen_geom*);
float weight_value18(int, gen_geom*);
float weight_value18_line(int, gen_geom*);
