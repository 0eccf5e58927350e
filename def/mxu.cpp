// Array-argument helpers, compiled into each plug-in that uses them.
#include "def/mxu.h"

#include "util/diag.h"

#ifndef MXU_UNIT
#define MXU_UNIT "mexarg"
#endif
static const char DIAG_UNIT[] = MXU_UNIT;

char* mxu_string(const mxArray* array, const char* label) {
  if (!array || !mxIsChar(array)) {
    Fail("%s must be char array", label ? label : "argument");
    return nullptr;
  }
  // mxGetN is the product of every dimension after the first, so this is
  // the element count of any character array.
  const size_t n = mxGetM(array) * mxGetN(array) + 1;
  char* string = static_cast<char*>(mxCalloc(n, 1));
  if (!string) {
    Fail("string = (char *) mxCalloc");
    return nullptr;
  }
  // Takes the matrix column after column.
  if (mxGetString(array, string, static_cast<mwSize>(n))) Warn("bug with mxGetString");
  return string;
}

int mxu_string_free(char* string) {
  mxFree(string);
  return 1;
}

long mxu_numel(const mxArray* array) {
  const mwSize ndim = array ? mxGetNumberOfDimensions(array) : 0;
  if (ndim <= 0) return Fail("ndim = mxGetNumberOfDimensions");
  const mwSize* dims = mxGetDimensions(array);
  if (!dims) return Fail("dims = mxGetDimensions");
  long n = 1;
  for (mwSize k = 0; k < ndim; ++k) n *= static_cast<long>(dims[k]);
  return n;
}

namespace {

// "dims d1 d2 ..., " of one argument; status.
int show_dims(const mxArray* array) {
  const mwSize ndim = mxGetNumberOfDimensions(array);
  if (ndim <= 0) return Fail("ndim = mxGetNumberOfDimensions");
  const mwSize* dims = mxGetDimensions(array);
  if (!dims) return Fail("dims = mxGetDimensions");
  mexPrintf("dims");
  for (mwSize k = 0; k < ndim; ++k) mexPrintf(" %ld", static_cast<long>(dims[k]));
  mexPrintf(", ");
  return 1;
}

// "<class>, val[0] = <value>" of a numeric array; element 0 only exists in a
// non-empty array, and a sparse array's data are its non-zeros, so those
// print their class and what they are instead.
template <class T, class Show>
void show_first(const mxArray* array, const char* cls, Show show) {
  if (mxIsEmpty(array))
    mexPrintf("%s, empty", cls);
  else if (mxIsSparse(array))
    mexPrintf("%s, sparse", cls);
  else
    show(*static_cast<const T*>(mxGetData(array)));
}

}  // namespace

int mxu_arg(int narg, const mxArray* args[]) {
  Note("narg=%d", narg);
  for (int k = 0; k < narg; ++k) {
    const mxArray* a = args ? args[k] : nullptr;
    mexPrintf("arg %d, ", k);
    if (!a) {
      mexPrintf("null\n");
      continue;
    }
    if (!show_dims(a)) return Fail("mxu_showdim");
    if (mxIsChar(a)) {
      char* text = mxu_string(a, "arg");
      if (!text) return Fail("arg = mxu_string");
      mexPrintf("char, '%s'", text);
      mxu_string_free(text);
    } else if (mxIsUint8(a)) {
      show_first<unsigned char>(a, "uint8", [](unsigned char v) { mexPrintf("uint8, val[0] = %d", int(v)); });
    } else if (mxIsInt32(a)) {
      show_first<int32_t>(a, "int32", [](int32_t v) { mexPrintf("int32, val[0] = %d", int(v)); });
    } else if (mxIsSingle(a)) {
      show_first<float>(a, "single", [](float v) { mexPrintf("single, val[0] = %g", double(v)); });
    } else if (mxIsDouble(a)) {
      show_first<double>(a, "double", [](double v) { mexPrintf("double, val[0] = %g", v); });
    } else if (mxIsCell(a)) {
      mexPrintf("cell");
    } else if (mxIsStruct(a)) {
      mexPrintf("struct");
    } else {
      mexPrintf("UNKNOWN!?");
    }
    mexPrintf("\n");
  }
  return 1;
}
