// Top level of the on-the-fly projector: the model named by the geometry
// text's "system" key, checked against the sizes of the caller's arrays,
// run over all slices.
#include <memory>
#include <new>

#include "arg/arg.h"
#include "dsc/dsc_proj.h"
#include "gensys/gen_geom.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "dsc,top";

namespace {

// Each step down gets one less chat level, never below 0: a chat of 2 passes 1 to the
// whole-projection call, and 0 stays 0.
inline int lower(int chat) { return chat > 0 ? chat - 1 : 0; }

// Shared body of both directions. It reads the model number, checks the text's sizes against the
// arrays, sets the record's method slots, and then stores the sizes.
int top(bool forward, float* out, const float* in, const unsigned char* mask, const arg_list* ap, int nx, int ny,
        int nb, int na, int nz, int ia_start, int ia_inc, int nthread, int chat) {
  // Value-initialised: a zero-filled record.
  std::unique_ptr<gen_geom> geom(new (std::nothrow) gen_geom());
  if (!geom) return Fail("no memory for the geometry record");

  int system_type = 0;
  if (!arg_get_int(&system_type, "system", ap, 0, 0)) return Fail("arg_get_int %s", "system_type");
  if (!dsc_dim_check(ap, nx, ny, nb, na)) return Fail("dsc_dim_check");
  if (!gen_geom_method(geom.get(), system_type)) return Fail("gen_geom_method");
  // The sizes of the arrays: the model's parse must read the same.
  geom->nx = nx;
  // With nonzero sizes on entry, dsc_proj_all and dsc_back_all require the model's parse to read
  // exactly these values, so arrays made for other sizes are never indexed.
  geom->ny = ny;
  geom->nb = nb;
  geom->na = na;

  if (forward) {
    if (!dsc_proj_all(out, in, nz, mask, ap, geom.get(), ia_start, ia_inc, nthread, lower(chat)))
      return Fail("dsc_proj_all");
  } else {
    if (!dsc_back_all(out, in, nz, mask, ap, geom.get(), ia_start, ia_inc, nthread, lower(chat)))
      return Fail("dsc_back_all");
  }
  return 1;
}

}  // namespace

int dsc_dim_check(const arg_list* ap, int nx, int ny, int nb, int na) {
  int tnx = 0, tny = 0, tnb = 0, tna = 0;
  if (!arg_get_int(&tnx, "nx", ap, 0, 0)) return Fail("get nx");
  // ny falls back to the nx argument when the text has no "ny" line, so a square image needs only
  // "nx".
  if (!arg_get_int(&tny, "ny", ap, nx, 1)) return Fail("get ny");
  if (!arg_get_int(&tnb, "nb", ap, 0, 0)) return Fail("get nb");
  if (!arg_get_int(&tna, "na", ap, 0, 0)) return Fail("get na");
  // Example: the text has nx 64 and no ny, and the call gives nx=64, ny=128. Then tny becomes 64
  // and the check fails with "nx,ny".
  if (tnx != nx || tny != ny) return Fail("nx,ny");
  if (tnb != nb || tna != na) return Fail("nb,na");
  return 1;
}

int dsc_proj_top(float* sino, const float* image, const unsigned char* mask, const arg_list* ap, int nx, int ny,
                 int nb, int na, int nz, int ia_start, int ia_inc, int nthread, int chat) {
  // The sinogram is the output and the image the input; back projection below swaps them.
  return top(true, sino, image, mask, ap, nx, ny, nb, na, nz, ia_start, ia_inc, nthread, chat);
}

int dsc_back_top(float* image, const float* sino, const unsigned char* mask, const arg_list* ap, int nx, int ny,
                 int nb, int na, int nz, int ia_start, int ia_inc, int nthread, int chat) {
  return top(false, image, sino, mask, ap, nx, ny, nb, na, nz, ia_start, ia_inc, nthread, chat);
}
