// The projector commands of the sysmatop plug-in:
//   sino  = f('dsc,proj', arg, image, support, ia_start, ia_inc, nthread, chat)
//   image = f('dsc,back', arg, sino, support, ia_start, ia_inc, nthread, chat)
//   mask  = f('dsc,mask', arg, chat)
// Checks the arguments, reads the sizes from the geometry text, makes the
// output and the support mask, and hands the arrays to the numeric core.
#include "dsc/pixdrive.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "arg/arg.h"
#include "def/mxu.h"
#include "dsc/dsc_arg.h"
#include "dsc/dsc_proj.h"
#include "gensys/gen_support.h"
#include "sysmatop/sp_buff.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "pixdrive";

namespace {

const char kUsage[] =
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
    "\treturn support mask of this geometry\n\n";

inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// The geometry text of one call; released on every way out.
struct text_deleter {
  void operator()(arg_list* ap) const { arg_free(ap); }
};
using text_ptr = std::unique_ptr<arg_list, text_deleter>;

struct mxu_deleter {
  void operator()(char* s) const { mxu_string_free(s); }
};
using string_ptr = std::unique_ptr<char, mxu_deleter>;

struct free_deleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

// Two dimensions, 1 x 1, int32, real.
bool is_int32_scalar(const mxArray* a) {
  return mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 1 && mxGetN(a) == 1 && mxIsInt32(a) && !mxIsComplex(a);
}

// A double truncated toward zero into 32 bits; NaN gives 0 and values
// beyond the range saturate (a plain conversion would be undefined).
int truncate_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

// Image and sinogram sizes of the text, before any array is made or indexed
// with them.
int sizes_ok(int nx, int ny, int nb, int na) {
  if (nx < 1 || ny < 1 || nb < 1 || na < 1 || static_cast<long long>(nx) * ny > INT_MAX ||
      static_cast<long long>(nb) * na > INT_MAX)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", nx, ny, nb, na);
  return 1;
}

// The command string of input 1 into *text; -1 after a FAIL line, else the
// index of the name it equals (name1 may be null), or 2 for neither.
int command(const mxArray* a, const char* name0, const char* name1, std::string* text) {
  string_ptr type(mxu_string(a, "type"));
  if (!type) return Fail("type = mxu_string"), -1;
  *text = type.get();
  if (!mxu_string_free(type.release())) return Fail("mxu_string_free"), -1;
  return *text == name0 ? 0 : name1 && *text == name1 ? 1 : 2;
}

int mask_call(mxArray* plhs[], const mxArray* prhs[]) {
  if (!mxIsChar(prhs[0])) return Fail("1st input must be a matlab string");
  if (!mxIsChar(prhs[1])) return Fail("2nd input must be a matlab string");
  if (!mxIsDouble(prhs[2])) return Fail("chat must be double precision");
  std::string type;
  const int which = command(prhs[0], "dsc,mask", nullptr, &type);
  if (which < 0) return 0;
  if (which != 0) return Fail("need dsc,mask");
  if (mxGetM(prhs[2]) > 1 || mxGetN(prhs[2]) > 1) return Fail("chat must be 1x1");
  const int chat = mxGetNumberOfElements(prhs[2]) ? truncate_int(mxGetScalar(prhs[2])) : 0;

  text_ptr ap(dsc_arg_from_mat(prhs[1]));
  if (!ap) return Fail("ap = dsc_arg_from_mat");
  if (chat) arg_print(stdout, ap.get()), std::fflush(stdout);
  int nx = 0, ny = 0;
  if (!arg_get_nxyba(&nx, &ny, nullptr, nullptr, ap.get(), -1)) return Fail("arg_get_nxyba");
  if (nx < 1 || ny < 1 || static_cast<long long>(nx) * ny > INT_MAX) return Fail("bad size nx=%d ny=%d", nx, ny);

  const mwSize dims[2] = {static_cast<mwSize>(nx), static_cast<mwSize>(ny)};
  plhs[0] = mxCreateNumericArray(2, dims, mxUINT8_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  auto* mask = static_cast<unsigned char*>(mxGetData(plhs[0]));
  if (!mask) return Fail("mask = (byte *) mxGetData");
  if (!gen_support(mask, arg_get_line("support", ap.get()), nx, ny, nullptr, lower(chat))) return Fail("gen_support");
  if (!arg_free(ap.release())) return Fail("arg_free");
  return 1;
}

int proj_call(mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *data = prhs[2], *support = prhs[3];
  if (!mxIsChar(prhs[0])) return Fail("1st input must be string");
  if (!mxIsChar(prhs[1])) return Fail("2nd input must be string");
  if (!mxIsSingle(data)) return Fail("data must be single");
  if (!mxIsUint8(support)) return Fail("support must be uint8");
  static const char* const names[4] = {"ia_start", "ia_inc", "nthread", "chat"};
  int value[4];
  for (int k = 0; k < 4; ++k) {
    if (!is_int32_scalar(prhs[4 + k])) return Fail("%s must be int32", names[k]);
    value[k] = *static_cast<const int32_t*>(mxGetData(prhs[4 + k]));
  }
  std::string type;
  const int which = command(prhs[0], "dsc,back", "dsc,proj", &type);
  if (which < 0) return 0;
  if (which == 2) return Fail("dsc type '%s' unknown", type.c_str());
  const bool forward = which == 1;
  const int ia_start = value[0], ia_inc = value[1], nthread = value[2], chat = value[3];
  if (chat) Note("pixdrive: nthread=%d start=%d inc=%d forward=%d", nthread, ia_start, ia_inc, forward ? 1 : 0);

  text_ptr ap(dsc_arg_from_mat(prhs[1]));
  if (!ap) return Fail("ap = dsc_arg_from_mat");
  if (chat) {
    Note("arg:");
    arg_print(stdout, ap.get());
    std::fflush(stdout);
  }
  // Every line some step reads counts as used; the support line is read here.
  arg_master(ap.get(), "reset", 0);
  const char* support_line = arg_get_line("support", ap.get());
  int nx = 0, ny = 0, nb = 0, na = 0;
  if (!arg_get_nxyba(&nx, &ny, &nb, &na, ap.get(), -1)) return Fail("arg_get_nxyba");
  if (!sizes_ok(nx, ny, nb, na)) return 0;

  const int ndim = static_cast<int>(mxGetNumberOfDimensions(data));
  if (!ndim) return Fail("ndim = mxGetNumberOfDimensions");
  const mwSize* idim = mxGetDimensions(data);
  if (!idim) return Fail("idim = mxGetDimensions");
  int64_t in_dim[3] = {0, 0, 0};
  for (int k = 0; k < ndim && k < 3; ++k) in_dim[k] = static_cast<int64_t>(idim[k]);
  const int in_rows = forward ? nx : nb, in_cols = forward ? ny : na;
  const int out_rows = forward ? nb : nx, out_cols = forward ? na : ny;
  int nz = 0;
  int64_t odim[3] = {0, 0, 0};
  if (!sp_op_odim(&nz, odim, ndim, in_dim, in_rows, in_cols, out_rows, out_cols, lower(chat)))
    return Fail("sp_op_odim");
  // Slices actually present: one for [p, q], else the count the rule gave,
  // which is 0 for an input without elements.
  const int nslice = mxGetNumberOfElements(data) ? (nz > 0 ? nz : 1) : 0;

  std::unique_ptr<unsigned char, free_deleter> own_mask;
  const unsigned char* mask = nullptr;
  if (mxGetM(support) == 0 && mxGetN(support) == 0) {
    const size_t npix = static_cast<size_t>(nx) * ny;
    own_mask.reset(static_cast<unsigned char*>(std::calloc(npix, 1)));
    if (!own_mask) return Fail("alloc %d %d", nx * ny, 1);
    if (!gen_support(own_mask.get(), support_line, nx, ny, nullptr, lower(chat))) return Fail("gen_support");
    mask = own_mask.get();
  } else {
    if (mxGetM(support) != static_cast<size_t>(nx) || mxGetN(support) != static_cast<size_t>(ny))
      return Fail("mask size mismatch");
    mask = static_cast<const unsigned char*>(mxGetData(support));
    if (!mask) return Fail("support = mxGetData");
  }

  mwSize out_dims[3];
  for (int k = 0; k < ndim; ++k) out_dims[k] = static_cast<mwSize>(odim[k]);
  plhs[0] = mxCreateNumericArray(ndim, out_dims, mxSINGLE_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  auto* po = static_cast<float*>(mxGetData(plhs[0]));
  if (!po && nslice) return Fail("po = mxGetData");
  const auto* pi = static_cast<const float*>(mxGetData(data));
  if (!pi && nslice) return Fail("pi = mxGetData");

  io_ticker_show(chat > 0);  // progress lines only when asked for
  if (forward) {
    if (!dsc_proj_top(po, pi, mask, ap.get(), nx, ny, nb, na, nslice, ia_start, ia_inc, nthread, lower(chat)))
      return Fail("dsc_proj_top");
  } else {
    if (!dsc_back_top(po, pi, mask, ap.get(), nx, ny, nb, na, nslice, ia_start, ia_inc, nthread, lower(chat)))
      return Fail("dsc_back_top");
  }
  own_mask.reset();

  if (!arg_master(ap.get(), "extra", 0)) Warn("extra arguments - perhaps this should even be a Failure!");
  if (!arg_free(ap.release())) return Fail("arg_free");
  return 1;
}

int pixdrive(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs == 3) {
    if (nlhs > 1) return Fail("%s", kUsage);
    return mask_call(plhs, prhs);
  }
  if (nrhs != 8 || nlhs > 1) return Fail("%s", kUsage);
  return proj_call(plhs, prhs);
}

}  // namespace

void dsc_help() { Note("%s", kUsage); }

void pixdriveFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  int ok = 0;
  // Only the interpreter's own error may leave this function: anything else
  // thrown in here would end the interpreter.
  try {
    ok = pixdrive(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception& e) {
    Fail("%s", e.what());
    ok = 0;
  }
  if (!ok) {
    std::fflush(stderr);
    mexErrMsgTxt("pixdrive()");
  }
}
