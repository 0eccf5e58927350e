// Delay-and-sum of a sampled function and its transpose, in single precision
// with sums held in double:
//
//   forward  y[n + m*Ny] = sum_k x[k] * h[n - d[k + m*Nx]]      n < Ny, m < Nm
//   back     x[k] = sum_m sum_n h[n - d[k + m*Nx]] * y[n + m*Ny]
//
// taking only terms with 0 <= n - d <= Nh-1. Delays are truncated towards
// zero; a delay that places h wholly outside [0, Ny) — including one that is
// not finite or beyond any integer range — contributes nothing.
#pragma once

#include <cstddef>

// y (Ny*Nm values) is overwritten.
void delaysum1_forw(float* y, const float* h, std::ptrdiff_t Nh, const float* d, std::ptrdiff_t Nx,
                    std::ptrdiff_t Nm, const float* x, std::ptrdiff_t Ny);

// x (Nx values) is overwritten.
void delaysum1_back(float* x, const float* h, std::ptrdiff_t Nh, const float* d, std::ptrdiff_t Nx,
                    std::ptrdiff_t Nm, const float* y, std::ptrdiff_t Ny);
