// G = fmg_adjoint(V0, J, kx, ky, K, px, py, s, M)
// Spreads the M complex samples V0 onto a zero-filled periodic K x K grid
// with the same weights as fmg_forward: its exact transpose.
#include "mex.h"
#include "mri/fmg_gate.h"

extern "C" const char* mexVersion() { return "MATLAB R14 native"; }

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (const char* err = fmg_gate::run<GridDirection::adjoint>(nlhs, plhs, nrhs, prhs)) mexErrMsgTxt(err);
}
