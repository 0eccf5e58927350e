// The table-interpolation kernels as first written, one neighbour at a time
// (bench/nufft/lut_reference.cpp): the benchmark's baseline, and the bits the
// tests hold the present kernels to.
#pragma once

namespace lut_ref {
void interp1_table1_real_per(const double* ck_r, const double* ck_i, int K, const double* h, int J, int L,
                             const double* t, int M, double* fm_r, double* fm_i);
void interp1_table1_real_per_adj(double* ck_r, double* ck_i, int K, const double* h, int J, int L, const double* t,
                                 int M, const double* f_r, const double* f_i);
void interp2_table1_real_per(const double* ck_r, const double* ck_i, int K1, int K2, const double* h1,
                             const double* h2, int J1, int J2, int L1, int L2, const double* tm, int M,
                             double* fm_r, double* fm_i);
void interp2_table1_real_per_adj(double* ck_r, double* ck_i, int K1, int K2, const double* h1, const double* h2,
                                 int J1, int J2, int L1, int L2, const double* t, int M, const double* f_r,
                                 const double* f_i);
}  // namespace lut_ref
