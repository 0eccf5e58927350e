// Handle commands: the dispatcher, matrix-buffer views, and the commands
// that read, show, convert and apply a matrix held in a caller's byte array.
// A buffer is viewed afresh by every command and released before the
// command returns, so nothing is kept between calls. A view checks the
// header and the layout against the bytes the buffer holds; the index
// entries are checked by the projection sweeps as they use them (so that a
// view costs a pass over the group lengths, not over the weights), and in
// full before any other command reads them. A block command views only the
// lengths and offsets of its block's groups.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arg/arg.h"
#include "def/mxu.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"
#include "sysmatop/sp_buff.h"
#include "sysmatop/sysmatop.h"
#include "sysmatop/vlm_args.h"
#include "util/diag.h"

// Unit name that the Fail lines of this file's commands report under; the helper bodies further
// down declare a local DIAG_UNIT that hides this one, so their FAIL lines carry the caller's unit
// instead.
static const char DIAG_UNIT[] = "vlm,op,mex";

using vlm::int32_scalar;
using vlm::int32_value;
using vlm::lower;
using vlm::String;

namespace {

// Printed as the message of the FAIL line for a missing or miscounted command.
const char kUsage[] =
    "Usage:\n"
    "\t[buff, nx, ny, nb, na] = function('vlm:read', 'file.wtf', chat)\n"
    "\t\treads the specified file.wtf into buff array\n"
    "\n"
    "\tfunction('vlm:print', buff)\n"
    "\t\tprints debugging information\n"
    "\tmask = function('vlm:mask', buff)\n"
    "\t\treturn support mask for this system matrix\n"
    "\n"
    "\ty = function('vlm:forw', buff, nthread, x, chat)\n"
    "\t\ty = G * x (forward projection)\n"
    "\tx = function('vlm:back', buff, nthread, y, chat)\n"
    "\t\tx = G' * y (back projection)\n"
    "\tx = function('vlm:back2', buff, nthread, y, chat)\n"
    "\t\tx = (G.^2)' * y (back projection with squared elements)\n"
    "\n"
    "\ty = function('vlm:proj,block', buff_row, nthread, x, iblock, nblock, chat)\n"
    "\t\ty = G(ith block) * x (forward projection of a block/subset)\n"
    "\tx = function('vlm:back,block', buff_row, nthread, y, iblock, nblock, chat)\n"
    "\t\tx = G'(ith block) * y (back projection of a block/subset)\n"
    "\tyb = function('vlm:proj,compact', buff_row, nthread, x, iblock, nblock, chat)\n"
    "\t\tyb = G(ith block) * x with only the block's angles: nb x nangle\n"
    "\tx = function('vlm:back,compact', buff_row, nthread, yb, iblock, nblock, chat)\n"
    "\t\tx = G'(ith block) * yb, yb nb x nangle (angles iblock, iblock+nblock, ...)\n"
    "\n"
    "\tq = function('vlm:stayman2', buff_col, wi)\n"
    "\t\t[na nx ny] stayman factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi / sum_{i in I_a} gij^2\n"
    "\tq = function('vlm:nuyts2', buff_col, wi)\n"
    "\t\t[na nx ny] nuyts factors for each pixel:\n"
    "\t\t\tsum_{i in I_a} gij^2 wi\n"
    "\n"
    "\tfunction('vlm:pscd', buff_col, x, dqi, wi, dj, fix:penalty?)\n"
    "\t\tupdate x using PSCD algorithm fix: penalty not done\n"
    "\n"
    "\tNote: buff_col or buff_row need 'col' or 'row' grouping respectively.\n"
    "\n"
    "\t[mat, nx, ny, nb, na, is_transpose] = function('vlm:load', 'file.wtf')\n"
    "\t\tload the specified file.wtf into a matlab sparse matrix\n"
    "\t\tThis uses double precision so is memory inefficient.\n"
    "\n"
    "\tfunction('vlm:save', 'file.wtf', mat, nx, ny, nb, na, chat, row_grouped)\n"
    "\t\tsave the matlab sparse matrix to the specified file.wtf\n"
    "\t\tuse row_grouped = int32(1) for row grouped file.wtf\n"
    "\n"
    "\t[mat, nx, ny, nb, na, is_transpose] = function('vlm:mat', buff, chat)\n"
    "\t\tconvert buffer to a matlab sparse matrix\n"
    "\t\tThis uses double precision so is memory inefficient.\n"
    "\t\tIf is_transpose=1, then use must transpose the returned mat.\n"
    "\n"
    "\tbuff = function('vlm:gensys', args, grouping [, support] [, chat])\n"
    "\t\tgenerate system matrix and return as buff array\n"
    "\t\t\targs (geometry description) from kvpack() mfile\n"
    "\t\t\tgrouping: 'row' or 'col'\n"
    "\t\t\tsupport must be bytes (uint8) or empty for default\n"
    "\t\t\tchat -1: progress lines only\n"
    "\n"
    "\t[nwt, bytes, mem] = function('vlm:estimate', args, grouping [, support])\n"
    "\t\testimated weight count and buffer bytes of that matrix, and the\n"
    "\t\tmachine's memory in bytes\n"
    "\n"
    "\tx and y must be single precision - use Matlab's single() function\n"
    "\n"
    "\tExample:\n"
    "\t\t[buff, nx, ny, nb, na] = sysmatop('vlm:read', 'tomo.wtf', int32(0));\n"
    "\t\tsysmatop('vlm:print', buff)\n"
    "\t\tx = rand(nx, ny);\n"
    "\t\ty = sysmatop('vlm:forw', buff, single(x));\n"
    "\n"
    "NO!!\tUse function('chat', 0, ...) to disable chatting messages\n"
    "\n";

}  // namespace

// ---- matrix-buffer views ----

namespace {

// The bytes of a buffer argument: a real uint8 column (the row count is the
// byte count; an array without columns holds none).
int buffer_bytes(const mxArray* array, uint8_t** buf, int64_t* bsize) {
  // Rejects a null or non-uint8 argument before any data pointer is taken, so the byte count and
  // the pointer below are only read from a uint8 array.
  if (!array || !mxIsUint8(array)) return Fail("mxIsUint8");
  if (mxIsComplex(array)) return Fail("buffer must be real");
  *bsize = mxGetN(array) >= 1 ? static_cast<int64_t>(mxGetM(array)) : 0;
  *buf = static_cast<uint8_t*>(mxGetData(array));
  // The byte count is the row count of the first column; e.g. a 4096 × 1 array gives 4096 bytes,
  // and a 4096 × 0 array gives 0.
  return 1;
}

}  // namespace

// With entries true the fill checks every index entry as well as the header and layout; with
// entries false only the header and layout are checked against bsize. Returns 1 on success and 0
// after a FAIL line.
int vlm_sp_buff(sp_matrix* sp, const mxArray* array, bool entries) {
  uint8_t* buf = nullptr;
  int64_t bsize = 0;
  if (!buffer_bytes(array, &buf, &bsize)) return 0;
  // Read only: no swapping, no text, silent.
  if (!(entries ? sp_fill_from_buffer(sp, buf, bsize, 0, 0, 0) : sp_view_buffer(sp, buf, bsize)))
    return Fail("sp_fill_from_buffer");
  return 1;
}

// Passes sp_borrowed, matching a matrix whose arrays point into a caller's uint8 array rather than
// into memory it allocated.
int vlm_sp_free(sp_matrix* sp) {
  if (!sp_free_mem(sp, sp_borrowed)) return Fail("sp_free_mem");
  return 1;
}

// held is set only after a successful view, so the destructor never frees a matrix that was not
// filled.
int vlm::View::open(const mxArray* buff, bool entries) {
  if (!vlm_sp_buff(&sp, buff, entries)) return 0;
  held = true;
  return 1;
}

// A view that is not held counts as released, so calling release twice, or releasing after a
// failed open, returns 1.
int vlm::View::release() {
  if (!held) return 1;
  // Cleared before the free so that the destructor does not free again when vlm_sp_free fails.
  held = false;
  if (!vlm_sp_free(&sp)) return Fail("vlm_sp_free");
  return 1;
}

// ---- "vlm:read", "vlm:print", "vlm:mask", "vlm:mat" ----

static int vlm_op_read(int nlhs, mxArray* plhs[], const mxArray* file, const mxArray* chat_arg) {
  // String frees the name on every early return below.
  String name(mxu_string(file, "wtf"));
  if (!name) return Fail("file_wtf = mxu_string");
  if (!int32_scalar(chat_arg)) return Fail("mxIsScalarInt32");
  const int chat = int32_value(chat_arg);
  // The file name is converted first, so a bad name is reported before a bad chat argument.
  if (chat) Note("vlm:read %s", name.get());

  // Any size of 0 or below, including a failed lookup, stops the read before an output array is
  // created.
  const int64_t bsize = sp_file_size(name.get(), lower(chat));
  if (bsize <= 0) return Fail("bsize = sp_file_size");
  if (chat) Note("bsize = %ld", static_cast<long>(bsize));
  // Counts and offsets inside a matrix image are 32-bit.
  if (bsize > INT32_MAX) return Fail("file of %lld bytes too large", static_cast<long long>(bsize));

  // Not zero-filled first: the read below writes every byte.
  plhs[0] = mxCreateUninitNumericMatrix(bsize, 1, mxUINT8_CLASS, mxREAL);
  // On failure nothing has been read yet; a created plhs[0] is left to the interpreter.
  if (!plhs[0]) return Fail("plhs[0] = mxCreateUninitNumericMatrix");
  auto* buf = static_cast<uint8_t*>(mxGetData(plhs[0]));

  // Fills all bsize bytes of the new array, which is why it was created uninitialised.
  if (!sp_read_bytes(name.get(), buf, bsize)) return Fail("sp_read_bytes");

  // Runs on the raw bytes before they are parsed, so the view below sees the bytes in their
  // processed form.
  if (!sp_buffer_nl_nul_ff(buf, bsize)) return Fail("sp_buffer_nl_nul_ff");
  // The view checks that every array fits in the bytes read.
  vlm::View view;
  // Full check of header, layout and index entries, done once at read time; held is set by hand
  // because this fill bypasses View::open, and only after it succeeds.
  if (!sp_fill_from_buffer(&view.sp, buf, bsize, 0, 0, lower(chat))) return Fail("sp_fill_from_buffer");
  view.held = true;

  // Order of the optional outputs: plhs[1..4] get nx, ny, nb, na. E.g. nlhs = 3 fills plhs[1] = nx
  // and plhs[2] = ny and stops.
  const int32_t sizes[4] = {view.sp.nx, view.sp.ny, view.sp.nb, view.sp.na};
  for (int k = 1; k < nlhs && k <= 4; ++k) {
    plhs[k] = mxCreateDoubleScalar(sizes[k - 1]);
    if (!plhs[k]) return Fail("plhs[%d] = mxCreateDoubleScalar", k);
  }
  // The command succeeds only if the view is also released.
  return view.release();
}

static int vlm_op_print(const mxArray* buff) {
  Note("vlm:print");
  vlm::View view;
  // Opened without the entry check because printing reads the header and layout only.
  if (!view.open(buff, false)) return Fail("vlm_sp_buff");
  // The geometry arguments are printed only when the buffer carries them.
  if (view.sp.arg) arg_print(stdout, view.sp.arg);
  sp_print(stdout, &view.sp);
  std::fflush(stdout);
  return view.release();
}

static int vlm_op_mask(mxArray* plhs[], const mxArray* buff) {
  vlm::View view;
  if (!view.open(buff, false)) return Fail("vlm_sp_buff");
  // The mask has one byte per pixel, nx × ny; e.g. 128 × 128 gives 16384 bytes copied from
  // support.
  const mwSize dims[2] = {view.sp.nx, view.sp.ny};
  plhs[0] = mxCreateNumericArray(2, dims, mxUINT8_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  std::memcpy(mxGetData(plhs[0]), view.sp.support, static_cast<size_t>(dims[0] * dims[1]));
  return view.release();
}

static int vlm_op_mat(int nlhs, mxArray* plhs[], const mxArray* buff, const mxArray* chat_arg) {
  vlm::View view;
  // Uses the default entries = true: the conversion reads every index entry, so all of them are
  // checked first.
  if (!view.open(buff)) return Fail("vlm_sp_buff");
  // A bad chat argument returns with the view held; the destructor releases it.
  if (!int32_scalar(chat_arg)) return Fail("mxIsScalarInt32");
  const int chat = int32_value(chat_arg);
  if (!sp_to_mat_mex(nlhs, plhs, &view.sp, nullptr, lower(chat))) return Fail("sp_to_mat_mex");
  return view.release();
}

// ---- projections ----

// The helpers below report under the caller's unit: the local DIAG_UNIT
// hides this file's own for the Fail macro.

int vlm::shaped_output(const char* unit, mxArray** out, int* nz, const mxArray* data, const sp_matrix& sp,
                       bool forward, int chat) {
  // Hides the file-level DIAG_UNIT so that the Fail lines below name the caller's unit.
  const char* const DIAG_UNIT = unit;
  const mwSize ndim = mxGetNumberOfDimensions(data);
  const mwSize* idim = mxGetDimensions(data);
  if (!idim) return Fail("idim = mxGetDimensions");
  // Dimension counts of 2 or 3 are passed through, fewer than 2 become 1 and more than 3 become 4;
  // e.g. a 5-D array is passed to the shape rule as nd = 4, and the rule then decides.
  const int nd = ndim >= 2 && ndim <= 3 ? static_cast<int>(ndim) : (ndim < 2 ? 1 : 4);
  int64_t odim[3] = {0, 0, 0};
  // Forward maps the image sizes (nx, ny) to the sinogram sizes (nb, na); the back direction
  // passes the same four sizes in the reverse order.
  const bool ok = forward ? sp_op_odim(nz, odim, nd, idim, sp.nx, sp.ny, sp.nb, sp.na, lower(chat))
                          : sp_op_odim(nz, odim, nd, idim, sp.nb, sp.na, sp.nx, sp.ny, lower(chat));
  if (!ok) return Fail("sp_op_odim");
  *out = mxCreateNumericArray(nd, odim, mxSINGLE_CLASS, mxREAL);
  if (!*out) return Fail("plhs[0] = mxCreateNumericArray");
  return 1;
}

int vlm::data_check(const char* unit, const mxArray* data) {
  const char* const DIAG_UNIT = unit;
  // Class is checked before realness so that a double argument reports "mxIsSingle" rather than
  // the realness message.
  if (!mxIsSingle(data)) return Fail("mxIsSingle");
  if (!real_data(data)) return Fail("data must be real");
  return 1;
}

// empty is true when the input has no elements; the callers then skip the projection and return
// the zero-filled output as it is.
vlm::Arrays vlm::arrays(const mxArray* data, const mxArray* out) {
  return {static_cast<const float*>(mxGetData(data)), static_cast<float*>(mxGetData(out)),
          mxGetNumberOfElements(data) == 0};
}

namespace {

using vlm::Arrays;
using vlm::arrays;

// Wrappers that pass this file's unit to the shared bodies declared in vlm_args.h.
int data_check(const mxArray* data) { return vlm::data_check(DIAG_UNIT, data); }
int shaped_output(mxArray** out, int* nz, const mxArray* data, const sp_matrix& sp, bool forward, int chat) {
  return vlm::shaped_output(DIAG_UNIT, out, nz, data, sp, forward, chat);
}

}  // namespace

int vlm_op_forw(mxArray* plhs[], const mxArray* buff, const mxArray* nthread_arg, const mxArray* x,
                const mxArray* chat_arg) {
  // chat is read before the view is opened, so a bad chat argument leaves no view to release.
  if (!int32_scalar(chat_arg)) return Fail("mxIsScalarInt32");
  const int chat = int32_value(chat_arg);
  vlm::View view;
  // Opened without the entry check: the projection sweeps test each index entry as they read it.
  if (!view.open(buff, false)) return Fail("vlm_sp_buff");
  // Fails with the view held; the View destructor releases it.
  if (!int32_scalar(nthread_arg)) return Fail("mxIsScalarInt32");
  const int nthread = int32_value(nthread_arg);
  if (!data_check(x)) return 0;
  int nz = 0;
  if (!shaped_output(&plhs[0], &nz, x, view.sp, true, chat)) return 0;
  const Arrays a = arrays(x, plhs[0]);
  // The slice count is raised to at least 1, and block 0 of 1 covers every angle; e.g. a 2-D x
  // with nz = 0 is projected as one slice.
  if (!a.empty && !sp3_proj(a.out, a.in, &view.sp, std::max(nz, 1), 0, 1, nthread, lower(chat)))
    return Fail("sp3_proj");
  return view.release();
}

// squared is nonzero only for "vlm:back2", which runs the squared-weight back projection instead
// of the plain one.
int vlm_op_back(mxArray* plhs[], const mxArray* buff, const mxArray* nthread_arg, const mxArray* y, int squared,
                const mxArray* chat_arg) {
  if (!int32_scalar(chat_arg)) return Fail("mxIsScalarInt32");
  const int chat = int32_value(chat_arg);
  vlm::View view;
  if (!view.open(buff, false)) return Fail("vlm_sp_buff");
  if (!int32_scalar(nthread_arg)) return Fail("mxIsScalarInt32");
  const int nthread = int32_value(nthread_arg);
  if (!data_check(y)) return 0;
  int nz = 0;
  if (!shaped_output(&plhs[0], &nz, y, view.sp, false, chat)) return 0;
  const Arrays a = arrays(y, plhs[0]);
  if (squared) {
    if (!a.empty && !sp3_back2(a.out, a.in, &view.sp, std::max(nz, 1), nthread, lower(chat))) return Fail("sp3_back2");
  } else if (!a.empty &&
             !sp3_back(a.out, a.in, nullptr, &view.sp, nullptr, std::max(nz, 1), 0, 1, nthread, lower(chat))) {
    return Fail("sp3_back");
  }
  return view.release();
}

namespace {

// shaped_output for outputs that the projection writes in full (compact
// blocks: forward, an inner product per ray of the block; back, a zero fill
// first): a one-slice output is not zero-filled on creation.
int block_output(mxArray** out, int* nz, const mxArray* data, const sp_matrix& sp, bool forward, int chat) {
  // Only 2-D data get an uninitialised output; any other dimension count falls back to the
  // zero-filled shaped_output.
  const mwSize ndim = mxGetNumberOfDimensions(data);
  const mwSize* idim = mxGetDimensions(data);
  if (ndim != 2 || !idim) return shaped_output(out, nz, data, sp, forward, chat);
  int64_t odim[3] = {0, 0, 0};
  const bool ok = forward ? sp_op_odim(nz, odim, 2, idim, sp.nx, sp.ny, sp.nb, sp.na, lower(chat))
                          : sp_op_odim(nz, odim, 2, idim, sp.nb, sp.na, sp.nx, sp.ny, lower(chat));
  if (!ok) return Fail("sp_op_odim");
  *out = mxCreateUninitNumericMatrix(mwSize(odim[0]), mwSize(odim[1]), mxSINGLE_CLASS, mxREAL);
  if (!*out) return Fail("plhs[0] = mxCreateUninitNumericMatrix");
  return 1;
}

// The view of a block command's buffer. A block that names angles (iblock
// >= 0, nblock >= 1) has only its own groups' lengths and offsets checked,
// so that a call costs in proportion to the block's rays (the projections
// below read no other group); anything else gets the whole layout check.
int open_block(vlm::View* view, const mxArray* buff, const mxArray* iblock_arg, const mxArray* nblock_arg) {
  // If either block argument is not an int32 scalar the whole layout is viewed instead; block then
  // reports the bad argument itself.
  if (!(int32_scalar(iblock_arg) && int32_scalar(nblock_arg))) return view->open(buff, false);
  uint8_t* buf = nullptr;
  int64_t bsize = 0;
  if (!buffer_bytes(buff, &buf, &bsize)) return 0;
  // Checks the lengths and offsets of this block's groups only; a failure is reported under the
  // same name as the full view.
  if (!sp_view_block(&view->sp, buf, bsize, int32_value(iblock_arg), int32_value(nblock_arg)))
    return Fail("sp_fill_from_buffer");
  // Set by hand because this path bypasses View::open.
  view->held = true;
  return 1;
}

// The shared part of the block commands, after their own checks. compact:
// sinograms hold only the block's angles.
int block(mxArray* plhs[], const mxArray* buff, const mxArray* nthread_arg, const mxArray* data,
          const mxArray* iblock_arg, const mxArray* nblock_arg, const mxArray* chat_arg, bool forward,
          bool compact = false) {
  vlm::View view;
  // The view is opened before the other arguments are checked; any later failure leaves the
  // release to the destructor.
  if (!open_block(&view, buff, iblock_arg, nblock_arg)) return Fail("vlm_sp_buff");
  if (!int32_scalar(nthread_arg)) return Fail("mxIsScalarInt32");
  const int nthread = int32_value(nthread_arg);
  if (!int32_scalar(chat_arg)) return Fail("mxIsScalarInt32");
  const int chat = int32_value(chat_arg);
  if (!data_check(data)) return 0;
  // Needed because open_block accepted non-scalar block arguments by falling back to a full view;
  // this is where they are rejected.
  if (!int32_scalar(iblock_arg) || !int32_scalar(nblock_arg)) return Fail("mxIsScalarInt32");
  const int iblock = int32_value(iblock_arg), nblock = int32_value(nblock_arg);
  if (chat) Note("iblock=%d nblock=%d", iblock, nblock);
  int nz = 0;
  if (compact) {
    // Compact sinograms are built from row groups, so a column-grouped buffer is refused here,
    // before any output exists.
    if (view.sp.group_type != sp_group_row) return Fail("row grouped .wtf required for subsets. use 'wt col2row'");
    // Rejects blocks with no angles; e.g. na = 3, nblock = 4, iblock = 3 fails because iblock >=
    // na, and nblock = 0 fails before the iblock tests.
    if (nblock < 1 || iblock < 0 || iblock >= nblock || iblock >= view.sp.na)
      return Fail("block iblock=%d of nblock=%d has no angles (na=%d)", iblock, nblock, view.sp.na);
    // The sinogram side has the block's angles only.
    sp_matrix shape = view.sp;
    // Only the angle count changes, so the shape rule sizes the sinogram side to the block's own
    // angles while nb, nx and ny stay as they are.
    shape.na = sp_block_nangle(&view.sp, iblock, nblock);
    if (!block_output(&plhs[0], &nz, data, shape, forward, chat)) return 0;
    const Arrays a = arrays(data, plhs[0]);
    if (forward) {
      if (!a.empty && !sp3_proj_compact(a.out, a.in, &view.sp, std::max(nz, 1), iblock, nblock, nthread, lower(chat)))
        return Fail("sp3_proj_compact");
    } else if (!a.empty && !sp3_back_compact(a.out, a.in, &view.sp, nullptr, std::max(nz, 1), iblock, nblock,
                                             nthread, lower(chat))) {
      return Fail("sp3_back_compact");
    }
    return view.release();
  }
  // Non-compact blocks get a full-size, zero-filled output; iblock and nblock passed to the
  // projection select the rays of the block.
  if (!shaped_output(&plhs[0], &nz, data, view.sp, forward, chat)) return 0;
  const Arrays a = arrays(data, plhs[0]);
  if (forward) {
    if (!a.empty && !sp3_proj(a.out, a.in, &view.sp, std::max(nz, 1), iblock, nblock, nthread, lower(chat)))
      return Fail("sp3_proj");
  } else if (!a.empty && !sp3_back(a.out, a.in, nullptr, &view.sp, nullptr, std::max(nz, 1), iblock, nblock,
                                   nthread, lower(chat))) {
    return Fail("sp3_back");
  }
  return view.release();
}

}  // namespace

// Forward block projection: a thin wrapper that fixes forward = true and uses the full-size
// output.
int vlm_op_proj_block(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* x,
                      const mxArray* iblock, const mxArray* nblock, const mxArray* chat) {
  return block(plhs, buff, nthread, x, iblock, nblock, chat, true);
}

// Back block projection: forward = false with a full-size image output.
int vlm_op_back_block(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* y,
                      const mxArray* iblock, const mxArray* nblock, const mxArray* chat) {
  return block(plhs, buff, nthread, y, iblock, nblock, chat, false);
}

// Any nonzero forward selects the compact forward projection; 0 selects the compact back
// projection.
int vlm_op_block_compact(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* data,
                         const mxArray* iblock, const mxArray* nblock, const mxArray* chat, int forward) {
  return block(plhs, buff, nthread, data, iblock, nblock, chat, forward != 0, true);
}

// ---- the dispatcher ----

namespace {

using Handler = int (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// One handle command: its exact name, the allowed output and input counts
// (the command included; a negative minimum leaves the counts to the
// handler), the name its failure is reported under, and the handler.
struct Command {
  // Compared with strcmp, so the match is exact and case-sensitive.
  const char* name;
  // Counts include the command string itself, which is prhs[0]; e.g. "vlm:forw" needs nrhs = 5,
  // i.e. four arguments after the command.
  int lhs_min, lhs_max, rhs_min, rhs_max;
  // Several commands share a name here, e.g. "vlm:back" and "vlm:back2" both report under
  // "vlm_op_back".
  const char* fail;
  Handler run;
};

// Handlers index prhs from 1 because prhs[0] is the command string; "vlm:load" and "vlm:save"
// instead pass nr - 1 and pr + 1, so their handlers see only their own arguments.
const Command kCommands[] = {
    {"vlm:read", 1, 5, 3, 3, "vlm_op_read",
     [](int nl, mxArray** pl, int, const mxArray** pr) { return vlm_op_read(nl, pl, pr[1], pr[2]); }},
    {"vlm:print", 0, 0, 2, 2, "vlm_op_print",
     [](int, mxArray**, int, const mxArray** pr) { return vlm_op_print(pr[1]); }},
    {"vlm:mask", 1, 1, 2, 2, "vlm_op_mask",
     [](int, mxArray** pl, int, const mxArray** pr) { return vlm_op_mask(pl, pr[1]); }},
    {"vlm:forw", 1, 1, 5, 5, "vlm_op_forw",
     [](int, mxArray** pl, int, const mxArray** pr) { return vlm_op_forw(pl, pr[1], pr[2], pr[3], pr[4]); }},
    {"vlm:back", 1, 1, 5, 5, "vlm_op_back",
     [](int, mxArray** pl, int, const mxArray** pr) { return vlm_op_back(pl, pr[1], pr[2], pr[3], 0, pr[4]); }},
    {"vlm:back2", 1, 1, 5, 5, "vlm_op_back",
     [](int, mxArray** pl, int, const mxArray** pr) { return vlm_op_back(pl, pr[1], pr[2], pr[3], 1, pr[4]); }},
    {"vlm:proj,block", 1, 1, 7, 7, "vlm_op_proj_block",
     [](int, mxArray** pl, int, const mxArray** pr) {
       return vlm_op_proj_block(pl, pr[1], pr[2], pr[3], pr[4], pr[5], pr[6]);
     }},
    {"vlm:back,block", 1, 1, 7, 7, "vlm_op_back_block",
     [](int, mxArray** pl, int, const mxArray** pr) {
       return vlm_op_back_block(pl, pr[1], pr[2], pr[3], pr[4], pr[5], pr[6]);
     }},
    {"vlm:proj,compact", 1, 1, 7, 7, "vlm_op_block_compact",
     [](int, mxArray** pl, int, const mxArray** pr) {
       return vlm_op_block_compact(pl, pr[1], pr[2], pr[3], pr[4], pr[5], pr[6], 1);
     }},
    {"vlm:back,compact", 1, 1, 7, 7, "vlm_op_block_compact",
     [](int, mxArray** pl, int, const mxArray** pr) {
       return vlm_op_block_compact(pl, pr[1], pr[2], pr[3], pr[4], pr[5], pr[6], 0);
     }},
    {"vlm:stayman2", 1, 1, 3, 3, "vlm_op_stayman2",
     [](int, mxArray** pl, int, const mxArray** pr) { return vlm_op_stayman2(pl, pr[1], pr[2], 0); }},
    {"vlm:nuyts2", 1, 1, 3, 3, "vlm_op_stayman2",
     [](int, mxArray** pl, int, const mxArray** pr) { return vlm_op_stayman2(pl, pr[1], pr[2], 1); }},
    {"vlm:gensys", 1, 1, 3, 5, "vlm_op_gensys",
     [](int, mxArray** pl, int nr, const mxArray** pr) {
       // Absent optional arguments are passed as nullptr; e.g. nrhs = 4 passes a support mask but
       // no chat.
       return vlm_op_gensys(pl, pr[1], pr[2], nr > 3 ? pr[3] : nullptr, nr > 4 ? pr[4] : nullptr);
     }},
    {"vlm:estimate", 0, 3, 3, 4, "vlm_op_estimate",
     [](int nl, mxArray** pl, int nr, const mxArray** pr) {
       return vlm_op_estimate(nl, pl, pr[1], pr[2], nr > 3 ? pr[3] : nullptr);
     }},
    {"vlm:load", -1, -1, -1, -1, "mex_load",
     [](int nl, mxArray** pl, int nr, const mxArray** pr) { return mex_load(nl, pl, nr - 1, pr + 1, 0); }},
    {"vlm:save", -1, -1, -1, -1, "mex_save",
     [](int nl, mxArray** pl, int nr, const mxArray** pr) { return mex_save(nl, pl, nr - 1, pr + 1); }},
    {"vlm:mat", 1, 6, 3, 3, "vlm_op_mat",
     [](int nl, mxArray** pl, int, const mxArray** pr) { return vlm_op_mat(nl, pl, pr[1], pr[2]); }},
    {"vlm:pscd", 1, 2, 6, 6, "vlm_op_pscd",
     [](int nl, mxArray** pl, int, const mxArray** pr) {
       return vlm_op_pscd(nl, pl, pr[1], pr[2], pr[3], pr[4], pr[5]);
     }},
};

}  // namespace

int vlm_op_mex(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // With no arguments at all the usage text is the FAIL message.
  if (nrhs < 1) return Fail("%s", kUsage);
  if (!mxIsChar(prhs[0])) {
    Warn("first argument must be a string");
    return Fail("%s", kUsage);
  }
  // String frees the command name on each early return below.
  String arg(mxu_string(prhs[0], "1st arg"));
  if (!arg) return Fail("arg0 = mxu_string");

  const Command* cmd = nullptr;
  // The scan does not stop at a match, so a repeated name would resolve to its last entry; every
  // name in the table is distinct.
  for (const Command& c : kCommands)
    if (std::strcmp(arg.get(), c.name) == 0) cmd = &c;
  if (!cmd) {
    Warn("action %s not available", arg.get());
    return Fail("%s", kUsage);
  }
  // A negative lhs_min skips all four count checks and leaves them to the handler.
  if (cmd->lhs_min >= 0 &&
      (nlhs < cmd->lhs_min || nlhs > cmd->lhs_max || nrhs < cmd->rhs_min || nrhs > cmd->rhs_max))
    return Fail("%s", kUsage);

  const int ok = cmd->run(nlhs, plhs, nrhs, prhs);
  // A failing handler has already written its own FAIL line; this adds one naming the command's
  // handler.
  if (!ok) Fail("%s", cmd->fail);
  // release() hands the name to an explicit free so that its result can be checked; String then
  // holds nothing and frees nothing.
  if (!mxu_string_free(arg.release())) return Fail("mxu_string_free");
  return ok;
}
