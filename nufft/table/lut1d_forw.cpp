// fm = lut1d_forw(ck, h, J, L, tm, [order, flips, nthread])
// Interpolates each column of the periodic grid ck (K x N complex) to the M
// locations tm with the kernel table h.
#include <cstdio>

#include "mex.h"
#include "nufft/table/interp_table.h"
#include "nufft/table/lut_gate.h"
#include "util/diag.h"

// Unit name handed to lut::threads_for together with the calling line number.
static const char DIAG_UNIT[] = "lut1d_forw.cpp";

// Checks the argument values and runs the kernel for every column.
static int lut1d_forw(int nrhs, mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *ck = prhs[0], *h = prhs[1], *J_arg = prhs[2], *L_arg = prhs[3], *tm = prhs[4];
  // Absent optional inputs come back null, and order and flips then default to 0; nthread is taken
  // only from an eighth input.
  const mxArray* order_arg = lut::optional(nrhs, prhs, 5);
  const mxArray* flips_arg = lut::optional(nrhs, prhs, 6);
  const mxArray* nthread_arg = nrhs >= 8 ? prhs[7] : nullptr;
  // K is the row count of ck and N its column count; M, the number of locations, sets the rows of
  // the M x N output.
  const size_t K = mxGetM(ck), N = mxGetN(ck), M = mxGetM(tm);

  if (!lut::complex_double(ck)) return Fail("mxIsComplexDouble");
  if (!lut::real_double(tm)) return Fail("mxIsRealDouble");
  if (!lut::int32_of(J_arg, 1)) return Fail("J must be scalar int32");
  if (!lut::int32_of(L_arg, 1)) return Fail("L must be scalar int32");
  if (order_arg && !lut::int32_of(order_arg, 1)) return Fail("order must be scalar int32 (0 | 1)");
  if (flips_arg && !lut::int32_of(flips_arg, 1)) return Fail("flips must be scalar int32 (0 | 1)");
  int64_t nthread = 1;
  if (nthread_arg && !lut::thread_request(nthread_arg, nthread))
    return Fail("nthread must be a positive whole number (int32 or double scalar)");
  const int J = lut::int32_at(J_arg, 0), L = lut::int32_at(L_arg, 0);
  const int order = order_arg ? lut::int32_at(order_arg, 0) : 0;
  const int flips = flips_arg ? lut::int32_at(flips_arg, 0) : 0;
  const long long JL = static_cast<long long>(J) * L;
  // h must be a column of exactly J*L+1 entries, e.g. 6145 for J=6, L=1024; J*L is formed in long
  // long so it cannot wrap.
  if (static_cast<long long>(mxGetM(h)) != JL + 1 || mxGetN(h) != 1) {
    std::fprintf(stderr, "J=%d L=%d tablelength=%d\n", J, L, static_cast<int>(mxGetM(h)));
    return Fail("h size problem");
  }
  if (!lut::neighbours_ok(J, h)) return Fail("J must not exceed the table length");
  if (mxGetN(tm) != 1) return Fail("t_m must be col vector.");
  // Grid size and sample count are passed to the kernels as int, so both must fit in 32 bits.
  if (!lut::fits_int32(static_cast<long long>(K)) || !lut::fits_int32(static_cast<long long>(M)))
    return Fail("too many grid points or samples");
  // An empty grid is allowed only when the output is empty too: a 0 x 3 ck with 5 locations fails,
  // while with 0 locations it gives an empty 0 x 3 result.
  if (K == 0 && M > 0 && N > 0) return Fail("ck must have at least one row");
  // Non-finite locations are refused, since their table lookups would not land inside the table.
  if (!lut::locations_ok(mxGetPr(tm), M)) return Fail("t_m must be finite");

  // lut_forward fills this M x N result, one column for each column of ck.
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(M), static_cast<mwSize>(N), mxCOMPLEX);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateDoubleMatrix");
  const double *ck_r = mxGetPr(ck), *ck_i = mxGetPi(ck), *t = mxGetPr(tm);
  double *fm_r = mxGetPr(plhs[0]), *fm_i = mxGetPi(plhs[0]);
  const int Ki = static_cast<int>(K), Mi = static_cast<int>(M);

  if (lut::complex_double(h)) {
    // A complex table only supports order 0 here, whereas lut1d_adj takes the nearest entry
    // whatever order is given.
    if (order != 0) return Fail("only 0th order implemented for complex");
    const lut_axis ax{mxGetPr(h), mxGetPi(h), J, L, Ki};
    // lut_forward expects a count of at least one that is already capped, and threads_for supplies
    // it from the request and M.
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_forward(1, &ax, 0, t, Mi, ck_r, ck_i, static_cast<int64_t>(N), fm_r, fm_i, nt);
  }
  if (lut::real_double(h)) {
    if (order != 0 && order != 1) return Fail("bad order");
    if (flips != 0) return Fail("flip not compiled");
    // Order 1 with an odd J*L (J=5, L=3 gives 15) is refused, because the lookup at n+1 would then
    // leave the table often instead of only through rounding.
    if (order == 1 && JL % 2 != 0) return Fail("order 1 needs an even J*L");
    const lut_axis ax{mxGetPr(h), nullptr, J, L, Ki};
    const int nt = lut::threads_for(DIAG_UNIT, __LINE__, nthread, M);
    return lut_forward(1, &ax, order, t, Mi, ck_r, ck_i, static_cast<int64_t>(N), fm_r, fm_i, nt);
  }
  return Fail("h must be real or complex double (preferably real)");
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nlhs == 0 && nrhs == 1 && mxIsChar(prhs[0])) return;
  // Five to eight inputs are taken: the five required ones, then order, flips and nthread.
  if (nrhs < 5 || nrhs > 8) return lut::fail_expr("7 inputs needed: (ck, h, J, L, tm, [order, flips])");
  if (nlhs > 1) return lut::fail_expr("Too many output arguments.");
  // A zero result from lut1d_forw ends in this general error.
  if (!lut1d_forw(nrhs, plhs, prhs)) lut::fail_expr("lut1d_forw() failed");
}
