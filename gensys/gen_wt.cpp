// The two passes of matrix generation: count, allocate once, fill.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "arg/arg.h"
#include "gensys/gen_geom.h"
#include "gensys/gen_sys.h"
#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"
#include "thread/vx_thread1.h"
#include "util/diag.h"

namespace {

inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// Every pass indexes by the range a model hands out; one that breaks
// 0 <= bmin <= bmax <= nb stops generation instead of writing past an array.
int check_range(const char* unit, const gen_geom* geom, int ix, int iy, int ia) {
  if (0 <= geom->bmin && geom->bmin <= geom->bmax && geom->bmax <= geom->nb) return 1;
  return diag_fail(unit, __LINE__, "bin range %d..%d outside 0..%d at ix=%d iy=%d ia=%d", geom->bmin, geom->bmax,
                   geom->nb, ix, iy, ia);
}

// The scaled weight as stored: the model's float widened, scaled in double
// and rounded back to float.
inline float scaled(float w, double scale) { return static_cast<float>(static_cast<double>(w) * scale); }


}  // namespace

int gen_count(sp_matrix* sp, const unsigned char* mask, gen_geom* geom, int chat, int32_t* counts) {
  static const char DIAG_UNIT[] = "gen-count";
  const bool rows = sp->group_type == sp_group_row;
  const int nx = sp->nx, ny = sp->ny, nb = sp->nb, na = sp->na;
  sp->total = 0;
  sp->max_wt = 0;
  sp->nwt = 0;
  sp->min_wt = 1e30f;

  // Counters of 8 bytes: npix*na (pixel, angle) pairs can pass 2^31.
  auto* nbins = static_cast<int64_t*>(IO_MEM_ALLOC(nb + 1L, sizeof(int64_t), "nbins"));
  if (!nbins) return Fail("io_mem_alloc(%ld,%d)", nb + 1L, static_cast<int>(sizeof(int64_t)));

  int64_t nwt = 0, npix = 0;
  int nbin_max = 0;
  for (int iy = 0; iy < ny; ++iy) {
    if (chat && iy % 2 == 0) std::printf("iy=%5d\r", iy), std::fflush(stdout);
    for (int ix = 0; ix < nx; ++ix) {
      if (!mask[ix + static_cast<size_t>(iy) * nx]) continue;
      ++npix;
      for (int ia = 0; ia < na; ++ia) {
        if (!geom->bin_support(ix, iy, ia, geom) || !check_range(DIAG_UNIT, geom, ix, iy, ia)) {
          IO_MEM_FREE(nbins, "nbins");
          return Fail("bin_support");
        }
        const int n = geom->bmax - geom->bmin;
        nwt += n;
        if (n > nbin_max) nbin_max = n;
        ++nbins[n];
        if (counts && rows) {
          int32_t* c = counts + static_cast<int64_t>(ia) * nb;
          for (int ib = geom->bmin; ib < geom->bmax; ++ib) ++c[ib];
        } else if (counts) {
          counts[ix + static_cast<int64_t>(iy) * nx] += n;  // at most nb·na, below 2^31
        }
      }
    }
  }
  // Weights are counted and addressed with 32-bit integers.
  if (nwt > INT_MAX) {
    IO_MEM_FREE(nbins, "nbins");
    return Fail("%lld weights are too many for one matrix", static_cast<long long>(nwt));
  }
  sp->nwt = static_cast<int32_t>(nwt);

  if (chat) {
    const double npa = static_cast<double>(npix ? npix : 1) * (na ? na : 1);
    Note("%d weights counted", sp->nwt);
    Note("nbin_max=%d nbin_avg=%g", nbin_max, static_cast<double>(nwt) / npa);
    for (int n = 0; n <= nbin_max; ++n)
      Note("%d %lld %g%%", n, static_cast<long long>(nbins[n]), static_cast<double>(nbins[n]) * 100 / npa);
    int64_t extra = 0;
    for (int n = 0; n < nbin_max; ++n) extra += static_cast<int64_t>(nbin_max - n) * nbins[n];
    Note("For set blocks: %lld extra weights, or %g%%", static_cast<long long>(extra),
         static_cast<double>(extra) * 100 / static_cast<double>(nwt ? nwt : 1));
    const int vsize = sp->value_type == 0 ? 4 : sp->value_type == 1 ? 1 : 0;
    const int isize = sp->index_type == 0 ? 2 : sp->index_type == 1 ? 4 : 0;
    Note("\tusing %gMb but saving %gMb", static_cast<double>(extra) * vsize / (1 << 20),
         isize * (static_cast<double>(nwt) - static_cast<double>(npix) * na) / (1 << 20));
  }
  if (!IO_MEM_FREE(nbins, "nbins")) return Fail("io_mem_free");
  return 1;
}

namespace {

// A zero weight, for the warning lines printed after the fill. Its key
// orders (iy, ix, ia, ib) as the column fill visits them.
struct ZeroAt {
  int64_t key;
  float w;
  int iy, ix, ia, ib, bmin, bmax;
};

constexpr int kZeroLines = 4;

// What one thread of a fill pass found. Threads print nothing; the driver
// reports after the joins, so the lines do not depend on scheduling.
struct FillPart {
  int64_t nzero = 0;
  ZeroAt first[kZeroLines];  // the smallest keys met, ascending
  int nfirst = 0;
  float max_wt = 0, min_wt = 1e30f;
  enum { none, count_bug, negative, not_finite, model } failure = none;
  float bad_w = 0;
  int64_t bad_count = 0;
  bool fail(decltype(failure) f, float w = 0, int64_t count = 0) {
    failure = f, bad_w = w, bad_count = count;
    return false;
  }
  void zero(const ZeroAt& z) {
    ++nzero;
    if (nfirst == kZeroLines && z.key >= first[kZeroLines - 1].key) return;
    int at = nfirst < kZeroLines ? nfirst++ : kZeroLines - 1;
    for (; at > 0 && first[at - 1].key > z.key; --at) first[at] = first[at - 1];
    first[at] = z;
  }
  // Statistics and checks of one stored weight; false stops the pass.
  bool take(float w, int64_t key, int iy, int ix, int ia, int ib, const gen_geom& g) {
    if (w > 0 && w <= FLT_MAX) {
      if (w > max_wt) max_wt = w;
      if (w < min_wt) min_wt = w;
      return true;
    }
    if (!std::isfinite(w)) return fail(not_finite, w);
    if (w < 0) return fail(negative, w);
    zero({key, w, iy, ix, ia, ib, g.bmin, g.bmax});
    return true;
  }
};

struct FillShared {
  sp_matrix* sp;
  const gen_geom* geom;
  double scale;
  FillPart* parts;
  double* sums;  // column fill: one per pixel; row fill: one per angle
};

inline int64_t zero_key(const sp_matrix* sp, int64_t j, int ia, int ib) {
  return (j * sp->na + ia) * sp->nb + ib;
}

// Column fill of one thread's pixels (sp_pixel_share over the counted
// offsets): each pixel's weights, angle by angle, bins ascending, at the
// place the counting pass gave them.
int fill_cols(void* arg, int ithread, int nthread) {
  const auto* s = static_cast<const FillShared*>(arg);
  sp_matrix* sp = s->sp;
  FillPart& part = s->parts[ithread];
  gen_geom g = *s->geom;  // bin_support and weight_value write their record
  const int nx = sp->nx, nb = sp->nb, na = sp->na;
  uint32_t* index = sp_index4(sp);
  float* value = sp_value4(sp);
  int64_t j0 = 0, j1 = 0;
  sp_pixel_share(sp, ithread, nthread, &j0, &j1);
  for (int64_t j = j0; j < j1; ++j) {
    if (!sp->support[j]) continue;
    const int ix = int(j % nx), iy = int(j / nx);
    int64_t pos = sp->offset[j];
    const int64_t end = pos + sp->length[j];
    double pixel_sum = 0;
    for (int ia = 0; ia < na; ++ia) {
      if (!g.bin_support(ix, iy, ia, &g)) return part.fail(FillPart::model), 1;
      const int bmin = g.bmin, bmax = g.bmax;
      // The model must hand out the ranges it counted; never write past them.
      if (bmin < 0 || bmin > bmax || bmax > nb || pos + (bmax - bmin) > end)
        return part.fail(FillPart::count_bug, 0, pos + (bmax - bmin)), 1;
      for (int ib = bmin; ib < bmax; ++ib, ++pos) {
        const float w = scaled(g.weight_value(ib, &g), s->scale);
        index[pos] = static_cast<uint32_t>(ia * nb + ib);
        value[pos] = w;
        if (!part.take(w, zero_key(sp, j, ia, ib), iy, ix, ia, ib, g)) return 1;
        pixel_sum += w;
      }
    }
    if (pos != end) return part.fail(FillPart::count_bug, 0, pos), 1;
    s->sums[j] = pixel_sum;
  }
  return 1;
}

// Row fill of one thread's angles: for each angle the support pixels in
// order, so every row receives its pixels in increasing order, and all the
// writes of one angle go to that angle's nb rows.
int fill_rows(void* arg, int ithread, int nthread) {
  const auto* s = static_cast<const FillShared*>(arg);
  sp_matrix* sp = s->sp;
  FillPart& part = s->parts[ithread];
  gen_geom g = *s->geom;
  const int nx = sp->nx, ny = sp->ny, nb = sp->nb;
  uint32_t* index = sp_index4(sp);
  float* value = sp_value4(sp);
  int a0 = 0, inc = 0, a1 = 0;
  if (!vx_thread1_ranges(&a0, &inc, &a1, 0, 1, sp->na, ithread, nthread, 0)) return part.fail(FillPart::model), 1;
  std::vector<int64_t> cursor(nb), end(nb);
  for (int ia = a0; ia < a1; ++ia) {
    const int64_t r0 = int64_t(ia) * nb;
    for (int ib = 0; ib < nb; ++ib) {
      cursor[ib] = sp->offset[r0 + ib];
      end[ib] = cursor[ib] + sp->length[r0 + ib];
    }
    double angle_sum = 0;
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) {
        const int64_t j = ix + int64_t(iy) * nx;
        if (!sp->support[j]) continue;
        if (!g.bin_support(ix, iy, ia, &g)) return part.fail(FillPart::model), 1;
        const int bmin = g.bmin, bmax = g.bmax;
        if (bmin < 0 || bmin > bmax || bmax > nb) return part.fail(FillPart::count_bug, 0, r0), 1;
        for (int ib = bmin; ib < bmax; ++ib) {
          const int64_t pos = cursor[ib]++;
          if (pos >= end[ib]) return part.fail(FillPart::count_bug, 0, pos + 1), 1;
          const float w = scaled(g.weight_value(ib, &g), s->scale);
          index[pos] = static_cast<uint32_t>(j);
          value[pos] = w;
          if (!part.take(w, zero_key(sp, j, ia, ib), iy, ix, ia, ib, g)) return 1;
          angle_sum += w;
        }
      }
    for (int ib = 0; ib < nb; ++ib)
      if (cursor[ib] != end[ib]) return part.fail(FillPart::count_bug, 0, cursor[ib]), 1;
    s->sums[ia] = angle_sum;
  }
  return 1;
}

std::atomic<int> fill_threads{0};

// Threads of a fill: the setting, or for 0 the processor count, with one
// thread for a matrix too small to gain from more.
int fill_thread_count(const sp_matrix* sp) {
  const int set = fill_threads.load(std::memory_order_relaxed);
  if (set > 0) return set;
  if (sp->nwt < (1 << 20)) return 1;
  const int ncore = vx_thread1_ncore(0);
  return std::max(1, std::min(ncore, 8));
}

// Both fill passes: the threads fill their parts, then the driver reports
// what they found in the order a single pass would meet it.
int gen_fill(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat) {
  static const char DIAG_UNIT[] = "gen-col";
  const bool rows = sp->group_type == sp_group_row;
  const int nthread = fill_thread_count(sp);
  const int64_t nsum = rows ? sp->na : int64_t(sp->nx) * sp->ny;
  std::vector<FillPart> parts(nthread);
  std::vector<double> sums(nsum, 0.0);
  FillShared shared{sp, geom, scale, parts.data(), sums.data()};
  if (!vx_thread1_top(rows ? fill_rows : fill_cols, nullptr, &shared, nthread, 0)) return Fail("vx_thread1_top");
  if (chat) std::printf("\n"), std::fflush(stdout);

  // Zero weights: the first lines in pixel, angle, bin order.
  std::vector<ZeroAt> zeros;
  int64_t nzero_found = 0;
  for (const FillPart& p : parts) {
    zeros.insert(zeros.end(), p.first, p.first + p.nfirst);
    nzero_found += p.nzero;
  }
  std::sort(zeros.begin(), zeros.end(), [](const ZeroAt& a, const ZeroAt& b) { return a.key < b.key; });
  for (size_t k = 0; k < zeros.size() && k < kZeroLines; ++k) {
    const ZeroAt& z = zeros[k];
    std::fprintf(stderr, "WARNING: weight %g: iy=%d ix=%d ia=%d ib=%d bmin=%d bmax=%d\n", z.w, z.iy, z.ix, z.ia, z.ib,
                 z.bmin, z.bmax);
    std::fflush(stderr);
  }
  if (nzero_found > kZeroLines) Warn("last warning!");

  for (const FillPart& p : parts) {
    switch (p.failure) {
      case FillPart::none:
        break;
      case FillPart::model:
        return Fail("bin_support");
      case FillPart::count_bug:
        return Fail("number of weights bug %lld", static_cast<long long>(p.bad_count));
      case FillPart::negative:
        return Fail("value negative");
      case FillPart::not_finite:
        return Fail("value %g not finite", p.bad_w);
    }
    if (p.max_wt > sp->max_wt) sp->max_wt = p.max_wt;
    if (p.min_wt < sp->min_wt) sp->min_wt = p.min_wt;
  }
  double total = 0;
  for (double v : sums) total += v;
  sp->total = static_cast<float>(total);
  if (nzero_found > INT_MAX) return Fail("%lld zero weights", static_cast<long long>(nzero_found));
  if (nzero_found) Warn("Number of 0 weights was %d out of %lld total!", int(nzero_found), static_cast<long long>(sp->nwt));
  if (nzero) *nzero = static_cast<int>(nzero_found);
  return 1;
}

}  // namespace

int gen_set_threads(int nthread) { return fill_threads.exchange(nthread < 0 ? 0 : nthread); }

int gen_col(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat) {
  static const char DIAG_UNIT[] = "gen-col";
  if (!gen_fill(sp, nzero, geom, scale, chat)) return Fail("gen_fill");
  return 1;
}

int gen_bump(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat) {
  static const char DIAG_UNIT[] = "gen-bump";
  const int nx = sp->nx, ny = sp->ny, nb = sp->nb, na = sp->na;
  auto* pairs = static_cast<uint8_t*>(sp->index);
  // The index array holds 4*ncol_used*na bytes; the pairs use half of it.
  const int64_t npair_max = static_cast<int64_t>(sp->ncol_used) * na;
  float* value = sp_value4(sp);
  int64_t pos = 0, npair = 0;
  int nzero_found = 0;
  float total = 0;

  for (int iy = 0; iy < ny; ++iy) {
    if (chat) std::printf("iy=%5d\r", iy), std::fflush(stdout);
    for (int ix = 0; ix < nx; ++ix) {
      const size_t j = ix + static_cast<size_t>(iy) * nx;
      sp->offset[j] = static_cast<int32_t>(pos);
      sp->length[j] = 0;
      if (!sp->support[j]) continue;
      const int64_t start = pos;
      int prev_bmax = 0;
      for (int ia = 0; ia < na; ++ia) {
        if (!geom->bin_support(ix, iy, ia, geom) || !check_range(DIAG_UNIT, geom, ix, iy, ia))
          return Fail("bin_support");
        const int bmin = geom->bmin, bmax = geom->bmax;
        const int nbin = bmax - bmin;
        const int skip = ia == 0 ? bmin : nb + bmin - prev_bmax;
        if (nbin > 254) return Fail("num_bin");
        if (static_cast<unsigned>(skip) > 254) return Fail("bin_skip");
        if (npair >= npair_max || pos + nbin > sp->nwt)
          return Fail("number of weights bug %lld", static_cast<long long>(pos + nbin));
        pairs[2 * npair] = static_cast<uint8_t>(nbin);
        pairs[2 * npair + 1] = static_cast<uint8_t>(skip);
        ++npair;
        prev_bmax = bmax;
        for (int ib = bmin; ib < bmax; ++ib) {
          const float w = scaled(geom->weight_value(ib, geom), scale);
          value[pos++] = w;
          if (!std::isfinite(w)) return Fail("value %g not finite", w);
          if (w < 0) return Fail("value negative");
          if (w == 0) {
            ++nzero_found;
            std::fprintf(stderr, "WARNING: weight %g: iy=%d ix=%d ia=%d ib=%d bmin=%d bmax=%d\n", w, iy, ix, ia, ib,
                         bmin, bmax);
            std::fflush(stderr);
          } else {
            if (w > sp->max_wt) sp->max_wt = w;
            if (w < sp->min_wt) sp->min_wt = w;
          }
          total += w;
        }
      }
      sp->length[j] = static_cast<int32_t>(pos - start);
    }
  }
  if (chat) std::printf("\n"), std::fflush(stdout);
  sp->total = total;
  if (nzero) *nzero = nzero_found;

  const int64_t ngroup = sp_ngroup(sp);
  const int64_t end = ngroup > 0 ? static_cast<int64_t>(sp->offset[ngroup - 1]) + sp->length[ngroup - 1] : 0;
  if (end != sp->nwt) return Fail("number of weights bug %lld", static_cast<long long>(end));
  return 1;
}

int gen_wt(sp_matrix* sp, int* nzero, const arg_list* arg, const unsigned char* mask, gen_geom* geom, int chat) {
  static const char DIAG_UNIT[] = "gen-wt";
  const int mask_nx = sp->nx, mask_ny = sp->ny;
  gen_preset_release release{geom, lower(chat)};

  if (arg && geom->parse && !geom->parse(geom, arg, lower(chat))) return Fail("geom->parse");
  if (arg && !arg_master(arg, "extra", 0)) Warn("extra arguments - perhaps this should even be a Failure!");

  // The mask was sized from the text's nx and ny; a model that reads other
  // sizes must not walk past it.
  if (geom->nx < 1 || geom->ny < 1 || geom->nb < 1 || geom->na < 1 ||
      static_cast<long long>(geom->nx) * geom->ny > INT_MAX || static_cast<long long>(geom->nb) * geom->na > INT_MAX)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", geom->nx, geom->ny, geom->nb, geom->na);
  if (mask_nx && (geom->nx != mask_nx || geom->ny > mask_ny))
    return Fail("geometry is %dx%d but the support mask %dx%d", geom->nx, geom->ny, mask_nx, mask_ny);
  sp->nx = geom->nx;
  sp->ny = geom->ny;
  sp->nb = geom->nb;
  sp->na = geom->na;
  if (chat) sp_print(stdout, sp);

  if (geom->preset && !geom->preset(geom, 0, nullptr, lower(chat))) return Fail("geom->preset");

  const double scale = geom->scale;
  if (!gen_check_scale(DIAG_UNIT, __LINE__, scale)) return 0;

  sp_set_ncol_used(sp, mask);
  // The counting pass also counts the weights of every group, so that the
  // fill can place each group at once (threads fill disjoint groups).
  const bool grouped = sp->group_type == sp_group_col || sp->group_type == sp_group_row;
  const int64_t ngroup = sp_ngroup(sp);
  std::vector<int32_t> counts(grouped ? ngroup : 0, 0);
  if (!gen_count(sp, mask, geom, lower(chat), grouped ? counts.data() : nullptr)) return Fail("gen_count");
  if (chat)
    Note("Allocating space for %d weights, of possible %lld.", sp->nwt,
         static_cast<long long>(sp->nx) * sp->ny * sp->nb * sp->na);

  if (!sp_alloc(sp)) return Fail("sp_alloc");
  const size_t npix = static_cast<size_t>(sp->nx) * sp->ny;
  std::memcpy(sp->support, mask, npix);

  switch (sp->group_type) {
    case sp_group_col:
    case sp_group_row: {
      // Rows come out sorted by pixel, as regrouping a column fill would
      // give them, without the column-grouped copy.
      int64_t at = 0;
      for (int64_t k = 0; k < ngroup; ++k) {
        sp->length[k] = counts[k];
        sp->offset[k] = static_cast<int32_t>(at);
        at += counts[k];
      }
      if (!gen_col(sp, nzero, geom, scale, lower(chat))) return Fail("gen_col");
      break;
    }
    case sp_group_bump:
      if (!sp_fill_logical_group(sp)) return Fail("sp_fill_logical_group");
      if (!gen_bump(sp, nzero, geom, scale, lower(chat))) return Fail("gen_bump");
      break;
    default:
      return Fail("bug");
  }

  if (!release.release()) return Fail("geom->preset");
  return 1;
}
