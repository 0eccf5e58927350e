// Field-map gridding: interpolation between a periodic K x K complex grid and
// M sample locations with a separable kernel whose values all come from the
// caller (a table s and per-sample factors px, py).
//
// For sample i and integer offsets jx, jy in -(J-1) .. J the weight is
//   w = wx(jx) * wy(jy),  wx(j) = s[|j|] * px_i^j,  wy(j) = s[|j|] * py_i^j,
// with positive powers formed by repeated multiplication by px_i and negative
// ones by repeated multiplication by 1/px_i (computed once per sample). The
// grid point of an offset is
//   r = (int)(K + kx_i + jx) % K,  c = (int)(K + ky_i + jy) % K,
// the sum formed in double and truncated, element (r, c) at r + K*c.
//
// Offsets are visited jy outer, jx inner, each in the order
//   0, +1, -1, +2, -2, ..., +(J-1), -(J-1), +J,
// which fixes the order of the floating-point sums.
//
// The forward direction sums w * G(r, c) into sample i; the adjoint adds
// w * V_i to G(r, c), so the two are exact transposes. Complex data are split
// (real part, imaginary part); weights are real.
#pragma once

enum class GridDirection { forward, adjoint };

// Runs one direction over all M samples. forward: in = grid (K*K values),
// out = samples (M values, overwritten). adjoint: in = samples (M values),
// out = grid (K*K values, accumulated into; the caller zeroes it).
// Preconditions (checked by the callers with fmg_locations_ok and the array
// lengths): J >= 1, K >= 1, M >= 0, s holds J+1 values, kx, ky, px, py hold
// M values and every location is in range. Allocates 2J indices and weights
// of work space (std::bad_alloc when that fails).
template <GridDirection D>
void dogridding(const double* in_r, const double* in_i, double* out_r, double* out_i, int J, const double* kx,
                const double* ky, int K, int M, const double* px, const double* py, const double* s);

extern template void dogridding<GridDirection::forward>(const double*, const double*, double*, double*, int,
                                                       const double*, const double*, int, int, const double*,
                                                       const double*, const double*);
extern template void dogridding<GridDirection::adjoint>(const double*, const double*, double*, double*, int,
                                                       const double*, const double*, int, int, const double*,
                                                       const double*, const double*);

// 1 when every one of the M locations k (name "kx" or "ky" in the FAIL line)
// gives grid indices inside 0 .. K-1 for all offsets -(J-1) .. J: finite,
// K + k - (J-1) >= 0 and K + k + J < 2^31 (the sums are truncated to int).
int fmg_locations_ok(const double* k, int M, int K, int J, const char* name);
