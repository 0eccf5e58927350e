// Helpers shared by the geometry models: projection angles and the
// footprint of a square pixel under parallel projection.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "arg/arg.h"
#include "gensys/gen_geom.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "gen-sub";

double* get_angles(const arg_list* arg, int na, int chat) {
  double* angle = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "angles"));
  if (!angle) {
    Fail("io_mem_alloc(%d,%d)", na, static_cast<int>(sizeof(double)));
    return nullptr;
  }
  auto fail = [&]() -> double* {
    IO_MEM_FREE(angle, "angles");
    return nullptr;
  };

  if (const char* line = arg_get_line("angles", arg)) {
    if (chat) Note("using specified angles '%s'", line);
    const char* s = line + 6;  // past the key
    for (int ia = 0; ia < na; ++ia) {
      while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
      char* end = nullptr;
      const double v = *s ? std::strtod(s, &end) : 0;
      if (!*s || end == s || !std::isfinite(v)) {
        Fail("can't read angle %d from '%s'", ia, s);
        return fail();
      }
      angle[ia] = v;
      s = end;
      while (*s && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    }
  } else {
    const int mode = chat ? 2 : 1;
    double orbit, orbit_start;
    if (!arg_get_double(&orbit, "orbit", arg, 180, mode) || !arg_get_double(&orbit_start, "orbit_start", arg, 0, mode)) {
      Fail("arg_get_double");
      return fail();
    }
    for (int ia = 0; ia < na; ++ia) angle[ia] = (ia * orbit) / na + orbit_start;
  }
  return angle;
}

int preset_angles(double** angle, double** cos_a, double** sin_a, int na, double orbit, double orbit_start) {
  if (na < 1) return Fail("na=%d", na);
  if (!*angle) {
    *angle = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "*angle"));
    if (!*angle) return Fail("io_mem_alloc(%d,%d)", na, 8);
    for (int ia = 0; ia < na; ++ia) (*angle)[ia] = (ia * orbit) / na + orbit_start;
  }
  *cos_a = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "*cos_a"));
  if (!*cos_a) return Fail("io_mem_alloc(%d,%d)", na, 8);
  *sin_a = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "*sin_a"));
  if (!*sin_a) return Fail("io_mem_alloc(%d,%d)", na, 8);

  double *a = *angle, *c = *cos_a, *s = *sin_a;
  for (int ia = 0; ia < na; ++ia) {
    const double deg = a[ia];
    if (!std::isfinite(deg)) return Fail("angle %d is not finite", ia);
    a[ia] = deg * M_PI / 180;
    // The library cosine of pi/2 is 6e-17, not 0: use the exact values on
    // the axes so that axis-aligned projections are exact.
    if (deg == 0) {
      c[ia] = 1, s[ia] = 0;
    } else if (deg == 90) {
      c[ia] = 0, s[ia] = 1;
    } else if (deg == 180) {
      c[ia] = -1, s[ia] = 0;
    } else if (deg == 270) {
      c[ia] = 0, s[ia] = -1;
    } else {
      c[ia] = std::cos(a[ia]), s[ia] = std::sin(a[ia]);
    }
  }
  return 1;
}

void ray_setup(double* length, double* dmax, double* dcrit, double angle) {
  // On the axes the footprint is the unit box, dcrit = dmax = 1/2. The
  // library's cos(pi/2) = 6e-17 and sin(pi) = 1.2e-16 would instead give it
  // slopes 1e-16 wide that fall short of or past the pixel's edges, so a
  // multiple of 90 degrees (converted to radians as the angle tables do) gets
  // the exact values, as in the tables.
  const double quarter = std::nearbyint(angle / (M_PI / 2));
  double c, s;
  if (angle == quarter * 90 * M_PI / 180) {
    c = std::fmod(quarter, 2) == 0 ? 1 : 0;
    s = 1 - c;
  } else {
    c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
  }
  *length = 1 / std::fmax(c, s);
  *dmax = (c + s) / 2;
  *dcrit = std::fabs(c - s) / 2;
}

int preset_boxes(double** length, double** dmax, double** dcrit, const double* angle, int na) {
  *length = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "*length"));
  if (!*length) return Fail("io_mem_alloc(%d,%d)", na, 8);
  *dmax = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "*dmax"));
  if (!*dmax) return Fail("io_mem_alloc(%d,%d)", na, 8);
  *dcrit = static_cast<double*>(IO_MEM_ALLOC(na, sizeof(double), "*dcrit"));
  if (!*dcrit) return Fail("io_mem_alloc(%d,%d)", na, 8);
  for (int ia = 0; ia < na; ++ia) ray_setup(*length + ia, *dmax + ia, *dcrit + ia, angle[ia]);
  return 1;
}

double ray_length(double r, double length, double dmax, double dcrit) {
  // On the axes (dcrit = dmax) the box jumps from length to 0 at r = dmax: a
  // ray exactly on the pixel's edge also lies on its neighbour's, and gets
  // half the height from each so that it counts once.
  if (r <= dcrit) return r == dmax ? length / 2 : length;
  if (r >= dmax) return 0;
  return length * (dmax - r) / (dmax - dcrit);
}

// Sum of the three pieces of the trapezoid over [a, b]; each piece is added
// only where its clipped interval is not empty, so the edges never divide by
// dmax - dcrit = 0 (angles on the axes).
double ray_int(double a, double b, double length, double dmax, double dcrit) {
  double sum = 0, lo, hi;
  lo = std::fmax(a, -dmax), hi = std::fmin(b, -dcrit);  // rising edge
  if (lo < hi) sum += length * 0.5 * ((hi + dmax) * (hi + dmax) - (lo + dmax) * (lo + dmax)) / (dmax - dcrit);
  lo = std::fmax(a, -dcrit), hi = std::fmin(b, dcrit);  // flat top
  if (lo < hi) sum += (hi - lo) * length;
  lo = std::fmax(a, dcrit), hi = std::fmin(b, dmax);  // falling edge
  if (lo < hi) sum += length * 0.5 * ((lo - dmax) * (lo - dmax) - (hi - dmax) * (hi - dmax)) / (dmax - dcrit);
  return sum;
}

int gen_check_scale(const char* unit, int line, double scale) {
  if (scale == 0) return diag_fail(unit, line, "scale = 0");
  // Every weight would be infinite or not a number.
  if (!std::isfinite(scale)) return diag_fail(unit, line, "scale = %g", scale);
  if (scale < 0) diag_warn(unit, line, "scale = %g is negative", scale);
  return 1;
}

int gen_free_table(double** table, const char* name) {
  if (!*table) return 1;
  if (!IO_MEM_FREE(*table, name)) return Fail("io_mem_free");
  *table = nullptr;
  return 1;
}
