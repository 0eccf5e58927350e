// A matrix as an interpreter sparse matrix (double precision, compressed
// columns), from a record or straight from a .wtf file.
//
// A column-grouped matrix already has the compressed-column layout of G
// (nb·na × nx·ny): column starts = offsets, row numbers = index entries.
// A row-grouped one has the layout of G′ and is handed over as such with
// is_transpose = 1.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "def/mxu.h"
#include "sparse/sp_matrix.h"
#include "sysmatop/sysmatop.h"
#include "sysmatop/vlm_args.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "load-wtf-mex";

namespace {

const char kLoadUsage[] =
    "Usage: \n"
    "\t[sp, nx, ny, nb, na, is_transpose] = function('filename', [mask]);\n"
    "\treturns a 'double' sparse matrix, which can be big\n"
    "\t(if file is row grouped, then sp is the tranpose)\n";

// Copies the n entries of one group into the sparse arrays from position at
// and returns the number stored. A sparse matrix needs strictly increasing
// row numbers in each column; groups written by this system are in that
// order and are copied as they are. A group from elsewhere that is not is
// sorted, and repeated indices are added into one element (in double), so
// that the sparse matrix is valid and still equals the operator. Zero
// weights (and repeated entries that add up to zero) are not stored: a
// sparse matrix holds no explicit zeros.
int64_t put_group(mwIndex* ir, double* pr, int64_t at, const uint32_t* ix, const float* v, int32_t n,
                  std::vector<std::pair<uint32_t, float>>& work) {
  bool ordered = true;
  for (int32_t e = 1; e < n && ordered; ++e) ordered = ix[e] > ix[e - 1];
  int64_t k = at;
  if (ordered) {
    for (int32_t e = 0; e < n; ++e) {
      if (v[e] == 0) continue;
      ir[k] = ix[e];
      pr[k++] = v[e];
    }
    return k - at;
  }
  work.clear();
  for (int32_t e = 0; e < n; ++e) work.emplace_back(ix[e], v[e]);
  std::stable_sort(work.begin(), work.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (size_t e = 0; e < work.size();) {
    double sum = 0;
    const uint32_t i = work[e].first;
    for (; e < work.size() && work[e].first == i; ++e) sum += work[e].second;
    if (sum == 0) continue;
    ir[k] = i;
    pr[k++] = sum;
  }
  return k - at;
}

}  // namespace

int sp_to_mat_mex(int nlhs, mxArray* plhs[], const sp_matrix* sp, const mxArray* mask, int chat) {
  const int is_transpose = sp->group_type != sp_group_col;
  if (chat && sp->group_type == sp_group_row) Note("row grouped wts, needs transpose!");
  if ((sp->group_type != sp_group_row && sp->group_type != sp_group_col) || sp->index_type != sp_index_uint4 ||
      sp->value_type != sp_value_float4)
    return Fail("nonstandard sparse type?");

  const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
  const uint32_t* ix = sp_index4(sp);
  const float* v = sp_value4(sp);
  std::vector<std::pair<uint32_t, float>> work;

  if (!mask) {
    const int64_t ngroup = sp_ngroup(sp);
    plhs[0] = is_transpose ? mxCreateSparse(nxy, nba, std::max(sp->nwt, 1), mxREAL)
                           : mxCreateSparse(nba, nxy, std::max(sp->nwt, 1), mxREAL);
    if (!plhs[0]) return Fail("plhs[0] = mxCreateSparse");
    mwIndex *jc = mxGetJc(plhs[0]), *ir = mxGetIr(plhs[0]);
    double* pr = mxGetPr(plhs[0]);
    int64_t at = 0;
    // Column grouping: a pixel outside the support has an empty column, as
    // in every projection (its stored weights, if a buffer holds any, are
    // not part of the operator).
    for (int64_t k = 0; k < ngroup; ++k) {
      jc[k] = at;
      if (!is_transpose && !sp->support[k]) continue;
      at += put_group(ir, pr, at, ix + sp->offset[k], v + sp->offset[k], sp->length[k], work);
    }
    jc[ngroup] = at;
  } else {
    if (!mxIsUint8(mask)) return Fail("mxIsUint8");
    if (sp->group_type == sp_group_row) return Fail("row and mask not done");
    if (!vlm::shape_is(mask, sp->nx, sp->ny) || mxIsComplex(mask)) return Fail("wrong nx,ny in mask");
    const auto* m = static_cast<const uint8_t*>(mxGetData(mask));
    int64_t ncol = 0, nkeep = 0;
    for (int64_t j = 0; j < nxy; ++j) {
      if (!m[j]) continue;
      if (!sp->support[j])
        Warn("(%d,%d) in mask not supported", static_cast<int>(j % sp->nx), static_cast<int>(j / sp->nx));
      ++ncol;
      nkeep += sp->length[j];
    }
    plhs[0] = mxCreateSparse(nba, ncol, std::max<int64_t>(nkeep, 1), mxREAL);
    if (!plhs[0]) return Fail("plhs[0] = mxCreateSparse");
    if (chat) {
      Note("%lld/%lld columns in mask", static_cast<long long>(ncol), static_cast<long long>(nxy));
      Note("%lld/%d weights used", static_cast<long long>(nkeep), sp->nwt);
    }
    mwIndex *jc = mxGetJc(plhs[0]), *ir = mxGetIr(plhs[0]);
    double* pr = mxGetPr(plhs[0]);
    int64_t col = 0, at = 0;
    for (int64_t j = 0; j < nxy; ++j) {
      if (!m[j]) continue;
      jc[col++] = at;
      at += put_group(ir, pr, at, ix + sp->offset[j], v + sp->offset[j], sp->length[j], work);
    }
    jc[col] = at;
  }
  if (chat) Note("velmar->matlab xfer done");

  const double scalars[5] = {double(sp->nx), double(sp->ny), double(sp->nb), double(sp->na), double(is_transpose)};
  for (int k = 1; k < nlhs && k <= 5; ++k) {
    plhs[k] = mxCreateDoubleMatrix(1, 1, mxREAL);
    if (!plhs[k]) return Fail("plhs[%d] = mxCreateDoubleMatrix", k);
    *mxGetPr(plhs[k]) = scalars[k - 1];
  }
  return 1;
}

int mex_load(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], int chat) {
  if (nlhs < 1 || nlhs > 6 || nrhs < 1 || nrhs > 2) return Fail("%s", kLoadUsage);
  if (!mxIsChar(prhs[0])) return Fail("string filename needed");
  std::unique_ptr<char, int (*)(char*)> name(mxu_string(prhs[0], "filename"), mxu_string_free);
  if (!name) return Fail("file_wtf = mxu_string");
  chat = vlm::lower(vlm::lower(chat));

  std::unique_ptr<sp_matrix, int (*)(sp_matrix*)> sp(sp_read_file(name.get(), nullptr, chat), sp_free);
  if (!sp) {
    Fail("sp = sp_read_file");
    return Fail("load_wtf_mex");
  }
  if (!sp_to_mat_mex(nlhs, plhs, sp.get(), nrhs > 1 ? prhs[1] : nullptr, chat)) {
    Fail("sp_to_mat_mex");
    return Fail("load_wtf_mex");
  }
  if (!sp_free(sp.release())) {
    Fail("sp_free");
    return Fail("load_wtf_mex");
  }
  if (!mxu_string_free(name.release())) return Fail("mxu_string_free");
  return 1;
}
