// D = cexpprod(A, u, v)
// D = A' * exp(-u * v.'), i.e. D(l, m) = sum_n conj(A(n, l)) exp(-u(n) v(m)),
// with exactly one of the column vectors u and v complex.
#include <exception>
#include <new>
#include <vector>

#include "mex.h"
#include "mri/cexpprod_core.h"
#include "mri/exp_gate.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "cexpprod";

// Printed by exp_gate::preamble when there are no inputs and no outputs, and written to standard
// error when the argument counts are wrong.
static const char kUsage[] =
    "Usage: D = function(A, u, v);\n"
    "in:\n"
    "\tA\t[N L]\tcomplex matrix\n"
    "\tu\t[N 1]\tvector\n"
    "\tv\t[M 1]\tvector\n"
    "\t\t\tone (and only one) of u and v must be complex!\n"
    "out:\n"
    "\tD\t[L M]\tcomplex vector, D = A' * exp(-u * v.')\n"
    "\t\t\tD_lm = sum_n A_nl^* exp(-u_n v_m)\n"
    "\n"
    " This function is a memory efficient and fast implementation\n"
    " of AA matrix computation in hvbasis function in NUFFT package.\n"
    "\n";

template <class T>
static const T* re(const mxArray* a) {
  return static_cast<const T*>(mxGetData(a));
}
template <class T>
static const T* im(const mxArray* a) {
  // Null for a real array; the core decides from these nulls which of u and v is complex.
  return mxIsComplex(a) ? static_cast<const T*>(mxGetImagData(a)) : nullptr;
}

// Checks the three inputs, creates D and runs the product.
static int cexpprod_gate(mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *A = prhs[0], *u = prhs[1], *v = prhs[2];
  // These comparisons only tell single from not single; an int32 A with an int32 u passes them and
  // is refused by full_float below.
  if (mxIsSingle(A) != mxIsSingle(u)) return Fail("A & u type differ");
  if (mxIsSingle(A) != mxIsSingle(v)) return Fail("A & v type differ");
  if (!exp_gate::full_float(A)) return Fail("A must be a full single or double array");
  if (!exp_gate::full_float(u)) return Fail("u must be a full single or double array");
  if (!exp_gate::full_float(v)) return Fail("v must be a full single or double array");
  if (!mxIsComplex(A)) return Fail("A must be complex");
  // Both-real and both-complex inputs are refused here, before D is created, rather than in the
  // core after allocation.
  if (mxIsComplex(u) == mxIsComplex(v)) return Fail("need exactly one of u and v to be complex");
  if (!exp_gate::dims_fit_int32(A) || !exp_gate::dims_fit_int32(u) || !exp_gate::dims_fit_int32(v))
    return Fail("array dimensions must be below 2^31");

  // The int casts rely on dims_fit_int32 above. Example: A 4x3, u 4x1 and v 5x1 give N=4, L=3, M=5
  // and a 3x5 D; a 0x1 v gives M=0 and an empty D.
  const int N = static_cast<int>(mxGetM(A)), L = static_cast<int>(mxGetN(A));
  if (static_cast<int>(mxGetM(u)) != N) return Fail("size of 2nd input != 1st dim of 1st input");
  if (mxGetN(u) != 1) return Fail("2nd input argument must be a column vector!");
  if (mxGetN(v) != 1) return Fail("3rd input argument must be a column vector!");
  const int M = static_cast<int>(mxGetM(v));

  const bool single = mxIsSingle(A);
  plhs[0] = mxCreateNumericMatrix(L, M, single ? mxSINGLE_CLASS : mxDOUBLE_CLASS, mxCOMPLEX);
  if (!plhs[0]) return Fail("allocate output");

  // One pair of N-long work vectors serves every column of D; the local catch reports an
  // allocation failure with its own text.
  std::vector<double> w_re, w_im;
  try {
    w_re.assign(static_cast<size_t>(N), 0.0);
    w_im.assign(static_cast<size_t>(N), 0.0);
  } catch (const std::bad_alloc&) {
    return Fail("alloc");
  }

  bool ok;
  // A, u and v are all single or all double by the checks above, so one class decides every cast.
  if (single)
    ok = mri_exp_mult_float(static_cast<float*>(mxGetData(plhs[0])), static_cast<float*>(mxGetImagData(plhs[0])),
                            w_re.data(), w_im.data(), re<float>(A), im<float>(A), re<float>(u), im<float>(u),
                            re<float>(v), im<float>(v), L, M, N);
  else
    ok = mri_exp_mult_double(static_cast<double*>(mxGetData(plhs[0])),
                             static_cast<double*>(mxGetImagData(plhs[0])), w_re.data(), w_im.data(), re<double>(A),
                             im<double>(A), re<double>(u), im<double>(u), re<double>(v), im<double>(v), L, M, N);
  // The core returns false only for the complexity rule already checked above.
  if (!ok) return Fail("mri_exp_mult");
  return 1;
}

// If preamble reports the call complete, nothing else runs; otherwise gateway exceptions become a
// failure text and the error is raised after the try block.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (exp_gate::preamble(nlhs, nrhs, prhs, kUsage)) return;
  int ok;
  try {
    ok = cexpprod_gate(plhs, prhs);
  } catch (const std::exception& e) {
    ok = Fail("%s", e.what());
  }
  if (!ok) mexErrMsgTxt("cexpprod() failed");
}
