// Variable-density spiral gradient design: one interleaf of a spiral whose
// field of view is a polynomial in the k-space radius,
//   F(r) = fov[0] + fov[1] r + ... + fov[P-1] r^(P-1)   (cm, r in cycles/cm).
// At each gradient sample the radial acceleration is the largest that the
// gradient amplitude limit Gmax, the readout-bandwidth limit (1/gamma)/(F Td)
// and the slew-rate limit S allow; the trajectory is integrated forward with
// step Tg and the gradient is the scaled difference of successive k-space
// positions. Units: G/cm, G/cm/s, s, cycles/cm, cm.
#pragma once

#include <vector>

// Gyromagnetic ratio in Hz/G, its reciprocal, and 2*pi as the design uses it.
inline constexpr double vds_gamma = 4258;
inline constexpr double vds_gamma_inv = 0.00023485204321277596;
inline constexpr double vds_two_pi = 6.283184;

// For radius r and radial velocity rdot: the allowed radial acceleration
// rdotdot and the resulting angular acceleration thetadotdot. Returns 0 (with
// a FAIL line) when the field of view at r is not positive and finite.
int calcthetadotdot(double S, double Gmax, double r, double rdot, double Tg, double Td, int N, const double* fov,
                    int P, double& thetadotdot, double& rdotdot);

// Designs the waveform up to radius krmax or ngmax samples, whichever comes
// first: gx, gy receive numgrad gradient samples each (x and y). Returns 0
// (with a FAIL trace) for N < 1, Tg or Td not positive and finite, a field of
// view that is not positive and finite at a radius the design reaches, or a
// failed allocation.
int calc_vds(double S, double Gmax, double Tg, double Td, int N, const double* fov, int P, double krmax, int ngmax,
             std::vector<double>& gx, std::vector<double>& gy, int& numgrad);
