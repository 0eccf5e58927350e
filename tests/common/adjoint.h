// Dot-product adjoint check shared by the operator tests: for a forward
// operator A and its claimed adjoint B, <A x, y> must equal <x, B y> up to
// rounding. The mismatch is measured against the typical size of the inner
// product, ||A x||·||y|| / sqrt(n), so that the bound does not depend on how
// much the two vectors happen to cancel.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace testing_util {

template <class T>
double adjoint_mismatch(const std::vector<std::complex<T>>& Ax, const std::vector<std::complex<T>>& y,
                        const std::vector<std::complex<T>>& x, const std::vector<std::complex<T>>& By) {
  std::complex<double> lhs = 0, rhs = 0;
  double nAx = 0, ny = 0;
  for (size_t i = 0; i < Ax.size(); ++i) {
    lhs += std::conj(std::complex<double>(y[i])) * std::complex<double>(Ax[i]);
    nAx += std::norm(std::complex<double>(Ax[i]));
    ny += std::norm(std::complex<double>(y[i]));
  }
  for (size_t i = 0; i < x.size(); ++i) rhs += std::conj(std::complex<double>(By[i])) * std::complex<double>(x[i]);
  double scale = std::sqrt(nAx) * std::sqrt(ny) / std::sqrt(static_cast<double>(Ax.size() ? Ax.size() : 1));
  return std::abs(lhs - rhs) / (scale > 0 ? scale : 1);
}

template <class T>
double adjoint_mismatch(const std::vector<T>& Ax, const std::vector<T>& y, const std::vector<T>& x,
                        const std::vector<T>& By) {
  std::vector<std::complex<T>> a(Ax.begin(), Ax.end()), b(y.begin(), y.end()), c(x.begin(), x.end()),
      d(By.begin(), By.end());
  return adjoint_mismatch(a, b, c, d);
}

}  // namespace testing_util
