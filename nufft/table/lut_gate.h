// What the four table-interpolation gateways share. These plug-ins never
// raise an interpreter error: a failure is shown by having the interpreter
// evaluate sprintf('fail: "<reason>"'), and the call returns normally.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "mex.h"

namespace lut {

// Shows `reason` through the fail expression (single quotes doubled).
inline void fail_expr(const char* reason) {
  std::string expr = "sprintf('fail: \"";
  for (const char* p = reason; *p; ++p) {
    if (*p == '\'') expr += '\'';
    expr += *p;
  }
  expr += "\"')";
  mexEvalString(expr.c_str());
}

inline bool complex_double(const mxArray* a) { return mxIsDouble(a) && mxIsComplex(a); }
inline bool real_double(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a); }

// An int32 array of exactly n elements.
inline bool int32_of(const mxArray* a, size_t n) { return mxIsInt32(a) && mxGetM(a) * mxGetN(a) == n; }
inline int32_t int32_at(const mxArray* a, size_t i) { return static_cast<const int32_t*>(mxGetData(a))[i]; }

// Locations must give valid grid indices: finite and well inside the range
// of the 32-bit grid arithmetic.
inline bool locations_ok(const double* t, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!(std::fabs(t[i]) < 1e9)) return false;
  return true;
}

// Counts handed to the kernels are 32-bit.
inline bool fits_int32(long long v) { return v >= 0 && v <= INT32_MAX; }

}  // namespace lut
