// The gateway shared by fmg_forward and fmg_adjoint: the nine inputs are the
// same in both, only input 1 (grid or samples) and the output differ.
//
// Besides the three fixed checks (input count, output count, complex input 1)
// every size, class and location is verified before the core runs, so that
// no index can leave an array: input 1 must hold K*K (forward) or M
// (adjoint) values, kx, ky, px, py at least M, s at least J+1; J >= 1,
// K >= 1, M >= 0; every location in range (fmg_locations_ok).
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>

#include "mex.h"
#include "mri/fmg_gridding.h"

namespace fmg_gate {

// Input positions.
enum { DATA, J_ARG, KX, KY, K_ARG, PX, PY, S, M_ARG, NARG };

inline bool full_double(const mxArray* a) { return mxIsDouble(a) && !mxIsSparse(a); }
inline bool real_double(const mxArray* a) { return full_double(a) && !mxIsComplex(a); }
inline uint64_t count(const mxArray* a) { return static_cast<uint64_t>(mxGetNumberOfElements(a)); }

// First element of a non-empty numeric scalar input, truncated towards zero;
// false when it is not a finite number.
inline bool scalar_value(const mxArray* a, double& v) {
  if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsSparse(a) || mxGetNumberOfElements(a) == 0) return false;
  v = std::trunc(mxGetScalar(a));
  return std::isfinite(v);
}

// Checks everything, creates the output and runs the core. Returns null on
// success or the error text; the caller raises it outside of any try block
// (the host's error function itself throws).
template <GridDirection D>
const char* run(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  constexpr bool fwd = D == GridDirection::forward;
  if (nrhs != NARG) return "Nine input arguments required.";
  if (nlhs > 1) return "Too many output arguments.";
  const mxArray* data = prhs[DATA];
  if (!mxIsComplex(data)) return fwd ? "fmintau must be complex." : "V0 must be complex.";
  if (!full_double(data)) return fwd ? "fmintau must be complex double." : "V0 must be complex double.";

  double Jd, Kd, Md;
  if (!scalar_value(prhs[J_ARG], Jd)) return "J must be a finite number.";
  if (Jd < 1) return "J must be at least 1.";
  if (Jd > 1 << 30) return "J is too large.";  // 2*J offsets are counted in int
  if (!scalar_value(prhs[K_ARG], Kd)) return "K must be a finite number.";
  if (Kd < 1) return "K must be at least 1.";
  if (Kd > INT32_MAX) return "K is too large.";
  if (!scalar_value(prhs[M_ARG], Md)) return "M must be a finite number.";
  if (Md < 0) return "M must be non-negative.";
  if (Md > INT32_MAX) return "M is too large.";
  const int J = static_cast<int>(Jd), K = static_cast<int>(Kd), M = static_cast<int>(Md);

  static const char* const not_real[] = {nullptr, nullptr, "kx must be real double.", "ky must be real double.",
                                         nullptr, "px must be real double.", "py must be real double.",
                                         "s must be real double."};
  static const char* const too_short[] = {nullptr, nullptr, "kx must hold M values.", "ky must hold M values.",
                                          nullptr, "px must hold M values.", "py must hold M values."};
  for (int a : {KX, KY, PX, PY, S})
    if (!real_double(prhs[a])) return not_real[a];
  const uint64_t m = static_cast<uint64_t>(M), k = static_cast<uint64_t>(K);
  if (fwd && count(data) < k * k) return "fmintau must hold K*K values.";
  if (!fwd && count(data) < m) return "V0 must hold M values.";
  for (int a : {KX, KY, PX, PY})
    if (count(prhs[a]) < m) return too_short[a];
  if (count(prhs[S]) < static_cast<uint64_t>(J) + 1) return "s must hold J+1 values.";
  const double *kx = mxGetPr(prhs[KX]), *ky = mxGetPr(prhs[KY]);
  if (!fmg_locations_ok(kx, M, K, J, "kx")) return "kx out of range: need J-1-K <= kx < 2^31-K-J.";
  if (!fmg_locations_ok(ky, M, K, J, "ky")) return "ky out of range: need J-1-K <= ky < 2^31-K-J.";

  try {
    mxArray* out = fwd ? mxCreateDoubleMatrix(M, 1, mxCOMPLEX) : mxCreateDoubleMatrix(K, K, mxCOMPLEX);
    if (!out) return "Cannot create the output array.";
    plhs[0] = out;
    dogridding<D>(mxGetPr(data), mxGetPi(data), mxGetPr(out), mxGetPi(out), J, kx, ky, K, M, mxGetPr(prhs[PX]),
                  mxGetPr(prhs[PY]), mxGetPr(prhs[S]));
  } catch (const std::exception&) {
    return "Cannot create the output array.";
  }
  return nullptr;
}

}  // namespace fmg_gate
