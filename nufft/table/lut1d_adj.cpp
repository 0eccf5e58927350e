// ck = lut1d_adj(f, h, J, L, t, K, [order, flips, nthread])
// Adjoint of lut1d_forw: spreads each column of f (M x N complex) at the
// locations t onto a periodic grid of K points.
#include <cstdio>

#include "mex.h"
#include "nufft/table/interp_table.h"
#include "nufft/table/lut_gate.h"
#include "util/diag.h"

// Unit name handed to lut::threads_for together with the calling line number.
static const char DIAG_UNIT[] = "lut1d_adj.cpp";

static int lut1d_adj(int nrhs, mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *f = prhs[0], *h = prhs[1], *J_arg = prhs[2], *L_arg = prhs[3], *t = prhs[4], *K_arg = prhs[5];
  // A null from lut::optional means the input was not given, and order and flips then default to 0
  // below; nthread is read only when a ninth input is present.
  const mxArray* order_arg = lut::optional(nrhs, prhs, 6);
  const mxArray* flips_arg = lut::optional(nrhs, prhs, 7);
  const mxArray* nthread_arg = nrhs >= 9 ? prhs[8] : nullptr;
  // M is the number of samples (rows of f) and N the number of columns to spread; t is later
  // required to have exactly M rows.
  const size_t M = mxGetM(f), N = mxGetN(f);

  if (!lut::complex_double(f)) return Fail("mxIsComplexDouble");
  if (!lut::real_double(t)) return Fail("mxIsRealDouble");
  if (!lut::int32_of(J_arg, 1)) return Fail("J must be scalar int32");
  if (!lut::int32_of(K_arg, 1)) return Fail("K must be scalar int32");
  if (!lut::int32_of(L_arg, 1)) return Fail("L must be scalar int32");
  if (order_arg && !lut::int32_of(order_arg, 1)) return Fail("order must be scalar int32 (0 | 1)");
  if (flips_arg && !lut::int32_of(flips_arg, 1)) return Fail("flips must be scalar int32 (0 | 1)");
  // One thread is used unless an nthread input passes lut::thread_request and replaces this value.
  int64_t nthread = 1;
  if (nthread_arg && !lut::thread_request(nthread_arg, nthread))
    return Fail("nthread must be a positive whole number (int32 or double scalar)");
  const int J = lut::int32_at(J_arg, 0), L = lut::int32_at(L_arg, 0), K = lut::int32_at(K_arg, 0);
  const int order = order_arg ? lut::int32_at(order_arg, 0) : 0;
  const int flips = flips_arg ? lut::int32_at(flips_arg, 0) : 0;
  const long long JL = static_cast<long long>(J) * L;
  // The table must hold J*L+1 entries, so J=6, L=1024 needs 6145 rows; the product is formed in
  // long long so large J and L cannot wrap.
  if (static_cast<long long>(mxGetM(h)) != JL + 1) {
    std::fprintf(stderr, "J=%d L=%d tablelength=%d\n", J, L, static_cast<int>(mxGetM(h)));
    return Fail("h size problem");
  }
  if (mxGetN(h) != 1) return Fail("h must be col vector");
  if (!lut::neighbours_ok(J, h)) return Fail("J must not exceed the table length");
  if (mxGetM(t) != M || mxGetN(t) != 1) return Fail("t_m must be Mx1 col vector");
  if (K < 1) return Fail("K must be positive");
  // Checked before the allocation below, so a K x N complex output too large for the machine fails
  // here with a message.
  if (!lut::output_fits(K, N)) return Fail("output of %d x %zu complex values too large for this machine", K, N);
  // The kernels take the sample count as int.
  if (!lut::fits_int32(static_cast<long long>(M))) return Fail("too many samples");
  // Non-finite locations are refused, since their table lookups would fall outside the table.
  if (!lut::locations_ok(mxGetPr(t), M)) return Fail("t_m must be finite");

  // lut_adjoint overwrites every column of this K x N output, so its starting contents do not
  // matter.
  plhs[0] = mxCreateDoubleMatrix(K, static_cast<mwSize>(N), mxCOMPLEX);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateDoubleMatrix");
  const double *f_r = mxGetPr(f), *f_i = mxGetPi(f), *tt = mxGetPr(t);
  double *ck_r = mxGetPr(plhs[0]), *ck_i = mxGetPi(plhs[0]);
  const int Mi = static_cast<int>(M);

  if (lut::complex_double(h)) {  // nearest entry, whatever order and flips hold
    const lut_axis ax{mxGetPr(h), mxGetPi(h), J, L, K};
    // lut_adjoint expects a count of at least one that is already capped, and threads_for supplies
    // it from the request and M.
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_adjoint(1, &ax, 0, tt, Mi, f_r, f_i, static_cast<int64_t>(N), ck_r, ck_i, nt);
  }
  if (lut::real_double(h)) {
    if (order != 0 && order != 1) return Fail("bad order");
    // Any nonzero flips value is refused for a real table.
    if (flips != 0) return Fail("flip not compiled");
    // An odd J*L such as J=5, L=3 (15) is refused for order 1, because the lookup at n+1 would
    // then leave the table often rather than only through rounding at its ends.
    if (order == 1 && JL % 2 != 0) return Fail("order 1 needs an even J*L");
    const lut_axis ax{mxGetPr(h), nullptr, J, L, K};
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_adjoint(1, &ax, order, tt, Mi, f_r, f_i, static_cast<int64_t>(N), ck_r, ck_i, nt);
  }
  // Reached only when h is neither complex double nor real double.
  return Fail("h must be real or complex double (preferably real)");
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // One string input with no outputs requested returns at once without doing any work.
  if (nlhs == 0 && nrhs == 1 && mxIsChar(prhs[0])) return;
  // Six to nine inputs are taken: the six required ones, then order, flips and nthread in that
  // order.
  if (nrhs < 6 || nrhs > 9) return lut::fail_expr("8 inputs needed: (f, h, J, L, t, K, [order, flips])");
  if (nlhs > 1) return lut::fail_expr("Less than one output arguments.");
  // A zero result from lut1d_adj ends in this general error.
  if (!lut1d_adj(nrhs, plhs, prhs)) lut::fail_expr("lut1d_adj() failed");
}
