// out = lut2d_adj(f, h1, h2, J, L, t, K, [order, flips, nthread])
// Adjoint of lut2d_forw: spreads each column of f (M x N complex) at the
// locations t (M x 2) onto a K1 x K2 periodic grid; the output is
// (K1*K2) x N with the first dimension fastest.
#include <cstdio>

#include "mex.h"
#include "nufft/table/interp_table.h"
#include "nufft/table/lut_gate.h"
#include "util/diag.h"

// Unit name handed to lut::threads_for together with the calling line number.
static const char DIAG_UNIT[] = "lut2d_adj.cpp";

static int lut2d_adj(int nrhs, mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *f = prhs[0], *h1 = prhs[1], *h2 = prhs[2], *J_arg = prhs[3], *L_arg = prhs[4], *t = prhs[5],
                *K_arg = prhs[6];
  const mxArray* order_arg = lut::optional(nrhs, prhs, 7);
  const mxArray* flips_arg = lut::optional(nrhs, prhs, 8);
  // nthread is taken only from a tenth input; absent order and flips come back null from
  // lut::optional.
  const mxArray* nthread_arg = nrhs >= 10 ? prhs[9] : nullptr;
  const size_t M = mxGetM(f), N = mxGetN(f);

  if (!lut::complex_double(f)) return Fail("mxIsComplexDouble");
  if (!lut::real_double(t)) return Fail("mxIsRealDouble");
  // J, L and K each hold one int32 per dimension, read below as entry 0 for dimension 1 and entry
  // 1 for dimension 2.
  if (!lut::int32_of(J_arg, 2)) return Fail("J must be int32 [1,2]");
  if (!lut::int32_of(L_arg, 2)) return Fail("L must be int32 [1,2]");
  if (!lut::int32_of(K_arg, 2)) return Fail("K must be int32 [1,2]");
  if (order_arg && !lut::int32_of(order_arg, 1)) return Fail("order must be scalar int32 (0 | 1)");
  if (flips_arg && !lut::int32_of(flips_arg, 2)) return Fail("flips must be [1 2] int32 (0 | 1)");
  int64_t nthread = 1;
  if (nthread_arg && !lut::thread_request(nthread_arg, nthread))
    return Fail("nthread must be a positive whole number (int32 or double scalar)");
  const int J1 = lut::int32_at(J_arg, 0), J2 = lut::int32_at(J_arg, 1);
  const int L1 = lut::int32_at(L_arg, 0), L2 = lut::int32_at(L_arg, 1);
  const int K1 = lut::int32_at(K_arg, 0), K2 = lut::int32_at(K_arg, 1);
  const int order = order_arg ? lut::int32_at(order_arg, 0) : 0;
  // Flipping counts as requested if either of the two flags is nonzero; only the real-table path
  // refuses it, and the complex path never looks at it.
  const bool flipped = flips_arg && (lut::int32_at(flips_arg, 0) != 0 || lut::int32_at(flips_arg, 1) != 0);
  const long long JL1 = static_cast<long long>(J1) * L1, JL2 = static_cast<long long>(J2) * L2;
  // Each table must be a column of J*L+1 entries for its own dimension, e.g. J1=6, L1=512 needs
  // 3073 rows.
  if (static_cast<long long>(mxGetM(h1)) != JL1 + 1 || mxGetN(h1) != 1) {
    std::fprintf(stderr, "J1=%d L1=%d tablelength=%d\n", J1, L1, static_cast<int>(mxGetM(h1)));
    return Fail("h1 size problem");
  }
  if (static_cast<long long>(mxGetM(h2)) != JL2 + 1 || mxGetN(h2) != 1) {
    std::fprintf(stderr, "J2=%d L2=%d tablelength=%d\n", J2, L2, static_cast<int>(mxGetM(h2)));
    return Fail("h2 size problem");
  }
  if (!lut::neighbours_ok(J1, h1) || !lut::neighbours_ok(J2, h2)) return Fail("J must not exceed the table length");
  // t holds t1 in its first column and t2 in its second, one row for each row of f.
  if (mxGetM(t) != M || mxGetN(t) != 2) return Fail("t_m must be Mx2 matrix");
  const long long KK = static_cast<long long>(K1) * K2;
  // The grid has K1*K2 points, taken in long long, so e.g. K1=K2=65536 gives 2^32 and is refused
  // instead of wrapping.
  if (K1 < 1 || K2 < 1 || !lut::fits_int32(KK)) return Fail("K must be positive (K1*K2 below 2^31)");
  // Checked before the allocation so that an output too large for the machine fails here with a
  // message.
  if (!lut::output_fits(KK, N)) return Fail("output of %lld x %zu complex values too large for this machine", KK, N);
  if (!lut::fits_int32(static_cast<long long>(M))) return Fail("too many samples");
  // Column-major storage puts both columns of t in 2*M consecutive doubles, so one check covers t1
  // and t2.
  if (!lut::locations_ok(mxGetPr(t), 2 * M)) return Fail("t_m must be finite");

  // The output has K1*K2 rows with dimension 1 fastest, and lut_adjoint overwrites every column.
  plhs[0] = mxCreateDoubleMatrix(KK, static_cast<mwSize>(N), mxCOMPLEX);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateDoubleMatrix");
  const double *f_r = mxGetPr(f), *f_i = mxGetPi(f), *tt = mxGetPr(t);
  double *o_r = mxGetPr(plhs[0]), *o_i = mxGetPi(plhs[0]);
  const int Mi = static_cast<int>(M);

  // Both tables must be of the same kind; a real h1 with a complex h2, or the reverse, falls
  // through to the failure at the end.
  if (lut::complex_double(h1) && lut::complex_double(h2)) {
    if (order != 0) return Fail("only 0th order implemented for complex");
    const lut_axis ax[2] = {{mxGetPr(h1), mxGetPi(h1), J1, L1, K1}, {mxGetPr(h2), mxGetPi(h2), J2, L2, K2}};
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_adjoint(2, ax, 0, tt, Mi, f_r, f_i, static_cast<int64_t>(N), o_r, o_i, nt);
  }
  if (lut::real_double(h1) && lut::real_double(h2)) {
    if (order != 0 && order != 1) return Fail("bad order");
    if (flipped) return Fail("flip not compiled");
    // Order 1 needs an even J*L in each dimension; a single odd product, e.g. J2=5, L2=3, refuses
    // the whole call.
    if (order == 1 && (JL1 % 2 != 0 || JL2 % 2 != 0)) return Fail("order 1 needs an even J*L");
    const lut_axis ax[2] = {{mxGetPr(h1), nullptr, J1, L1, K1}, {mxGetPr(h2), nullptr, J2, L2, K2}};
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_adjoint(2, ax, order, tt, Mi, f_r, f_i, static_cast<int64_t>(N), o_r, o_i, nt);
  }
  return Fail("h must be real or complex double (preferably real)");
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nlhs == 0 && nrhs == 1 && mxIsChar(prhs[0])) return;
  // Seven to ten inputs are taken: the seven required ones, then order, flips and nthread.
  if (nrhs < 7 || nrhs > 10) return lut::fail_expr("9 inputs needed: (f, h1, h2, J, L, t, K, [order, flips])");
  if (nlhs > 1) return lut::fail_expr("Less than one output arguments.");
  // A zero result from lut2d_adj ends in this general error.
  if (!lut2d_adj(nrhs, plhs, prhs)) lut::fail_expr("lut2d_adj() failed");
}
