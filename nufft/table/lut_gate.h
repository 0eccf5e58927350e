// What the four table-interpolation gateways share. These plug-ins never
// raise an interpreter error: a failure is shown by having the interpreter
// evaluate sprintf('fail: "<reason>"'), and the call returns normally.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "mex.h"
#include "util/diag.h"
#include "util/memory.h"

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

// Full (not sparse) double arrays: the kernels read plain column-major data.
inline bool complex_double(const mxArray* a) { return mxIsDouble(a) && mxIsComplex(a) && !mxIsSparse(a); }
inline bool real_double(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a); }
inline bool table_double(const mxArray* h) { return complex_double(h) || real_double(h); }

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

// J neighbours per location, each read from the table: J beyond the table's
// length (possible only with L < 1) is refused, so the work per location is
// bounded by the table the caller built.
inline bool neighbours_ok(int J, const mxArray* h) { return static_cast<long long>(J) <= static_cast<long long>(mxGetM(h)); }

// An adjoint output of kk grid points by n columns of complex doubles that
// this machine can hold (checked before the interpreter is asked for it).
inline bool output_fits(long long kk, size_t n) {
  return n == 0 || (kk >= 0 && kk <= INT64_MAX / 16 / static_cast<long long>(n) && mem_can_hold(kk * n, 16));
}

// An optional argument given as [] counts as not given (its default holds),
// so that a later argument can be reached without spelling out this one.
inline const mxArray* optional(int nrhs, const mxArray* prhs[], int i) {
  return nrhs > i && !mxIsEmpty(prhs[i]) ? prhs[i] : nullptr;
}

// The thread count: a real int32 or double scalar holding a positive whole
// number. Writes the request (counts beyond 2^31 are read as 2^31; the
// callers cap it anyway) and returns true, or false for anything else (0,
// negative, fractional, NaN, Inf, other classes and sizes).
inline bool thread_request(const mxArray* a, int64_t& n) {
  if (mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) != 1) return false;
  double v;
  if (mxIsInt32(a))
    v = int32_at(a, 0);
  else if (mxIsDouble(a))
    v = mxGetPr(a)[0];
  else
    return false;
  if (!(v >= 1) || std::isinf(v) || v != std::floor(v)) return false;
  n = v < 2147483648.0 ? static_cast<int64_t>(v) : int64_t(2147483648LL);
  return true;
}

// Threads started for a request over M samples: at most the samples and
// thread_limit(), with a warning when that lowers the request.
inline int threads_for(const char* unit, int line, int64_t requested, size_t M) {
  const int n = thread_cap(requested, static_cast<int64_t>(M));
  if (n < requested)
    diag_warn(unit, line, "%lld threads lowered to %d (%zu samples; at most %d threads here)",
              static_cast<long long>(requested), n, M, thread_limit());
  return n;
}

}  // namespace lut
