// y = exactexp(x, u, v)
// y(m, l) = sum_n x(n, l) exp(-sum_d u(d, n) v(d, m)), all complex, all single
// or all double.
#include <exception>

#include "mex.h"
#include "mri/exactexp_core.h"
#include "mri/exp_gate.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "exactexp";

// Printed or written to standard error by exp_gate::preamble, as in cexpprod.
static const char kUsage[] =
    "Usage: y = function(x, u, v);\n"
    "in:\n"
    "\tx\t[N L]\tcomplex vector(s)\n"
    "\tu\t[D N]\tcomplex vectors\n"
    "\tv\t[D M]\tcomplex vectors\n"
    "out:\n"
    "\ty\t[M L]\tcomplex vector\n"
    "\ty(m,l) = sum_n x(n,l) exp(-sum(u(:,n) .* v(:,m)))\n"
    "\tThis is the 'slow' 'exact' transform model for MRI.\n"
    "\n"
    "\tAll 3 inputs must be the same type (single or double).\n"
    "\tOutput type will be same as input.\n"
    "\n";

// Checks the three inputs, creates y and runs the transform.
static int exactexp_gate(mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *x = prhs[0], *u = prhs[1], *v = prhs[2];
  // Matching single-ness plus full_float below leave all three inputs of one floating class.
  if (mxIsSingle(x) != mxIsSingle(u)) return Fail("x & u type differ");
  if (mxIsSingle(x) != mxIsSingle(v)) return Fail("x & v type differ");
  if (!exp_gate::full_float(x)) return Fail("x must be a full single or double array");
  if (!exp_gate::full_float(u)) return Fail("u must be a full single or double array");
  if (!exp_gate::full_float(v)) return Fail("v must be a full single or double array");
  // All three must be complex because the core reads x_im, u_im and v_im with no null test.
  if (!mxIsComplex(x)) return Fail("x must be complex");
  if (!mxIsComplex(u)) return Fail("u must be complex");
  if (!mxIsComplex(v)) return Fail("v must be complex");
  // The int casts below and the core's int sizes depend on this.
  if (!exp_gate::dims_fit_int32(x) || !exp_gate::dims_fit_int32(u) || !exp_gate::dims_fit_int32(v))
    return Fail("array dimensions must be below 2^31");

  // Example: x 100x2, u 3x100 and v 3x50 give N=100, L=2, D=3, M=50 and a 50x2 y.
  const int N = static_cast<int>(mxGetM(x)), L = static_cast<int>(mxGetN(x));
  if (static_cast<int>(mxGetN(u)) != N) {
    // Both sizes are printed through mexPrintf before the failure so the mismatch can be seen.
    mexPrintf("NN=%d size(u,2)=%d\n", N, static_cast<int>(mxGetN(u)));
    return Fail("ncol of 2nd input != 1st dim of 1st input");
  }
  const int D = static_cast<int>(mxGetM(u)), M = static_cast<int>(mxGetN(v));
  // v may have any number of columns, zero included, but its rows must equal D.
  if (static_cast<int>(mxGetM(v)) != D) {
    mexPrintf("DD=%d size(v,1)=%d\n", D, static_cast<int>(mxGetM(v)));
    return Fail("2nd & 3rd inputs must have same # of rows!");
  }

  const bool single = mxIsSingle(x);
  // y takes the class of x, which the checks made the class of u and v too; it is complex so both
  // part pointers exist.
  plhs[0] = mxCreateNumericMatrix(M, L, single ? mxSINGLE_CLASS : mxDOUBLE_CLASS, mxCOMPLEX);
  if (!plhs[0]) return Fail("create output failed");

  // The cores return nothing, so once the checks pass the gateway reports success.
  if (single)
    exactexp_float(static_cast<float*>(mxGetData(plhs[0])), static_cast<float*>(mxGetImagData(plhs[0])),
                   static_cast<const float*>(mxGetData(x)), static_cast<const float*>(mxGetImagData(x)),
                   static_cast<const float*>(mxGetData(u)), static_cast<const float*>(mxGetImagData(u)),
                   static_cast<const float*>(mxGetData(v)), static_cast<const float*>(mxGetImagData(v)), N, L, D, M);
  else
    exactexp_double(static_cast<double*>(mxGetData(plhs[0])), static_cast<double*>(mxGetImagData(plhs[0])),
                    static_cast<const double*>(mxGetData(x)), static_cast<const double*>(mxGetImagData(x)),
                    static_cast<const double*>(mxGetData(u)), static_cast<const double*>(mxGetImagData(u)),
                    static_cast<const double*>(mxGetData(v)), static_cast<const double*>(mxGetImagData(v)), N, L,
                    D, M);
  return 1;
}

// Same flow as cexpprod: preamble may end the call, exceptions become a failure text, and the
// error is raised after the try block.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (exp_gate::preamble(nlhs, nrhs, prhs, kUsage)) return;
  int ok;
  try {
    ok = exactexp_gate(plhs, prhs);
  } catch (const std::exception& e) {
    ok = Fail("%s", e.what());
  }
  if (!ok) mexErrMsgTxt("exactexp() failed");
}
