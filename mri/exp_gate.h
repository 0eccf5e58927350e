// What the exactexp and cexpprod gateways share: the usage and argument-count
// stage and the checks that keep the cores away from data they cannot read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mex.h"

namespace exp_gate {

// Handles the calls that never reach the argument checks. Returns true when
// the call is complete: the usage text was printed (no inputs, no outputs)
// or the plug-in was probed with a single text argument and no outputs.
// A wrong count writes the usage text to standard error and ends the call
// with the interpreter error for it.
inline bool preamble(int nlhs, int nrhs, const mxArray* prhs[], const char* usage) {
  if (nrhs == 0 && nlhs == 0) {
    mexPrintf("%s", usage);
    return true;
  }
  if (nlhs == 0 && nrhs == 1 && mxIsChar(prhs[0])) return true;
  if (nlhs > 1 || nrhs != 3) {
    std::fwrite(usage, 1, std::strlen(usage), stderr);
    std::fflush(stderr);
    if (nlhs > 1) mexErrMsgTxt("One output argument required.");
    mexErrMsgTxt("Three input arguments required");
  }
  return false;
}

// Only dense single and double data is read as numbers; any other class
// (integers, logical, char, sparse, cell, ...) is refused, never reinterpreted.
inline bool full_float(const mxArray* a) { return (mxIsDouble(a) || mxIsSingle(a)) && !mxIsSparse(a); }

// The cores count in 32-bit integers.
inline bool dims_fit_int32(const mxArray* a) { return mxGetM(a) <= INT32_MAX && mxGetN(a) <= INT32_MAX; }

}  // namespace exp_gate
