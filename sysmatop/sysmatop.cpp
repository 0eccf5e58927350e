// sysmatop: one plug-in, three command families chosen by the first
// argument. "vlm:..." commands keep a matrix in the caller's byte array,
// "dsc,..." commands project from a geometry text without a stored matrix,
// anything else goes to the legacy commands that keep one matrix here.
#include <cstdio>
#include <cstring>
#include <exception>

#include "def/mxu.h"
#include "mex.h"
#include "sysmatop/sysmatop.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sysmatop";

namespace {

enum class Route { done, failed, projector };

Route route(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nlhs == 0 && nrhs == 0) {
    // Both usage texts; the dispatcher prints its own as a FAIL line.
    dsc_help();
    vlm_op_mex(0, plhs, 0, prhs);
    return Route::done;
  }
  if (nrhs >= 2 && mxIsChar(prhs[0])) {
    char* arg = mxu_string(prhs[0], "1st arg");
    if (!arg) return Fail("arg = mxu_string"), Route::failed;
    const bool vlm = std::strncmp(arg, "vlm:", 4) == 0, dsc = std::strncmp(arg, "dsc,", 4) == 0;
    if (vlm) {
      const int ok = vlm_op_mex(nlhs, plhs, nrhs, prhs);
      if (!mxu_string_free(arg)) return Fail("mxu_string_free"), Route::failed;
      if (!ok) return Fail("vlm_op_mex"), Route::failed;
      return Route::done;
    }
    if (!mxu_string_free(arg)) return Fail("mxu_string_free"), Route::failed;
    if (dsc) return Route::projector;
  }
  Warn("obsolete sysmatop use");
  if (!sp_op_mex(nlhs, plhs, nrhs, prhs)) return Fail("sp_op_mex"), Route::failed;
  return Route::done;
}

// sysmatop('diag:fail'): the first FAIL line of the last call ("" when it
// printed none), so that a caller can quote the cause of a failure whose
// MATLAB error only says "sysmatop". It does not start a call of its own.
bool fail_query(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  static const char query[] = "diag:fail";
  char text[sizeof query + 1] = {0};
  if (nrhs != 1 || nlhs > 1 || !mxIsChar(prhs[0]) || mxGetNumberOfElements(prhs[0]) != sizeof query - 1 ||
      mxGetString(prhs[0], text, sizeof text) != 0 || std::strcmp(text, query) != 0)
    return false;
  plhs[0] = mxCreateString(diag_fail_first());
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (fail_query(nlhs, plhs, nrhs, prhs)) return;
  diag_fail_reset();
  Route r = Route::failed;
  // Only the interpreter's own error may leave this function: anything else
  // thrown in here would end the interpreter.
  try {
    r = route(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception& e) {
    Fail("%s", e.what());
    r = Route::failed;
  }
  if (r == Route::projector) {
    // The projector gateway raises its own error; it is called outside the
    // handler above so that its error passes through unchanged.
    pixdriveFunction(nlhs, plhs, nrhs, prhs);
    return;
  }
  if (r == Route::failed) {
    std::fflush(stderr);
    mexErrMsgTxt("sysmatop");
  }
}

extern "C" const char* mexVersion(void) { return "MATLAB R14 native"; }
