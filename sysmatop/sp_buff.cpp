// Writing a matrix into a buffer image (see sp_buff.h).
#include "sysmatop/sp_buff.h"

#include <cstring>

#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "vlm,op,mex";

namespace {

// The ASCII part of every buffer made here: the text, its NUL, two NULs of
// padding so that the form feeds end at a multiple of 4, the form feeds.
constexpr char kHead[] = "# from sp_buff_fill";
constexpr int kHeadBytes = 24;

int64_t pad4(int64_t n) { return (n + 3) / 4 * 4; }

// Copies n bytes to the write position and advances it.
void put(uint8_t*& at, const void* src, int64_t n) {
  if (n <= 0) return;
  if (src == at) Exit("Identical memcpy pointers");
  std::memcpy(at, src, static_cast<size_t>(n));
  at += n;
}

}  // namespace

int64_t sp_buff_size(const sp_matrix* sp) {
  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  return kHeadBytes + sp_header_size + pad4(nxy) + 8 * sp_ngroup(sp) + int64_t(sp_vsize(sp->value_type)) * sp->nwt +
         int64_t(sp_isize(sp->index_type)) * sp_nindex(sp);
}

int sp_buff_fill(uint8_t* dest, const sp_matrix* sp, int64_t bsize) {
  if (sp->group_type == sp_group_bump) return Fail("bump not done");
  // Every count comes from a finished matrix; the size is compared before
  // anything is written so that no copy can run past the buffer.
  if (!dest || bsize != sp_buff_size(sp)) return Fail("bug");

  uint8_t* at = dest;
  uint8_t head[kHeadBytes] = {};
  std::memcpy(head, kHead, sizeof kHead - 1);
  head[kHeadBytes - 2] = head[kHeadBytes - 1] = 0x0C;
  put(at, head, kHeadBytes);
  put(at, sp_header_bytes(sp), sp_header_size);

  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  put(at, sp->support, nxy);
  const int64_t pad = pad4(nxy) - nxy;
  std::memset(at, 0, static_cast<size_t>(pad));
  at += pad;

  const int64_t ngroup = sp_ngroup(sp);
  put(at, sp->length, 4 * ngroup);
  put(at, sp->offset, 4 * ngroup);
  put(at, sp->index, int64_t(sp_isize(sp->index_type)) * sp_nindex(sp));
  put(at, sp->value, int64_t(sp_vsize(sp->value_type)) * sp->nwt);
  if (at != dest + bsize) return Fail("bug");
  return 1;
}
