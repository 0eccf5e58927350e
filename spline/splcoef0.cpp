// COEFF = splcoef0(Val, [deg])
// Interpolating B-spline coefficients (degree 2..5, default 3) of a 2-D or
// 3-D single-precision image that is zero outside its support.
#include <algorithm>
#include <exception>

#include "mex.h"
#include "spline/bspline_zero.h"

extern "C" const char* mexVersion(void) { return "MATLAB R14 native"; }

namespace {

void usage() {
  mexPrintf("COEFF = splcoef0(Val, deg);\n");
  mexPrintf("[in]\n");
  mexPrintf("\tVal    : original values - single type\n");
  mexPrintf("\tdeg    : (opt) degree of spline basis {default:3}\n");
  mexPrintf("[out]\n");
  mexPrintf("\tCOEFF  : bspline coefficients array\n");
}

void to_console(const char* text) { mexPrintf("%s", text); }

// The degree argument's value truncated to an integer. Anything that is not
// a number in a sensible range maps to 0, which the conversion refuses as
// an invalid degree.
int degree_of(const mxArray* arg) {
  if (!(mxIsNumeric(arg) || mxIsLogical(arg) || mxIsChar(arg)) || mxIsEmpty(arg)) return 0;
  const double d = mxGetScalar(arg);
  if (!(d > -1e6 && d < 1e6)) return 0;
  return static_cast<int>(d);
}

// Runs the conversion; false when it failed (its reason is already printed).
bool convert(float* image, std::ptrdiff_t nx, std::ptrdiff_t ny, std::ptrdiff_t nz, int degree) {
  try {
    return SamplesToCoefficientsZero(image, nx, ny, nz, degree, to_console) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  if (nrhs != 1 && nrhs != 2) {
    usage();
    return;
  }
  const int degree = nrhs == 2 ? degree_of(prhs[1]) : 3;
  const mxArray* val = prhs[0];
  if (!mxIsSingle(val)) mexErrMsgTxt("First argument must be of single type\n");

  const mwSize ndim = mxGetNumberOfDimensions(val);
  const mwSize* dims = mxGetDimensions(val);
  if (ndim != 2 && ndim != 3) mexErrMsgTxt("First argument must be 2D or 3D\n");
  const std::ptrdiff_t nx = dims[0], ny = dims[1], nz = ndim == 3 ? dims[2] : 1;

  mxArray* out = mxCreateNumericArray(ndim, dims, mxSINGLE_CLASS, mxREAL);
  if (!out) mexErrMsgTxt("Change of basis failed");
  float* image = static_cast<float*>(mxGetData(out));
  const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  if (count > 0) {
    const float* in = static_cast<const float*>(mxGetData(val));  // real parts; an imaginary part is ignored
    std::copy(in, in + count, image);
  }
  if (!convert(image, nx, ny, nz, degree)) {
    mxDestroyArray(out);
    mexErrMsgTxt("Change of basis failed");
  }
  plhs[0] = out;
}
