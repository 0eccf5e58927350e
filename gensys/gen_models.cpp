// The one table of geometry models: dispatch, help and tests all walk it.
// A model that is not built into this version keeps null methods here and
// is refused by name.
#include <cstdio>

#include "gensys/gen_geom.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_fan.h"
#include "gensys/sys_ring.h"
#include "util/diag.h"

// Entry k holds model number k, so gen_geom_method can index the table by the system number
// directly, and gen_geom_help lists the entries in number order. An entry with a null bin_support
// or weight_value still appears in the help text but cannot be chosen.
const gen_model gen_models[gen_model_count] = {
    {0, "sys00", "image-domain blur by a point-spread function given in the text", parse00, preset00, bin_support00,
     weight_value00},
    {1, "sys01", "responses read from a file, one entry per pixel, with repeat counts", parse01, preset01,
     bin_support01, weight_value01},
    {2, "sys02", "parallel beam; strip integral (or line integral) of the square pixel's footprint", parse02,
     preset02, bin_support02, weight_value02},
    {3, "sys03", "detector ring with interleaved even and odd angles; subdivided pixels", parse03, preset03,
     bin_support03, weight_value03},
    {4, "sys04", "parallel-hole collimator: aperture angle of the hole seen from the pixel", parse04, preset04,
     bin_support04, weight_value04},
    {5, "sys05", "parallel beam; triangular detector response integrated over each bin", parse05, preset05,
     bin_support05, weight_value05},
    {6, "sys06", "detector ring with even and odd angles", parse06, preset06, bin_support06, weight_value06},
    {7, "sys07", "detector ring with even and odd angles and trapezoid footprints", parse07, preset07,
     bin_support07, weight_value07},
    {8, "sys08", "fan beam with elliptical orbit, strip integrals of the footprint", parse08, preset08,
     bin_support08, weight_value08},
    {9, "sys09", "parallel beam; linear interpolation between the two nearest bins", parse09, preset09,
     bin_support09, weight_value09},
    {10, "sys10", "depth-dependent Gaussian detector response from a table, elliptical orbit", parse10, preset10,
     bin_support10, weight_value10},
    {11, "sys11", "parallel beam; nearest bin, weight 1", parse11, preset11, bin_support11, weight_value11},
    {12, "sys12", "depth-dependent Gaussian detector response integrated over each bin", parse12, preset12,
     bin_support12, weight_value12},
    {13, "sys13", "fan beam, flat detector, trapezoid of the projected pixel corners", parse13, preset13,
     bin_support13, weight_value13},
    {14, "sys14", "fan beam, arc detector, trapezoid of the projected pixel corners", parse14, preset14,
     bin_support14, weight_value14},
    {15, "sys15", "fan beam, flat detector; footprint height from each bin's ray", parse15, preset15, bin_support15,
     weight_value15},
    {16, "sys16", "fan beam, arc detector; footprint height from each bin's ray", parse16, preset16, bin_support16,
     weight_value16},
    {17, "sys17", "fan beam, flat detector; two footprint heights", parse17, preset17, bin_support17, weight_value17},
    {18, "sys18", "fan beam, arc detector; two footprint heights", parse18, preset18, bin_support18, weight_value18},
};

// Copies the four method slots from the table entry into the record and returns 1. A number
// outside 0..18, or an entry lacking bin_support or weight_value, returns Fail's status instead
// and leaves the slots untouched.
int gen_geom_method(gen_geom* geom, int system_type) {
  static const char DIAG_UNIT[] = "gen-wt";
  // The range check must come first, because the table is indexed directly with system_type.
  if (system_type < 0 || system_type >= gen_model_count) return Fail("Not implemented %d", system_type);
  const gen_model& m = gen_models[system_type];
  // Callers check parse and preset for null before calling them, as gen_estimate_arg does, so they
  // may be absent. bin_support and weight_value run for every pixel, angle and bin, so either one
  // missing makes the model unusable.
  if (!m.bin_support || !m.weight_value)
    return Fail("geometry model %d (%s: %s) is not available in this version", m.number, m.unit, m.kind);
  // The slots are overwritten without a check. weight_value may later be replaced by the model's
  // own parse, so set these before parse runs.
  geom->parse = m.parse;
  geom->preset = m.preset;
  geom->bin_support = m.bin_support;
  geom->weight_value = m.weight_value;
  return 1;
}

// Prints one tab-indented line per entry: number, unit, kind, and a note when bin_support is null.
// The list is framed by blank lines.
void gen_geom_help(FILE* stream) {
  std::fprintf(stream, "\ngeometry models (key \"system\"):\n");
  for (const gen_model& m : gen_models)
    std::fprintf(stream, "\t%2d %s %s%s\n", m.number, m.unit, m.kind,
                 m.bin_support ? "" : " (not available in this version)");
  std::fprintf(stream, "\n");
}
