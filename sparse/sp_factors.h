// Per-pixel certainty factors and one sweep of paraboloidal-surrogate
// coordinate descent, on a column-grouped system matrix.
//
// wi is a sinogram of statistical weights (ray i = ib + ia·nb, angle
// ia = i div nb); column j of G lists the rays that see pixel j with
// weights g_ij. Messages name the unit "sp,stayman". Status 1 on success.
#pragma once

#include "sparse/sp_matrix.h"

// out[a] = Σ_{i in I_a} g_ij²·wi[i] / Σ_{i in I_a} g_ij² for the na angles a
// (I_a: the rays of angle a in column j), 0 where the denominator is 0. Each
// g² is a single product; both sums are accumulated in double. num and den
// are caller scratch arrays of na doubles. A pixel outside the support gets
// na zeros and a warning.
int sp_stayman_factors(float* out, double* num, double* den, const sp_matrix* sp, int j, const float* wi);
// out[a] = Σ_{i in I_a} g_ij²·wi[i], all in single precision.
int sp_nuyts_factors(float* out, const sp_matrix* sp, int j, const float* wi);

// One coordinate-descent sweep over the pixels j = 0, 1, ... in order,
// skipping pixels outside the support (their xnew is left alone):
//   s       = column j · dqi                     (double)
//   xnew[j] = max(0, x[j] − s / dj[j])           (double, rounded once; NaN → 0)
//   dqi[i] += g_ij·(xnew[j] − x[j])·wi[i]        (the difference in single)
// Each pixel sees dqi as updated by all earlier ones; x is not changed.
// Needs a column-grouped matrix.
int sp_pscd_sweep(float* xnew, const float* x, float* dqi, const float* wi, const float* dj, const sp_matrix* sp);
