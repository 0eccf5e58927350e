// The two passes of matrix generation: count, allocate once, fill.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arg/arg.h"
#include "gensys/gen_geom.h"
#include "gensys/gen_sys.h"
#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"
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

int gen_count(sp_matrix* sp, const unsigned char* mask, gen_geom* geom, int chat) {
  static const char DIAG_UNIT[] = "gen-count";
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

int gen_col(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat) {
  static const char DIAG_UNIT[] = "gen-col";
  const int nx = sp->nx, ny = sp->ny, nb = sp->nb, na = sp->na;
  uint32_t* index = sp_index4(sp);
  float* value = sp_value4(sp);
  int64_t pos = 0;
  int nzero_found = 0;
  double total = 0;

  for (int iy = 0; iy < ny; ++iy) {
    if (chat && iy % 2 == 0) std::printf("iy=%5d\r", iy), std::fflush(stdout);
    for (int ix = 0; ix < nx; ++ix) {
      const size_t j = ix + static_cast<size_t>(iy) * nx;
      sp->offset[j] = static_cast<int32_t>(pos);
      sp->length[j] = 0;
      if (!sp->support[j]) continue;
      double pixel_sum = 0;
      const int64_t start = pos;
      for (int ia = 0; ia < na; ++ia) {
        if (!geom->bin_support(ix, iy, ia, geom) || !check_range(DIAG_UNIT, geom, ix, iy, ia))
          return Fail("bin_support");
        const int bmin = geom->bmin, bmax = geom->bmax;
        // The model must hand out the ranges it counted; never write past nwt.
        if (pos + (bmax - bmin) > sp->nwt) return Fail("number of weights bug %lld", static_cast<long long>(pos + (bmax - bmin)));
        for (int ib = bmin; ib < bmax; ++ib) {
          const float w = scaled(geom->weight_value(ib, geom), scale);
          index[pos] = static_cast<uint32_t>(ia * nb + ib);
          value[pos] = w;
          ++pos;
          if (!std::isfinite(w)) return Fail("value %g not finite", w);
          if (w < 0) return Fail("value negative");
          if (w == 0) {
            ++nzero_found;
            if (nzero_found <= 4) {
              std::fprintf(stderr, "WARNING: weight %g: iy=%d ix=%d ia=%d ib=%d bmin=%d bmax=%d\n", w, iy, ix, ia,
                           ib, bmin, bmax);
              std::fflush(stderr);
            } else if (nzero_found == 5) {
              Warn("last warning!");
            }
          } else {
            if (w > sp->max_wt) sp->max_wt = w;
            if (w < sp->min_wt) sp->min_wt = w;
          }
          pixel_sum += w;
        }
      }
      sp->length[j] = static_cast<int32_t>(pos - start);
      total += pixel_sum;
    }
  }
  if (chat) std::printf("\n"), std::fflush(stdout);
  sp->total = static_cast<float>(total);

  const int64_t ngroup = sp_ngroup(sp);
  const int64_t end = ngroup > 0 ? static_cast<int64_t>(sp->offset[ngroup - 1]) + sp->length[ngroup - 1] : 0;
  if (end != sp->nwt) return Fail("number of weights bug %lld", static_cast<long long>(end));
  if (nzero_found) Warn("Number of 0 weights was %d out of %lld total!", nzero_found, static_cast<long long>(end));
  if (nzero) *nzero = nzero_found;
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
  if (!gen_count(sp, mask, geom, lower(chat))) return Fail("gen_count");
  if (chat)
    Note("Allocating space for %d weights, of possible %lld.", sp->nwt,
         static_cast<long long>(sp->nx) * sp->ny * sp->nb * sp->na);

  if (!sp_alloc(sp)) return Fail("sp_alloc");
  const size_t npix = static_cast<size_t>(sp->nx) * sp->ny;
  std::memcpy(sp->support, mask, npix);

  switch (sp->group_type) {
    case sp_group_col:
      if (!gen_col(sp, nzero, geom, scale, lower(chat))) return Fail("gen_col");
      break;
    case sp_group_bump:
      if (!sp_fill_logical_group(sp)) return Fail("sp_fill_logical_group");
      if (!gen_bump(sp, nzero, geom, scale, lower(chat))) return Fail("gen_bump");
      break;
    case sp_group_row: {
      // Fill a column-grouped twin, then transpose it into sp.
      sp_matrix* tmp = sp_new("sc");
      if (!tmp) return Fail("io_mem_alloc(%d,%d)", 1, static_cast<int>(sizeof(sp_matrix)));
      *tmp = *sp;
      // The twin shares sp's text but none of its arrays.
      tmp->support = tmp->support_copy = nullptr;
      tmp->length = tmp->offset = tmp->logical_group = nullptr;
      tmp->index = tmp->value = tmp->value_opt = nullptr;
      tmp->buffer = nullptr;
      tmp->bsize = 0;
      tmp->group_type = sp_group_col;
      auto drop = [&]() {
        tmp->arg = nullptr;
        sp_free(tmp);
      };
      if (!sp_alloc(tmp)) return drop(), Fail("sp_alloc");
      std::memcpy(tmp->support, mask, npix);
      if (!gen_col(tmp, nzero, geom, scale, lower(chat))) return drop(), Fail("gen_col");
      if (!sp_reverse_grouping_work(sp, tmp, lower(chat))) return drop(), Fail("sp_reverse_grouping_work");
      if (!sp_reverse_grouping_finish(tmp)) return Fail("sp_reverse_grouping_finish");
      break;
    }
    default:
      return Fail("bug");
  }

  if (!release.release()) return Fail("geom->preset");
  return 1;
}
