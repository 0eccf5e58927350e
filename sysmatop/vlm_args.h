// Argument checks shared by the handle commands (gateway side).
#pragma once

#include <cstdint>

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

// A borrowed view of a matrix buffer, released when it goes out of scope
// unless release() was called (and reported) first.
struct View {
  sp_matrix sp{};
  bool held = false;
  int open(const mxArray* buff);  // vlm_sp_buff
  int release();                  // vlm_sp_free when held
  ~View() {
    if (held) release();
  }
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
};

}  // namespace vlm
