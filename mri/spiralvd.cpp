// g = spiralvd(S, Gmax, Tg, Td, N, fov, krmax, ngmax)
// Gradient waveform of one interleaf of a variable-density spiral: a
// numgrad x 1 complex column, x gradient in the real part, y in the imaginary.
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "mex.h"
#include "mri/spiral_design.h"

extern "C" const char* mexVersion() { return "MATLAB R13 native"; }

namespace {

enum { S_ARG, GMAX, TG, TD, N_ARG, FOV, KRMAX, NGMAX, NARG };

bool full_double(const mxArray* a) { return mxIsDouble(a) && !mxIsSparse(a); }

// Checks the inputs, designs the waveform and creates the output. Returns
// null on success or the error text, raised by the caller outside any try
// block (the host's error function itself throws).
const char* spiralvd(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != NARG) return "Incorrect Input Argument List";
  if (nlhs != 1) return "Function has only one output";

  static const char* const not_scalar[] = {"S must be a double scalar",  "Gmax must be a double scalar",
                                           "Tg must be a double scalar", "Td must be a double scalar",
                                           "N must be a double scalar",  "fov must be a double array",
                                           "krmax must be a double scalar", "ngmax must be a double scalar"};
  for (int a = 0; a < NARG; ++a) {
    if (!full_double(prhs[a])) return not_scalar[a];
    if (a != FOV && mxGetNumberOfElements(prhs[a]) == 0) return not_scalar[a];
  }
  auto first = [&](int a) { return mxGetPr(prhs[a])[0]; };
  const double S = first(S_ARG), Gmax = first(GMAX), Tg = first(TG), Td = first(TD), krmax = first(KRMAX);
  const double N = std::trunc(first(N_ARG)), ngmax = std::trunc(first(NGMAX));
  if (!(Tg > 0 && std::isfinite(Tg))) return "Tg must be positive and finite";
  if (!(Td > 0 && std::isfinite(Td))) return "Td must be positive and finite";
  if (!(N >= 1)) return "N must be a positive integer";
  if (!(N <= 2147483647.0)) return "N is too large";
  if (!(std::fabs(ngmax) <= 2147483647.0)) return "ngmax must be finite and below 2^31";
  const mxArray* fov = prhs[FOV];
  const size_t P = mxGetM(fov) * mxGetN(fov);
  if (P > 2147483647u) return "fov has too many coefficients";

  try {
    std::vector<double> gx, gy;
    int numgrad = 0;
    if (!calc_vds(S, Gmax, Tg, Td, static_cast<int>(N), mxGetPr(fov), static_cast<int>(P), krmax,
                  static_cast<int>(ngmax), gx, gy, numgrad))
      return "Waveform design failed (field of view not positive, or out of memory)";
    mxArray* g = mxCreateDoubleMatrix(numgrad, 1, mxCOMPLEX);
    if (!g) return "Cannot create the output array";
    plhs[0] = g;
    if (numgrad > 0) {
      std::memcpy(mxGetPr(g), gx.data(), gx.size() * sizeof(double));
      std::memcpy(mxGetPi(g), gy.data(), gy.size() * sizeof(double));
    }
  } catch (const std::exception&) {
    return "Cannot create the output array";
  }
  return nullptr;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (const char* err = spiralvd(nlhs, plhs, nrhs, prhs)) mexErrMsgTxt(err);
}
