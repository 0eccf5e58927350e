// Model 1: one-dimensional responses read from a file (ny = na = 1).
//
// The file holds one entry per pixel, in pixel order, one line each:
//   start n r_0 ... r_(n-1)   pixel's bins start .. start+n-1 get r_0 .. r_(n-1)
//                             (n at most 256)
//   (N)                       this pixel and the next N-1 reuse the last
//                             response, shifted one bin further per pixel
// Lines beginning with anything else are skipped. A line longer than 65536
// characters (a file without line ends) stops the entries there.
//
// preset reads the entries of pixels 0 .. nx-1 into a table, so a pixel's
// response does not depend on which pixels were asked for before it (a
// support with holes, or a projector that skips pixels of value 0, still
// gives every pixel its own entry) and threads can share the table. When the
// file runs out or an entry is bad, the pixels before it keep their entries
// and asking for that pixel or a later one fails with the reason.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "gensys/sys_depth.h"
#include "gensys/sys_parallel.h"
#include "io/univ/io_mem.h"
#include "io/univ/io_open.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sys01";

namespace {

constexpr int max_response = 256;

struct entry {
  int bmin, bmax;  // bins of the pixel
  int off;         // first response value in the pool
};

// Why the entries stop at pixel nvalid.
enum stop_reason { stop_none, stop_out_of_lines, stop_repeat_scan, stop_repeat_count, stop_start_n,
                   stop_n_large, stop_response, stop_range, stop_line_long };

// Longest line read: an entry of max_response numbers needs a few
// kilobytes; a file without line ends (a device, a binary file) is refused
// at this length instead of being read into memory whole.
constexpr long max_line = 65536;

struct sys01 {
  char file[1024];
  FILE* fp;       // open from preset to release
  entry* table;   // nx entries, the first nvalid of them read
  float* pool;    // response values
  int nvalid;
  int why, why_n;       // stop_reason and its number (the line's number for stop_line_long)
  char why_line[1040];  // the line it concerns
  int off;              // current pixel's first response value
};

std::string shown(const std::string& line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

enum class got { line, end, too_long };

// One line of at most max_line characters, without its newline.
got read_line(FILE* fp, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(fp)) != EOF) {
    if (c == '\n') return got::line;
    if (static_cast<long>(line.size()) >= max_line) return got::too_long;
    line.push_back(static_cast<char>(c));
  }
  return line.empty() ? got::end : got::line;
}

bool scan_int(const char*& s, long* v) {
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(s, &end, 10);
  if (end == s || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
  *v = x;
  s = end;
  return true;
}

// Reads the entries of pixels 0 .. nx-1, following the file as a pixel
// walk would: a repeat counter, the last response and the last line read.
void read_entries(sys01& g, int nx, int nb, std::vector<entry>& table, std::vector<float>& pool) {
  long repeat = 0;
  long long bmin = 0, bmax = 0;
  int off = 0;
  std::string line;
  long nline = 0;
  auto stop = [&g](int why, int n, const std::string& l) {
    g.why = why;
    g.why_n = n;
    std::snprintf(g.why_line, sizeof g.why_line, "%s", shown(l).c_str());
  };

  for (int ix = 0; ix < nx; ++ix) {
    bool shift = true;  // a repeat: the last response one bin further
    if (repeat == 0) {
      do {
        const got r = read_line(g.fp, line);
        if (r == got::end) return stop(stop_out_of_lines, 0, "");
        ++nline;
        if (r == got::too_long) return stop(stop_line_long, static_cast<int>(std::min<long>(nline, INT_MAX)), "");
      } while (!std::isdigit(static_cast<unsigned char>(line[0])) && line[0] != '(');

      const char* s = line.c_str();
      if (*s == '(') {
        ++s;
        long n;
        if (!scan_int(s, &n)) return stop(stop_repeat_scan, 0, line);
        // A count below 1 would repeat the response for ever.
        if (n < 1) return stop(stop_repeat_count, static_cast<int>(n), line);
        repeat = n;
      } else {
        long start, n;
        if (!scan_int(s, &start) || !scan_int(s, &n)) return stop(stop_start_n, 0, line);
        if (n > max_response) return stop(stop_n_large, static_cast<int>(n), line);
        // Offsets into the pool are ints.
        if (pool.size() > static_cast<size_t>(INT_MAX - max_response)) throw std::bad_alloc();
        off = static_cast<int>(pool.size());
        for (long k = 0; k < n; ++k) {
          char* end = nullptr;
          const float v = std::strtof(s, &end);
          if (end == s || !std::isfinite(v)) return stop(stop_response, static_cast<int>(k), line);
          pool.push_back(v);
          s = end;
        }
        bmin = start;
        bmax = start + n;
        shift = false;
      }
    }
    if (shift) {
      --repeat;
      ++bmin;
      ++bmax;
    }
    if (!(0 <= bmin && bmin <= bmax && bmax <= nb)) return stop(stop_range, 0, line);
    table.push_back({static_cast<int>(bmin), static_cast<int>(bmax), off});
  }
}

// The failure of a pixel the file has no entry for.
int report_stop(const sys01& g) {
  const char* l = g.why_line;
  switch (g.why) {
    case stop_out_of_lines:
      return Fail("out of lines in input file?");
    case stop_repeat_scan:
      return Fail("Can't scan repeat count in <%s>", l);
    case stop_repeat_count:
      return Fail("bad repeat count %d in <%s>", g.why_n, l);
    case stop_start_n:
      Fail("can't parse start and n_resp %s", l);
      return Fail("get_response %s", l);
    case stop_n_large:
      Fail("N_resp too large %d", g.why_n);
      return Fail("get_response %s", l);
    case stop_response:
      Fail("Can't parse response %d", g.why_n);
      return Fail("get_response %s", l);
    case stop_range:
      return Fail("bin range error %s", l);
    case stop_line_long:
      return Fail("line %d of '%s' is longer than %ld characters", g.why_n, g.file, max_line);
    default:
      return Fail("no entry");
  }
}

template <class T>
int free_block(T*& p, const char* name) {
  if (p && !IO_MEM_FREE(p, name)) return 0;
  p = nullptr;
  return 1;
}

int release(sys01& g) {
  int ok = free_block(g.table, "geom->table") && free_block(g.pool, "geom->pool");
  if (!ok) Fail("io_mem_free");
  if (g.fp) {
    const int closed = std::fclose(g.fp);
    g.fp = nullptr;
    if (closed != 0) ok = Fail("fclose");
  }
  return ok;
}

}  // namespace

int parse01(gen_geom* geom, const arg_list* ap, int chat) {
  sys01& g = gen_geom_fields<sys01>(geom);
  double scale;
  if (!par::req_int(DIAG_UNIT, &geom->nx, "nx", ap) || !par::opt_int(DIAG_UNIT, &geom->ny, "ny", ap, 1, chat) ||
      !par::opt_int(DIAG_UNIT, &geom->nb, "nb", ap, geom->nx, chat) ||
      !par::opt_int(DIAG_UNIT, &geom->na, "na", ap, 1, chat) ||
      !par::opt_double(DIAG_UNIT, &scale, "scale", ap, 1, chat))
    return 0;
  if (!arg_get_string(g.file, "file", ap, nullptr, 0)) return Fail("get str %s", "file");
  geom->scale = scale;
  if (geom->na != 1 || geom->ny != 1) return Fail("na and ny must be 1");
  return depth::check_sizes(DIAG_UNIT, geom);
}

int preset01(gen_geom* geom, int stage, const double* /*camrad*/, int /*chat*/) {
  sys01& g = gen_geom_fields<sys01>(geom);
  if (stage != 0) return release(g);

  const char* kind = nullptr;
  g.fp = io_open_regular(g.file, &kind);
  if (!g.fp) return kind ? Fail("'%s' is %s, not a regular file", g.file, kind) : Fail("fopen '%s'", g.file);
  // Nothing stays open or allocated after a failure here.
  auto fail = [&g]() { return release(g), 0; };
  std::vector<entry> table;
  std::vector<float> pool;
  g.why = stop_none;
  try {
    table.reserve(static_cast<size_t>(geom->nx));
    read_entries(g, geom->nx, geom->nb, table, pool);
  } catch (const std::bad_alloc&) {
    return fail(), Fail("out of memory reading '%s'", g.file);
  }
  g.nvalid = static_cast<int>(table.size());
  // Tracked blocks, at least one element each.
  const long nt = std::max<long>(g.nvalid, 1), np = std::max<long>(static_cast<long>(pool.size()), 1);
  g.table = static_cast<entry*>(IO_MEM_ALLOC(nt, sizeof(entry), "geom->table"));
  if (!g.table) return fail(), Fail("io_mem_alloc(%ld,%d)", nt, static_cast<int>(sizeof(entry)));
  g.pool = static_cast<float*>(IO_MEM_ALLOC(np, sizeof(float), "geom->pool"));
  if (!g.pool) return fail(), Fail("io_mem_alloc(%ld,%d)", np, static_cast<int>(sizeof(float)));
  std::copy(table.begin(), table.end(), g.table);
  std::copy(pool.begin(), pool.end(), g.pool);
  return 1;
}

int bin_support01(int ix, int /*iy*/, int /*ia*/, gen_geom* geom) {
  sys01& g = gen_geom_fields<sys01>(geom);
  if (ix < 0 || ix >= geom->nx) return GenFail("pixel %d outside 0..%d", ix, geom->nx - 1);
  if (!g.table || ix >= g.nvalid) return gen_speaks() ? report_stop(g) : 0;
  const entry& e = g.table[ix];
  geom->bmin = e.bmin;
  geom->bmax = e.bmax;
  g.off = e.off;
  return 1;
}

float weight_value01(int ib, gen_geom* geom) {
  const sys01& g = gen_geom_fields<sys01>(geom);
  const long k = static_cast<long>(ib) - geom->bmin;
  if (k < 0 || k >= geom->bmax - geom->bmin) return 0;
  return g.pool[g.off + k];
}
