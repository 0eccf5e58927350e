// Stand-in for the legacy command set (one matrix kept between calls),
// which is not part of this build yet: every such call is refused.
#include "sysmatop/sysmatop.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,op,mex";

int sp_op_mex(int /*nlhs*/, mxArray* /*plhs*/[], int /*nrhs*/, const mxArray* /*prhs*/[]) {
  return Fail("legacy commands are not available in this build");
}
