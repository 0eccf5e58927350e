// The older command set of sysmatop: exactly one system matrix is kept here
// between calls. "read" or "gensys" loads it, the later commands apply it
// without naming it, and it is released by "free", by the next "read" or
// "gensys", or by the exit routine when the interpreter clears the plug-in.
// Every call is chatty (chat level 1) unless it starts with a ("chat",
// value) pair, and runs on the interpreter's thread only: no command here
// starts worker threads.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arg/arg.h"
#include "def/mxu.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"
#include "sysmatop/sp_buff.h"
#include "sysmatop/sysmatop.h"
#include "sysmatop/vlm_args.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,op,mex";

using vlm::int32_scalar;
using vlm::int32_value;
using vlm::lower;
using vlm::shape_is;
using vlm::String;

namespace {

// Printed as the message of the FAIL line for a missing or miscounted command.
const char kUsage[] =
    "Usage:\n"
    "\t[sp, nx, ny, nb, na] = function('load', 'file.wtf')\n"
    "\t\tload the specified file.wtf into matlab\n"
    "\t\tthis uses double precision so is memory inefficient\n"
    "\t[nx, ny, nb, na] = function('read', 'file.wtf')\n"
    "\t\treads the specified file.wtf into static memory\n"
    "\t\tthis uses single precision so is identical to C versions\n"
    "\tfunction('gensys', args, grouping, support)\n"
    "\t\tgenerate an internal wtf and store in static memory\n"
    "\t\t\targs (geometry description) from kvpack() mfile\n"
    "\t\t\tgrouping: 'row' or 'col'\n"
    "\t\t\tsupport must be bytes (uint8) or empty for default\n"
    "\tfunction('free')\n"
    "\t\tcleans up memory when done\n"
    "\tfunction('print')\n"
    "\t\tprints debugging information\n"
    "\ty = function('mult', x) (or 'forw' or 'proj')\n"
    "\t\ty = G * x (forward projection)\n"
    "\tx = function('back', y)\n"
    "\t\tx = G' * y (back projection)\n"
    "\tx = function('back2', y)\n"
    "\t\tx = (G.^2)' * y (back projection with squared elements)\n"
    "\tq = function('stayman2', wi)\n"
    "\t\t[na nx ny] stayman factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi / sum_{i in I_a} gij^2\n"
    "\tq = function('nuyts2', wi)\n"
    "\t\t[na nx ny] nuyts factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi\n"
    "\tmask = function('mask')\n"
    "\t\treturn internal support mask for this system matrix\n"
    "\tfunction('pscd', x, dqi, wi, dj, fix:penalty?)\n"
    "\t\tupdate x using PSCD algorithm fix: not done\n"
    "\n"
    "\ty = function('proj,block', x, iblock, nblock)\n"
    "\t\ty = G(ith block) * x (forward projection of a block/subset)\n"
    "\tx = function('back,block', y, iblock, nblock)\n"
    "\t\tx = G'(ith block) * y (back projection of a block/subset)\n"
    "\n"
    "\tx and y must be single precision - use Matlab's single() function\n"
    "\tExample:\n"
    "\t\t[nx, ny, nb, na] = sysmatop('read', 'tomo.wtf');\n"
    "\t\tsysmatop('print')\n"
    "\t\tx = rand(nx, ny);\n"
    "\t\ty = double(sysmatop('mult', single(x)));\n"
    "\n"
    "\tUse function('chat', 0, ...) to disable chatting messages\n"
    "\n";

// The static matrix: null until "read" or "gensys", owned here.
sp_matrix* g_sp = nullptr;

struct SpFree {
  void operator()(sp_matrix* sp) const { sp_free(sp); }
};
using Owned = std::unique_ptr<sp_matrix, SpFree>;

struct ArgFree {
  void operator()(arg_list* ap) const { arg_free(ap); }
};

// Frees the static matrix before a new one is made. It is forgotten even
// when the release fails, so that a failed "read" or "gensys" leaves none.
void drop_static() {
  if (!g_sp) return;
  Warn("sparse matrix already read.  freeing");
  sp_matrix* sp = g_sp;
  g_sp = nullptr;
  if (!sp_free(sp)) Fail("sp_free");
}

// Makes sp the static matrix and has the interpreter release it when it
// clears the plug-in.
int keep_static(sp_matrix* sp) {
  g_sp = sp;
  if (mexAtExit(sp_op_mex_cleanup) != 0) return Fail("!mexAtExit");
  return 1;
}

// The value of a ("chat", value) pair: its first element as a number,
// truncated to an integer.
int chat_value(const mxArray* a, int* chat) {
  if (!(mxIsNumeric(a) || mxIsLogical(a) || mxIsChar(a)) || mxIsSparse(a) || mxGetNumberOfElements(a) == 0)
    return Fail("chat value must be a number");
  const double v = mxGetScalar(a);
  if (!std::isfinite(v)) return Fail("chat value %g not finite", v);
  *chat = static_cast<int>(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
  return 1;
}

// A single, real array; the class message comes first.
int single_check(const mxArray* a, const char* single_msg, const char* real_msg) {
  if (!mxIsSingle(a)) return Fail("%s", single_msg);
  if (!vlm::real_data(a)) return Fail("%s", real_msg);
  return 1;
}

// ---- the commands; prhs holds the arguments after the command ----

sp_matrix* sp_op_read(int nlhs, mxArray* plhs[], const mxArray* file) {
  String name(mxu_string(file, "wtf"));
  if (!name) return Fail("file_wtf = mxu_string"), nullptr;
  // Always one level of notes from the reader, whatever the call's level.
  Owned sp(sp_read_file(name.get(), nullptr, 1));
  if (!sp) return Fail("sp = sp_read_file %s", name.get()), nullptr;
  if ((sp->group_type != sp_group_row && sp->group_type != sp_group_col) || sp->index_type != sp_index_uint4 ||
      sp->value_type != sp_value_float4)
    Warn("nonstandard sparse type?");
  const int32_t sizes[4] = {sp->nx, sp->ny, sp->nb, sp->na};
  for (int k = 0; k < nlhs && k < 4; ++k) {
    plhs[k] = mxCreateDoubleScalar(sizes[k]);
    if (!plhs[k]) return Fail("plhs[%d] = mxCreateDoubleScalar", k), nullptr;
  }
  return sp.release();
}

sp_matrix* sp_op_gensys(const mxArray* args, const mxArray* grouping_arg, const mxArray* support, int chat) {
  if (!mxIsChar(args)) return Fail("arg must be string (velmar_pair)"), nullptr;
  if (!mxIsChar(grouping_arg)) return Fail("grouping must be string"), nullptr;
  String grouping(mxu_string(grouping_arg, "col"));
  if (!grouping) return Fail("grouping = mxu_string"), nullptr;

  const unsigned char* support_in = nullptr;
  long support_n = -1;
  if (support) {
    if (!mxIsUint8(support)) return Fail("support must be uint8"), nullptr;
    if (mxIsComplex(support)) return Fail("support must be real"), nullptr;
    const size_t n = mxGetNumberOfElements(support);
    // An empty mask passes no bytes: the support then comes from the text.
    if (n > 0) {
      support_in = static_cast<const unsigned char*>(mxGetData(support));
      support_n = static_cast<long>(n);
    }
  }
  if (chat) Note("sp_op_gensys: grouping=%s", grouping.get());

  std::unique_ptr<arg_list, ArgFree> arg(dsc_arg_from_mat(args));
  if (!arg) return Fail("arg = dsc_arg_from_mat"), nullptr;
  if (chat) {
    Note("arg nline=%d nchar=%d", arg->nline, arg->nchar);
    arg_print(stdout, arg.get());
    std::fflush(stdout);
  }
  Owned sp(gen_sp_arg(arg.get(), grouping.get(), nullptr, nullptr, support_in, lower(chat), support_n));
  if (!sp) return Fail("sp = gen_sp_arg"), nullptr;
  if (!arg_free(arg.release())) return Fail("arg_free"), nullptr;
  return sp.release();
}

int sp_op_proj(mxArray* plhs[], const mxArray* x, const sp_matrix* sp, int chat) {
  if (!vlm::data_check(DIAG_UNIT, x)) return 0;
  int nz = 0;
  if (!vlm::shaped_output(DIAG_UNIT, &plhs[0], &nz, x, *sp, true, chat)) return 0;
  const vlm::Arrays a = vlm::arrays(x, plhs[0]);
  if (!a.empty && !sp_project_3d(a.out, a.in, sp, std::max(nz, 1), 0)) return Fail("sp_project_3d");
  return 1;
}

int sp_op_back(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* prhs[], const sp_matrix* sp, int squared,
               int chat) {
  const mxArray* y = prhs[0];
  if (!vlm::data_check(DIAG_UNIT, y)) return 0;
  int nz = 0;
  if (!vlm::shaped_output(DIAG_UNIT, &plhs[0], &nz, y, *sp, false, chat)) return 0;
  const vlm::Arrays a = vlm::arrays(y, plhs[0]);
  if (a.empty) return 1;
  if (squared) {
    if (!sp_back_project2_2z(sp, a.out, a.in, 0, std::max(nz, 1))) return Fail("sp_back_project2_2z");
  } else if (!sp_back_project_3d(a.out, a.in, sp, std::max(nz, 1))) {
    return Fail("sp_back_project_3d");
  }
  return 1;
}

// The checks of both block commands: iblock, nblock, then the data.
int block_args(const mxArray* data, const mxArray* iblock_arg, const mxArray* nblock_arg, int* iblock, int* nblock,
               int chat) {
  if (!int32_scalar(iblock_arg) || !int32_scalar(nblock_arg)) return Fail("mxIsScalarInt32");
  if (!vlm::data_check(DIAG_UNIT, data)) return 0;
  *iblock = int32_value(iblock_arg);
  *nblock = int32_value(nblock_arg);
  if (chat) Note("iblock=%d nblock=%d", *iblock, *nblock);
  return 1;
}

int sp_op_proj_block(mxArray* plhs[], const mxArray* x, const mxArray* iblock_arg, const mxArray* nblock_arg,
                     const sp_matrix* sp, int chat) {
  int iblock = 0, nblock = 0, nz = 0;
  if (!block_args(x, iblock_arg, nblock_arg, &iblock, &nblock, chat)) return 0;
  if (!vlm::shaped_output(DIAG_UNIT, &plhs[0], &nz, x, *sp, true, chat)) return 0;
  const vlm::Arrays a = vlm::arrays(x, plhs[0]);
  if (!a.empty && !sp_proj_subset(a.out, a.in, sp, std::max(nz, 1), iblock, nblock, sp->na))
    return Fail("sp_proj_subset");
  return 1;
}

int sp_op_back_block(mxArray* plhs[], const mxArray* y, const mxArray* iblock_arg, const mxArray* nblock_arg,
                     const sp_matrix* sp, int chat) {
  int iblock = 0, nblock = 0, nz = 0;
  if (!block_args(y, iblock_arg, nblock_arg, &iblock, &nblock, chat)) return 0;
  if (!vlm::shaped_output(DIAG_UNIT, &plhs[0], &nz, y, *sp, false, chat)) return 0;
  const vlm::Arrays a = vlm::arrays(y, plhs[0]);
  if (!a.empty && !sp_back_subset(a.out, nullptr, a.in, nullptr, sp, std::max(nz, 1), iblock, nblock, sp->na))
    return Fail("sp_back_subset");
  return 1;
}

int sp_op_stayman2(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* prhs[], const sp_matrix* sp, int nuyts,
                   int /*chat*/) {
  const mxArray* wi = prhs[0];
  if (!single_check(wi, "wi must be single", "wi must be real")) return 0;
  if (!shape_is(wi, sp->nb, sp->na)) return Fail("wi dim");
  return vlm::factors(DIAG_UNIT, plhs, *sp, wi, nuyts);
}

int sp_op_mask(mxArray* plhs[], const sp_matrix* sp) {
  const mwSize dims[2] = {sp->nx, sp->ny};
  plhs[0] = mxCreateNumericArray(2, dims, mxUINT8_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  std::memcpy(mxGetData(plhs[0]), sp->support, static_cast<size_t>(dims[0] * dims[1]));
  return 1;
}

// x, dqi, wi, dj, then an argument that is not used.
int sp_op_pscd(int nlhs, mxArray* plhs[], int /*nrhs*/, const mxArray* prhs[], const sp_matrix* sp) {
  const mxArray *x = prhs[0], *dqi = prhs[1], *wi = prhs[2], *dj = prhs[3];
  for (const mxArray* a : {x, dqi, wi, dj})
    if (!single_check(a, "inputs must be single", "inputs must be real")) return 0;
  if (!shape_is(x, sp->nx, sp->ny)) return Fail("mx dim");
  if (!shape_is(dqi, sp->nb, sp->na)) return Fail("mdqi dim");
  if (!shape_is(wi, sp->nb, sp->na)) return Fail("mw dim");
  if (!shape_is(dj, sp->nx, sp->ny)) return Fail("mdj dim");
  // The sweep walks the columns of a column-grouped matrix; refuse any
  // other before dqi is touched.
  if (sp->group_type != sp_group_col)
    return Fail("pscd needs a col grouped matrix, not %s", sp_group_name(sp->group_type));
  return vlm::pscd(DIAG_UNIT, nlhs, plhs, *sp, x, dqi, wi, dj);
}

// ---- the command table ----

using Handler = int (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], int chat);

// One command: its exact name, the allowed output and input counts (the
// command included; -1 for no bound, and a negative lhs_min leaves all
// counts to the handler), whether it needs the static matrix, the name its
// failure is reported under (null: none) and the handler, which gets the
// arguments after the command.
struct Command {
  const char* name;
  int lhs_min, lhs_max, rhs_min, rhs_max;
  bool needs_matrix;
  const char* fail;
  Handler run;
};

int read_cmd(int nlhs, mxArray* plhs[], int, const mxArray* prhs[], int) {
  drop_static();
  sp_matrix* sp = sp_op_read(nlhs, plhs, prhs[0]);
  return sp ? keep_static(sp) : 0;
}

int gensys_cmd(int, mxArray**, int nrhs, const mxArray* prhs[], int chat) {
  drop_static();
  sp_matrix* sp = sp_op_gensys(prhs[0], prhs[1], nrhs > 2 ? prhs[2] : nullptr, chat);
  return sp ? keep_static(sp) : 0;
}

int free_cmd(int, mxArray**, int, const mxArray**, int) {
  sp_matrix* sp = g_sp;
  g_sp = nullptr;
  return sp ? sp_free(sp) : 1;
}

int print_cmd(int, mxArray**, int, const mxArray**, int) {
  sp_print(stdout, g_sp);
  std::fflush(stdout);
  return 1;
}

int proj_cmd(int, mxArray** pl, int, const mxArray** pr, int chat) { return sp_op_proj(pl, pr[0], g_sp, chat); }

const Command kCommands[] = {
    {"load", -1, -1, -1, -1, false, "mex_load",
     [](int nl, mxArray** pl, int nr, const mxArray** pr, int chat) { return mex_load(nl, pl, nr, pr, chat); }},
    {"read", 0, -1, 2, 2, false, "sp = sp_op_read", read_cmd},
    {"gensys", 0, 0, 3, 4, false, "sp = sp_op_gensys", gensys_cmd},
    {"free", 0, -1, 0, -1, false, "sp_free", free_cmd},
    {"print", 0, -1, 0, -1, true, nullptr, print_cmd},
    {"mult", 1, 1, 2, 2, true, "sp_op_proj", proj_cmd},
    {"forw", 1, 1, 2, 2, true, "sp_op_proj", proj_cmd},
    {"proj", 1, 1, 2, 2, true, "sp_op_proj", proj_cmd},
    {"back", 1, 1, 2, 2, true, "sp_op_back",
     [](int nl, mxArray** pl, int nr, const mxArray** pr, int chat) {
       return sp_op_back(nl, pl, nr, pr, g_sp, 0, chat);
     }},
    {"back2", 1, 1, 2, 2, true, "sp_op_back",
     [](int nl, mxArray** pl, int nr, const mxArray** pr, int chat) {
       return sp_op_back(nl, pl, nr, pr, g_sp, 1, chat);
     }},
    {"proj,block", 1, 1, 4, 4, true, "sp_op_proj_block",
     [](int, mxArray** pl, int, const mxArray** pr, int chat) {
       return sp_op_proj_block(pl, pr[0], pr[1], pr[2], g_sp, chat);
     }},
    {"back,block", 1, 1, 4, 4, true, "sp_op_back_block",
     [](int, mxArray** pl, int, const mxArray** pr, int chat) {
       return sp_op_back_block(pl, pr[0], pr[1], pr[2], g_sp, chat);
     }},
    {"stayman2", 1, 1, 2, 2, true, "sp_op_stayman2",
     [](int nl, mxArray** pl, int nr, const mxArray** pr, int chat) {
       return sp_op_stayman2(nl, pl, nr, pr, g_sp, 0, chat);
     }},
    {"nuyts2", 1, 1, 2, 2, true, "sp_op_stayman2",
     [](int nl, mxArray** pl, int nr, const mxArray** pr, int chat) {
       return sp_op_stayman2(nl, pl, nr, pr, g_sp, 1, chat);
     }},
    {"mask", 1, 1, 1, 1, true, "sp_op_mask",
     [](int, mxArray** pl, int, const mxArray**, int) { return sp_op_mask(pl, g_sp); }},
    // A second output returns the updated dqi, which the interpreter may
    // not see through the in-place update of the caller's array.
    {"pscd", 1, 2, 6, 6, true, "sp_op_pscd",
     [](int nl, mxArray** pl, int nr, const mxArray** pr, int) { return sp_op_pscd(nl, pl, nr, pr, g_sp); }},
};

bool outside(int n, int lo, int hi) { return n < lo || (hi >= 0 && n > hi); }

}  // namespace

int sp_op_mex(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  int chat = 1;
  String arg;
  // Leading ("chat", value) pairs set the level of this call.
  for (;;) {
    if (nrhs < 1) return Fail("%s", kUsage);
    if (!mxIsChar(prhs[0])) {
      Warn("first argument must be a string");
      return Fail("%s", kUsage);
    }
    arg.reset(mxu_string(prhs[0], "1st arg"));
    if (!arg) return Fail("arg0 = mxu_string");
    if (std::strcmp(arg.get(), "chat") != 0 || nrhs < 2) break;
    if (!chat_value(prhs[1], &chat)) return 0;
    prhs += 2;
    nrhs -= 2;
    arg.reset();
  }
  if (chat) Note("arg = %s", arg.get());

  const Command* cmd = nullptr;
  for (const Command& c : kCommands)
    if (std::strcmp(arg.get(), c.name) == 0) cmd = &c;
  if (!cmd) {
    Warn("action %s not available", arg.get());
    return Fail("%s", kUsage);
  }
  if (cmd->lhs_min >= 0 && (outside(nlhs, cmd->lhs_min, cmd->lhs_max) || outside(nrhs, cmd->rhs_min, cmd->rhs_max)))
    return Fail("%s", kUsage);
  if (cmd->needs_matrix && !g_sp) return Fail("no sparse matrix currently read");

  const int ok = cmd->run(nlhs, plhs, nrhs - 1, prhs + 1, chat);
  if (!ok && cmd->fail) Fail("%s", cmd->fail);
  if (!mxu_string_free(arg.release())) return Fail("mxu_string_free");
  return ok;
}

// Runs when the interpreter clears the plug-in (or exits). It releases the
// matrix directly: evaluating a command of this plug-in from here would
// re-enter a plug-in that is being unloaded.
void sp_op_mex_cleanup() {
  if (!g_sp) return;
  sp_matrix* sp = g_sp;
  g_sp = nullptr;
  if (!sp_free(sp)) {
    Warn("static matrix not freed at exit");
    return;
  }
  Note("static matrix freed at exit");
}
