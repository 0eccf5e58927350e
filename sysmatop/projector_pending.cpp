// Stand-in for the on-the-fly projector gateway, which is not part of this
// build yet: its commands are refused, its usage text is shown, and the
// conversion of a geometry text, which matrix generation shares, works.
#include "arg/arg.h"
#include "def/mxu.h"
#include "sysmatop/sysmatop.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "pixdrive";

void pixdriveFunction(int /*nlhs*/, mxArray* /*plhs*/[], int /*nrhs*/, const mxArray* /*prhs*/[]) {
  Fail("projector commands are not available in this build");
  mexErrMsgTxt("sysmatop");
}

void dsc_help() {
  Note("%s",
       "\nsino = pixdrive('dsc,proj', arg, image, support, ia_start, ia_inc, nthread, chat)\n"
       "image = pixdrive('dsc,back', arg, sino, support, ia_start, ia_inc, nthread, chat)\n"
       "\targ is a string matrix that describes the system, e.g. from .dsc file\n"
       "\tinput can be [nx,ny] or [nx*ny,1] for forward projection\n"
       "\tinput can be [nb,na] or [nb*na,1] for back projection\n"
       "\tinput and output must be single precision\n"
       "\tsupport must be bytes (uint8) (can be empty to use .dsc default)\n"
       "\tia_start is the starting angle index (usually 0)\n"
       "\tia_inc is the angle index increment (usually 1, except in OS)\n"
       "\tnthread is the number of posix threads, e.g., 2 for dual processor\n"
       "\nmask = pixdrive('dsc,mask', arg, chat)\n"
       "\treturn support mask of this geometry\n\n");
}

// Each column of the character matrix is one line, ended by a NUL inside
// the column.
arg_list* dsc_arg_from_mat(const mxArray* mat) {
  char* longline = mxu_string(mat, "arg");
  if (!longline) return Fail("longline = mxu_string"), nullptr;
  const size_t m = mxGetM(mat), n = mxGetN(mat);
  arg_list* ap = nullptr;
  if (m > INT32_MAX - 2 || n > INT32_MAX)
    Fail("text of %zu x %zu characters too large", m, n);
  else
    ap = arg_create_from_longline(longline, static_cast<int>(n), static_cast<int>(m), 0);
  if (!ap) Fail("ap = arg_create_from_longline");
  if (!mxu_string_free(longline)) {
    arg_free(ap);
    return Fail("mxu_string_free"), nullptr;
  }
  return ap;
}
