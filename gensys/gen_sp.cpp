// Generation entry points: a matrix from argument text or from a
// description file.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "arg/arg.h"
#include "gensys/gen_geom.h"
#include "gensys/gen_support.h"
#include "gensys/gen_sys.h"
#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "gen-sp";

namespace {

inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// Owns what gen_sp_arg builds until it hands the matrix over, so that a
// failure part way leaks nothing into the long-lived tracked registry.
struct build {
  sp_matrix* sp = nullptr;
  unsigned char* mask = nullptr;
  ~build() {
    if (mask) IO_MEM_FREE(mask, "support");
    if (sp) sp_free(sp);
  }
};

// The image size of the text and its support mask (a tracked block named
// "support", nx*ny bytes): from support_arg, else the text's support line,
// else (or for "support array") the caller's support_in.
// A row-grouped matrix indexes its pixels with 2^24 values, any other holds
// at most 2^29 pixel groups: a larger image is refused before its mask is
// made.
int support_mask(unsigned char** mask, int* nx_out, int* ny_out, const arg_list* ap, const char* support_arg,
                 const char* dsc_file, const unsigned char* support_in, long support_n, int chat, bool rows) {
  int nx = 0, ny = 0;
  if (!arg_get_int(&nx, "nx", ap, 0, 0)) return Fail("arg_get_int %s", "get nx");
  if (!arg_get_int(&ny, "ny", ap, nx, chat ? 2 : 1)) return Fail("arg_get_int %s", "get ny");
  if (nx < 1 || ny < 1 || static_cast<long long>(nx) * ny > INT_MAX) return Fail("bad image size nx=%d ny=%d", nx, ny);
  const int npix = nx * ny;
  if (rows && npix > (1 << 24))
    return Fail("nx*ny = %d pixels are more than the %d (2^24) a row-grouped matrix can index", npix, 1 << 24);
  // One group per pixel otherwise: its lengths fill one part of a matrix.
  if (!rows && npix > INT32_MAX / 4)
    return Fail("nx*ny = %d pixels are more than the %d (2^29) groups one matrix holds", npix, INT32_MAX / 4);
  *nx_out = nx, *ny_out = ny;

  *mask = static_cast<unsigned char*>(IO_MEM_ALLOC(npix, 1, "support"));
  if (!*mask) return Fail("io_mem_alloc(%d,%d)", npix, 1);

  const char* support_text = support_arg ? support_arg : arg_get_line("support", ap);
  if (!support_text || std::strncmp(support_text, "support array", 13) == 0) {
    if (!support_in) return Fail("support array requires support_in");
    if (support_n >= 0 && support_n != npix) return Fail("support_in has %ld bytes, not nx*ny = %d", support_n, npix);
    std::memcpy(*mask, support_in, static_cast<size_t>(npix));
  } else if (!gen_support(*mask, support_text, nx, ny, dsc_file, lower(chat))) {
    return Fail("gen_support");
  }
  return 1;
}

int group_of(sp_matrix* sp, const char* group) {
  if (!group || std::strcmp(group, "col") == 0)
    sp->group_type = sp_group_col;
  else if (std::strcmp(group, "row") == 0)
    sp->group_type = sp_group_row;
  else if (std::strcmp(group, "bump") == 0)
    sp->group_type = sp_group_bump;
  else
    return Fail("group '%s' not known", group);
  return 1;
}

}  // namespace

sp_matrix* gen_sp_arg(const arg_list* arg, const char* group, const char* support_arg, const char* dsc_file,
                      const unsigned char* support_in, int chat, long support_n) {
  if (!arg) return Fail("no geometry text"), nullptr;
  build b;
  arg_master(arg, "reset", 0);

  b.sp = sp_new("sp");
  if (!b.sp) return Fail("io_mem_alloc(%d,%d)", 1, static_cast<int>(sizeof(sp_matrix))), nullptr;
  sp_matrix* sp = b.sp;
  sp->arg = arg_dup(arg);
  if (!sp->arg) return Fail("sp->arg = arg_dup"), nullptr;
  const arg_list* ap = sp->arg;

  if (!group_of(sp, group)) return nullptr;
  int nx = 0, ny = 0;
  if (!support_mask(&b.mask, &nx, &ny, ap, support_arg, dsc_file, support_in, support_n, chat,
                    sp->group_type == sp_group_row))
    return nullptr;

  int system = 0;
  if (!arg_get_int(&system, "system", ap, 0, 0)) return Fail("arg_get_int %s", "no system type"), nullptr;

  sp->index_type = sp_index_uint4;
  sp->value_type = sp_value_float4;

  gen_geom geom{};
  if (!gen_geom_method(&geom, system)) return Fail("gen_geom_method"), nullptr;

  // gen_wt checks the geometry's size against the mask's.
  sp->nx = nx;
  sp->ny = ny;
  int nzero = 0;
  if (!gen_wt(sp, &nzero, ap, b.mask, &geom, lower(chat))) return Fail("gen_wt"), nullptr;

  if (!IO_MEM_FREE(b.mask, "support")) return b.mask = nullptr, Fail("io_mem_free"), nullptr;
  b.mask = nullptr;
  if (!sp_final(sp, nzero, lower(chat))) return Fail("sp_final"), nullptr;
  b.sp = nullptr;
  return sp;
}

sp_matrix* gen_sp_dsc(const char* dsc_file, const char* group, const char* support_arg, int chat) {
  if (chat)
    Note("Making group=%s weights from '%s' with support_arg=%s", group ? group : "null", dsc_file,
         support_arg ? support_arg : "null");
  arg_list* arg = arg_read_file(dsc_file, lower(chat));
  if (!arg) return Fail("arg = arg_read_file"), nullptr;
  if (chat) arg_print(stdout, arg);
  sp_matrix* sp = gen_sp_arg(arg, group, support_arg, dsc_file, nullptr, lower(chat));
  if (!arg_free(arg)) {
    if (sp) sp_free(sp);
    return Fail("arg_free"), nullptr;
  }
  if (!sp) return Fail("sp = gen_sp_arg"), nullptr;
  if (chat) sp_print(stdout, sp);
  return sp;
}

int gen_estimate_arg(const arg_list* arg, const char* group, const unsigned char* support_in, long support_n,
                     double* nwt, double* bytes, int chat) {
  if (!arg) return Fail("no geometry text");
  build b;
  arg_master(arg, "reset", 0);
  b.sp = sp_new("sp");
  if (!b.sp) return Fail("io_mem_alloc(%d,%d)", 1, static_cast<int>(sizeof(sp_matrix)));
  sp_matrix* sp = b.sp;
  int nx = 0, ny = 0, system = 0;
  if (!group_of(sp, group)) return 0;
  if (!support_mask(&b.mask, &nx, &ny, arg, nullptr, nullptr, support_in, support_n, chat,
                    sp->group_type == sp_group_row))
    return 0;
  if (!arg_get_int(&system, "system", arg, 0, 0)) return Fail("arg_get_int %s", "no system type");

  gen_geom geom{};
  if (!gen_geom_method(&geom, system)) return Fail("gen_geom_method");
  gen_preset_release release{&geom, lower(chat)};
  if (geom.parse && !geom.parse(&geom, arg, lower(chat))) return Fail("geom->parse");
  if (geom.nx != nx || geom.ny > ny || geom.nb < 1 || geom.na < 1 ||
      static_cast<long long>(geom.nb) * geom.na > INT_MAX)
    return Fail("bad size nx=%d ny=%d nb=%d na=%d", geom.nx, geom.ny, geom.nb, geom.na);
  if (geom.preset && !geom.preset(&geom, 0, nullptr, lower(chat))) return Fail("geom->preset");
  const double n = gen_estimate_nwt(&geom, b.mask);
  if (!release.release()) return Fail("geom->preset");
  // The model fails on a sample pixel: no estimate (NaN), and generation
  // will report why.
  if (n < 0) return *nwt = *bytes = std::nan(""), 1;

  // The buffer: header text (a few hundred bytes), the support, a length
  // and an offset per group, and per weight a value and an index (the
  // run-length pairs of bump grouping: 2 bytes per pixel and angle).
  sp->nx = geom.nx, sp->ny = geom.ny, sp->nb = geom.nb, sp->na = geom.na;
  const double npix = double(geom.nx) * geom.ny, ngroup = double(sp_ngroup(sp));
  double b_index = 4 * n;
  if (sp->group_type == sp_group_bump) {
    double used = 0;
    for (int64_t j = 0; j < int64_t(npix); ++j) used += b.mask[j] != 0;
    b_index = 4 * used * geom.na;
  }
  *nwt = n;
  *bytes = 1024 + npix + 8 * ngroup + 4 * n + b_index;
  return 1;
}
