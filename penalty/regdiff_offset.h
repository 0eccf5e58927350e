// The building blocks of regdiff.h, exposed for its own tests: one routine
// per (order, operator) that differences one image along one offset, and the
// split of a linear offset into voxel steps.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Forward routines: d[N] from x[N] along offset o. Valid positions are
// n = o .. N-1 (first order) and n = o .. N-o-1 (second order); every other
// output position is set to zero, so with no valid position (o >= N, or
// second order with N < 2*o) the whole output is zero.
//   diff1_forw1:    d[n] = x[n] - x[n-o]
//   diff1_forw2:    d[n] = x[n] + x[n-o]               (squared and absolute C)
//   diff2_forw1:    d[n] = 2*x[n] - x[n-o] - x[n+o]
//   diff2_forw2:    d[n] = 4*x[n] + x[n-o] + x[n+o]    (squared C)
//   diff2_forw_abs: d[n] = 2*x[n] + x[n-o] + x[n+o]    (absolute C)
void penalty_diff1_forw1_offset(float* d, const float* x, int o, int N);
void penalty_diff1_forw2_offset(float* d, const float* x, int o, int N);
void penalty_diff2_forw1_offset(float* d, const float* x, int o, int N);
void penalty_diff2_forw2_offset(float* d, const float* x, int o, int N);
void penalty_diff2_forw_abs_offset(float* d, const float* x, int o, int N);

// Back routines: the transposes, adding y[N] into x[N] over the same valid
// positions; positions outside them are left untouched.
void penalty_diff1_back1_offset(float* x, const float* y, int o, int N);
void penalty_diff1_back2_offset(float* x, const float* y, int o, int N);
void penalty_diff2_back1_offset(float* x, const float* y, int o, int N);
void penalty_diff2_back2_offset(float* x, const float* y, int o, int N);
void penalty_diff2_back_abs_offset(float* x, const float* y, int o, int N);

// Splits offset o >= 0 of an nx x ny x nz image into steps with
// o = dx + nx*dy + nx*ny*dz and each step shorter than half its dimension
// (|dx| < max(1, nx/2), ...). Fails when no such split exists; warns (and
// succeeds) when a step is longer than one voxel.
int penalty_diff_dxyz(int o, int nx, int ny, int nz, int* dx, int* dy, int* dz);

#ifdef __cplusplus
}
#endif
