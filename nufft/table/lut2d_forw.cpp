// fm = lut2d_forw(ck, h1, h2, J, L, tm, [order, flips, nthread])
// Interpolates each K1 x K2 periodic grid of ck (K1 x K2 x N complex) to the
// M locations tm (M x 2) with the separable kernel tables h1 and h2.
#include <cstdio>

#include "mex.h"
#include "nufft/table/interp_table.h"
#include "nufft/table/lut_gate.h"
#include "util/diag.h"

// Unit name handed to lut::threads_for together with the calling line number.
static const char DIAG_UNIT[] = "lut2d_forw.cpp";

static int lut2d_forw(int nrhs, mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *ck = prhs[0], *h1 = prhs[1], *h2 = prhs[2], *J_arg = prhs[3], *L_arg = prhs[4], *tm = prhs[5];
  const mxArray* order_arg = lut::optional(nrhs, prhs, 6);
  const mxArray* flips_arg = lut::optional(nrhs, prhs, 7);
  // nthread is taken only from a ninth input; absent order and flips come back null from
  // lut::optional.
  const mxArray* nthread_arg = nrhs >= 9 ? prhs[8] : nullptr;
  // Grid sizes and column count come from the dimensions of ck: a 64 x 32 array gives K1=64,
  // K2=32, N=1, and a 64 x 32 x 5 array gives N=5.
  const mwSize ndim = mxGetNumberOfDimensions(ck);
  const mwSize* dims = mxGetDimensions(ck);
  const size_t K1 = static_cast<size_t>(dims[0]), K2 = ndim > 1 ? static_cast<size_t>(dims[1]) : 1,
               N = ndim > 2 ? static_cast<size_t>(dims[2]) : 1;
  const size_t M = mxGetM(tm);

  if (!lut::complex_double(ck)) return Fail("mxIsComplexDouble");
  if (!lut::real_double(tm)) return Fail("mxIsRealDouble");
  // J and L hold one int32 per dimension; the grid size comes from ck itself, not from an input as
  // in lut2d_adj.
  if (!lut::int32_of(J_arg, 2)) return Fail("J must be [1,2]");
  if (!lut::int32_of(L_arg, 2)) return Fail("L must be [1,2]");
  if (order_arg && !lut::int32_of(order_arg, 1)) return Fail("order must be scalar int32 (0 | 1)");
  if (flips_arg && !lut::int32_of(flips_arg, 2)) return Fail("flips must be [1 2] int32 (0 | 1)");
  int64_t nthread = 1;
  if (nthread_arg && !lut::thread_request(nthread_arg, nthread))
    return Fail("nthread must be a positive whole number (int32 or double scalar)");
  const int J1 = lut::int32_at(J_arg, 0), J2 = lut::int32_at(J_arg, 1);
  const int L1 = lut::int32_at(L_arg, 0), L2 = lut::int32_at(L_arg, 1);
  const int order = order_arg ? lut::int32_at(order_arg, 0) : 0;
  // Flipping counts as requested if either flag is nonzero; only the real-table path refuses it.
  const bool flipped = flips_arg && (lut::int32_at(flips_arg, 0) != 0 || lut::int32_at(flips_arg, 1) != 0);
  const long long JL1 = static_cast<long long>(J1) * L1, JL2 = static_cast<long long>(J2) * L2;
  // Each table must be a column of J*L+1 entries for its own dimension, e.g. 6145 rows for J=6,
  // L=1024.
  if (static_cast<long long>(mxGetM(h1)) != JL1 + 1 || mxGetN(h1) != 1) {
    std::fprintf(stderr, "J=%d L=%d tablelength=%d\n", J1, L1, static_cast<int>(mxGetM(h1)));
    return Fail("h1 size problem");
  }
  if (static_cast<long long>(mxGetM(h2)) != JL2 + 1 || mxGetN(h2) != 1) {
    std::fprintf(stderr, "J=%d L=%d tablelength=%d\n", J2, L2, static_cast<int>(mxGetM(h2)));
    return Fail("h2 size problem");
  }
  if (!lut::neighbours_ok(J1, h1) || !lut::neighbours_ok(J2, h2)) return Fail("J must not exceed the table length");
  // tm holds t1 then t2 as its two columns, and its row count M sets the rows of the output.
  if (mxGetN(tm) != 2) return Fail("tm must have 2 columns");
  // Each grid size, their product and M go to the kernels as int; K1=K2=65536 passes one by one,
  // but their product 2^32 is refused.
  if (!lut::fits_int32(static_cast<long long>(K1)) || !lut::fits_int32(static_cast<long long>(K2)) ||
      !lut::fits_int32(static_cast<long long>(K1 * K2)) || !lut::fits_int32(static_cast<long long>(M)))
    return Fail("too many grid points or samples");
  // An empty grid is allowed only when the output is empty too: a 0 x 32 ck with 10 locations
  // fails, while with no locations it gives an empty result.
  if (K1 * K2 == 0 && M > 0 && N > 0) return Fail("ck must have at least one grid point");
  // Column-major storage puts both columns of tm in 2*M consecutive doubles, so one check covers
  // t1 and t2.
  if (!lut::locations_ok(mxGetPr(tm), 2 * M)) return Fail("tm must be finite");

  // lut_forward fills this M x N result, one column for each K1 x K2 grid of ck.
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(M), static_cast<mwSize>(N), mxCOMPLEX);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateDoubleMatrix");
  const double *ck_r = mxGetPr(ck), *ck_i = mxGetPi(ck), *t = mxGetPr(tm);
  double *fm_r = mxGetPr(plhs[0]), *fm_i = mxGetPi(plhs[0]);
  const int k1 = static_cast<int>(K1), k2 = static_cast<int>(K2), Mi = static_cast<int>(M);

  // Both tables must be complex here; a mix of real and complex falls through to the failure at
  // the end.
  if (lut::complex_double(h1) && lut::complex_double(h2)) {
    // Only order 0 is supported with complex tables.
    if (order != 0) return Fail("only 0th order implemented for complex");
    const lut_axis ax[2] = {{mxGetPr(h1), mxGetPi(h1), J1, L1, k1}, {mxGetPr(h2), mxGetPi(h2), J2, L2, k2}};
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_forward(2, ax, 0, t, Mi, ck_r, ck_i, static_cast<int64_t>(N), fm_r, fm_i, nt);
  }
  if (lut::real_double(h1) && lut::real_double(h2)) {
    if (order != 0 && order != 1) return Fail("bad order");
    if (flipped) return Fail("flip not compiled");
    // Order 1 needs an even J*L in each dimension; one odd product, e.g. J1=5, L1=3, refuses the
    // call.
    if (order == 1 && (JL1 % 2 != 0 || JL2 % 2 != 0)) return Fail("order 1 needs an even J*L");
    const lut_axis ax[2] = {{mxGetPr(h1), nullptr, J1, L1, k1}, {mxGetPr(h2), nullptr, J2, L2, k2}};
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_forward(2, ax, order, t, Mi, ck_r, ck_i, static_cast<int64_t>(N), fm_r, fm_i, nt);
  }
  return Fail("h must be real or complex double (preferably real)");
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nlhs == 0 && nrhs == 1 && mxIsChar(prhs[0])) return;
  // Six to nine inputs are taken: the six required ones, then order, flips and nthread.
  if (nrhs < 6 || nrhs > 9) return lut::fail_expr("8 inputs required: (ck, h1, h2, J, L, tm, [order, flips])");
  if (nlhs > 1) return lut::fail_expr("Less than one output arguments.");
  // A zero result from lut2d_forw ends in this general error.
  if (!lut2d_forw(nrhs, plhs, prhs)) lut::fail_expr("lut2d_forw failed");
}
