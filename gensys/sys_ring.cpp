// What the ring models (3, 6, 7) share: sizes, the ring radius, the two
// table sets of even and odd angles, model 3's bin lookup list and the angle
// of view of a bin's detector pair.
#include "gensys/sys_ring.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "arg/arg.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

namespace ring {

namespace {

constexpr int ntable = 12;
const char* const table_names[ntable] = {"theta", "theta_p", "theta_m", "tau_p", "tau_m", "rad_p",
                                         "rad_m", "tau1",    "tau2",    "rad1",  "rad2",  "slope"};

void table_slots(tables& t, double** slots[ntable]) {
  double** all[ntable] = {&t.theta, &t.theta_p, &t.theta_m, &t.tau_p, &t.tau_m, &t.rad_p,
                          &t.rad_m, &t.tau1,    &t.tau2,    &t.rad1,  &t.rad2,  &t.slope};
  for (int k = 0; k < ntable; ++k) slots[k] = all[k];
}

int make_set(const char* unit, tables& t, const char* parity, int q, int nb, double R, double dtheta) {
  double** slots[ntable];
  table_slots(t, slots);
  for (int k = 0; k < ntable; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "(&geom->%s)->%s", parity, table_names[k]);
    *slots[k] = static_cast<double*>(io_mem_alloc(nb, sizeof(double), unit, __LINE__, name));
    if (!*slots[k]) return diag_fail(unit, __LINE__, "io_mem_alloc(%d,%d)", nb, static_cast<int>(sizeof(double)));
  }
  const double wb = (nb - 1) / 2.0;
  for (int b = 0; b < nb; ++b) {
    const double theta = (b - wb + q / 2.0) * dtheta;
    t.theta[b] = theta;
    t.theta_p[b] = theta + dtheta / 2;
    t.theta_m[b] = theta - dtheta / 2;
    t.tau_p[b] = R * std::sin(t.theta_p[b]);
    t.tau_m[b] = R * std::sin(t.theta_m[b]);
    t.rad_p[b] = R * std::cos(std::fabs(t.theta_p[b]));
    t.rad_m[b] = R * std::cos(std::fabs(t.theta_m[b]));
    t.tau1[b] = std::fmin(std::fabs(t.tau_p[b]), std::fabs(t.tau_m[b]));
    t.tau2[b] = std::fmax(std::fabs(t.tau_p[b]), std::fabs(t.tau_m[b]));
    t.rad1[b] = std::fmax(t.rad_p[b], t.rad_m[b]);
    t.rad2[b] = std::fmin(t.rad_p[b], t.rad_m[b]);
    t.slope[b] = std::fabs(t.tau_p[b] - t.tau_m[b]) / (std::fabs(t.rad_p[b]) + std::fabs(t.rad_m[b]));
  }
  return 1;
}

// Entry i covers the lateral positions [i - R, i + 1 - R) and holds the last
// bin b with tau_m[b] < i - R (-1 if none). That bin falls as i falls, so
// one downward sweep over i and b fills the list, also when tau_m is not
// monotone (bins past the edge of the ring), and a sweep that starts at any
// entry gives the same values as one from the top.
//
// Every point of an nx x ny image lies within the half diagonal
// rho = hypot(wx + 1/2, wy + 1/2) of the centre, so its lookup index
// (int)(tau + R) lies in floor(R - rho) - 1 .. ceil(R + rho) (one more on
// each side for rounding): only those entries are built, so that the list
// is as long as the image is wide, whatever the ring's radius.
int make_list(const char* unit, tables& t, const char* parity, int nb, double R, double wx, double wy) {
  const double n = 2 * std::ceil(R);
  if (!(n <= INT_MAX)) return diag_fail(unit, __LINE__, "ring radius of %g pixels is too large", R);
  const double rho = std::hypot(wx + 0.5, wy + 0.5);
  const int first = static_cast<int>(std::fmax(0.0, std::floor(R - rho) - 2));
  const int last = static_cast<int>(std::fmin(n - 1, std::ceil(R + rho) + 1));
  const int kept = last >= first ? last - first + 1 : 1;
  char name[32];
  std::snprintf(name, sizeof name, "(&geom->%s)->ib_list", parity);
  t.ib_list = static_cast<int*>(io_mem_alloc(kept, sizeof(int), unit, __LINE__, name));
  if (!t.ib_list) return diag_fail(unit, __LINE__, "io_mem_alloc(%d,%d)", kept, 4);
  t.n_list = static_cast<int>(n);
  t.list_first = first;
  t.list_last = last;
  int b = nb - 1;
  for (int i = last; i >= first; --i) {
    const double x = i - R;
    while (b >= 0 && !(t.tau_m[b] < x)) --b;
    t.ib_list[i - first] = b;
  }
  return 1;
}

int free_set(tables& t, const char* parity) {
  double** slots[ntable];
  table_slots(t, slots);
  int ok = 1;
  for (int k = 0; k < ntable; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "geom->%s.%s", parity, table_names[k]);
    ok &= gen_free_table(slots[k], name);
  }
  if (t.ib_list) {
    char name[32];
    std::snprintf(name, sizeof name, "geom->%s.ib_list", parity);
    static const char DIAG_UNIT[] = "gen-sub";
    if (!IO_MEM_FREE(t.ib_list, name)) ok = Fail("io_mem_free");
    t.ib_list = nullptr;
    t.n_list = t.list_first = t.list_last = 0;
  }
  return ok;
}

// atan(y/x) for x >= 0, with its limits where x = 0 (0 for 0/0, a point on
// a detector's corner).
inline double atan_ratio(double y, double x) {
  if (x != 0) return std::atan(y / x);
  return y > 0 ? M_PI / 2 : y < 0 ? -M_PI / 2 : 0;
}

}  // namespace

int parse_sizes(const char* unit, gen_geom* geom, const arg_list* ap, int chat, bool ny_required) {
  if (!par::req_int(unit, &geom->nx, "nx", ap)) return 0;
  if (ny_required ? !par::req_int(unit, &geom->ny, "ny", ap) : !par::opt_int(unit, &geom->ny, "ny", ap, geom->nx, chat))
    return 0;
  if (!par::req_int(unit, &geom->nb, "nb", ap) || !par::req_int(unit, &geom->na, "na", ap)) return 0;
  if (geom->nx < 1 || geom->ny < 1 || geom->nb < 1 || geom->na < 1 ||
      static_cast<long long>(geom->nx) * geom->ny > INT_MAX || static_cast<long long>(geom->nb) * geom->na > INT_MAX)
    return diag_fail(unit, __LINE__, "bad size nx=%d ny=%d nb=%d na=%d", geom->nx, geom->ny, geom->nb, geom->na);
  return 1;
}

int set_radius(const char* unit, common& c, double radius, const char* key) {
  if (!(c.pixel_size > 0) || !(radius > 0))
    return diag_fail(unit, __LINE__, "pixel_size=%g %s=%g must be positive", c.pixel_size, key, radius);
  c.R = radius / c.pixel_size;
  if (!(c.R > 0) || !std::isfinite(c.R)) return diag_fail(unit, __LINE__, "ring radius of %g pixels", c.R);
  return 1;
}

int preset_tables(const char* unit, const gen_geom* geom, common& c, bool lists) {
  const int nb = geom->nb;
  c.wx = (geom->nx - 1) / 2.0;
  c.wy = (geom->ny - 1) / 2.0;
  c.wb = (nb - 1) / 2.0;
  c.dtheta = 2 * M_PI / geom->na;
  if (nb < 2 || nb % 2) return diag_fail(unit, __LINE__, "nb=%d", nb);
  if (!make_set(unit, c.even, "even", 0, nb, c.R, c.dtheta) || !make_set(unit, c.odd, "odd", 1, nb, c.R, c.dtheta))
    return 0;
  // Odd bin nb/2 - 1 straddles the centre line (theta_m = -theta_p): its
  // chord runs from -tau_p to tau_p, so its inner end is the negative one.
  c.odd.tau1[nb / 2 - 1] = -c.odd.tau1[nb / 2 - 1];
  if (lists && (!make_list(unit, c.even, "even", nb, c.R, c.wx, c.wy) ||
                !make_list(unit, c.odd, "odd", nb, c.R, c.wx, c.wy)))
    return diag_fail(unit, __LINE__, "make_ib_list()");
  return 1;
}

int release(common& c) {
  int ok = gen_free_table(&c.angle, "geom->angle");
  ok &= gen_free_table(&c.cos_a, "geom->cos_a");
  ok &= gen_free_table(&c.sin_a, "geom->sin_a");
  ok &= free_set(c.even, "even");
  ok &= free_set(c.odd, "odd");
  return ok;
}

// With A = rad1 + d and B = rad2 + d the distances to the far face's two
// ends along the rays, the lines from the far face's ends through the near
// face's opposite ends cross the point's height at P = tau1 + A slope and
// Q = tau2 - B slope. Between them the far face alone bounds the lines that
// reach both faces; outside, one side is bounded by the near face's end.
int view_angle(const tables& tb, int ib, double t, double d, double* w) {
  *w = 0;
  const double tau1 = tb.tau1[ib], tau2 = tb.tau2[ib], rad1 = tb.rad1[ib], rad2 = tb.rad2[ib];
  const double slope = tb.slope[ib];
  if (!(d <= rad2)) return 1;
  if (!(tau1 <= t && t <= tau2)) return 2;
  const double A = rad1 + d, B = rad2 + d;
  const double P = A * slope + tau1, Q = tau2 - slope * B;
  if (Q <= t && t <= P)
    *w = atan_ratio(tau2 - t, B) + atan_ratio(t - tau1, A);
  else if (t > P)
    *w = atan_ratio(tau2 - t, B) + atan_ratio(tau2 - t, rad2 - d);
  else
    *w = atan_ratio(t - tau1, A) + atan_ratio(t - tau1, rad1 - d);
  return 0;
}

}  // namespace ring
