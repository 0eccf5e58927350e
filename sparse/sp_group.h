// Group arithmetic: the two kernels every product with a system matrix is
// built from, applied to one group (a row of a row-grouped matrix, a column
// of a column-grouped one), and the whole-matrix sweeps over them.
//
// With row grouping an inner product gives a sinogram element and an
// increment accumulates an image; with column grouping it is the converse.
//
// Precision, the same in every kernel:
//   - inner products and norms: each term (v·x[i], v·v, v·v·w[i],
//     v·x[i]·w[i]) is formed in single precision, widened to double and added
//     to a double accumulator that starts at 0, strictly in entry order;
//   - increments with a coefficient c (a double): out[i] + v·c (or the
//     squared / weighted forms) is evaluated in double from the single
//     operands and rounded to single once, when stored;
//   - increments without a coefficient (adding v or v·v) are single
//     additions.
// The sweeps may work on several groups at once, but never change the order
// of the terms inside a group, so every result equals the plain sequential
// loop bit for bit.
//
// The per-group kernels read index entries as uint32 and values as float
// and carry no bounds checks: they need a row- or column-grouped uint4/float4
// matrix (sp_arith_check) whose index entries lie inside the vectors they
// address, which sp_check_index_range establishes once per matrix. The
// sweeps need only a checked layout (sp_check_layout): they test the entries
// of every group they visit before using them, and fail with the message of
// sp_check_index_range when a group leaves its vector.
#pragma once

#include "sparse/sp_matrix.h"

// Status: 1 when the arithmetic below can be applied to sp (row or column
// grouping, index type uint4, value type float4); otherwise 0 after a FAIL
// line naming what was found. Drivers call it before touching any array.
int sp_arith_check(const sp_matrix* sp);

// ---- per-group kernels (k is the group number) ----
double sp_group_inprod(int k, const sp_matrix* sp, const float* x);                     // Σ v·x[i]
double sp_group_inprod_1(int k, const sp_matrix* sp);                                   // Σ v
double sp_group_norm2(int k, const sp_matrix* sp);                                      // Σ v²
double sp_group_norm2_weighted(int k, const sp_matrix* sp, const float* w);             // Σ v²·w[i]
double sp_group_inprod_wtd(int k, const sp_matrix* sp, const float* x, const float* w);  // Σ v·x[i]·w[i]
// s1 = Σ v·a[i], s2 = Σ v·b[i] in one pass.
void sp_group_inprod_pair(double* s1, double* s2, int k, const sp_matrix* sp, const float* a, const float* b);

void sp_group_inc(float* out, int k, const sp_matrix* sp, double c);   // out[i] += v·c
void sp_group_inc_1(float* out, int k, const sp_matrix* sp);           // out[i] += v
void sp_group_inc2(float* out, int k, const sp_matrix* sp, double c);  // out[i] += v·(c·v)
void sp_group_inc2_1(float* out, int k, const sp_matrix* sp);          // out[i] += v·v
void sp_group_inc_weighted(float* out, int k, const sp_matrix* sp, double c, const float* w);   // += v·c·w[i]
void sp_group_inc2_weighted(float* out, int k, const sp_matrix* sp, double c, const float* w);  // += v·(c·v)·w[i]
// a[i] += v·c1 and b[i] += v·c2 in one pass (matrix first).
void sp_group_inc_pair(const sp_matrix* sp, int k, float* a, float* b, double c1, double c2);

// ---- whole-matrix sweeps over groups k = start, start + inc, ... < ngroup ----
// Support rule: with column grouping a pixel k whose support byte is 0 is
// absent. Each sweep returns a status: 0 after a FAIL line when the matrix
// fails sp_arith_check, or when start < 0 or inc < 1.

// out[k] from the inner product s of group k with in (power 1) or of the
// squared weights with in (power 2); a null in gives the plain sums Σ v or
// Σ v². beta 0 (either sign) stores s; otherwise out[k] + s·beta is evaluated
// in double and rounded once. An absent pixel gets 0 when beta is 0 and
// keeps its value otherwise.
int sp_all_inprod(const sp_matrix* sp, float* out, const float* in, double beta, int power, int start, int inc);
// out += Σ_k in[k]·(group k), or the squared weights with power 2; a null in
// adds the groups themselves. Column grouping skips absent pixels and zero
// coefficients (a NaN coefficient is applied); row grouping applies every
// group, zero coefficients included.
int sp_all_inc(const sp_matrix* sp, float* out, const float* in, int power, int start, int inc);
// out −= Σ_k in[k]·(group k) for every group with in[k] ≠ 0 (NaN included),
// support rule applied; a null in subtracts every group's weights.
int sp_all_dec(const sp_matrix* sp, float* out, const float* in, int start, int inc);
// out[k] = Σ v²·w[i] (Σ v² when w is null); absent pixels get 0.
int sp_all_norm2(const sp_matrix* sp, float* out, const float* w, int start, int inc);
