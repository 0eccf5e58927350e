// Field-map gridding core: one traversal of the kernel offsets serves both
// directions, so the forward and adjoint use identical weights and indices.
#include "mri/fmg_gridding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/diag.h"

static const char DIAG_UNIT[] = "fmg,grid";

namespace {

// Walks the 2J offsets of one dimension in visiting order
//   0, +1, -1, +2, -2, ..., +(J-1), -(J-1), +J
// and gives each its weight s[|j|] * f^j. Step n = 0 is offset 0; odd n is
// +(n+1)/2 and even n > 0 is -n/2, so the running powers f^m and (1/f)^m each
// grow by one factor per step of their sign.
class OffsetWalk {
 public:
  OffsetWalk(const double* s, double f, double rf) : s_(s), f_(f), rf_(rf) {}

  // Offset and weight of step n; steps must be taken in order from 0.
  void step(int n, int& j, double& w) {
    if (n == 0) {
      j = 0;
      w = s_[0];
    } else if (n & 1) {
      j = (n + 1) / 2;
      pos_ *= f_;
      w = s_[j] * pos_;
    } else {
      j = -(n / 2);
      neg_ *= rf_;
      w = s_[-j] * neg_;
    }
  }

 private:
  const double* s_;
  double f_, rf_, pos_ = 1, neg_ = 1;
};

// Grid index of location k shifted by offset j (see fmg_gridding.h).
inline int wrap_index(int K, double k, int j) { return static_cast<int>(K + k + j) % K; }

}  // namespace

template <GridDirection D>
void dogridding(const double* in_r, const double* in_i, double* out_r, double* out_i, int J, const double* kx,
                const double* ky, int K, int M, const double* px, const double* py, const double* s) {
  const int steps = 2 * J;
  const int64_t stride = K;
  // The first-dimension rows and weights of one sample, computed once and
  // reused for every second-dimension offset (the same values the walk
  // would give each time).
  std::vector<int64_t> rows(static_cast<std::size_t>(steps));
  std::vector<double> wxs(static_cast<std::size_t>(steps));
  for (int i = 0; i < M; ++i) {
    const double rpx = 1.0 / px[i], rpy = 1.0 / py[i];
    OffsetWalk walk_x(s, px[i], rpx);
    for (int nx = 0; nx < steps; ++nx) {
      int jx;
      walk_x.step(nx, jx, wxs[std::size_t(nx)]);
      rows[std::size_t(nx)] = wrap_index(K, kx[i], jx);
    }
    double sum_r = 0, sum_i = 0;
    OffsetWalk walk_y(s, py[i], rpy);
    for (int ny = 0; ny < steps; ++ny) {
      int jy;
      double wy;
      walk_y.step(ny, jy, wy);
      const int64_t col = stride * wrap_index(K, ky[i], jy);
      for (int nx = 0; nx < steps; ++nx) {
        const int64_t at = rows[std::size_t(nx)] + col;
        const double w = wxs[std::size_t(nx)] * wy;
        if constexpr (D == GridDirection::forward) {
          sum_r += w * in_r[at];
          sum_i += w * in_i[at];
        } else {
          out_r[at] += w * in_r[i];
          out_i[at] += w * in_i[i];
        }
      }
    }
    if constexpr (D == GridDirection::forward) {
      out_r[i] = sum_r;
      out_i[i] = sum_i;
    }
  }
}

template void dogridding<GridDirection::forward>(const double*, const double*, double*, double*, int, const double*,
                                                const double*, int, int, const double*, const double*,
                                                const double*);
template void dogridding<GridDirection::adjoint>(const double*, const double*, double*, double*, int, const double*,
                                                const double*, int, int, const double*, const double*,
                                                const double*);

int fmg_locations_ok(const double* k, int M, int K, int J, const char* name) {
  // The traversal truncates K + k + j for j = -(J-1) .. J; the extreme
  // offsets are checked with the same expression, which is monotone in j.
  for (int i = 0; i < M; ++i) {
    const double lo = K + k[i] + (1 - J), hi = K + k[i] + J;
    if (!(lo >= 0 && hi < 2147483648.0))
      return Fail("%s[%d] = %g outside [%.0f, %.0f) for K = %d, J = %d", name, i, k[i], double(J) - 1 - K,
                  2147483648.0 - K - J, K, J);
  }
  return 1;
}
