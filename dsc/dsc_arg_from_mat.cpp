#include <climits>

#include "arg/arg.h"
#include "def/mxu.h"
#include "dsc/dsc_arg.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "pixdrive";

arg_list* dsc_arg_from_mat(const mxArray* mat) {
  // The interpreter stores the matrix column after column, so the string is
  // the first line's column, then the second's, and so on.
  char* longline = mxu_string(mat, "arg");
  if (!longline) return Fail("longline = mxu_string"), nullptr;
  const size_t m = mxGetM(mat), n = mxGetN(mat);
  arg_list* ap = nullptr;
  if (m >= INT_MAX - 2 || n > INT_MAX)
    Fail("text of %zu x %zu characters too large", m, n);
  else if (!(ap = arg_create_from_longline(longline, static_cast<int>(n), static_cast<int>(m), 0)))
    Fail("ap = arg_create_from_longline");
  if (!mxu_string_free(longline)) {
    arg_free(ap);
    return Fail("mxu_string_free"), nullptr;
  }
  return ap;
}
