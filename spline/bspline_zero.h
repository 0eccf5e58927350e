// Interpolating B-spline coefficients of an image that is zero outside its
// support. For degree n the coefficients c satisfy, along every line,
//   s[k] = sum_j c[j] b_n(k - j)   for all integers k,
// where the samples s are continued by zeros on both sides. The inverse of
// the sampled B-spline is a product of first-order recursive filters, one
// causal and one anti-causal pair per pole z (|z| < 1), with the gain
// prod (1 - z)(1 - 1/z). The image is filtered separably: rows (x), then
// columns (y), then slices (z, only for nz > 1).
//
// Image layout: nx * ny * nz single-precision values, x fastest, voxel
// (x, y, z) at x + nx*(y + ny*z). Each line is filtered in a double buffer
// and written back rounded to single precision.
#pragma once

#include <cstddef>

// Receives the messages of a failing conversion ("Invalid spline degree\n",
// "Row allocation failed\n", ...). Null prints them on standard output.
using SplineMessage = void (*)(const char* text);

// Boundary tolerance: the double-precision machine epsilon.
inline constexpr double kSplineTolerance = 2.220446049250313e-16;

// Poles of the degree-`degree` prefilter into poles[0..1]; returns their
// number (1 for degrees 2 and 3, 2 for degrees 4 and 5), 0 for any other
// degree.
int SplinePoles(int degree, double poles[2]);

// Converts the line c[0..N-1] in place with the given poles (1 to 8 of
// them, each with 0 < |z| < 1). Lines of fewer than two samples are left as
// they are.
void ConvertToInterpolationCoefficientsZero(double* c, std::ptrdiff_t N, const double* poles, int npoles,
                                            double tolerance);

// Copies between the image and a double line: a row runs along x at (y, z),
// a column along y at (x, z) with stride nx, a slice along z at (x, y) with
// stride nx*ny.
void GetRow(const float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t y, std::ptrdiff_t z,
            double* line);
void PutRow(float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t y, std::ptrdiff_t z,
            const double* line);
void GetColumn(const float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t x, std::ptrdiff_t z,
               double* line);
void PutColumn(float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t x, std::ptrdiff_t z,
               const double* line);
void GetSlice(const float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t nz, std::ptrdiff_t x,
              std::ptrdiff_t y, double* line);
void PutSlice(float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t nz, std::ptrdiff_t x,
              std::ptrdiff_t y, const double* line);

// Converts the image in place. Returns 0 on success and non-zero on failure
// (a degree other than 2..5, or a line buffer that cannot be allocated),
// after passing the reason to `message`. Images with an empty dimension are
// left untouched.
int SamplesToCoefficientsZero(float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t nz, int degree,
                              SplineMessage message = nullptr);
