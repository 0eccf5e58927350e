// Handle commands that generate a matrix into a buffer, compute certainty
// factors and run one coordinate-descent sweep.
#include <algorithm>
#include <cstring>
#include <memory>

#include "arg/arg.h"
#include "def/mxu.h"
#include "gensys/gen_sys.h"
#include "io/univ/io_mem.h"
#include "sparse/sp_factors.h"
#include "sparse/sp_matrix.h"
#include "sysmatop/sp_buff.h"
#include "sysmatop/sysmatop.h"
#include "sysmatop/vlm_args.h"
#include "util/diag.h"
#include "util/memory.h"

static const char DIAG_UNIT[] = "vlm,op,mex";

using vlm::int32_scalar;
using vlm::int32_value;
using vlm::lower;
using vlm::shape_is;

namespace {

// A single, real array.
int single_check(const mxArray* a, const char* name) {
  if (!mxIsSingle(a)) return Fail("mxIsSingle");
  if (!vlm::real_data(a)) return Fail("%s must be real", name);
  return 1;
}

// Scratch arrays of vx_calloc, released on every path.
struct Scratch {
  void* p = nullptr;
  ~Scratch() {
    if (p) vx_free(p);
  }
  int release() {
    void* q = p;
    p = nullptr;
    return q ? vx_free(q) : 1;
  }
};

}  // namespace

// The two bodies below report under the caller's unit: the local DIAG_UNIT
// hides this file's own for the Fail macro.

int vlm::factors(const char* unit, mxArray* plhs[], const sp_matrix& sp, const mxArray* wi_arg, int nuyts) {
  const char* const DIAG_UNIT = unit;
  const mwSize dims[3] = {sp.na, sp.nx, sp.ny};
  plhs[0] = mxCreateNumericArray(3, dims, mxSINGLE_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  auto* out = static_cast<float*>(mxGetData(plhs[0]));
  const auto* wi = static_cast<const float*>(mxGetData(wi_arg));

  Scratch num, den;
  num.p = vx_calloc(sp.na, sizeof(double));
  if (!num.p) return Fail("num_work = vx_calloc");
  den.p = vx_calloc(sp.na, sizeof(double));
  if (!den.p) return Fail("den_work = vx_calloc");

  const int64_t nxy = int64_t(sp.nx) * sp.ny;
  for (int64_t j = 0; j < nxy; ++j) {
    if (!sp.support[j]) continue;
    float* q = out + j * sp.na;
    if (nuyts) {
      if (!sp_nuyts_factors(q, &sp, static_cast<int>(j), wi)) return Fail("sp_nuyts_factors");
    } else if (!sp_stayman_factors(q, static_cast<double*>(num.p), static_cast<double*>(den.p), &sp,
                                   static_cast<int>(j), wi)) {
      return Fail("sp_stayman_factors");
    }
  }
  if (!num.release() || !den.release()) return Fail("vx_free");
  return 1;
}

int vlm::pscd(const char* unit, int nlhs, mxArray* plhs[], const sp_matrix& sp, const mxArray* x_arg,
              const mxArray* dqi_arg, const mxArray* wi_arg, const mxArray* dj_arg) {
  const char* const DIAG_UNIT = unit;
  // The sweep walks columns: a row-grouped image has nb·na groups, which
  // need not cover the nx·ny pixels the sweep visits.
  if (sp.group_type != sp_group_col)
    return Fail("pscd needs a col grouped buffer, not %s", sp_group_name(sp.group_type));

  plhs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(x_arg), mxGetDimensions(x_arg), mxSINGLE_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  // The sweep updates its own copy of dqi, which is returned as a second
  // output when asked for and copied back into the caller's array, where
  // callers of the one-output form expect it. The in-place write reaches
  // every variable that shares the array's data; the output does not.
  const size_t nba = size_t(sp.nb) * size_t(sp.na);
  const mwSize qdims[2] = {sp.nb, sp.na};
  mxArray* dqi_new = mxCreateNumericArray(2, qdims, mxSINGLE_CLASS, mxREAL);
  if (!dqi_new) return Fail("plhs[1] = mxCreateNumericArray");
  if (nlhs > 1) plhs[1] = dqi_new;
  auto* dqi = static_cast<float*>(mxGetData(dqi_new));
  auto* dqi_caller = static_cast<float*>(mxGetData(dqi_arg));
  std::memcpy(dqi, dqi_caller, nba * sizeof(float));
  if (!sp_pscd_sweep(static_cast<float*>(mxGetData(plhs[0])), static_cast<const float*>(mxGetData(x_arg)), dqi,
                     static_cast<const float*>(mxGetData(wi_arg)), static_cast<const float*>(mxGetData(dj_arg)), &sp))
    return Fail("sp_pscd_sweep");
  std::memcpy(dqi_caller, dqi, nba * sizeof(float));
  if (nlhs < 2) mxDestroyArray(dqi_new);
  return 1;
}

int vlm_op_stayman2(mxArray* plhs[], const mxArray* buff, const mxArray* wi_arg, int nuyts) {
  vlm::View view;
  if (!view.open(buff)) return Fail("vlm_sp_buff");
  const sp_matrix& sp = view.sp;
  if (!single_check(wi_arg, "wi")) return 0;
  if (!shape_is(wi_arg, sp.nb, sp.na)) return Fail("wi dim");
  if (!vlm::factors(DIAG_UNIT, plhs, sp, wi_arg, nuyts)) return 0;
  return view.release();
}

int vlm_op_pscd(int nlhs, mxArray* plhs[], const mxArray* buff, const mxArray* x_arg, const mxArray* dqi_arg,
                const mxArray* wi_arg, const mxArray* dj_arg) {
  vlm::View view;
  if (!view.open(buff)) return Fail("vlm_sp_buff");
  const sp_matrix& sp = view.sp;
  if (!single_check(x_arg, "x") || !single_check(dqi_arg, "dqi") || !single_check(wi_arg, "wi") ||
      !single_check(dj_arg, "dj"))
    return 0;
  if (!shape_is(x_arg, sp.nx, sp.ny)) return Fail("x dim");
  if (!shape_is(dqi_arg, sp.nb, sp.na)) return Fail("dqi dim");
  if (!shape_is(wi_arg, sp.nb, sp.na)) return Fail("wi dim");
  if (!shape_is(dj_arg, sp.nx, sp.ny)) return Fail("dj dim");
  if (!vlm::pscd(DIAG_UNIT, nlhs, plhs, sp, x_arg, dqi_arg, wi_arg, dj_arg)) return 0;
  return view.release();
}

namespace {

// Progress of a generation asked for with chat < 0: printed on the
// interpreter's thread (the generator calls back on the thread that called
// it), a line every two seconds and one at the end of each pass.
void gensys_progress(void*, const char* pass, double done, double seconds) {
  if (done >= 1)
    mexPrintf("vlm:gensys: %s done in %.1f s\n", pass, seconds);
  else
    mexPrintf("vlm:gensys: %s %.0f%% done, about %.0f s left\n", pass, 100 * done,
              done > 0 ? seconds * (1 - done) / done : 0.0);
}

// Sets the progress lines for one call and takes them away again.
struct ProgressLines {
  gen_progress_fn old;
  explicit ProgressLines(bool on) : old(gen_set_progress(on ? gensys_progress : nullptr, nullptr)) {}
  ~ProgressLines() { gen_set_progress(old, nullptr); }
};

// Reads the optional grouping and support arguments of vlm:gensys and
// vlm:estimate.
int support_of(const mxArray* support, const unsigned char** support_in, long* support_n) {
  if (!support) return 1;
  if (!mxIsUint8(support)) return Fail("mxIsUint8");
  if (mxIsComplex(support)) return Fail("support must be real");
  const size_t n = mxGetNumberOfElements(support);
  // An empty mask passes no bytes: the support then comes from the text.
  if (n > 0) {
    *support_in = static_cast<const unsigned char*>(mxGetData(support));
    *support_n = static_cast<long>(n);
  }
  return 1;
}

}  // namespace

int vlm_op_estimate(int nlhs, mxArray* plhs[], const mxArray* args, const mxArray* grouping_arg,
                    const mxArray* support) {
  std::unique_ptr<char, int (*)(char*)> grouping(mxu_string(grouping_arg, "col"), mxu_string_free);
  if (!grouping) return Fail("grouping = mxu_string");
  const unsigned char* support_in = nullptr;
  long support_n = -1;
  if (!support_of(support, &support_in, &support_n)) return 0;
  std::unique_ptr<arg_list, int (*)(arg_list*)> arg(dsc_arg_from_mat(args), arg_free);
  if (!arg) return Fail("arg = dsc_arg_from_mat");
  double nwt = 0, bytes = 0;
  if (!gen_estimate_arg(arg.get(), grouping.get(), support_in, support_n, &nwt, &bytes, 0))
    return Fail("gen_estimate_arg");
  const double out[3] = {nwt, bytes, double(mem_machine_bytes())};
  for (int k = 0; k < std::max(nlhs, 1) && k < 3; ++k) {
    plhs[k] = mxCreateDoubleScalar(out[k]);
    if (!plhs[k]) return Fail("plhs[%d] = mxCreateDoubleScalar", k);
  }
  if (!arg_free(arg.release())) return Fail("arg_free");
  return 1;
}

int vlm_op_gensys(mxArray* plhs[], const mxArray* args, const mxArray* grouping_arg, const mxArray* support,
                  const mxArray* chat_arg) {
  int chat = 0;
  if (chat_arg) {
    if (!int32_scalar(chat_arg)) return Fail("mxIsScalarInt32");
    chat = int32_value(chat_arg);
  }
  // chat < 0: progress lines only.
  const ProgressLines progress(chat < 0);
  if (chat < 0) chat = 0;
  std::unique_ptr<char, int (*)(char*)> grouping(mxu_string(grouping_arg, "col"), mxu_string_free);
  if (!grouping) return Fail("grouping = mxu_string");

  const unsigned char* support_in = nullptr;
  long support_n = -1;
  if (support) {
    if (!mxIsUint8(support)) return Fail("mxIsUint8");
    if (mxIsComplex(support)) return Fail("support must be real");
    const size_t n = mxGetNumberOfElements(support);
    // An empty mask passes no bytes: the support then comes from the text.
    if (n > 0) {
      support_in = static_cast<const unsigned char*>(mxGetData(support));
      support_n = static_cast<long>(n);
    }
  }
  if (chat) Note("vlm:gensys grouping=%s", grouping.get());

  std::unique_ptr<arg_list, int (*)(arg_list*)> arg(dsc_arg_from_mat(args), arg_free);
  if (!arg) return Fail("arg = dsc_arg_from_mat");
  if (chat) {
    Note("arg nline=%d nchar=%d", arg->nline, arg->nchar);
    arg_print(stdout, arg.get());
  }

  std::unique_ptr<sp_matrix, int (*)(sp_matrix*)> sp(
      gen_sp_arg(arg.get(), grouping.get(), nullptr, nullptr, support_in, lower(chat), support_n), sp_free);
  if (!sp) return Fail("sp = gen_sp_arg");

  const int64_t bsize = sp_buff_size(sp.get());
  const mwSize dims[2] = {bsize, 1};
  plhs[0] = mxCreateNumericArray(2, dims, mxUINT8_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  if (!sp_buff_fill(static_cast<uint8_t*>(mxGetData(plhs[0])), sp.get(), bsize)) return Fail("sp_buff_fill");

  if (!arg_free(arg.release())) return Fail("arg_free");
  if (!mxu_string_free(grouping.release())) return Fail("mxu_string_free");
  if (!sp_free(sp.release())) return Fail("sp_free");
  return 1;
}
