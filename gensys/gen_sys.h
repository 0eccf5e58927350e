// System-matrix generation: builds a complete sparse matrix from a geometry
// description (argument-pair text whose "system" key picks a model) and a
// support mask, in two passes over the pixels. The counting pass asks the
// model for every pixel's bin range at every angle and learns the exact
// number of weights; after one allocation of that size the filling pass
// stores them. Zero weights are stored, counted, and removed by sp_final.
//
// Groupings: null or "col" one group per pixel; "row" one group per
// sinogram bin (filled angle by angle, pixels ascending within each row); "bump" one group per
// pixel with a run-length index: for each (support pixel, angle) two bytes,
// the number of bins bmax - bmin and the skip from the end of the previous
// angle's run (bmin for angle 0, nb + bmin - previous bmax after).
#pragma once

#include <cstdint>

struct arg_list;
struct gen_geom;
struct sp_matrix;

// The matrix described by arg, or null. group: null, "col", "row" or
// "bump". The support comes from support_arg, else from the text's "support"
// line; without either, or for a text beginning with "support array", the
// caller's mask support_in (nx*ny bytes) is copied. When support_n is not
// negative it is the byte count of support_in and must equal nx*ny.
// dsc_file names the description file the text came from (or null).
// The caller releases the matrix with sp_free.
sp_matrix* gen_sp_arg(const arg_list* arg, const char* group, const char* support_arg, const char* dsc_file,
                      const unsigned char* support_in, int chat, long support_n = -1);
// The same from a description file on disk.
sp_matrix* gen_sp_dsc(const char* dsc_file, const char* group, const char* support_arg, int chat);

// The two passes for a record whose group_type is set, with the model's
// methods set in geom. When sp->nx and sp->ny are nonzero on entry they are
// the size of mask, which the geometry must not exceed. The number of zero
// weights stored goes to *nzero (if given).
int gen_wt(sp_matrix* sp, int* nzero, const arg_list* arg, const unsigned char* mask, gen_geom* geom, int chat);
// Counting pass: sets nwt, and total, max_wt, min_wt to their start values.
// With counts (ngroup zeroed entries) it also adds the number of weights of
// every group: of each pixel for column grouping, each ray for row grouping.
int gen_count(sp_matrix* sp, const unsigned char* mask, gen_geom* geom, int chat, int32_t* counts = nullptr);
// Filling pass of a column- or row-grouped record whose arrays are
// allocated, whose support is set and whose lengths and offsets hold the
// counts of gen_count. Threads fill disjoint groups (pixels, or the rows of
// their angles), each with its own copy of geom; the matrix is the same bytes
// for any thread count, and the warnings are printed after the threads end,
// in the order one pass would meet them.
int gen_col(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat);
// Threads of the counting and filling passes: n > 0 for n (lowered, with a
// WARN, to thread_cap of util/memory.h: the image rows, or the angles of a
// row-grouped matrix, and four per core), 0 for the default (the processor
// count up to 8, one thread for small matrices). Returns the setting it
// replaces. The counting pass runs its threads silently (gen_quiet) and,
// when a model would have printed or failed, is repeated on one thread, so
// that warnings and failures read exactly as from a single pass.
int gen_set_threads(int nthread);

// Progress of a generation, reported on the thread that called gen_wt
// (never on a worker): the pass ("counting" or "filling"), the share of it
// done (0 to 1) and the seconds it has taken so far; at most one call per
// period and one at the end of each pass (done = 1). The callback may print
// through the interpreter. Set on the calling thread; null for none.
using gen_progress_fn = void (*)(void* ctx, const char* pass, double done, double seconds);
// Sets the callback and its context for generations on this thread, with
// the period in seconds; returns the previous callback.
gen_progress_fn gen_set_progress(gen_progress_fn fn, void* ctx, double period = 2.0);

// Cheap estimate of the number of weights of the matrix a geometry gives:
// the bins of a sample of at most 64 x 64 pixels (those of mask) at up to
// 64 angles, through the model's own bin_support, scaled to all pixels and
// angles (exact when the sample is everything). geom has been parsed and
// preset. The weights counted, as the counting pass counts them: zero
// weights that generation then removes are among them. Prints nothing and
// consumes no once-only warning; -1 when the model fails on a sample pixel
// (generation would report it).
double gen_estimate_nwt(const gen_geom* geom, const unsigned char* mask);
// The same from a geometry text, as gen_sp_arg reads it (support line,
// support_arg, support_in): *nwt weights and *bytes of the matrix buffer
// that generation would return (its peak use is about twice that, the
// matrix and its copy); both NaN when the model fails on a sample pixel.
// 1, or 0 after FAIL lines.
int gen_estimate_arg(const arg_list* arg, const char* group, const unsigned char* support_in, long support_n,
                     double* nwt, double* bytes, int chat);
// Bump grouping: one pass on the calling thread.
int gen_bump(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat);
