// y = fmg_forward(fmintau, J, kx, ky, K, px, py, s, M)
// Interpolates the periodic K x K complex grid fmintau to M samples with the
// caller's kernel table s and per-sample factors px, py.
#include "mex.h"
#include "mri/fmg_gate.h"

extern "C" const char* mexVersion() { return "MATLAB R14 native"; }

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (const char* err = fmg_gate::run<GridDirection::forward>(nlhs, plhs, nrhs, prhs)) mexErrMsgTxt(err);
}
