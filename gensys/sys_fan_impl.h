// What the fan-beam models share: the orbit radii per angle, and the
// corner-projection models 13 to 18, written once here and instantiated by
// model number in sys13.cpp .. sys18.cpp.
//
// Geometry of models 13 to 18, everything in pixel units (lengths divided by
// pixel_size), detector positions in bins. At angle ia (c = cos, s = sin) a
// point (x, y) of the image, x = (ix - wx) fx to the right and
// y = (wy - iy) fy upward, has
//   lateral position   t = x c + y s,   t' = t - so (source offset)
//   distance from the source along the central ray   d = x s - y c + D[ia]
// where D = sdd - camrad is the source-to-centre distance. The ray from the
// source through the point meets the detector at
//   flat:  tau = (sdd/ds) q        arc:  tau = (sdd/ds) atan(q),   q = t'/d
// bins from the bin reference wb'. The four corners of a pixel project to
// tau1 <= tau2 <= tau3 <= tau4, and the pixel's footprint on the detector is
// the trapezoid that rises from 0 at tau1 to its height at tau2, runs along
// the top to tau3 and falls to 0 at tau4. The height is the chord of the
// unit pixel along a ray of direction phi, 1/max(|cos phi|, |sin phi|), with
// phi = angle + (the ray's angle to the central ray) taken for
//   13, 14  the ray through the pixel centre (one height),
//   15, 16  the ray through each bin centre (a height per bin),
//   17, 18  the rays through the two middle corners (tau2 and tau3), the
//           top running linearly from one height to the other.
// Bin ib (u = ib - wb') gets the trapezoid integrated over its strip
// [u - hw, u + hw], or, for line integrals (strip_width 0), its value at u,
// with the same heights in both.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

#include "arg/arg.h"
#include "gensys/gen_geom.h"
#include "gensys/sys_fan.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

namespace fan {

// Every array of the matrix and of the projector is sized from these.
inline int check_sizes(const char* unit, const gen_geom* geom) {
  if (geom->nx < 1 || geom->ny < 1 || geom->nb < 1 || geom->na < 1 ||
      static_cast<long long>(geom->nx) * geom->ny > INT_MAX || static_cast<long long>(geom->nb) * geom->na > INT_MAX)
    return diag_fail(unit, __LINE__, "bad size nx=%d ny=%d nb=%d na=%d", geom->nx, geom->ny, geom->nb, geom->na);
  return 1;
}

inline int check_lengths(const char* unit, double pixel_size, double ray_spacing, double strip_width) {
  // Both are divisors of every position.
  if (!(pixel_size > 0) || !(ray_spacing > 0))
    return diag_fail(unit, __LINE__, "pixel_size=%g ray_spacing=%g must be positive", pixel_size, ray_spacing);
  if (!(strip_width >= 0)) return diag_fail(unit, __LINE__, "strip_width=%g negative", strip_width);
  return 1;
}

inline int check_bin_range(const char* unit, int bin_min, int bin_max, int nb) {
  if (bin_min < 0 || bin_min > nb) return diag_fail(unit, __LINE__, "bin_min %d", bin_min);
  if (bin_max < bin_min || bin_max > nb) return diag_fail(unit, __LINE__, "bin_max %d", bin_max);
  return 1;
}

// Rotation centre to detector per angle, na doubles in a tracked block
// named "geom->camrad": the caller's radii when given, otherwise the ellipse
// with half axes ox (along x) and oy,
//   camrad = 1/sqrt((cos/ox)^2 + (sin/oy)^2).
inline double* orbit_radii(const char* unit, const double* given, const double* cos_a, const double* sin_a, int na,
                           double ox, double oy) {
  auto* r = static_cast<double*>(io_mem_alloc(na, sizeof(double), unit, __LINE__, "geom->camrad"));
  if (!r) {
    diag_fail(unit, __LINE__, "io_mem_alloc(%d,%d)", na, static_cast<int>(sizeof(double)));
    return nullptr;
  }
  for (int ia = 0; ia < na; ++ia) {
    if (given) {
      r[ia] = given[ia];
    } else {
      const double a = cos_a[ia] / ox, b = sin_a[ia] / oy;
      r[ia] = 1 / std::sqrt(a * a + b * b);
    }
  }
  return r;
}

// Chord of the unit pixel through its centre along direction phi.
inline double chord(double phi) { return 1 / std::fmax(std::fabs(std::cos(phi)), std::fabs(std::sin(phi))); }

// ---- models 13 to 18 ----

enum class detector { flat, arc };
enum class height { pixel_ray, bin_ray, corner_rays };
enum class flips { none, real, whole };

struct corner_kind {
  const char* unit;
  detector det;
  height ht;
  bool source_shifts_bins;  // 15, 17: the bins stay put when the source moves; no
                            // channel offset, rotation centre or flips
  flips flip;
  double orbit;            // default of "orbit" in degrees
  bool reads_tiny;         // "tiny" is accepted (and not used)
  const char* scale_fail;  // strip integrals with a nonzero "scale"
};

inline constexpr const char* kEmission = "fix: emission scaling not implemented - zelk!";
inline constexpr const char* kArcScale = "emission scaling meaningless for arc, use scale=0";

constexpr corner_kind corner_model(int n) {
  switch (n) {
    case 13:
      return {"sys13", detector::flat, height::pixel_ray, false, flips::real, 180, true, kEmission};
    case 14:
      return {"sys14", detector::arc, height::pixel_ray, false, flips::real, 360, false, kArcScale};
    case 15:
      return {"sys15", detector::flat, height::bin_ray, true, flips::none, 180, true, kEmission};
    case 16:
      return {"sys16", detector::arc, height::bin_ray, false, flips::whole, 360, false, kArcScale};
    case 17:
      return {"sys17", detector::flat, height::corner_rays, true, flips::none, 180, true, kEmission};
    default:
      return {"sys18", detector::arc, height::corner_rays, false, flips::whole, 360, false, kArcScale};
  }
}

struct corner {
  // keys, in the text's units
  double pixel_size, ray_spacing, strip_width, orbit, orbit_start, tiny;
  double src_det_dis, obj2det_x, obj2det_y, source_offset;
  int bin_min, bin_max;
  // pixel units; ds and hw in pixels per bin and bins
  double ds, hw, sdd, ox, oy, so, co, center_x, center_y, fx, fy;
  double wx, wy, wb, wbp;  // image centre, detector centre, bin reference wb'
  // per-angle tables: angle (radians), cos, sin, camrad, D, and 8 corner
  // offsets per angle (4 lateral, then 4 along the ray)
  double *angle, *cos_a, *sin_a, *camrad, *dis_src_obj, *cs;
  // left by bin_support for weight_value: breakpoints in bins from wbp,
  // ascending; heights at tau[1] and tau[2]; the angle
  double tau[4];
  double ha, hb;
  int ia;
};

inline corner& fields(gen_geom* geom) { return gen_geom_fields<corner>(geom); }

// Integral over [a, b] of the trapezoid 0 at tau[0], ha at tau[1], hb at
// tau[2] (linear in between), 0 at tau[3], piece by piece; each piece is
// added only where its clipped interval is not empty, so an edge of zero
// width never divides by zero.
inline double trapezoid_integral(double a, double b, const double* tau, double ha, double hb) {
  double sum = 0, lo, hi;
  lo = std::fmax(a, tau[0]), hi = std::fmin(b, tau[1]);  // rising edge
  if (lo < hi) sum += ha * 0.5 * ((hi - tau[0]) * (hi - tau[0]) - (lo - tau[0]) * (lo - tau[0])) / (tau[1] - tau[0]);
  lo = std::fmax(a, tau[1]), hi = std::fmin(b, tau[2]);  // top
  if (lo < hi) {
    if (ha == hb) {
      sum += (hi - lo) * ha;
    } else {
      // the lower of the two end heights over the interval, plus the
      // triangle above it
      const double slope = (hb - ha) / (tau[2] - tau[1]);
      const double h_lo = ha + slope * (lo - tau[1]), h_hi = ha + slope * (hi - tau[1]);
      sum += (hi - lo) * std::fmin(h_lo, h_hi) + 0.5 * (hi - lo) * std::fabs(h_hi - h_lo);
    }
  }
  lo = std::fmax(a, tau[2]), hi = std::fmin(b, tau[3]);  // falling edge
  if (lo < hi) sum += hb * 0.5 * ((tau[3] - lo) * (tau[3] - lo) - (tau[3] - hi) * (tau[3] - hi)) / (tau[3] - tau[2]);
  return sum;
}

// The trapezoid at u that rises from 0 at tau[0] to ha at tau[1], runs
// linearly to hb at tau[2] and falls to 0 at tau[3] (ha = hb: a flat top).
// An end of zero width (tau[0] = tau[1] or tau[2] = tau[3]) is a pixel edge
// that lies along the ray; the ray exactly on it lies on the neighbouring
// pixel's edge too, and gets half the height from each so that it counts
// once.
inline double trapezoid_value(double u, const double* tau, double ha, double hb) {
  if (u <= tau[0]) return u == tau[1] ? ha / 2 : 0;
  if (u < tau[1]) return ha * (u - tau[0]) / (tau[1] - tau[0]);
  if (u < tau[2]) return ha == hb ? ha : ha + (hb - ha) * (u - tau[1]) / (tau[2] - tau[1]);
  if (u < tau[3]) return hb * (tau[3] - u) / (tau[3] - tau[2]);
  return u == tau[2] ? hb / 2 : 0;
}

template <int N>
int parse(gen_geom* geom, const arg_list* ap, int chat, gen_weight_value_fn line_fn) {
  constexpr corner_kind K = corner_model(N);
  const char* U = K.unit;
  corner& g = fields(geom);
  if (!par::req_int(U, &geom->nx, "nx", ap) || !par::opt_int(U, &geom->ny, "ny", ap, geom->nx, chat) ||
      !par::req_int(U, &geom->nb, "nb", ap) || !par::req_int(U, &geom->na, "na", ap))
    return 0;
  if (!check_sizes(U, geom)) return 0;

  double scale = 1;
  if (!par::opt_double(U, &g.orbit, "orbit", ap, K.orbit, chat) ||
      !par::opt_double(U, &g.orbit_start, "orbit_start", ap, 0, chat) ||
      !par::opt_double(U, &g.pixel_size, "pixel_size", ap, 1, chat) ||
      !par::opt_double(U, &g.ray_spacing, "ray_spacing", ap, g.pixel_size, chat) ||
      !par::opt_double(U, &g.strip_width, "strip_width", ap, g.ray_spacing, chat) ||
      !par::opt_int(U, &g.bin_min, "bin_min", ap, 0, chat) ||
      !par::opt_int(U, &g.bin_max, "bin_max", ap, geom->nb, chat))
    return 0;
  if (K.reads_tiny && !par::opt_double(U, &g.tiny, "tiny", ap, 0, chat)) return 0;
  if (!par::opt_double(U, &scale, "scale", ap, 1, chat)) return 0;
  if (!K.source_shifts_bins && !par::opt_double(U, &g.co, "channel_offset", ap, 0, chat)) return 0;
  if (!par::opt_double(U, &g.source_offset, "source_offset", ap, 0, chat)) return 0;
  if (!K.source_shifts_bins && (!par::opt_double(U, &g.center_x, "center_x", ap, 0, chat) ||
                                !par::opt_double(U, &g.center_y, "center_y", ap, 0, chat)))
    return 0;
  g.fx = g.fy = 1;
  if (K.flip == flips::real &&
      (!par::opt_double(U, &g.fx, "flip_x", ap, 1.0, chat) || !par::opt_double(U, &g.fy, "flip_y", ap, 1.0, chat)))
    return 0;
  if (K.flip == flips::whole) {
    int fx, fy;
    if (!par::opt_int(U, &fx, "flip_x", ap, 1, chat) || !par::opt_int(U, &fy, "flip_y", ap, 1, chat)) return 0;
    g.fx = fx, g.fy = fy;
  }
  if (!par::req_double(U, &g.src_det_dis, "src_det_dis", ap) ||
      !par::opt_double(U, &g.obj2det_x, "obj2det_x", ap, std::max(geom->nx, geom->ny), chat) ||
      !par::opt_double(U, &g.obj2det_y, "obj2det_y", ap, g.obj2det_x, chat))
    return 0;
  if (!check_lengths(U, g.pixel_size, g.ray_spacing, g.strip_width)) return 0;

  g.ds = g.ray_spacing / g.pixel_size;
  g.hw = g.strip_width / g.ray_spacing / 2;
  g.sdd = g.src_det_dis / g.pixel_size;
  g.ox = g.obj2det_x / g.pixel_size;
  g.oy = g.obj2det_y / g.pixel_size;
  g.so = g.source_offset / g.pixel_size;
  if (!K.source_shifts_bins && g.source_offset != 0)
    diag_warn(U, __LINE__, "Are you sure you want nonzero source offset?");
  if (!check_bin_range(U, g.bin_min, g.bin_max, geom->nb)) return 0;

  if (g.strip_width != 0) {
    if (scale != 0) return diag_fail(U, __LINE__, "%s", K.scale_fail);
    geom->scale = g.pixel_size * g.ray_spacing / g.strip_width;
  } else {
    if (scale != 0) diag_warn(U, __LINE__, "strip_width=0 so scale %g ignored", scale);
    geom->scale = g.pixel_size;  // line integrals in the text's unit of length
    geom->weight_value = line_fn;
    if (chat) diag_note(U, __LINE__, "using %s with line integrals", U);
  }
  return 1;
}

template <int N>
int release(gen_geom* geom) {
  corner& g = fields(geom);
  if (!gen_free_table(&g.angle, "geom->angle") || !gen_free_table(&g.cos_a, "geom->cos_a") ||
      !gen_free_table(&g.sin_a, "geom->sin_a") || !gen_free_table(&g.camrad, "geom->camrad") ||
      !gen_free_table(&g.dis_src_obj, "geom->dis_src_obj") || !gen_free_table(&g.cs, "geom->cs"))
    return diag_fail(corner_model(N).unit, __LINE__, "io_mem_free");
  return 1;
}

template <int N>
int preset(gen_geom* geom, int stage, const double* camrad, int chat) {
  constexpr corner_kind K = corner_model(N);
  const char* U = K.unit;
  if (stage != 0) return release<N>(geom);
  corner& g = fields(geom);
  const int na = geom->na;

  g.wx = (geom->nx - 1) / 2.0 + g.center_x;
  g.wy = (geom->ny - 1) / 2.0 + g.center_y;
  g.wb = (geom->nb - 1) / 2.0;
  g.wbp = K.source_shifts_bins ? g.wb + g.so / g.ds : g.wb + g.co;
  if (!preset_angles(&g.angle, &g.cos_a, &g.sin_a, na, g.orbit, g.orbit_start))
    return diag_fail(U, __LINE__, "preset_angles");

  if (!camrad && chat) {
    if (g.ox == g.oy)
      diag_note(U, __LINE__, "circular orbit: %g", g.ox);
    else
      diag_note(U, __LINE__, "elliptical orbit: %g %g", g.ox, g.oy);
  }
  g.camrad = orbit_radii(U, camrad, g.cos_a, g.sin_a, na, g.ox, g.oy);
  if (!g.camrad) return 0;
  g.dis_src_obj = static_cast<double*>(io_mem_alloc(na, sizeof(double), U, __LINE__, "geom->dis_src_obj"));
  if (!g.dis_src_obj) return diag_fail(U, __LINE__, "io_mem_alloc(%d,%d)", na, static_cast<int>(sizeof(double)));
  for (int ia = 0; ia < na; ++ia) {
    const double D = g.sdd - g.camrad[ia];
    // Written so that a radius that is not a number fails too.
    if (!(g.camrad[ia] >= 0) || !(D > 0))
      return diag_fail(U, __LINE__, "camrad[%d]=%g >= dis_src_det=%g", ia, g.camrad[ia], g.sdd);
    g.dis_src_obj[ia] = D;
  }

  g.cs = static_cast<double*>(io_mem_alloc(8L * na, sizeof(double), U, __LINE__, "geom->cs"));
  if (!g.cs) return diag_fail(U, __LINE__, "io_mem_alloc(%d,%d)", na, static_cast<int>(8 * sizeof(double)));
  for (int ia = 0; ia < na; ++ia) {
    const double c = g.cos_a[ia] / 2, s = g.sin_a[ia] / 2;
    double* e = g.cs + 8L * ia;
    // corners (1/2, 1/2), (1/2, -1/2), (-1/2, 1/2), (-1/2, -1/2): lateral ...
    e[0] = c + s, e[1] = c - s, e[2] = s - c, e[3] = -c - s;
    // ... and along the ray
    e[4] = s - c, e[5] = c + s, e[6] = -s - c, e[7] = c - s;
  }
  return 1;
}

template <int N>
int bin_support(int ix, int iy, int ia, gen_geom* geom) {
  constexpr corner_kind K = corner_model(N);
  constexpr bool fails_outside = K.source_shifts_bins;  // 15 and 17
  corner& g = fields(geom);
  auto empty = [geom]() {
    geom->bmin = geom->bmax = 0;
    return 1;
  };

  const double c = g.cos_a[ia], s = g.sin_a[ia], D = g.dis_src_obj[ia];
  const double x = (ix - g.wx) * g.fx, y = (g.wy - iy) * g.fy;
  const double t = x * c + y * s, d = x * s - y * c + D, tp = t - g.so;
  g.ia = ia;

  // A pixel must lie between the source and the detector.
  if constexpr (fails_outside) {
    if (!(d > 0)) return !gen_speaks() ? 0 : diag_fail(K.unit, __LINE__, "pixel outside source path: tperp=%g >= src_obj=%g", D - d, D);
    if (!(d < g.sdd))
      return !gen_speaks() ? 0 : diag_fail(K.unit, __LINE__, "pixel on wrong side of detector -tperp=%g > camrad=%g", D - d, g.camrad[ia]);
  } else {
    if (!(d > 0 && d < g.sdd)) return empty();
  }

  const double* cs = g.cs + 8L * ia;
  const double sdd_ds = g.sdd / g.ds;
  double tau[4], gam[4];
  for (int k = 0; k < 4; ++k) {
    const double depth = d + cs[4 + k];
    // A corner at or behind the source (the source inside the pixel) has no
    // projection.
    if (!(depth > 0)) {
      if constexpr (fails_outside)
        return !gen_speaks() ? 0 : diag_fail(K.unit, __LINE__, "pixel reaches the source: tperp=%g src_obj=%g", D - d, D);
      else
        return empty();
    }
    const double q = (tp + cs[k]) / depth;
    if constexpr (K.det == detector::arc || K.ht == height::corner_rays) gam[k] = std::atan(q);
    if constexpr (K.det == detector::flat)
      tau[k] = sdd_ds * q;
    else
      tau[k] = sdd_ds * gam[k];
  }
  // Ascending, remembering which corner went where (its ray angle).
  int order[4] = {0, 1, 2, 3};
  for (int k = 1; k < 4; ++k)
    for (int m = k; m > 0 && tau[order[m]] < tau[order[m - 1]]; --m) std::swap(order[m], order[m - 1]);
  for (int k = 0; k < 4; ++k) g.tau[k] = tau[order[k]];

  if constexpr (K.ht == height::pixel_ray) {
    g.ha = g.hb = chord(g.angle[ia] + std::atan(tp / d));
  } else if constexpr (K.ht == height::corner_rays) {
    g.ha = chord(g.angle[ia] + gam[order[1]]);
    g.hb = chord(g.angle[ia] + gam[order[2]]);
  }

  const double lo = g.wbp + g.tau[0] - g.hw, hi = g.wbp + g.tau[3] + g.hw;
  int bmin = par::to_bin(std::floor(lo)) + 1, bmax = par::to_bin(std::ceil(hi));
  // A line integral's bin exactly on an end of zero width has half the
  // height (trapezoid_value), where the strict bounds above leave it out.
  if (g.hw == 0) {
    if (g.tau[0] == g.tau[1] && (bmin - 1) - g.wbp == g.tau[0]) --bmin;
    if (g.tau[2] == g.tau[3] && bmax - g.wbp == g.tau[3]) ++bmax;
  }
  if (std::isfinite(lo) && std::isfinite(hi) && bmin < geom->nb && bmax > 0 && bmax > g.bin_min && bmin <= g.bin_max) {
    bmin = std::max(bmin, g.bin_min);
    bmax = std::min(bmax, g.bin_max);
    if (bmin > bmax) {
      if constexpr (fails_outside) return !gen_speaks() ? 0 : diag_fail(K.unit, __LINE__, "BUG!!!!!!!?");
      return empty();
    }
    geom->bmin = bmin;
    geom->bmax = bmax;
    return 1;
  }
  if constexpr (fails_outside) {
    static gen_once outside_fov;
    if (outside_fov.first()) {
      diag_warn(K.unit, __LINE__, "\nPIXEL OUTSIDE FOV, ix=%d iy=%d ia=%d", ix, iy, ia);
      diag_warn(K.unit, __LINE__, "IGNORING THIS TRUNCATION! bmin=%d bmax=%d", bmin, bmax);
      diag_warn(K.unit, __LINE__, "THIS IS THE LAST WARNING!");
    }
  }
  return empty();
}

// Height of the ray through the centre of bin u (15, 16).
template <int N>
double bin_ray_height(const corner& g, double u) {
  constexpr corner_kind K = corner_model(N);
  const double g_ray = K.det == detector::flat ? std::atan(u * g.ds / g.sdd) : u * g.ds / g.sdd;
  return chord(g.angle[g.ia] + g_ray);
}

template <int N>
float weight_strip(int ib, gen_geom* geom) {
  constexpr corner_kind K = corner_model(N);
  const corner& g = fields(geom);
  const double u = ib - g.wbp;
  if constexpr (K.ht == height::bin_ray) {
    const double h = bin_ray_height<N>(g, u);
    return static_cast<float>(trapezoid_integral(u - g.hw, u + g.hw, g.tau, h, h));
  }
  return static_cast<float>(trapezoid_integral(u - g.hw, u + g.hw, g.tau, g.ha, g.hb));
}

// The line integral along the ray through the centre of bin ib: the
// trapezoid's value there, with the same heights as the strip weights (the
// chord of the pixel along the ray, so that a ray's weights add up to its
// length inside the image).
template <int N>
float weight_line(int ib, gen_geom* geom) {
  constexpr corner_kind K = corner_model(N);
  const corner& g = fields(geom);
  const double u = ib - g.wbp;
  if constexpr (K.ht == height::bin_ray) {
    const double h = bin_ray_height<N>(g, u);
    return static_cast<float>(trapezoid_value(u, g.tau, h, h));
  }
  return static_cast<float>(trapezoid_value(u, g.tau, g.ha, g.hb));
}

}  // namespace fan
