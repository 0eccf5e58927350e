// The output-shape rule shared by the matrix commands and the projector.
#include <cstdint>

#include "sysmatop/sp_buff.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,op,mex";

int sp_op_odim(int* nz, int64_t odim[3], int ndim, const int64_t* idim, int in_rows, int in_cols, int out_rows,
               int out_cols, int chat) {
  if (ndim != 2 && ndim != 3) return Fail("need ndim = 2 or 3");
  // For 2-D input d2 is 0, so the notes print it as 0.
  const long long d0 = idim[0], d1 = idim[1], d2 = ndim == 3 ? idim[2] : 0;
  if (chat) Note("idim[%d] = %lld,%lld,%lld", ndim, d0, d1, d2);

  const int64_t in_size = int64_t(in_rows) * in_cols;
  int64_t slices = 0;
  // Image form. With in 128×128 and out 192×160, idim [128, 128, 10] gives odim [192, 160, 10]
  // with nz 10, and idim [128, 128] gives nz 0.
  if (d0 == in_rows && d1 == in_cols) {
    odim[0] = out_rows;
    odim[1] = out_cols;
    if (ndim == 3) odim[2] = slices = d2;
  } else if (d0 == in_size) {
    if (ndim == 3) return Fail("not done");
    odim[0] = int64_t(out_rows) * out_cols;
    odim[1] = slices = d1;
  } else {
    Note("anticipated size: (%d x %d) = %lld", in_rows, in_cols, static_cast<long long>(in_size));
    return Fail("size mismatch idim[%d] = %lld,%lld,%lld", ndim, d0, d1, d2);
  }
  // The slice count is an int in every driver below.
  if (slices > INT32_MAX) return Fail("too many slices %lld", static_cast<long long>(slices));
  *nz = static_cast<int>(slices);

  if (chat)
    Note("odim[%d] = %lld,%lld,%lld", ndim, static_cast<long long>(odim[0]), static_cast<long long>(odim[1]),
         ndim == 3 ? static_cast<long long>(odim[2]) : 0LL);
  return 1;
}
