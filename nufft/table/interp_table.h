// Table-lookup interpolation on a uniform periodic grid: the interpolation
// step of a non-uniform FFT. The forward kernels interpolate grid values ck
// to M arbitrary locations, the adjoint kernels spread M values onto the
// grid with the conjugate transpose of the same operator.
//
// Complex arrays are split (real part, imaginary part). Locations are in grid
// units and may be any real value; grid indices wrap periodically. For a
// location t the J neighbours are k = koff+1 .. koff+J with
// koff = floor(t - J/2), and the weight of neighbour k is read from the table
// h (J*L+1 entries, centre c = floor(J*L/2), entry c+n at offset n/L):
//   order 0: h[c + floor((t-k)*L + 0.5)]
//   order 1: (1-a) h[c+n] + a h[c+n+1],  p = (t-k)*L, n = floor(p), a = p-n.
// A lookup that falls outside the table (possible only through rounding at
// its very ends) contributes zero; callers reject order 1 with an odd J*L
// and non-finite locations, where that would not be rare.
//
// The 2-D kernels are separable: dimension 2 in the outer loop, dimension 1
// inside; the forward multiplies w2 by the finished inner sum, the adjoint
// spreads w1 * (w2 * f).
//
// The per-column kernels below run on the calling thread. lut_forward and
// lut_adjoint do the same arithmetic for N columns at once on several
// threads, with the same bits for any thread count: forward samples are
// independent and split into ranges; the adjoint finds once the first grid
// row of every sample (rows of dimension 2, or the grid points in 1-D), each
// thread owns a range of rows holding about an equal share of the samples,
// and each row receives its contributions in sample order - the order of
// the one-thread kernel.
#pragma once

#include <cstdint>

// One dimension of a table interpolator: the table (real parts, and
// imaginary parts or null for a real table; J*L+1 entries), J neighbours,
// L entries per grid unit and the grid size K.
struct lut_axis {
  const double* h_r;
  const double* h_i;
  int J, L, K;
};

// ndim (1 or 2) axes; order 0 or 1 (complex tables: 0); t holds M locations
// per dimension (M x ndim, column-major). Forward: the N grids of ck (each
// K1 x K2, K2 = 1 in 1-D, split complex) to the M x N values fm. Adjoint: the
// M x N values f spread onto the N grids ck, which are overwritten. nthread
// >= 1 threads, already capped by the caller. Return 1, or 0 after a FAIL
// line when the working storage cannot be had.
int lut_forward(int ndim, const lut_axis* ax, int order, const double* t, int M, const double* ck_r,
                const double* ck_i, int64_t N, double* fm_r, double* fm_i, int nthread);
int lut_adjoint(int ndim, const lut_axis* ax, int order, const double* t, int M, const double* f_r,
                const double* f_i, int64_t N, double* ck_r, double* ck_i, int nthread);

// ---- one dimension ----
void interp1_table0_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* tm, int M, double* fm_r, double* fm_i);
void interp1_table1_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* tm, int M, double* fm_r, double* fm_i);
void interp1_table0_complex_per(const double* ck_r, const double* ck_i, int K, const double* h_r,
                                const double* h_i, int J, int L, const double* tm, int M, double* fm_r,
                                double* fm_i);
void interp1_table0_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i);
void interp1_table1_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i);
void interp1_table0_complex_per_adj(double* ck_r, double* ck_i, int K, const double* h_r, const double* h_i, int J,
                                    int L, const double* t, int M, const double* f_r, const double* f_i);

// ---- two dimensions; tm is M x 2 column-major (t1 then t2) ----
void interp2_table0_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i);
void interp2_table1_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i);
void interp2_table0_complex_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1_r,
                                const double* h1_i, const double* h2_r, const double* h2_i, int J1, int J2, int L1,
                                int L2, const double* tm, int M, double* fm_r, double* fm_i);
void interp2_table0_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i);
void interp2_table1_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i);
void interp2_table0_complex_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1_r,
                                    const double* h1_i, const double* h2_r, const double* h2_i, int J1, int J2,
                                    int L1, int L2, const double* t, int M, const double* f_r, const double* f_i);
