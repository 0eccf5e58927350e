// Variable-density spiral design (see spiral_design.h).
#include "mri/spiral_design.h"

#include <cmath>
#include <new>

#include "util/diag.h"

static const char DIAG_UNIT[] = "spiralvd,design";

int calcthetadotdot(double S, double Gmax, double r, double rdot, double Tg, double Td, int N, const double* fov,
                    int P, double& thetadotdot, double& rdotdot) {
  // F(r) and F'(r), terms added for ascending powers.
  double F = 0, dF = 0;
  for (int i = 0; i < P; ++i) F += fov[i] * std::pow(r, i);
  for (int i = 1; i < P; ++i) dF += i * fov[i] * std::pow(r, i - 1);
  if (!(F > 0 && std::isfinite(F))) return Fail("field of view %g at radius %g is not positive", F, r);

  // The readout bandwidth limits the gradient to (1/gamma)/(F Td).
  double G = Gmax;
  const double G_fov = vds_gamma_inv / F / Td;
  if (G_fov < G) G = G_fov;

  // theta = A r locally: A turns per unit radius keep the sampling density
  // at N interleaves.
  const double A = vds_two_pi * F / N;
  const double gG = vds_gamma * G, Ar = A * r;
  const double vmax = std::sqrt(gG * gG / (1 + Ar * Ar));

  if (rdot > vmax) {
    rdotdot = (vmax - rdot) / Tg;  // back to the speed limit in one step
  } else {
    // Slew limit: |d2k/dt2| = gamma S is a quadratic qa x^2 + qb x + qc = 0
    // in the radial acceleration x; take its larger root (or the vertex when
    // no root is real).
    const double A2 = A * A, q = dF / F, rdot2 = rdot * rdot, rdot4 = rdot2 * rdot2, gS = vds_gamma * S;
    const double qa = 1 + A2 * r * r;
    const double qb = 2 * A2 * r * rdot2 + 2 * A2 * q * r * r * rdot2;
    const double t1 = A2 * r * rdot2, t3 = A * q * r * rdot2;
    const double qc = t1 * t1 + 4 * A2 * rdot4 + t3 * t3 + 4 * A2 * q * r * rdot4 - gS * gS;
    const double d = qb * qb / (4 * qa * qa) - qc / qa;
    rdotdot = -qb / (2 * qa);
    if (!(d < 0)) rdotdot += std::sqrt(d);
  }
  thetadotdot = A * (dF / F) * rdot * rdot + A * rdotdot;
  return 1;
}

namespace {

// One pass of the design. Both passes run exactly this arithmetic, so the
// counting pass (gx = gy = null) and the filling pass stop at the same
// sample; `cap` bounds the filling pass by the counted length all the same.
int vds_pass(double S, double Gmax, double Tg, double Td, int N, const double* fov, int P, double krmax, int ngmax,
             double* gx, double* gy, int cap, int& count) {
  const double gscale = vds_gamma_inv / Tg;
  double r = 0, rdot = 0, theta = 0, thetadot = 0, kx_prev = 0, ky_prev = 0;
  count = 0;
  while (r < krmax && count < ngmax && count < cap) {
    double thetadotdot, rdotdot;
    if (!calcthetadotdot(S, Gmax, r, rdot, Tg, Td, N, fov, P, thetadotdot, rdotdot))
      return Fail("calcthetadotdot at sample %d", count);
    thetadot += Tg * thetadotdot;
    theta += Tg * thetadot;
    rdot += Tg * rdotdot;
    r += Tg * rdot;
    if (gx) {
      const double kx = r * std::cos(theta), ky = r * std::sin(theta);
      gx[count] = gscale * (kx - kx_prev);
      gy[count] = gscale * (ky - ky_prev);
      kx_prev = kx;
      ky_prev = ky;
    }
    ++count;
  }
  return 1;
}

}  // namespace

int calc_vds(double S, double Gmax, double Tg, double Td, int N, const double* fov, int P, double krmax, int ngmax,
             std::vector<double>& gx, std::vector<double>& gy, int& numgrad) {
  numgrad = 0;
  if (N < 1) return Fail("N = %d interleaves", N);
  if (!(Tg > 0 && std::isfinite(Tg))) return Fail("gradient sampling period Tg = %g", Tg);
  if (!(Td > 0 && std::isfinite(Td))) return Fail("data sampling period Td = %g", Td);
  if (P < 0) return Fail("P = %d coefficients", P);

  int count = 0;
  if (!vds_pass(S, Gmax, Tg, Td, N, fov, P, krmax, ngmax, nullptr, nullptr, ngmax, count))
    return Fail("counting pass");
  try {
    gx.assign(static_cast<size_t>(count), 0.0);
    gy.assign(static_cast<size_t>(count), 0.0);
  } catch (const std::bad_alloc&) {
    return Fail("cannot allocate 2 x %d gradient samples", count);
  }
  if (!vds_pass(S, Gmax, Tg, Td, N, fov, P, krmax, ngmax, gx.data(), gy.data(), count, numgrad))
    return Fail("design pass");
  return 1;
}
