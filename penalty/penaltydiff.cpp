// penaltydiff: the differences of a roughness penalty and their weights,
// from the penalty library (regdiff.h), for the interpreter.
//   d  = penaltydiff('forw', x, offsets, order, power)
//   x  = penaltydiff('back', d, offsets, order, power)
//   wk = penaltydiff('wk,tight', mask, offsets, distance_power, order)
//   wk = penaltydiff('wk,leak',  mask, offsets, distance_power, order)
//   [gw, cw, value] = penaltydiff('pot', d, wg, wc, [kind delta])
//   [g, c, value] = penaltydiff('grad', x, offsets, wg, wc, [kind delta])
//   [value, slope, curv] = penaltydiff('line', d, e, t, wg, [kind delta])
// The gateway checks the arrays, makes the output and calls the library.
// Every failure prints its FAIL line(s) and ends the call with the error
// "penaltydiff".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "mex.h"
#include "penalty/regdiff.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "penaltydiff";

// Printed whenever the command line cannot be parsed, and on its own, as a success, when the
// gateway is called with no arguments and no outputs.
static const char usage_text[] =
    "\nd = penaltydiff('forw', x, offsets, order, power)\n"
    "\td: (single) [N K L] differences of the L columns of x (N x L) along K offsets\n"
    "x = penaltydiff('back', d, offsets, order, power)\n"
    "\tx: (single) [N L] the transpose applied to d (N x K x L)\n"
    "wk = penaltydiff('wk,tight', mask, offsets, distance_power, order)\n"
    "wk = penaltydiff('wk,leak', mask, offsets, distance_power, order)\n"
    "\twk: (single) [N K] weights from mask (single, up to 3-D, N voxels)\n"
    "\toffsets: (int32 or double) [K] linear neighbour offsets >= 0\n"
    "\torder: 1 or 2; power: 1 (C), 2 (C.^2), -1 (abs(C))\n"
    "[gw, cw, value] = penaltydiff('pot', d, wg, wc, [kind delta])\n"
    "\tgw: (single) wg .* psi'(d), cw: wc .* psi'(d) ./ d, value: sum wg .* psi(d) (double)\n"
    "\td: (single) [N K L]; wg, wc: (single) [N K] (wc may be [] when cw is not asked for)\n"
    "\tkind: 1 quadratic, 2 Huber, 3 hyperbola; delta > 0\n"
    "[g, c, value] = penaltydiff('grad', x, offsets, wg, wc, [kind delta])\n"
    "\tthe first-order penalty in one pass: g = C' (wg .* psi'(C x)), c = |C|' (wc .* psi'(C x) ./ (C x)),\n"
    "\tvalue = sum wg .* psi(C x) (double); x: (single) [N L]; g, c: (single) [N L]\n"
    "\twg, wc: (single) [N K] (wc = [] gives c = [])\n"
    "[value, slope, curv] = penaltydiff('line', d, e, t, wg, [kind delta])\n"
    "\tthe penalty along a line (double): sum wg .* psi(d + t e), sum wg .* psi'(d + t e) .* e,\n"
    "\tsum wg .* psi'(s) ./ s .* e.^2 (s = d + t e); d, e: (single) [N K L]; t: double scalar; wg: (single) [N K]\n\n";

// The kernels read the data pointer as plain packed floats, so complex and sparse single arrays
// are refused here.
static bool is_real_single(const mxArray* a) { return mxIsSingle(a) && !mxIsComplex(a) && !mxIsSparse(a); }

// A real int32 or double scalar holding an integer in int range.
static bool int_scalar(const mxArray* a, int* value) {
  // Exactly one element is required, so both [] and vectors are refused before any value is read.
  if (mxGetNumberOfElements(a) != 1 || mxIsComplex(a) || mxIsSparse(a)) return false;
  if (mxIsInt32(a)) {
    *value = *static_cast<const int*>(mxGetData(a));
    return true;
  }
  if (!mxIsDouble(a)) return false;
  const double v = mxGetScalar(a);
  // A double must be whole and inside int range: 2.5 and 3e9 are refused, and -3 is accepted. NaN
  // fails the floor comparison, and ±Inf fails the range test.
  if (!(v == std::floor(v)) || v < -2147483648.0 || v > 2147483647.0) return false;
  *value = static_cast<int>(v);
  return true;
}

// The offsets as ints: a real int32 or double vector (or empty) of integers.
static int read_offsets(const mxArray* a, std::vector<int>* out) {
  // Negative offsets are not refused here; the library routines refuse them later with "bad
  // offset".
  if (mxIsComplex(a) || mxIsSparse(a)) return Fail("offsets must be real int32 or double");
  const size_t n = mxGetNumberOfElements(a);
  // An empty array means K = 0 offsets. Otherwise one of the two reported dimensions must be 1.
  if (n > 0 && mxGetM(a) != 1 && mxGetN(a) != 1) return Fail("offsets must be a vector");
  // K is handed to the library as an int, so the count must fit one.
  if (n > 2147483647u) return Fail("too many offsets");
  out->resize(n);
  // int32 offsets are copied as they are. Double offsets must pass the same whole-number and range
  // rule as int_scalar.
  if (mxIsInt32(a)) {
    const int* p = static_cast<const int*>(mxGetData(a));
    for (size_t k = 0; k < n; ++k) (*out)[k] = p[k];
  } else if (mxIsDouble(a)) {
    const double* p = mxGetPr(a);
    for (size_t k = 0; k < n; ++k) {
      if (!(p[k] == std::floor(p[k])) || p[k] < -2147483648.0 || p[k] > 2147483647.0)
        return Fail("offset %zu is not an integer", k + 1);
      (*out)[k] = static_cast<int>(p[k]);
    }
  } else {
    return Fail("offsets must be real int32 or double");
  }
  return 1;
}

// Every size handed to the library is an int; a size_t beyond INT_MAX would wrap when cast.
static bool fits_int(size_t n) { return n <= 2147483647u; }

// The potential as [kind delta]: kind 1, 2 or 3 and a finite delta > 0.
static int read_kind_delta(const mxArray* kd, double* kind, double* delta) {
  // Exactly two real doubles are required. kind and delta are then tested one by one, so each
  // message names the value it refused.
  if (!mxIsDouble(kd) || mxIsComplex(kd) || mxGetNumberOfElements(kd) != 2)
    return Fail("[kind delta] must be a real double 2-vector");
  *kind = mxGetPr(kd)[0];
  *delta = mxGetPr(kd)[1];
  // kind must equal 1, 2 or 3 exactly. 2.5 and NaN both fail.
  if (!(*kind == 1 || *kind == 2 || *kind == 3)) return Fail("kind=%g must be 1, 2 or 3", *kind);
  // Written as a negated comparison so that NaN fails along with 0, negative values and Inf.
  if (!(*delta > 0 && std::isfinite(*delta))) return Fail("delta=%g must be finite and > 0", *delta);
  return 1;
}

// The penalty's value as the third output.
static int value_output(double value, mxArray** out) {
  *out = mxCreateDoubleScalar(value);
  if (!*out) return Fail("plhs[2] = mxCreateDoubleScalar");
  return 1;
}

// Any std::exception from the allocation becomes a null result. Callers then have one null check
// for both ways an allocation can fail.
static mxArray* single_array(const std::vector<mwSize>& dims) {
  try {
    return mxCreateNumericArray(static_cast<mwSize>(dims.size()), dims.data(), mxSINGLE_CLASS, mxREAL);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// d (N x K x L) = C x, x taken as N x L (N its first dimension).
static int forw(mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray* x = prhs[0];
  if (!is_real_single(x)) return Fail("x must be real single");
  std::vector<int> offsets;
  if (!read_offsets(prhs[1], &offsets)) return Fail("offsets");
  int order = 0, power = 0;
  if (!int_scalar(prhs[2], &order)) return Fail("order must be an integer scalar");
  if (!int_scalar(prhs[3], &power)) return Fail("power must be an integer scalar");
  // x is read as N x L, where N is its first dimension and L is the number of elements divided by
  // N. For x of 100 x 3, N = 100 and L = 3. An empty first dimension gives L = 0.
  const size_t N = mxGetM(x), numel = mxGetNumberOfElements(x);
  const size_t L = N > 0 ? numel / N : 0;
  const size_t K = offsets.size();
  // Each product is checked by dividing back before it is used. N, L and N*K must also fit an int.
  // For example, N = 2^20 with K = 4096 gives N*K = 2^32, which is refused.
  if (!fits_int(N) || !fits_int(L) || (N > 0 && K > 0 && (N * K) / K != N) || !fits_int(N * K) ||
      (L > 0 && (N * K * L) / L != N * K))
    return Fail("too large: %zu x %zu x %zu", N, K, L);
  // The output is N x K x L, one N-column per offset per column of x. With K = 0 it is empty.
  plhs[0] = single_array({mwSize(N), mwSize(K), mwSize(L)});
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  // The library's status is the result, and the entry adds its own Fail when that status is 0.
  return penalty_diff_forw(static_cast<float*>(mxGetData(plhs[0])), static_cast<const float*>(mxGetData(x)),
                           static_cast<int>(N), offsets.data(), static_cast<int>(K), static_cast<int>(L), order, power);
}

// x (N x L) = C' d, d of size N x K x L.
static int back(mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray* d = prhs[0];
  if (!is_real_single(d)) return Fail("d must be real single");
  std::vector<int> offsets;
  if (!read_offsets(prhs[1], &offsets)) return Fail("offsets");
  int order = 0, power = 0;
  if (!int_scalar(prhs[2], &order)) return Fail("order must be an integer scalar");
  if (!int_scalar(prhs[3], &power)) return Fail("power must be an integer scalar");
  const mwSize nd = mxGetNumberOfDimensions(d);
  const mwSize* dims = mxGetDimensions(d);
  const size_t K = offsets.size();
  // Every interpreter array has at least two dimensions, so dims[1] exists. A 2-D d counts as L =
  // 1.
  const size_t N = dims[0], dk = dims[1], L = nd >= 3 ? dims[2] : 1;
  // The second dimension of d must match the offsets count. For 4 offsets, a d of 100 x 4 x 2
  // gives N = 100 and L = 2, and a 100 x 2 output.
  if (nd > 3 || dk != K)
    return Fail("d must be N x K x L with K = %zu offsets (got %zu columns%s)", K, dk, nd > 3 ? ", > 3 dims" : "");
  if (!fits_int(N) || !fits_int(L) || !fits_int(K)) return Fail("too large: %zu x %zu x %zu", N, K, L);
  plhs[0] = single_array({mwSize(N), mwSize(L)});
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  return penalty_diff_back(static_cast<float*>(mxGetData(plhs[0])), static_cast<const float*>(mxGetData(d)),
                           static_cast<int>(N), offsets.data(), static_cast<int>(K), static_cast<int>(L), order, power);
}

// wk (N x K) from a mask of up to three dimensions.
static int weights(bool leak, mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray* mask = prhs[0];
  if (!is_real_single(mask)) return Fail("mask must be real single");
  std::vector<int> offsets;
  if (!read_offsets(prhs[1], &offsets)) return Fail("offsets");
  // distance_power is only checked for shape and type. Any real value, negative ones included,
  // reaches the weights.
  if (mxGetNumberOfElements(prhs[2]) != 1 || !mxIsDouble(prhs[2]) || mxIsComplex(prhs[2]))
    return Fail("distance_power must be a real double scalar");
  const double distance_power = mxGetScalar(prhs[2]);
  int order = 0;
  if (!int_scalar(prhs[3], &order)) return Fail("order must be an integer scalar");
  // This check is the only restriction on order here. The library treats every order other than 1
  // as second order.
  if (order != 1 && order != 2) return Fail("order=%d must be 1 or 2", order);
  const mwSize nd = mxGetNumberOfDimensions(mask);
  if (nd > 3) return Fail(">3D not done");
  const mwSize* md = mxGetDimensions(mask);
  // Dimensions beyond those the mask has count as 1. A 2-D mask is therefore an image one plane
  // deep.
  int dims[3] = {1, 1, 1};
  for (mwSize i = 0; i < nd; ++i) {
    if (!fits_int(md[i])) return Fail("mask too large");
    dims[i] = static_cast<int>(md[i]);
  }
  const size_t N = mxGetNumberOfElements(mask), K = offsets.size();
  // N*K is checked against wrap before the N x K output is made.
  if (!fits_int(K) || (K > 0 && N * K / K != N)) return Fail("too large: %zu x %zu", N, K);
  plhs[0] = single_array({mwSize(N), mwSize(K)});
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  auto fn = leak ? penalty_diff_wk_leak : penalty_diff_wk_tight;
  // The mask's shape is passed as three ints plus its true dimension count.
  return fn(static_cast<float*>(mxGetData(plhs[0])), static_cast<const float*>(mxGetData(mask)), dims,
            static_cast<int>(nd), offsets.data(), static_cast<int>(K), distance_power, order);
}

// Weighted derivative, curvature weight and value of the potential of d.
static int potential(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
  // wc is always present because the entry requires five arguments, but it is read only when cw is
  // wanted.
  const mxArray *d = prhs[0], *wg = prhs[1], *wc = prhs[2], *kd = prhs[3];
  if (!is_real_single(d)) return Fail("d must be real single");
  if (!is_real_single(wg)) return Fail("wg must be real single");
  // The curvature weights are formed only when a second output is asked for. With one output, wc
  // may be [] or anything else.
  const bool want_c = nlhs >= 2;
  if (want_c && !is_real_single(wc)) return Fail("wc must be real single");
  double kind = 0, delta = 0;
  // read_kind_delta has already reported the reason, so a plain 0 is enough here.
  if (!read_kind_delta(kd, &kind, &delta)) return 0;
  const mwSize nd = mxGetNumberOfDimensions(d);
  const mwSize* dims = mxGetDimensions(d);
  const size_t N = dims[0], K = dims[1], L = nd >= 3 ? dims[2] : 1;
  if (nd > 3) return Fail("d must be N x K x L");
  // One N x K weight array serves all L stacks of d. This is why wg must be exactly 2-D, with d's
  // first two dimensions.
  if (mxGetM(wg) != N || mxGetN(wg) != K || mxGetNumberOfDimensions(wg) != 2)
    return Fail("wg must be %zu x %zu like d's first two dimensions", N, K);
  if (want_c && (mxGetM(wc) != N || mxGetN(wc) != K || mxGetNumberOfDimensions(wc) != 2))
    return Fail("wc must be %zu x %zu like d's first two dimensions", N, K);
  // N*K goes to the library as a long long, so only the stack count has to fit an int.
  if (!fits_int(L)) return Fail("too large: %zu stacks", L);
  // gw has exactly d's shape, and so does cw when it is asked for.
  plhs[0] = mxCreateNumericArray(nd, dims, mxSINGLE_CLASS, mxREAL);
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  float* cw = nullptr;
  if (want_c) {
    plhs[1] = mxCreateNumericArray(nd, dims, mxSINGLE_CLASS, mxREAL);
    if (!plhs[1]) return Fail("plhs[1] = mxCreateNumericArray");
    cw = static_cast<float*>(mxGetData(plhs[1]));
  }
  double value = 0;
  // The value pointer is passed only for a third output. Otherwise the library skips the summation
  // entirely.
  if (!penalty_potential(static_cast<float*>(mxGetData(plhs[0])), cw, nlhs >= 3 ? &value : nullptr,
                         static_cast<const float*>(mxGetData(d)), static_cast<const float*>(mxGetData(wg)),
                         want_c ? static_cast<const float*>(mxGetData(wc)) : nullptr,
                         static_cast<long long>(N) * static_cast<long long>(K), static_cast<int>(L),
                         static_cast<int>(kind), static_cast<float>(delta)))
    return 0;
  // With fewer than three outputs this is success. With three it is the result of making the
  // scalar.
  return nlhs < 3 || value_output(value, &plhs[2]);
}

// The first-order penalty of x (N x L) in one pass: gradient, curvature
// weights taken back, value.
static int gradient(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
  // The arguments shift by one against 'pot' because the offsets come second. The entry's
  // six-argument count covers the extra one.
  const mxArray *x = prhs[0], *wg = prhs[2], *wc = prhs[3], *kd = prhs[4];
  if (!is_real_single(x)) return Fail("x must be real single");
  std::vector<int> offsets;
  if (!read_offsets(prhs[1], &offsets)) return Fail("offsets");
  if (!is_real_single(wg)) return Fail("wg must be real single");
  // Curvature is formed only when both a second output and a non-empty wc are given. With wc = [],
  // c comes back as 0 x 0.
  const bool want_c = nlhs >= 2 && mxGetNumberOfElements(wc) > 0;
  if (want_c && !is_real_single(wc)) return Fail("wc must be real single");
  double kind = 0, delta = 0;
  if (!read_kind_delta(kd, &kind, &delta)) return 0;
  // x is read as N x L, as in forw.
  const size_t N = mxGetM(x), numel = mxGetNumberOfElements(x);
  const size_t L = N > 0 ? numel / N : 0;
  const size_t K = offsets.size();
  if (!fits_int(N) || !fits_int(L) || !fits_int(K)) return Fail("too large: %zu x %zu x %zu", N, K, L);
  if (mxGetM(wg) != N || mxGetN(wg) != K || mxGetNumberOfDimensions(wg) != 2)
    return Fail("wg must be %zu x %zu (voxels x offsets)", N, K);
  if (want_c && (mxGetM(wc) != N || mxGetN(wc) != K || mxGetNumberOfDimensions(wc) != 2))
    return Fail("wc must be %zu x %zu (voxels x offsets) or []", N, K);
  plhs[0] = single_array({mwSize(N), mwSize(L)});
  if (!plhs[0]) return Fail("plhs[0] = mxCreateNumericArray");
  float* c = nullptr;
  if (nlhs >= 2) {
    // A second output is always filled when asked for: N x L, or 0 x 0 when wc was [].
    plhs[1] = want_c ? single_array({mwSize(N), mwSize(L)}) : single_array({0, 0});
    if (!plhs[1]) return Fail("plhs[1] = mxCreateNumericArray");
    if (want_c) c = static_cast<float*>(mxGetData(plhs[1]));
  }
  double value = 0;
  if (!penalty_first_eval(static_cast<float*>(mxGetData(plhs[0])), c, nlhs >= 3 ? &value : nullptr,
                          static_cast<const float*>(mxGetData(x)), static_cast<int>(N), offsets.data(),
                          static_cast<int>(K), static_cast<int>(L), static_cast<const float*>(mxGetData(wg)),
                          want_c ? static_cast<const float*>(mxGetData(wc)) : nullptr, static_cast<int>(kind),
                          static_cast<float>(delta)))
    return 0;
  return nlhs < 3 || value_output(value, &plhs[2]);
}

// The penalty along the line d + t e: value, slope and curvature sums.
static int along_line(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
  const mxArray *d = prhs[0], *e = prhs[1], *t = prhs[2], *wg = prhs[3], *kd = prhs[4];
  if (!is_real_single(d)) return Fail("d must be real single");
  if (!is_real_single(e)) return Fail("e must be real single");
  // t must be a real double scalar; it is narrowed to float for the library.
  if (!mxIsDouble(t) || mxIsComplex(t) || mxGetNumberOfElements(t) != 1) return Fail("t must be a real double scalar");
  if (!is_real_single(wg)) return Fail("wg must be real single");
  double kind = 0, delta = 0;
  if (!read_kind_delta(kd, &kind, &delta)) return 0;
  const mwSize nd = mxGetNumberOfDimensions(d);
  const mwSize* dims = mxGetDimensions(d);
  if (nd > 3) return Fail("d must be N x K x L");
  const size_t N = dims[0], K = dims[1], L = nd >= 3 ? dims[2] : 1;
  const mwSize ne = mxGetNumberOfDimensions(e);
  const mwSize* edims = mxGetDimensions(e);
  // e must match d dimension by dimension, in both count and sizes. Equal element counts in
  // another shape are refused.
  bool same = ne == nd;
  for (mwSize i = 0; same && i < nd; ++i) same = edims[i] == dims[i];
  if (!same) return Fail("e must have the size of d");
  if (mxGetM(wg) != N || mxGetN(wg) != K || mxGetNumberOfDimensions(wg) != 2)
    return Fail("wg must be %zu x %zu like d's first two dimensions", N, K);
  if (!fits_int(L)) return Fail("too large: %zu stacks", L);
  // The library writes the value, slope and curvature sums here, in that order.
  double out[3] = {0, 0, 0};
  if (!penalty_line(&out[0], &out[1], &out[2], static_cast<const float*>(mxGetData(d)),
                    static_cast<const float*>(mxGetData(e)), static_cast<float>(mxGetScalar(t)),
                    static_cast<const float*>(mxGetData(wg)), static_cast<long long>(N) * static_cast<long long>(K),
                    static_cast<int>(L), static_cast<int>(kind), static_cast<float>(delta)))
    return 0;
  // At least one output is made even when nlhs is 0, so the value still reaches ans. nlhs = 2
  // gives the value and the slope.
  for (int k = 0; k < 3 && k < std::max(nlhs, 1); ++k) {
    plhs[k] = mxCreateDoubleScalar(out[k]);
    if (!plhs[k]) return Fail("plhs[%d] = mxCreateDoubleScalar", k);
  }
  return 1;
}

static int penaltydiff_entry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // A bare call prints the usage and returns normally, without the error.
  if (nrhs == 0 && nlhs == 0) {
    mexPrintf("%s", usage_text);
    return 1;
  }
  if (nrhs < 1 || !mxIsChar(prhs[0])) {
    mexPrintf("%s", usage_text);
    return Fail("usage error. see above");
  }
  // Commands of 16 characters or more are refused before the copy, so the 16-byte buffer always
  // holds the command and its terminator. mxGetString's nonzero status is refused as well.
  char command[16] = {0};
  if (mxGetNumberOfElements(prhs[0]) >= sizeof command || mxGetString(prhs[0], command, sizeof command) != 0)
    return Fail("command unknown");
  const std::string name = command;
  if (name != "forw" && name != "back" && name != "wk,tight" && name != "wk,leak" && name != "pot" && name != "grad" &&
      name != "line")
    return Fail("command '%s' unknown", command);
  // Only 'pot', 'grad' and 'line' may return up to three outputs; the others return one.
  const bool three = name == "pot" || name == "grad" || name == "line";
  // nrhs includes the command string: 'grad' and 'line' take five operands, the others four. For
  // example, 'pot' with d, wg, wc and [kind delta] gives nrhs = 5.
  if (nrhs != (name == "grad" || name == "line" ? 6 : 5) || nlhs > (three ? 3 : 1)) {
    mexPrintf("%s", usage_text);
    return Fail("usage error. see above");
  }
  // Every subcommand gets prhs + 1, so its own argument 0 is the first operand. On failure, a
  // second Fail names the library routine after the subcommand's own reason.
  if (name == "grad") return gradient(nlhs, plhs, prhs + 1) ? 1 : Fail("penalty_first_eval");
  if (name == "line") return along_line(nlhs, plhs, prhs + 1) ? 1 : Fail("penalty_line");
  if (name == "forw") return forw(plhs, prhs + 1) ? 1 : Fail("penalty_diff_forw");
  if (name == "back") return back(plhs, prhs + 1) ? 1 : Fail("penalty_diff_back");
  if (name == "pot") return potential(nlhs, plhs, prhs + 1) ? 1 : Fail("penalty_potential");
  // Both 'wk,tight' and 'wk,leak' reach this line. The flag picks the leak rule.
  return weights(name == "wk,leak", plhs, prhs + 1) ? 1 : Fail("penalty_diff_wk");
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  int ok = 0;
  // Exceptions from the gateway or the library become one more Fail line, then the same error as
  // any other failure.
  try {
    ok = penaltydiff_entry(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception& e) {
    ok = Fail("%s", e.what());
  }
  if (!ok) {
    // stderr is flushed first, since mexErrMsgTxt ends the call without returning here.
    std::fflush(stderr);
    mexErrMsgTxt("penaltydiff");
  }
}

extern "C" const char* mexVersion(void) { return "MATLAB R14 native"; }
