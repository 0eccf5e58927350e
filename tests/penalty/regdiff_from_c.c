/* A C caller of the penalty library, compiled with the C compiler and linked
 * with the library and the maths library alone: the library must need no C++
 * runtime. It checks a few known values, the transpose pair, the weights and
 * a refused call, and exits non-zero on the first mismatch. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "penalty/regdiff.h"

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    printf("mismatch: %s\n", what);
    ++failures;
  }
}

static int same(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

int main(void) {
  /* First and second differences of (1, 2, 4, 8) along offset 1. */
  const float x4[4] = {1, 2, 4, 8};
  const int one[1] = {1};
  float d[4];
  const float d1[4] = {0, 1, 2, 4}, d1sq[4] = {0, 3, 6, 12}, d2[4] = {0, -1, -2, 0};
  expect(penalty_diff_forw(d, x4, 4, one, 1, 1, 1, 1) && same(d, d1, 4), "first order");
  expect(penalty_diff_forw(d, x4, 4, one, 1, 1, 1, 2) && same(d, d1sq, 4), "first order squared");
  expect(penalty_diff_forw(d, x4, 4, one, 1, 1, 2, 1) && same(d, d2, 4), "second order");

  /* <C x, y> = <x, C' y> for an 8 x 8 image, four neighbours, both orders. */
  enum { NX = 8, N = NX * NX, K = 4 };
  const int offsets[K] = {1, NX, NX + 1, NX - 1};
  float x[N], y[N * K], cx[N * K], cty[N];
  srand(7);
  for (int i = 0; i < N; ++i) x[i] = (float)rand() / RAND_MAX - 0.5f;
  for (int i = 0; i < N * K; ++i) y[i] = (float)rand() / RAND_MAX - 0.5f;
  for (int order = 1; order <= 2; ++order) {
    expect(penalty_diff_forw(cx, x, N, offsets, K, 1, order, 1), "forward call");
    expect(penalty_diff_back(cty, y, N, offsets, K, 1, order, 1), "back call");
    double lhs = 0, rhs = 0;
    for (int i = 0; i < N * K; ++i) lhs += (double)cx[i] * y[i];
    for (int i = 0; i < N; ++i) rhs += (double)x[i] * cty[i];
    expect(fabs(lhs - rhs) <= 1e-5 * (fabs(lhs) + 1), "transpose pair");
  }

  /* Tight weights of a full mask: 1 / distance inside, 0 across the faces. */
  const int dims[2] = {NX, NX};
  float mask[N], wk[N * K];
  for (int i = 0; i < N; ++i) mask[i] = 1;
  expect(penalty_diff_wk_tight(wk, mask, dims, 2, offsets, K, 1.0, 1), "weights call");
  expect(wk[0] == 0 && wk[1] == 1 && wk[N + NX] == 1, "weights along x and y");
  expect(fabsf(wk[2 * N + NX + 1] - 1 / sqrtf(2)) < 1e-6f, "diagonal weight");

  /* A refused combination returns 0 after its FAIL line on standard error. */
  expect(penalty_diff_forw(d, x4, 4, one, 1, 1, 3, 1) == 0, "order 3 refused");

  if (failures == 0) printf("regdiff from C: all checks passed\n");
  return failures != 0;
}
