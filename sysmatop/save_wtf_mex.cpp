// An interpreter sparse matrix G (nb·na × nx·ny) written as a .wtf file,
// column grouped as it comes or transposed to row grouping on request.
#include <cstdio>
#include <memory>

#include "arg/arg.h"
#include "def/mxu.h"
#include "sparse/sp_matrix.h"
#include "sysmatop/sysmatop.h"
#include "sysmatop/vlm_args.h"
#include "util/diag.h"

// Writes an interpreter sparse matrix to a .wtf file. mex_save checks the argument classes and
// counts, reads the optional chat and row_grouped values and the four int32 sizes, then hands the
// matrix to mx2file. mx2file copies the compressed-column arrays (jc, ir, pr) into a
// column-grouped record with single-precision weights, records the weight range and total, and
// finishes the record with sp_final. It then writes the record as it is, or writes a row-grouped
// copy made by sp_reverse_grouping_start and released by sp_reverse_grouping_finish. The record's
// arrays are released when mx2file returns, on every path.
static const char DIAG_UNIT[] = "save-wtf-mex";

using vlm::int32_scalar;
using vlm::int32_value;
using vlm::lower;

namespace {

// Printed as the FAIL message when the argument count is outside the accepted range.
const char kSaveUsage[] =
    "Usage:\n\terror = function('file', sparse_matrix,\n\t\tnx, ny, nb, na, chat, row_grouped);\n"
    "\tn*, chat, and row_grouped are int32\n\n";

// A record that owns its arrays, released on every path.
struct Owned {
  sp_matrix sp{};
  // Runs on every return from mx2file, including each early Fail return.
  ~Owned() { sp_free_mem(&sp, sp_owned); }
};

// Builds the column-grouped record of mat, finishes it and writes it.
int mx2file(const char* name, const mxArray* mat, int nx, int ny, int nb, int na, int chat, int row_grouped) {
  Owned own;
  sp_matrix* sp = &own.sp;
  // The interpreter stores sparse matrices by column, so column grouping lets jc, ir and pr map
  // directly onto offset, length, index and value.
  sp->group_type = sp_group_col;
  sp->index_type = sp_index_uint4;
  sp->value_type = sp_value_float4;
  sp->nx = nx;
  sp->ny = ny;
  sp->nb = nb;
  sp->na = na;

  const int64_t ncol = int64_t(mxGetN(mat)), nrow = int64_t(mxGetM(mat));
  // The products are taken in 64 bits so that the INT32_MAX test below sees sizes such as
  // 65536·65536 without overflow.
  const int64_t nxy = int64_t(nx) * ny, nba = int64_t(nb) * na;
  if (ncol != nxy) return Fail("nxy=%lld ncol=%lld differ", static_cast<long long>(ncol), static_cast<long long>(nxy));
  if (nrow != nba) return Fail("nba=%lld nrow=%lld differ", static_cast<long long>(nrow), static_cast<long long>(nba));
  if (nx < 1 || ny < 1 || nb < 1 || na < 1 || nxy > INT32_MAX || nba > INT32_MAX)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", nx, ny, nb, na);
  const mwIndex* jc = mxGetJc(mat);
  const mwIndex* ir = mxGetIr(mat);
  const double* pr = mxGetPr(mat);
  // jc holds ncol + 1 entries, and its last entry is the nonzero count.
  const int64_t nnz = jc[ncol];
  if (nnz < 0 || nnz > INT32_MAX) return Fail("%lld weights too many", static_cast<long long>(nnz));
  sp->nwt = static_cast<int32_t>(nnz);
  if (!sp_alloc(sp)) return Fail("sp_alloc");

  char sizes[128];
  std::snprintf(sizes, sizeof sizes, "nx\t%d\nny\t%d\nnb\t%d\nna\t%d\n", nx, ny, nb, na);
  const char* lines[2] = {"# created by sysmatop\n", sizes};
  // The text part holds a comment line and the four sizes as tab-separated name/value lines.
  sp->arg = arg_create(lines, 2, lower(chat));
  if (!sp->arg) return Fail("sp->arg = arg_create");

  // Each column becomes one group. For example, jc = {0, 3, 3, 5} gives offsets 0, 3, 3, lengths
  // 3, 0, 2 and support 1, 0, 1.
  for (int64_t j = 0; j < ncol; ++j) {
    sp->offset[j] = static_cast<int32_t>(jc[j]);
    sp->length[j] = static_cast<int32_t>(jc[j + 1] - jc[j]);
    sp->support[j] = sp->length[j] != 0;
  }
  uint32_t* index = sp_index4(sp);
  float* value = sp_value4(sp);
  // Both extremes start from the first weight, so an empty matrix records 0 for each.
  float max_wt = nnz ? static_cast<float>(pr[0]) : 0, min_wt = max_wt, total = 0;
  for (int64_t k = 0; k < nnz; ++k) {
    const float w = static_cast<float>(pr[k]);
    value[k] = w;
    index[k] = static_cast<uint32_t>(ir[k]);
    if (w > max_wt)
      max_wt = w;
    else if (w < min_wt)
      min_wt = w;
    total += w;
  }
  sp->max_wt = max_wt;
  sp->min_wt = min_wt;
  sp->total = total;
  if (!sp_final(sp, 0, lower(chat))) return Fail("sp_final");

  if (row_grouped) {
    // The finish call runs even after a failed write, so the transposed copy is always released,
    // and a failure to release it is reported after the write's failure.
    sp_matrix* so = sp_reverse_grouping_start(sp, lower(chat));
    if (!so) return Fail("so = sp_reverse_grouping_start");
    const int wrote = sp_write_file(name, so, nullptr, nullptr, lower(chat));
    if (!wrote) Fail("sp_write_file");
    if (!sp_reverse_grouping_finish(so)) return Fail("sp_reverse_grouping_finish");
    if (!wrote) return 0;
  } else if (!sp_write_file(name, sp, nullptr, nullptr, lower(chat))) {
    return Fail("sp_write_file");
  }
  // Releasing the arrays here gives a status that can be checked.
  if (!sp_free_mem(sp, sp_owned)) return Fail("sp_free_mem");
  return 1;
}

}  // namespace

int mex_save(int nlhs, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
  // At most one output and six to eight inputs are accepted.
  if (nlhs > 1 || nrhs < 6 || nrhs > 8) return Fail("%s", kSaveUsage);
  if (!mxIsChar(prhs[0])) return Fail("string filename needed");
  if (!mxIsSparse(prhs[1])) return Fail("sparse matrix needed for 2nd argument");
  // The values are read as doubles: a logical or complex sparse matrix is
  // not one.
  if (!mxIsDouble(prhs[1]) || mxIsComplex(prhs[1])) return Fail("real double sparse matrix needed for 2nd argument");

  // Both default to 0 when the arguments are omitted.
  int chat = 0, row_grouped = 0;
  if (nrhs > 6) {
    if (!int32_scalar(prhs[6])) return Fail("mxIsScalarInt32");
    chat = int32_value(prhs[6]);
  }
  if (nrhs > 7) {
    if (!int32_scalar(prhs[7])) return Fail("mxIsScalarInt32");
    row_grouped = int32_value(prhs[7]);
  }
  int n[4];
  for (int k = 0; k < 4; ++k) {
    if (!int32_scalar(prhs[2 + k])) return Fail("mxIsScalarInt32");
    n[k] = int32_value(prhs[2 + k]);
  }
  // Frees the name on any early return. On success it is released so that the explicit free's
  // status can be checked.
  std::unique_ptr<char, int (*)(char*)> name(mxu_string(prhs[0], "file"), mxu_string_free);
  if (!name) return Fail("file_wtf = mxu_string");

  if (!mx2file(name.get(), prhs[1], n[0], n[1], n[2], n[3], chat, row_grouped)) return Fail("mx2file");
  if (!mxu_string_free(name.release())) return Fail("mxu_string_free");
  return 1;
}
