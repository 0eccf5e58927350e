// lagadd1: delay-and-sum of a waveform and its transpose.
//   y = lagadd1('delaysum1,forw', h, d, nthread, x, Ny)
//   x = lagadd1('delaysum1,back', h, d, nthread, y)
// Every failure prints its FAIL line(s) and ends the call with the error
// "lagadd1".
#include <cstdio>
#include <exception>
#include <cstdint>
#include <memory>
#include <string>

#include "def/mxu.h"
#include "delay/delaysum1.h"
#include "mex.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "lagadd1";

// Printed when the call has no arguments and no outputs, and again before the argument listing
// when the call cannot be parsed.
static const char usage_text[] =
    "\n\ny[n;m] = sum_{k=0}^{Nx-1} x[k] h[n - d[k;m]], n=0,...,Ny-1, m=0,...,Nm-1\n"
    "for 0 <= n - d[k;m] <= Nh - 1\n"
    "\ny = function('delaysum1,forw', h, d, nthread, x, Ny)\n"
    "\ty: (single) [Ny Nm]\n\n"
    "\th: (single) [Nh 1] function to be delayed\n"
    "\td: (int32) [Nx Nm] delays (positive or negative)\n"
    "\tx: (single) [Nx 1] coefficients\n"
    "\tnthread: (int32) # of threads\n"
    "\tNy: (int32) output size\n"
    "\nx = function('delaysum1,back', h, d, nthread, y)\n"
    "\tx: (single) [Nx 1]\n"
    "\ty: (single) [Ny Nm] or [Ny*Nm 1]\n\n";

static void lagadd1_help() { mexPrintf("%s", usage_text); }

static bool is_real_single(const mxArray* a) { return mxIsSingle(a) && !mxIsComplex(a); }

// True only for a 1x1 two-dimensional int32 array, so int32_value below may read one element.
static bool is_scalar_int32(const mxArray* a) {
  return mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 1 && mxGetN(a) == 1 && mxIsInt32(a);
}

// Reads the first element only; callers check is_scalar_int32 first.
static int int32_value(const mxArray* a) { return *static_cast<const int*>(mxGetData(a)); }

// mxGetN is the product of every dimension after the first, so this is the element count whatever
// the shape.
static long long numel(const mxArray* a) { return static_cast<long long>(mxGetM(a) * mxGetN(a)); }

// A real single column of n zeros, or null when the interpreter cannot make
// it (Octave reports that by throwing).
static mxArray* single_column(long long n) {
  try {
    return mxCreateNumericMatrix(static_cast<mwSize>(n), 1, mxSINGLE_CLASS, mxREAL);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The request is reported on; the work is done in this thread either way.
static void thread_note(int nthread) {
  // Any count other than 1, including zero or a negative one, only warns.
  if (nthread != 1) Warn("only 1 thread done");
}

// y = forward(h, d, x) with Ny samples per column of d.
static int lagadd1_forw(mxArray* plhs[], const mxArray* prhs[]) {
  // prhs here starts after the command string, so prhs[0] is h.
  const mxArray *h = prhs[0], *d = prhs[1], *nthread = prhs[2], *x = prhs[3], *ny = prhs[4];
  if (!is_real_single(h)) return Fail("mxIsRealSingle");
  if (!is_real_single(d)) return Fail("mxIsRealSingle");
  if (!is_scalar_int32(nthread)) return Fail("mxIsScalarInt32");
  if (!is_real_single(x)) return Fail("mxIsRealSingle");
  // x may have any shape as long as it holds Nx values, one per row of d.
  const long long Nx = static_cast<long long>(mxGetM(d)), Nm = static_cast<long long>(mxGetN(d));
  if (numel(x) != Nx) return Fail("d %lld %lld and x %lld size mismatch", Nx, Nm, numel(x));
  if (!is_scalar_int32(ny)) return Fail("mxIsScalarInt32");
  // Ny comes from an int32, so it is at most 2^31-1; zero gives an empty output.
  const long long Ny = int32_value(ny);
  if (Ny < 0) return Fail("Ny=%lld must not be negative", Ny);

  long long Nout = 0;
  // Ny*Nm is checked for overflow, and its byte count must fit ptrdiff_t. For example, Ny=1000 and
  // Nm=4 give a 4000-float column. Too large a size is reported like a failed allocation.
  if (__builtin_mul_overflow(Ny, Nm, &Nout) || Nout > PTRDIFF_MAX / static_cast<long long>(sizeof(float)))
    return Fail("plhs[0] = mxCreateNumericMatrix");
  // The output is one column of Ny*Nm values, with column m of the result starting at m*Ny.
  plhs[0] = single_column(Nout);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericMatrix");

  thread_note(int32_value(nthread));
  // numel(h) is passed as Nh, so h's shape is ignored.
  delaysum1_forw(static_cast<float*>(mxGetData(plhs[0])), static_cast<const float*>(mxGetData(h)), numel(h),
                 static_cast<const float*>(mxGetData(d)), Nx, Nm, static_cast<const float*>(mxGetData(x)), Ny);
  return 1;
}

// x = back(h, d, y): y holds Nm columns of Ny = numel(y) / Nm samples.
static int lagadd1_back(mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *h = prhs[0], *d = prhs[1], *nthread = prhs[2], *y = prhs[3];
  if (!is_real_single(h)) return Fail("mxIsRealSingle");
  if (!is_real_single(d)) return Fail("mxIsRealSingle");
  if (!is_scalar_int32(nthread)) return Fail("mxIsScalarInt32");
  if (!is_real_single(y)) return Fail("mxIsRealSingle");
  const long long Nx = static_cast<long long>(mxGetM(d)), Nm = static_cast<long long>(mxGetN(d));
  // With no columns in d only an empty y fits.
  const bool fits = Nm > 0 ? numel(y) % Nm == 0 : numel(y) == 0;
  if (!fits) return Fail("d %lld %lld and y %lld size mismatch", Nx, Nm, numel(y));
  const long long Ny = Nm > 0 ? numel(y) / Nm : 0;

  plhs[0] = single_column(Nx);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericMatrix");

  thread_note(int32_value(nthread));
  delaysum1_back(static_cast<float*>(mxGetData(plhs[0])), static_cast<const float*>(mxGetData(h)), numel(h),
                 static_cast<const float*>(mxGetData(d)), Nx, Nm, static_cast<const float*>(mxGetData(y)), Ny);
  return 1;
}

namespace {
// Lets every early return in lagadd1_entry release the command string through mxu_string_free.
struct CommandFree {
  void operator()(char* s) const { mxu_string_free(s); }
};
}  // namespace

static int lagadd1_entry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs == 0 && nlhs == 0) {
    lagadd1_help();
    return 1;
  }
  if (nrhs >= 2 && mxIsChar(prhs[0])) {
    // The "1st argument" label appears in mxu_string's FAIL line, although mxIsChar was already
    // checked here.
    std::unique_ptr<char, CommandFree> command(mxu_string(prhs[0], "1st argument"));
    if (!command) return Fail("arg = mxu_string");
    const std::string name = command.get();
    if (name == "delaysum1,forw") {
      // nrhs counts the command too: 6 is the command plus h, d, nthread, x and Ny.
      if (nrhs != 6 || nlhs != 1) return Fail("usage error. see above");
      if (!lagadd1_forw(plhs, prhs + 1)) return Fail("lagadd1_forw");
    } else if (name == "delaysum1,back") {
      if (nrhs != 5 || nlhs != 1) return Fail("usage error. see above");
      if (!lagadd1_back(plhs, prhs + 1)) return Fail("lagadd1_back");
    } else {
      return Fail("command '%s' unknown", name.c_str());
    }
    // Released before the explicit free so that the deleter cannot free it a second time, and so
    // the status can be checked.
    if (!mxu_string_free(command.release())) return Fail("mxu_string_free");
    return 1;
  }
  // Reached with fewer than two arguments or a first argument that is not char: help, then one
  // line per argument, then failure.
  lagadd1_help();
  if (!mxu_arg(nrhs, prhs)) return Fail("mxu_arg");
  return Fail("usage error. see above");
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  int ok = 0;
  try {
    // Exceptions thrown inside the call are caught and turned into a FAIL line, so they count as
    // an ordinary failed status.
    ok = lagadd1_entry(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception& e) {
    ok = Fail("%s", e.what());
  }
  if (!ok) {
    // Flushed before mexErrMsgTxt ends the call, so text buffered on stderr is not held back.
    std::fflush(stderr);
    mexErrMsgTxt("lagadd1");
  }
}

extern "C" const char* mexVersion(void) { return "MATLAB R14 native"; }
