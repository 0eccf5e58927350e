// Test gateway around the array-argument helpers:
//   s = mxu_probe('string', a [, label])   the text of a, column by column
//   n = mxu_probe('numel', a)
//   ok = mxu_probe('arg', a1, a2, ...)     prints the description of a1, a2, ...
#include <exception>
#include <string>

#include "def/mxu.h"
#include "mex.h"

static int probe(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || nlhs > 1) return 0;
  char* cmd = mxu_string(prhs[0], "1st arg");
  if (!cmd) return 0;
  const std::string command(cmd);
  mxu_string_free(cmd);
  if (command == "string" && nrhs >= 2) {
    char* label = nrhs >= 3 ? mxu_string(prhs[2], "label") : nullptr;
    char* s = mxu_string(prhs[1], label ? label : "2nd arg");
    if (label) mxu_string_free(label);
    if (!s) return 0;
    plhs[0] = mxCreateString(s);
    return mxu_string_free(s);
  }
  if (command == "numel" && nrhs == 2) {
    plhs[0] = mxCreateDoubleScalar(static_cast<double>(mxu_numel(prhs[1])));
    return 1;
  }
  if (command == "arg") {
    plhs[0] = mxCreateDoubleScalar(mxu_arg(nrhs - 1, prhs + 1));
    return 1;
  }
  return 0;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  int ok = 0;
  try {
    ok = probe(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception&) {
    ok = 0;
  }
  if (!ok) mexErrMsgTxt("mxu_probe");
}
