// Threaded pixel-driven projection with one geometry record: the whole
// call (parse, preset, slices), one slice on the thread pool, and the pixel
// loops that ask the model for each pixel's bins and weights.
#include "dsc/dsc_proj.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gensys/gen_geom.h"
#include "io/univ/io_mem.h"
#include "thread/vx_thread1.h"
#include "util/diag.h"
#include "util/memory.h"

namespace {

inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// Sizes every loop below indexes by: positive, with image and sinogram
// element counts within 32 bits.
int sizes_ok(const char* DIAG_UNIT, const gen_geom* g) {
  if (g->nx < 1 || g->ny < 1 || g->nb < 1 || g->na < 1 || static_cast<long long>(g->nx) * g->ny > INT_MAX ||
      static_cast<long long>(g->nb) * g->na > INT_MAX)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", g->nx, g->ny, g->nb, g->na);
  return 1;
}

int methods_ok(const char* DIAG_UNIT, const gen_geom* g) {
  if (!g) return Fail("no geometry record");
  if (!g->bin_support || !g->weight_value) return Fail("geometry record without bin_support or weight_value");
  return 1;
}

// The range a model hands out is used as an index into a sinogram row; one
// that breaks 0 <= bmin <= bmax <= nb stops the projection.
int range_ok(const char* DIAG_UNIT, const gen_geom* g, int ix, int iy, long long ia) {
  if (0 <= g->bmin && g->bmin <= g->bmax && g->bmax <= g->nb) return 1;
  return Fail("bin range %d..%d outside 0..%d at ix=%d iy=%d ia=%lld", g->bmin, g->bmax, g->nb, ix, iy, ia);
}

// The angles ia_start, ia_start + ia_inc, ... below na.
long long selected_angles(int na, int ia_start, int ia_inc) {
  return ia_inc > 0 && ia_start < na ? (na - 1LL - ia_start) / ia_inc + 1 : 0;
}

// dsc_proj_all and dsc_back_all: the same steps, reported under the
// caller's unit.
int whole(const char* DIAG_UNIT, bool forward, float* out, const float* in, int nz, const unsigned char* mask,
          const arg_list* ap, gen_geom* geom, int ia_start, int ia_inc, int nthread, int chat) {
  if (!methods_ok(DIAG_UNIT, geom)) return 0;
  if (nz < 0) return Fail("nz=%d is negative", nz);
  if (nz > 0 && (!out || !in)) return Fail("null image or sinogram");
  if (ia_start < 0) return Fail("ia_start=%d is negative", ia_start);
  if (ia_inc < 1) return Fail("ia_inc=%d must be at least 1", ia_inc);
  // Sizes given on entry are those of the caller's arrays.
  const int want[4] = {geom->nx, geom->ny, geom->nb, geom->na};
  const bool given = want[0] || want[1] || want[2] || want[3];

  gen_preset_release release{geom, lower(chat)};
  if (ap && geom->parse && !geom->parse(geom, ap, lower(chat))) return Fail("geom->parse");
  if (!sizes_ok(DIAG_UNIT, geom)) return 0;
  if (given && (geom->nx != want[0] || geom->ny != want[1] || geom->nb != want[2] || geom->na != want[3]))
    return Fail("geometry is %dx%d, %dx%d but the arrays are %dx%d, %dx%d", geom->nx, geom->ny, geom->nb, geom->na,
                want[0], want[1], want[2], want[3]);
  if (geom->preset && !geom->preset(geom, 0, nullptr, lower(chat))) return Fail("geom->preset");

  if (!gen_check_scale(DIAG_UNIT, __LINE__, geom->scale)) return 0;

  // Threads: at most the shares of the work (the selected angles forward,
  // the image rows back) and thread_limit(), said once per call and before
  // any per-thread record is made.
  if (nthread > 1) {
    const long long shares = forward ? selected_angles(geom->na, ia_start, ia_inc) : geom->ny;
    // Two at least, as threads_used keeps them (see there).
    const int capped = thread_cap(nthread, std::max(shares, 2LL));
    if (capped < nthread)
      Warn("%d threads lowered to %d (%lld units of work; at most %d threads here)", nthread, capped, shares,
           thread_limit());
    nthread = capped;
  }

  const size_t nimage = static_cast<size_t>(geom->nx) * geom->ny, nsino = static_cast<size_t>(geom->nb) * geom->na;
  for (int iz = 0; iz < nz; ++iz) {
    if (chat && iz > 0) std::printf("iz=%d\n", iz), std::fflush(stdout);
    if (forward) {
      if (!dsc_proj_thread_main(out + iz * nsino, in + iz * nimage, mask, geom, ia_start, ia_inc, nthread,
                                lower(chat)))
        return Fail("dsc_proj_thread_main");
    } else {
      if (!dsc_back_thread_main(out + iz * nimage, in + iz * nsino, mask, geom, ia_start, ia_inc, nthread,
                                lower(chat)))
        return Fail("dsc_back_thread_main");
    }
  }
  if (forward && chat) std::printf("\n"), std::fflush(stdout);

  if (!release.release()) return Fail("geom->preset");
  return 1;
}

// Threads beyond the number of shares (selected angles or image rows) would
// only idle, yet each costs a record copy and a start: an absurd count must
// not exhaust memory. Two threads stay, so that the range splitter still
// judges an empty angle range the way it does for any thread count.
int threads_used(int nthread, long long shares) {
  return static_cast<int>(std::min<long long>(nthread, std::max<long long>(shares, 2)));
}

// One slice on nthread threads, each with its own copy of the record.
int threaded(const char* DIAG_UNIT, vx_thread1_fun body, float* out, const float* in, const unsigned char* mask,
             const gen_geom* geom, int ia_start, int ia_inc, int nthread, int chat) {
  auto* copies = static_cast<gen_geom*>(IO_MEM_ALLOC(nthread, sizeof(gen_geom), "st.geom"));
  if (!copies) return Fail("io_mem_alloc(%d,%d)", nthread, static_cast<int>(sizeof(gen_geom)));
  // A plain copy: the tables the record points to are shared, read-only.
  for (int t = 0; t < nthread; ++t) std::memcpy(static_cast<void*>(copies + t), geom, sizeof(gen_geom));

  dsc_thread_state st{out, in, mask, copies, ia_start, ia_inc, chat};
  const int ok = vx_thread1_top(body, nullptr, &st, nthread, lower(chat));
  if (!IO_MEM_FREE(copies, "st.geom")) return Fail("io_mem_free");
  if (!ok) return Fail("vx_thread1_top");
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- whole call

int dsc_proj_all(float* sino, const float* image, int nz, const unsigned char* mask, const arg_list* ap,
                 gen_geom* geom, int ia_start, int ia_inc, int nthread, int chat) {
  return whole("dsc,proj", true, sino, image, nz, mask, ap, geom, ia_start, ia_inc, nthread, chat);
}

int dsc_back_all(float* image, const float* sino, int nz, const unsigned char* mask, const arg_list* ap,
                 gen_geom* geom, int ia_start, int ia_inc, int nthread, int chat) {
  return whole("dsc,back", false, image, sino, nz, mask, ap, geom, ia_start, ia_inc, nthread, chat);
}

// ---------------------------------------------------------------- one slice

int dsc_proj_thread_main(float* sino, const float* image, const unsigned char* mask, gen_geom* geom, int ia_start,
                         int ia_inc, int nthread, int chat) {
  static const char DIAG_UNIT[] = "dsc,proj,thread";
  if (!methods_ok(DIAG_UNIT, geom)) return 0;
  if (nthread == 1) {
    if (!dsc_proj_one(sino, image, mask, geom, ia_start, ia_inc, geom->na, lower(chat))) return Fail("dsc_proj_one");
    return 1;
  }
  // The selected angles ia_start, ia_start + ia_inc, ... below na.
  const long long nangle = selected_angles(geom->na, ia_start, ia_inc);
  if (nthread > 1) nthread = threads_used(nthread, nangle);
  return threaded(DIAG_UNIT, dsc_proj_go, sino, image, mask, geom, ia_start, ia_inc, nthread, chat);
}

int dsc_back_thread_main(float* image, const float* sino, const unsigned char* mask, gen_geom* geom, int ia_start,
                         int ia_inc, int nthread, int chat) {
  static const char DIAG_UNIT[] = "dsc,back,thread";
  if (!methods_ok(DIAG_UNIT, geom)) return 0;
  if (nthread == 1) {
    if (!dsc_back_one(image, sino, mask, geom, ia_start, ia_inc, 0, 1, geom->ny - 1, lower(chat)))
      return Fail("dsc_back_one");
    return 1;
  }
  if (nthread > 1) nthread = threads_used(nthread, geom->ny);
  return threaded(DIAG_UNIT, dsc_back_go, image, sino, mask, geom, ia_start, ia_inc, nthread, chat);
}

// Thread t projects its contiguous block of the selected angles; only the
// sinogram rows of those angles are written.
int dsc_proj_go(void* state, int ithread, int nthread) {
  static const char DIAG_UNIT[] = "dsc,proj,thread";
  const auto* st = static_cast<const dsc_thread_state*>(state);
  gen_geom* geom = st->geom + ithread;
  const int chat = lower(st->chat);
  int start = 0, inc = 1, end = 0;
  if (!vx_thread1_ranges(&start, &inc, &end, st->ia_start, st->ia_inc, geom->na, ithread, nthread, chat))
    return Fail("vx_thread1_ranges");
  if (!dsc_proj_one(st->out, st->in, st->mask, geom, start, inc, end, chat)) return Fail("dsc_proj_one");
  return 1;
}

// Thread t back projects the image rows t, t + n, t + 2n, ...
int dsc_back_go(void* state, int ithread, int nthread) {
  static const char DIAG_UNIT[] = "dsc,back,thread";
  const auto* st = static_cast<const dsc_thread_state*>(state);
  gen_geom* geom = st->geom + ithread;
  const int iy_end = geom->ny - 1;
  if (st->chat) Note("back thread %d: iy_start=%d iy_inc=%d iy_end=%d", ithread, ithread, nthread, iy_end);
  if (!dsc_back_one(st->out, st->in, st->mask, geom, st->ia_start, st->ia_inc, ithread, nthread, iy_end, st->chat))
    return Fail("dsc_back_one");
  return 1;
}

// ---------------------------------------------------------------- pixel loops

int dsc_proj_one(float* sino, const float* image, const unsigned char* mask, gen_geom* geom, int ia_start,
                 int ia_inc, int ia_end, int chat) {
  static const char DIAG_UNIT[] = "dsc,proj";
  if (!methods_ok(DIAG_UNIT, geom) || !sizes_ok(DIAG_UNIT, geom)) return 0;
  if (!sino || !image) return Fail("null image or sinogram");
  const int nx = geom->nx, ny = geom->ny, nb = geom->nb;
  if (ia_start < 0 || ia_inc < 1 || ia_end > geom->na)
    return Fail("angles start=%d inc=%d end=%d outside 0..%d", ia_start, ia_inc, ia_end, geom->na);
  const double scale = geom->scale;

  io_ticker(2.0, nullptr, 0, 0);
  for (int iy = 0; iy < ny; ++iy) {
    io_ticker(0.0, "dsc_proj_pix", iy, ny);
    for (int ix = 0; ix < nx; ++ix) {
      const size_t j = ix + static_cast<size_t>(iy) * nx;
      const float v = static_cast<float>(static_cast<double>(image[j]) * scale);
      if (mask && !mask[j]) continue;
      if (v == 0) continue;  // a NaN is spread like any other value
      // 64 bits: ia + ia_inc may pass the 32-bit range on the last step.
      for (long long ia = ia_start; ia < ia_end; ia += ia_inc) {
        if (!geom->bin_support(ix, iy, static_cast<int>(ia), geom) || !range_ok(DIAG_UNIT, geom, ix, iy, ia)) {
          Fail("bin_support");
          return Fail("dsc_proj_pix");
        }
        float* row = sino + ia * nb;
        for (int ib = geom->bmin; ib < geom->bmax; ++ib) {
          const float w = geom->weight_value(ib, geom);
          row[ib] += w * v;
        }
      }
    }
  }
  if (chat) std::printf("\n"), std::fflush(stdout);
  return 1;
}

int dsc_back_one(float* image, const float* sino, const unsigned char* mask, gen_geom* geom, int ia_start,
                 int ia_inc, int iy_start, int iy_inc, int iy_end, int chat) {
  static const char DIAG_UNIT[] = "dsc,back";
  if (!methods_ok(DIAG_UNIT, geom) || !sizes_ok(DIAG_UNIT, geom)) return 0;
  if (!sino || !image) return Fail("null image or sinogram");
  const int nx = geom->nx, ny = geom->ny;
  if (iy_start < 0 || iy_inc < 1 || iy_end > ny - 1)
    return Fail("rows start=%d inc=%d end=%d outside 0..%d", iy_start, iy_inc, iy_end, ny - 1);
  if (ia_start < 0 || ia_inc < 1) return Fail("angles start=%d inc=%d", ia_start, ia_inc);

  io_ticker(2.0, nullptr, 0, 0);
  for (long long iy = iy_start; iy <= iy_end; iy += iy_inc) {
    io_ticker(0.0, "dsc_back_one", static_cast<int>(iy), ny);
    for (int ix = 0; ix < nx; ++ix) {
      const size_t j = ix + static_cast<size_t>(iy) * nx;
      if (mask && !mask[j]) {
        image[j] = 0;
      } else if (!dsc_back_pix(image + j, sino, ix, static_cast<int>(iy), geom, ia_start, ia_inc)) {
        return Fail("dsc_back_pix");
      }
    }
  }
  if (chat) std::printf("\n"), std::fflush(stdout);
  return 1;
}

int dsc_back_pix(float* out, const float* sino, int ix, int iy, gen_geom* geom, int ia_start, int ia_inc) {
  static const char DIAG_UNIT[] = "dsc,back";
  if (ia_start < 0 || ia_inc < 1) return Fail("angles start=%d inc=%d", ia_start, ia_inc);
  const int nb = geom->nb, na = geom->na;
  double sum = 0;
  for (long long ia = ia_start; ia < na; ia += ia_inc) {
    if (!geom->bin_support(ix, iy, static_cast<int>(ia), geom) || !range_ok(DIAG_UNIT, geom, ix, iy, ia))
      return Fail("bin_support");
    const float* row = sino + ia * nb;
    for (int ib = geom->bmin; ib < geom->bmax; ++ib) {
      const float s = row[ib];
      if (s != 0) {  // a NaN counts as nonzero
        const float p = s * geom->weight_value(ib, geom);
        sum += p;
      }
    }
  }
  *out = static_cast<float>(sum * geom->scale);
  return 1;
}
