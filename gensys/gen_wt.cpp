// The two passes of matrix generation: count, allocate once, fill.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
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
#include "util/memory.h"

namespace {

inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// A matrix is stored (in a buffer or a .wtf file) as parts addressed with
// 32-bit byte counts: its 4-byte weights, indices, lengths and offsets
// each fill at most 2^31 - 1 bytes.
constexpr int64_t kMaxPart = INT32_MAX / 4;  // 536870911 entries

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

// ---- progress ----

struct ProgressHook {
  gen_progress_fn fn = nullptr;
  void* ctx = nullptr;
  double period = 2;
};
thread_local ProgressHook progress_hook;

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One pass's progress: workers add the units they finish; only the thread
// that runs the generation calls the hook (poll, finish).
struct Progress {
  ProgressHook hook = progress_hook;
  const char* pass;
  int64_t total;
  std::atomic<int64_t> done{0};
  double t0 = seconds_now(), last = t0;
  Progress(const char* p, int64_t n) : pass(p), total(n > 0 ? n : 1) {}
  bool on() const { return hook.fn != nullptr; }
  void add(int64_t n) {
    if (on()) done.fetch_add(n, std::memory_order_relaxed);
  }
  void poll() {
    if (!on()) return;
    const double t = seconds_now();
    if (t - last < hook.period) return;
    last = t;
    hook.fn(hook.ctx, pass, std::min(1.0, double(done.load(std::memory_order_relaxed)) / double(total)), t - t0);
  }
  void finish() {
    if (on()) hook.fn(hook.ctx, pass, 1.0, seconds_now() - t0);
  }
};

// Runs fn on nthread threads and joins them all, as vx_thread1_top does.
// With a progress hook the workers run on threads of their own (one too)
// while the calling thread waits and reports.
int run_threads(vx_thread1_fun fn, void* arg, int nthread, Progress& pr) {
  static const char DIAG_UNIT[] = "gen-threads";
  if (!pr.on()) return vx_thread1_top(fn, nullptr, arg, nthread, 0);
  std::vector<int> status(size_t(nthread), 0);
  std::mutex m;
  std::condition_variable cv;
  int left = nthread;
  std::vector<std::thread> threads;
  bool started = true;
  try {
    threads.reserve(size_t(nthread));
    for (int t = 0; t < nthread; ++t)
      threads.emplace_back([&, t] {
        const int r = fn(arg, t, nthread);
        std::lock_guard<std::mutex> hold(m);
        status[size_t(t)] = r;
        --left;
        cv.notify_one();
      });
  } catch (const std::exception&) {
    started = false;
    std::lock_guard<std::mutex> hold(m);
    left -= nthread - int(threads.size());
  }
  {
    std::unique_lock<std::mutex> hold(m);
    while (left > 0) {
      cv.wait_for(hold, std::chrono::milliseconds(100));
      hold.unlock();
      pr.poll();
      hold.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  if (!started) return Fail("cannot start %d threads", nthread);
  for (int t = 0; t < nthread; ++t)
    if (!status[size_t(t)]) return Fail("thread %d failed", t);
  pr.finish();
  return 1;
}

// ---- threads of the two passes ----

std::atomic<int> fill_threads{0};

// Units the passes split: image rows (column grouping, and the counting
// pass of bump grouping) or angles (row grouping).
int64_t pass_units(const sp_matrix* sp) { return sp->group_type == sp_group_row ? sp->na : sp->ny; }

// Threads of a pass: the setting lowered to thread_cap, or by default the
// processor count (at most 8), with one thread for work too small to gain.
// *asked is the setting (0 for the default).
int pass_threads(const sp_matrix* sp, bool fill, int* asked = nullptr) {
  const int set = fill_threads.load(std::memory_order_relaxed);
  if (asked) *asked = set;
  if (set > 0) return thread_cap(set, pass_units(sp));
  const int64_t work = fill ? int64_t(sp->nwt) : int64_t(sp->nx) * sp->ny * sp->na;
  if (work < (fill ? (1 << 20) : (1 << 16))) return 1;
  const int ncore = vx_thread1_ncore(0);
  return thread_cap(std::max(1, std::min(ncore, 8)), pass_units(sp));
}

// ---- the counting pass on threads ----

// What one counting thread found. The thread runs the model silently.
// A cache line of its own: every visit updates it.
struct alignas(64) CountPart {
  std::vector<int64_t> nbins;  // pairs with n bins, grown as needed
  int64_t nwt = 0;
  int nbin_max = 0;
  bool heard = false;  // the model would have printed or failed
};

struct CountShared {
  const sp_matrix* sp;
  const unsigned char* mask;
  const gen_geom* geom;
  int32_t* counts;
  CountPart* parts;
  std::atomic<bool> stop{false};
  Progress* pr;
};

// Thread t's image rows (column grouping: counts per pixel are its own) or
// angles (row grouping: the counts of its angles' rows).
int count_part(void* arg, int ithread, int nthread) {
  auto* s = static_cast<CountShared*>(arg);
  const sp_matrix* sp = s->sp;
  CountPart& part = s->parts[ithread];
  gen_geom g = *s->geom;
  const bool rows = sp->group_type == sp_group_row;
  const int nx = sp->nx, ny = sp->ny, nb = sp->nb, na = sp->na;
  gen_quiet::on = true;
  gen_quiet::heard = false;
  int u0 = 0, inc = 0, u1 = 0;
  if (!vx_thread1_ranges(&u0, &inc, &u1, 0, 1, int(pass_units(sp)), ithread, nthread, 0)) gen_quiet::heard = true;
  // One (pixel, angle): false stops the thread.
  auto visit = [&](int ix, int iy, int ia) {
    if (!g.bin_support(ix, iy, ia, &g) || !(0 <= g.bmin && g.bmin <= g.bmax && g.bmax <= nb)) {
      gen_quiet::heard = true;
      return false;
    }
    const int n = g.bmax - g.bmin;
    part.nwt += n;
    if (n > part.nbin_max) part.nbin_max = n;
    if (size_t(n) >= part.nbins.size()) part.nbins.resize(size_t(n) + 1, 0);
    ++part.nbins[size_t(n)];
    if (s->counts && rows) {
      int32_t* c = s->counts + int64_t(ia) * nb;
      for (int ib = g.bmin; ib < g.bmax; ++ib) ++c[ib];
    } else if (s->counts) {
      s->counts[ix + int64_t(iy) * nx] += n;
    }
    return true;
  };
  for (int u = u0; u < u1 && !gen_quiet::heard && !s->stop.load(std::memory_order_relaxed); ++u) {
    if (rows) {
      for (int iy = 0; iy < ny && !gen_quiet::heard; ++iy)
        for (int ix = 0; ix < nx; ++ix)
          if (s->mask[ix + size_t(iy) * nx] && !visit(ix, iy, u)) break;
    } else {
      for (int ix = 0; ix < nx && !gen_quiet::heard; ++ix)
        if (s->mask[ix + size_t(u) * nx])
          for (int ia = 0; ia < na; ++ia)
            if (!visit(ix, u, ia)) break;
    }
    s->pr->add(1);
  }
  part.heard = gen_quiet::heard;
  if (part.heard) s->stop.store(true, std::memory_order_relaxed);
  gen_quiet::on = false;
  gen_quiet::heard = false;
  return 1;
}

}  // namespace

namespace {

// The counting pass (see gen_count) on nthread threads. The threads run the
// model silently; when one of them meets a warning or a failure, or at a
// chat level above 0 (whose row lines are a single pass's), the pass runs
// again on the calling thread and prints what it meets.
int count_pass(sp_matrix* sp, const unsigned char* mask, gen_geom* geom, int chat, int32_t* counts, int nthread) {
  static const char DIAG_UNIT[] = "gen-count";
  const bool rows = sp->group_type == sp_group_row;
  const int nx = sp->nx, ny = sp->ny, nb = sp->nb, na = sp->na;
  sp->total = 0;
  sp->max_wt = 0;
  sp->nwt = 0;
  sp->min_wt = 1e30f;
  const int64_t ngroup_counts = !counts ? 0 : rows ? int64_t(nb) * na : int64_t(nx) * ny;

  // Counters of 8 bytes: npix*na (pixel, angle) pairs can pass 2^31.
  std::vector<int64_t> nbins;
  int64_t nwt = 0, npix = 0;
  int nbin_max = 0;
  for (int64_t j = 0, n = int64_t(nx) * ny; j < n; ++j) npix += mask[j] != 0;

  bool threaded = false;
  if (nthread > 1 && chat == 0) {
    Progress pr("counting", pass_units(sp));
    std::vector<CountPart> parts(static_cast<size_t>(nthread));
    CountShared shared{sp, mask, geom, counts, parts.data(), {false}, &pr};
    if (!run_threads(count_part, &shared, nthread, pr)) return Fail("count threads");
    bool heard = false;
    for (const CountPart& p : parts) heard = heard || p.heard;
    if (!heard) {
      threaded = true;
      for (const CountPart& p : parts) {
        nwt += p.nwt;
        nbin_max = std::max(nbin_max, p.nbin_max);
        if (p.nbins.size() > nbins.size()) nbins.resize(p.nbins.size(), 0);
        for (size_t n = 0; n < p.nbins.size(); ++n) nbins[n] += p.nbins[n];
      }
    } else if (counts) {
      std::fill(counts, counts + ngroup_counts, 0);
    }
  }
  if (!threaded) {
    Progress pr("counting", ny);
    for (int iy = 0; iy < ny; ++iy) {
      if (chat && iy % 2 == 0) std::printf("iy=%5d\r", iy), std::fflush(stdout);
      for (int ix = 0; ix < nx; ++ix) {
        if (!mask[ix + static_cast<size_t>(iy) * nx]) continue;
        for (int ia = 0; ia < na; ++ia) {
          if (!geom->bin_support(ix, iy, ia, geom) || !check_range(DIAG_UNIT, geom, ix, iy, ia))
            return Fail("bin_support");
          const int n = geom->bmax - geom->bmin;
          nwt += n;
          if (n > nbin_max) nbin_max = n;
          if (size_t(n) >= nbins.size()) nbins.resize(size_t(n) + 1, 0);
          ++nbins[size_t(n)];
          if (counts && rows) {
            int32_t* c = counts + static_cast<int64_t>(ia) * nb;
            for (int ib = geom->bmin; ib < geom->bmax; ++ib) ++c[ib];
          } else if (counts) {
            counts[ix + static_cast<int64_t>(iy) * nx] += n;  // at most nb·na, below 2^31
          }
        }
      }
      pr.add(1);
      pr.poll();
    }
    pr.finish();
  }
  nbins.resize(size_t(nbin_max) + 1, 0);
  if (nwt > kMaxPart)
    return Fail("%lld weights are more than the %lld (2^29) one matrix holds", static_cast<long long>(nwt),
                static_cast<long long>(kMaxPart));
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
  return 1;
}

}  // namespace

int gen_count(sp_matrix* sp, const unsigned char* mask, gen_geom* geom, int chat, int32_t* counts) {
  return count_pass(sp, mask, geom, chat, counts, pass_threads(sp, false));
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
struct alignas(64) FillPart {
  int64_t nzero = 0;
  ZeroAt first[kZeroLines];  // the smallest keys met, ascending
  int nfirst = 0;
  float max_wt = 0, min_wt = 1e30f;
  enum { none, count_bug, negative, not_finite, model } failure = none;
  float bad_w = 0;
  int64_t bad_count = 0;
  bool heard = false;  // a silent model would have printed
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
  Progress* pr;  // a unit per pixel (column fill) or angle (row fill)
  bool quiet;    // run the model silently (gen_quiet)
};

// A fill thread's silent-pass switch: set for the thread's run, and what it
// heard kept in its part.
struct QuietFill {
  FillPart& part;
  QuietFill(FillPart& p, bool on) : part(p) {
    gen_quiet::on = on;
    gen_quiet::heard = false;
  }
  ~QuietFill() {
    part.heard = gen_quiet::heard;
    gen_quiet::on = false;
    gen_quiet::heard = false;
  }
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
  const QuietFill quiet(part, s->quiet);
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
    s->pr->add(1);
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
  const QuietFill quiet(part, s->quiet);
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
    s->pr->add(1);
  }
  return 1;
}

// Both fill passes: the threads fill their parts, then the driver reports
// what they found in the order a single pass would meet it.
int gen_fill(sp_matrix* sp, int* nzero, gen_geom* geom, double scale, int chat, int nthread) {
  static const char DIAG_UNIT[] = "gen-col";
  const bool rows = sp->group_type == sp_group_row;
  const int64_t nsum = rows ? sp->na : int64_t(sp->nx) * sp->ny;
  std::vector<FillPart> parts(nthread);
  std::vector<double> sums(nsum, 0.0);
  Progress pr("filling", nsum);
  // Several threads run the model silently; when one of them would have
  // printed (a model's warning or failure), the fill runs again on one
  // thread and prints what a single pass prints.
  FillShared shared{sp, geom, scale, parts.data(), sums.data(), &pr, nthread > 1};
  if (!run_threads(rows ? fill_rows : fill_cols, &shared, nthread, pr)) return Fail("vx_thread1_top");
  bool heard = false;
  for (const FillPart& p : parts) heard = heard || p.heard;
  if (heard) {
    parts.assign(1, FillPart{});
    std::fill(sums.begin(), sums.end(), 0.0);
    Progress again("filling", nsum);
    FillShared one{sp, geom, scale, parts.data(), sums.data(), &again, false};
    if (!run_threads(rows ? fill_rows : fill_cols, &one, 1, again)) return Fail("vx_thread1_top");
  }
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
  if (!gen_fill(sp, nzero, geom, scale, chat, pass_threads(sp, true))) return Fail("gen_fill");
  return 1;
}

gen_progress_fn gen_set_progress(gen_progress_fn fn, void* ctx, double period) {
  const gen_progress_fn old = progress_hook.fn;
  progress_hook = {fn, ctx, period > 0 ? period : 0};
  return old;
}

double gen_estimate_nwt(const gen_geom* geom, const unsigned char* mask) {
  const int nx = geom->nx, ny = geom->ny, na = geom->na;
  if (nx < 1 || ny < 1 || na < 1) return 0;
  // At most 64 evenly spread values of each of ix, iy and ia; each sample
  // stands for its share of the whole.
  auto picks = [](int n) {
    std::vector<int> v;
    const int k = std::min(n, 64);
    for (int i = 0; i < k; ++i) v.push_back(int((2 * int64_t(i) + 1) * n / (2 * int64_t(k))));
    return v;
  };
  const std::vector<int> xs = picks(nx), ys = picks(ny), as = picks(na);
  gen_geom g = *geom;
  gen_quiet::on = true;
  gen_quiet::heard = false;
  double bins = 0;
  bool failed = false;
  for (int iy : ys)
    for (int ix : xs) {
      if (failed || (mask && !mask[ix + size_t(iy) * nx])) continue;
      for (int ia : as) {
        if (!g.bin_support(ix, iy, ia, &g) || g.bmax < g.bmin) {
          failed = true;
          break;
        }
        bins += g.bmax - g.bmin;
      }
    }
  gen_quiet::on = false;
  gen_quiet::heard = false;
  if (failed) return -1;
  return bins * (double(nx) / xs.size()) * (double(ny) / ys.size()) * (double(na) / as.size());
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

namespace {

constexpr double kGB = 1024.0 * 1024 * 1024;

// Sizes the matrix format or this machine cannot hold, refused from the
// sizes alone before anything is allocated or counted: the index width
// (entries of one group address 2^24 rows or pixels), the group count (one
// part of lengths) and the group tables in memory (a length, an offset and
// a count of 4 bytes each per group).
int size_limits(const sp_matrix* sp) {
  static const char DIAG_UNIT[] = "gen-wt";
  const bool rows = sp->group_type == sp_group_row;
  const int64_t range = sp_index_range(sp), limit = int64_t(1) << 24;
  if (range > limit) {
    if (rows)
      return Fail("nx*ny = %lld pixels are more than the %lld (2^24) a row-grouped matrix can index",
                  static_cast<long long>(range), static_cast<long long>(limit));
    return Fail("nb*na = %lld rays are more than the %lld (2^24) a column-grouped matrix can index",
                static_cast<long long>(range), static_cast<long long>(limit));
  }
  const int64_t ngroup = sp_ngroup(sp);
  if (ngroup > kMaxPart)
    return Fail("%lld %s are more than the %lld (2^29) groups one matrix holds", static_cast<long long>(ngroup),
                rows ? "rays (nb*na)" : "pixels (nx*ny)", static_cast<long long>(kMaxPart));
  if (!mem_can_hold(ngroup, 12))
    return Fail("%lld groups need %.3g GB for their tables, more than this machine's %.3g GB",
                static_cast<long long>(ngroup), double(ngroup) * 12 / kGB, double(mem_machine_bytes()) / kGB);
  return 1;
}

// The weight count, estimated from a sample when the sizes alone allow
// more than one matrix holds or the machine's memory (8 bytes a weight): a
// matrix whose estimate passes either by more than a tenth is refused
// before the counting pass; the count itself is checked after it.
int weight_limits(const sp_matrix* sp, const gen_geom* geom, const unsigned char* mask) {
  static const char DIAG_UNIT[] = "gen-wt";
  const double most = double(sp->nx) * sp->ny * sp->na * sp->nb;
  if (most <= kMaxPart && mem_can_hold(int64_t(most), 8)) return 1;
  const double est = gen_estimate_nwt(geom, mask);
  if (est < 0) return 1;  // a model failure: the counting pass reports it
  if (0.9 * est > kMaxPart)
    return Fail("about %.4g weights (estimated from a sample of pixels and angles), more than the %lld (2^29) one "
                "matrix holds",
                est, static_cast<long long>(kMaxPart));
  if (!mem_can_hold(int64_t(0.9 * est), 8))
    return Fail("about %.4g weights (estimated from a sample of pixels and angles) need about %.3g GB, more than "
                "this machine's %.3g GB",
                est, est * 8 / kGB, double(mem_machine_bytes()) / kGB);
  return 1;
}

}  // namespace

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
  if (!size_limits(sp)) return 0;

  if (geom->preset && !geom->preset(geom, 0, nullptr, lower(chat))) return Fail("geom->preset");

  const double scale = geom->scale;
  if (!gen_check_scale(DIAG_UNIT, __LINE__, scale)) return 0;
  if (!weight_limits(sp, geom, mask)) return 0;

  int asked = 0;
  const int nthread = pass_threads(sp, false, &asked);
  if (asked > 0 && nthread < asked)
    Warn("%d threads lowered to %d (%lld units of work; at most %d threads here)", asked, nthread,
         static_cast<long long>(pass_units(sp)), thread_limit());

  sp_set_ncol_used(sp, mask);
  // The counting pass also counts the weights of every group, so that the
  // fill can place each group at once (threads fill disjoint groups).
  const bool grouped = sp->group_type == sp_group_col || sp->group_type == sp_group_row;
  const int64_t ngroup = sp_ngroup(sp);
  std::vector<int32_t> counts(grouped ? ngroup : 0, 0);
  if (!count_pass(sp, mask, geom, lower(chat), grouped ? counts.data() : nullptr, nthread)) return Fail("gen_count");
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
      if (!gen_fill(sp, nzero, geom, scale, lower(chat), std::min(nthread, pass_threads(sp, true))))
        return Fail("gen_col");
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
