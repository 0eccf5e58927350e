// Argument checks and command bodies shared by the handle commands and the
// legacy commands (gateway side). The helpers that print take the unit their
// FAIL lines name, so that each command family reports under its own.
#pragma once

#include <cstdint>
#include <memory>

#include "def/mxu.h"
#include "mex.h"
#include "sparse/sp_matrix.h"

namespace vlm {

// The level passed to the layer below: one quieter, never negative.
inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// A real int32 array with two dimensions, 1 × 1.
inline bool int32_scalar(const mxArray* a) {
  return a && mxIsInt32(a) && !mxIsComplex(a) && mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 1 &&
         mxGetN(a) == 1 && mxGetData(a);
}
inline int int32_value(const mxArray* a) { return *static_cast<const int32_t*>(mxGetData(a)); }

// A single array whose data, if any, is real (checked after mxIsSingle so
// that the class message comes first).
inline bool real_data(const mxArray* a) { return !mxIsComplex(a) && !mxIsSparse(a); }

// rows × cols as the interpreter reports them (mxGetN is the product of the
// trailing dimensions).
inline bool shape_is(const mxArray* a, int64_t rows, int64_t cols) {
  return int64_t(mxGetM(a)) == rows && int64_t(mxGetN(a)) == cols;
}

// A string taken with mxu_string, released on every path.
struct StringFree {
  void operator()(char* s) const { mxu_string_free(s); }
};
using String = std::unique_ptr<char, StringFree>;

// The data argument of a projection: single precision (FAIL "mxIsSingle")
// and real.
int data_check(const char* unit, const mxArray* data);

// Creates the zero-filled single output of the shape rule for data and sets
// the slice count; forward maps images to sinograms, otherwise the reverse.
// The shape rule runs one chat level below chat.
int shaped_output(const char* unit, mxArray** out, int* nz, const mxArray* data, const sp_matrix& sp, bool forward,
                  int chat);

// Input and output of one projection; empty when the input holds no slices,
// in which case the (empty) output is the whole answer.
struct Arrays {
  const float* in;
  float* out;
  bool empty;
};
Arrays arrays(const mxArray* data, const mxArray* out);

// plhs[0] = single [na, nx, ny] of Stayman factors (Nuyts factors when
// nuyts) of every support pixel; wi is a checked single nb × na array.
int factors(const char* unit, mxArray* plhs[], const sp_matrix& sp, const mxArray* wi, int nuyts);

// One coordinate-descent sweep on a column-grouped matrix with checked
// arguments: plhs[0] = the updated x; the updated dqi is written back into
// the caller's array and, when nlhs is 2, returned as plhs[1].
int pscd(const char* unit, int nlhs, mxArray* plhs[], const sp_matrix& sp, const mxArray* x, const mxArray* dqi,
         const mxArray* wi, const mxArray* dj);

// A borrowed view of a matrix buffer, released when it goes out of scope
// unless release() was called (and reported) first.
struct View {
  sp_matrix sp{};
  bool held = false;
  // vlm_sp_buff; entries false for the projections, which test the index
  // entries themselves, and for commands that do not read them.
  int open(const mxArray* buff, bool entries = true);
  int release();                  // vlm_sp_free when held
  ~View() {
    if (held) release();
  }
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
};

}  // namespace vlm
