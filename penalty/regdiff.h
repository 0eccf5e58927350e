// Finite differences of a roughness penalty for single-precision images of up
// to three dimensions (x fastest: voxel (x, y, z) at x + nx*(y + ny*z)).
//
// A neighbour is a non-negative linear offset o. First-order differences pair
// voxel j with j - o, second-order ones with j - o and j + o; offset 0 is the
// identity. The differences run along the linear index, so near the end of a
// row they pair voxels of neighbouring rows; only the first o (second order:
// also the last o) positions of the whole array are left out.
//
// K offsets applied to L stacked images of N voxels give N*K*L values: image
// l, offset k at element N*(k + K*l). `power` selects the operator applied:
//    1  C, the differences themselves
//    2  C with every entry squared
//   -1  C with every entry replaced by its absolute value
// (for first order 2 and -1 are the same operator).
//
// Every function returns 1 on success and 0 after a FAIL line on standard
// error. Output arrays must not share memory with input arrays: an output
// that overlaps its input (out == in included) is refused with status 0 and
// nothing is written. No state is kept; the arrays are the caller's. The functions have
// C linkage, so that C and C++ callers link them alike.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// out[N*K*L] = C in[N*L]. order 1 or 2.
int penalty_diff_forw(float* out, const float* in, int N, const int* offsets, int K, int L, int order, int power);

// out[N*L] = C' in[N*K*L], the exact transpose of penalty_diff_forw with the
// same arguments. The output is overwritten.
int penalty_diff_back(float* out, const float* in, int N, const int* offsets, int K, int L, int order, int power);

// Per-voxel penalty weights from a support mask of nx*ny*nz values (dims[0..ndim-1],
// at most three; missing ones are 1). A dimension of 0 is an empty image:
// status 1, nothing read or written. A negative dimension is refused. wk[N*K], offset k at element N*k. A pair (or, for second
// order, a triple) of voxels straddling an image face gets weight 0; inside,
// the weight is the product of the mask values (second order: the centre
// times the geometric mean of the two neighbours) divided by
// dist^distance_power, dist being the length of the offset's (dx, dy, dz).
//   tight: a pair with a voxel outside the mask weighs 0.
//   leak:  such a pair weighs the square of the mask value that is inside.
int penalty_diff_wk_tight(float* wk, const float* mask, const int* dims, int ndim, const int* offsets, int K,
                          double distance_power, int order);
int penalty_diff_wk_leak(float* wk, const float* mask, const int* dims, int ndim, const int* offsets, int K,
                         double distance_power, int order);

// The potential psi of differences d[NK*L] (L stacks of NK = N*K values, as
// from penalty_diff_forw) and per-difference weights of one stack (NK):
//   gw[i] = wg[i mod NK] * psi'(d[i])        (C' gw is the gradient)
//   cw[i] = wc[i mod NK] * psi'(d[i]) / d[i]  (curvature weight, <= 1; 1 for quad)
//   *value = sum over i of wg[i mod NK] * psi(d[i]), summed in double
// cw (with wc) and value may be null when not wanted. kind: 1 quadratic
// t^2/2; 2 Huber, t^2/2 for |t| <= delta, else delta |t| - delta^2/2;
// 3 hyperbola delta^2 (sqrt (1 + (t/delta)^2) - 1). delta > 0. All in single
// precision except the sum; psi'(0)/0 is taken as 1.
int penalty_potential(float* gw, float* cw, double* value, const float* d, const float* wg, const float* wc,
                      long long NK, int L, int kind, float delta);

// The whole first-order penalty R(x) = sum over l, k, j of
// wg[j + N*k] * psi(d), d = x[j] - x[j - o_k] (j >= o_k) the differences of
// penalty_diff_forw (order 1, power 1), of L stacked images x[N*L], in one
// pass per offset without storing the differences:
//   g[N*L] = C' (wg .* psi'(d))         the gradient of R
//   c[N*L] = |C|' (wc .* psi'(d) / d)   curvature weights taken back (for
//                                       first order |C| = C.^2)
//   *value = R(x), summed in double
// c (with wc) and value may be null when not wanted. kind and delta as for
// penalty_potential. The numbers are those of penalty_diff_forw,
// penalty_potential and penalty_diff_back applied in turn, bit for bit
// (the sums are made in the same order); outputs may not share memory with
// the inputs or with each other (status 0).
int penalty_first_eval(float* g, float* c, double* value, const float* x, int N, const int* offsets, int K, int L,
                       const float* wg, const float* wc, int kind, float delta);

// The penalty along a line, for a line search: with the differences
// d[NK*L] of x and e[NK*L] of a direction (L stacks of NK, as from
// penalty_diff_forw) and the weights wg[NK] of one stack, at the step t
//   *value = sum wg psi(d + t e)             (R(x + t dx))
//   *slope = sum wg psi'(d + t e) e          (its derivative in t)
//   *curv  = sum wg psi'(s)/s e^2, s = d + t e   (a curvature bound of the
//                                            Huber and hyperbola potentials)
// in double, each in position order, without any array written: the
// numbers, bit for bit, of penalty_potential on d + t e (wc = wg) followed
// by the sums of gw e and cw e^2 over all stacks in one run. kind and
// delta as for penalty_potential.
int penalty_line(double* value, double* slope, double* curv, const float* d, const float* e, float t,
                 const float* wg, long long NK, int L, int kind, float delta);

#ifdef __cplusplus
}
#endif
