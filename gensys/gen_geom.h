// Geometry models: the four-method interface every model implements, the
// record they share, the table that registers all nineteen of them, and the
// helpers several models use (angle lists, the footprint of a square pixel).
//
// A model turns a scanner description into system-matrix weights g(i, j),
// pixel j = (ix, iy), ray i = (ib, ia). Its methods, always called in this
// order on one record:
//   parse(geom, arg, chat)            once: reads the model's keys, sets nx,
//                                     ny, nb, na and scale
//   preset(geom, 0, camrad, chat)     once: builds the per-angle tables
//   bin_support(ix, iy, ia, geom)     any number of times: sets the bin range
//                                     [bmin, bmax) of one pixel and angle,
//                                     with 0 <= bmin <= bmax <= nb
//   weight_value(ib, geom)            for ib = bmin .. bmax-1 in order: the
//                                     weight of one bin (before scale)
//   preset(geom, 1, camrad, chat)     once: releases the tables
// bin_support and weight_value write into the record, so one record serves
// one thread; threads copy the record (a plain copy) and share the tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <new>
#include <type_traits>

struct arg_list;
struct gen_geom;

using gen_parse_fn = int (*)(gen_geom* geom, const arg_list* arg, int chat);
using gen_preset_fn = int (*)(gen_geom* geom, int stage, const double* camrad, int chat);
using gen_bin_support_fn = int (*)(int ix, int iy, int ia, gen_geom* geom);
using gen_weight_value_fn = float (*)(int ib, gen_geom* geom);

// Room for the fields of the largest model.
inline constexpr size_t gen_geom_model_bytes = 4096;

struct gen_geom {
  gen_parse_fn parse;                // may be null
  gen_preset_fn preset;              // may be null
  gen_bin_support_fn bin_support;
  gen_weight_value_fn weight_value;  // parse may replace it
  int bmin, bmax;                    // current bin range
  int nx, ny, nb, na;
  double scale;                      // factor the caller applies to every weight
  alignas(alignof(std::max_align_t)) unsigned char model[gen_geom_model_bytes];
};

// The model's own fields inside the record. M must be a plain record (it is
// copied bytewise between threads and starts out zero-filled).
template <class M>
inline M& gen_geom_fields(gen_geom* geom) {
  static_assert(sizeof(M) <= gen_geom_model_bytes, "model fields do not fit the geometry record");
  static_assert(std::is_trivially_copyable_v<M> && std::is_trivially_default_constructible_v<M>);
  return *std::launder(reinterpret_cast<M*>(geom->model));
}

// One registered model. Models whose methods are null are known by number
// but not built into this version; gen_geom_method refuses them by name.
struct gen_model {
  int number;
  const char* unit;  // "sys00" .. "sys18": the unit its reports name
  const char* kind;  // one line for help texts
  gen_parse_fn parse;
  gen_preset_fn preset;
  gen_bin_support_fn bin_support;
  gen_weight_value_fn weight_value;
};
inline constexpr int gen_model_count = 19;
extern const gen_model gen_models[gen_model_count];

// Sets the four method slots of a zero-filled record for model system_type.
int gen_geom_method(gen_geom* geom, int system_type);
// Lists the models (number, unit, kind, and whether this build has it).
void gen_geom_help(FILE* stream);

// Silent passes. A thread that runs bin_support for the generator's threaded
// counting pass or for a size estimate sets gen_quiet::on: the model then
// prints nothing, leaves its once-only warnings armed and sets
// gen_quiet::heard instead. When heard, the generator repeats the pass on
// one thread, which prints exactly what a single pass prints. Every warning
// and failure a bin_support can print goes through gen_speaks (GenWarn,
// GenFail, gen_once).
struct gen_quiet {
  static inline thread_local bool on = false;
  static inline thread_local bool heard = false;
};

// True when a model may print now; false in a silent pass, noting that it
// would have printed.
inline bool gen_speaks() {
  if (!gen_quiet::on) return true;
  gen_quiet::heard = true;
  return false;
}

// Fail and Warn of util/diag.h that stay silent in a silent pass (GenFail
// still returns 0).
#define GenFail(...) (gen_speaks() ? Fail(__VA_ARGS__) : 0)
#define GenWarn(...) (gen_speaks() ? Warn(__VA_ARGS__) : void())

// Warning that a method prints at most once while the module stays loaded.
// Several projector threads may reach it at once: the test-and-clear is
// atomic, so exactly one of them prints. A silent pass never clears it.
class gen_once {
 public:
  bool first() { return gen_speaks() && armed_.exchange(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> armed_{true};
};

// Calls the model's release stage, preset(geom, 1, ...), once on every way
// out after parse has run, so that tables built before a failure are not
// leaked. release() runs it early and returns its status.
struct gen_preset_release {
  gen_geom* geom;
  int chat;
  bool armed = true;
  int release() {
    armed = false;
    return geom->preset ? geom->preset(geom, 1, nullptr, chat) : 1;
  }
  ~gen_preset_release() {
    if (armed) release();
  }
};

// ---- helpers shared by the models (unit "gen-sub") ----

// na angles in degrees: the numbers of the text's "angles" line, else
// ia*orbit/na + orbit_start with "orbit" (180) and "orbit_start" (0).
// Tracked block named "angles", or null.
double* get_angles(const arg_list* arg, int na, int chat);

// Fills *angle (radians), *cos_a and *sin_a for na angles. *angle may
// already hold na angles in degrees (converted in place); otherwise it is
// allocated and filled with ia*orbit/na + orbit_start. Exactly 0, 90, 180
// and 270 degrees get exact cosines and sines.
int preset_angles(double** angle, double** cos_a, double** sin_a, int na, double orbit, double orbit_start);

// Footprint of a unit square pixel under parallel projection at angle
// theta, with c = |cos theta|, s = |sin theta|: a trapezoid of height
// length = 1/max(c, s), flat for |r| <= dcrit = |c - s|/2 and falling to 0 at
// |r| = dmax = (c + s)/2. Multiples of 90 degrees get the exact box,
// dcrit = dmax = 1/2.
void ray_setup(double* length, double* dmax, double* dcrit, double angle);
// ray_setup for each of na angles (radians) into three new tracked arrays.
int preset_boxes(double** length, double** dmax, double** dcrit, const double* angle, int na);
// Height of the footprint at distance r >= 0 from its centre; half the
// height on the edge of a box (r = dcrit = dmax), which the neighbouring
// pixel shares.
double ray_length(double r, double length, double dmax, double dcrit);
// Integral of the footprint over [a, b].
double ray_int(double a, double b, double length, double dmax, double dcrit);

// The record's scale as the generator and the projector take it: 0 fails
// with "scale = 0" and a value that is not finite with "scale = inf" (or
// nan), reported under the caller's unit and line; a negative one warns.
int gen_check_scale(const char* unit, int line, double scale);

// Frees a tracked table and nulls the pointer (a null pointer is fine).
int gen_free_table(double** table, const char* name);

// ---- the models of this build ----
int parse02(gen_geom*, const arg_list*, int);
int preset02(gen_geom*, int, const double*, int);
int bin_support02(int, int, int, gen_geom*);
float weight_value02(int, gen_geom*);
int parse05(gen_geom*, const arg_list*, int);
int preset05(gen_geom*, int, const double*, int);
int bin_support05(int, int, int, gen_geom*);
float weight_value05(int, gen_geom*);
int parse09(gen_geom*, const arg_list*, int);
int preset09(gen_geom*, int, const double*, int);
int bin_support09(int, int, int, gen_geom*);
float weight_value09(int, gen_geom*);
int parse11(gen_geom*, const arg_list*, int);
int preset11(gen_geom*, int, const double*, int);
int bin_support11(int, int, int, gen_geom*);
float weight_value11(int, gen_geom*);
