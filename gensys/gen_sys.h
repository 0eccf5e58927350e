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
// Threads of the filling pass: n > 0 for exactly n, 0 for the default (the
// processor count, one thread for small matrices). Returns the setting it
// replaces. For comparisons and measurements.
int gen_set_threads(int nthread);
// Bump grouping: one pass on the calling thread.
int gen_bump(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat);
