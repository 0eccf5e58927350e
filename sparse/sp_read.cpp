// Reading .wtf images: from a file into one block, or from any in-memory
// image, pointing the record's arrays into the bytes without copying.
//
// Layout: ASCII argument pairs, zero padding, two form feeds at an offset
// that makes the next byte 4-aligned, the 128-byte header, nx·ny support
// bytes padded to a multiple of 4, then length and offset (ngroup int32
// each), index (nindex entries of isize bytes) and value (nwt entries of
// vsize bytes). Every count in the header is untrusted: each part's byte
// count is formed in 64 bits from non-negative factors and compared with
// the bytes that remain, so no array can point outside the image.
#include <cstdint>
#include <cstring>
#include <memory>

#include "arg/arg.h"
#include "io/univ/io_mem.h"
#include "io/univ/io_open.h"
#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,read";

namespace {

constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kNewline = 0x0A;
constexpr int kAlign = 4;

// Reverses the bytes of each of n words of `width` bytes in place. The 4-
// and 2-byte words of the arrays go through one load, byte swap and store
// each (memcpy keeps it valid at any alignment), a loop the compiler turns
// into vector shuffles: swapping a large image then costs about as much as
// reading it from memory once.
void reverse_bytes(uint8_t* p, int64_t n, int width) {
  if (width == 4) {
    for (int64_t i = 0; i < n; ++i, p += 4) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      w = __builtin_bswap32(w);
      std::memcpy(p, &w, 4);
    }
    return;
  }
  if (width == 2) {
    for (int64_t i = 0; i < n; ++i, p += 2) {
      uint16_t w;
      std::memcpy(&w, p, 2);
      w = __builtin_bswap16(w);
      std::memcpy(p, &w, 2);
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i, p += width)
    for (int a = 0, b = width - 1; a < b; ++a, --b) std::swap(p[a], p[b]);
}

// Bytes of a part made of `count` elements of `width` bytes, or -1 when the
// count is negative or the part could not be addressed with 32-bit counts.
// The count may be a product of two header words (up to 2^62), so the bound
// is tested by division before anything is multiplied.
int64_t part_bytes(int64_t count, int64_t width) {
  if (count < 0 || width < 0) return -1;
  if (width > 0 && count > INT32_MAX / width) return -1;
  return count * width;
}

// Product of two header counts, -1 when either is negative.
int64_t product(int32_t a, int32_t b) { return (a < 0 || b < 0) ? -1 : int64_t(a) * b; }

struct file_closer {
  void operator()(FILE* fp) const { std::fclose(fp); }
};

}  // namespace

int64_t sp_file_size(const char* name, int chat) {
  // Only a regular file: a FIFO would block here, a device never ends.
  const char* kind = nullptr;
  FILE* fp = io_open_regular(name, &kind);
  if (!fp) return kind ? Fail("'%s' is %s, not a regular file", name, kind) : Fail("fopen '%s'", name);
  if (std::fseek(fp, 0, SEEK_END) != 0) {
    std::fclose(fp);
    return Fail("fseek end");
  }
  long size = std::ftell(fp);
  if (size == -1) {
    std::fclose(fp);
    return Fail("ftell() error");
  }
  if (chat) Note("file length = %ld", size);
  if (std::fclose(fp) != 0) return Fail("fclose");
  return size;
}

int sp_read_bytes(const char* name, uint8_t* dest, int64_t bsize) {
  if (!name || !dest || bsize < 0) return Fail("bug");
  // The read fills a fresh block: large pages save most of its page faults.
  sp_advise_huge(dest, bsize);
  std::unique_ptr<FILE, file_closer> fp(std::fopen(name, "rb"));
  if (!fp) return Fail("fopen '%s'", name);
  const size_t got = std::fread(dest, 1, static_cast<size_t>(bsize), fp.get());
  if (got != static_cast<size_t>(bsize))
    return Fail("fread found %lld bytes, not %lld at %ld", static_cast<long long>(got), static_cast<long long>(bsize),
                std::ftell(fp.get()));
  if (std::fclose(fp.release()) != 0) return Fail("fclose");
  return 1;
}

int sp_buffer_nl_nul_ff(uint8_t* buf, int64_t bsize) {
  int64_t i = 0;
  for (; i < bsize && buf[i] != kFormFeed; ++i)
    if (buf[i] == kNewline) buf[i] = 0;
  if (i == bsize) return Fail("reached buffer end without finding a form-feed");
  if (i + 1 >= bsize || buf[i + 1] != kFormFeed) return Fail("need two form-feeds");
  return 1;
}

uint8_t* sp_find_ff(uint8_t* buf, int64_t bsize) {
  const void* ff = bsize > 0 ? std::memchr(buf, kFormFeed, static_cast<size_t>(bsize)) : nullptr;
  if (!ff) {
    Fail("bug: did not find form-feed");
    return nullptr;
  }
  int64_t i = static_cast<const uint8_t*>(ff) - buf;
  if (i + 1 >= bsize || buf[i + 1] != kFormFeed) {
    Fail("need two form-feeds");
    return nullptr;
  }
  return buf + i + 2;
}

int sp_check_version(sp_matrix* sp) {
  int version = 0;
  if (!sp->arg || !arg_get_int(&version, "version", sp->arg, 0, 0)) return Fail("version");
  if (version != sp_wtf_version) return Fail("different version, code=%d file=%d", sp_wtf_version, version);
  return 1;
}

int sp_swap_data(sp_matrix* sp) {
  const int64_t ngroup = sp_ngroup(sp);
  reverse_bytes(reinterpret_cast<uint8_t*>(sp->length), ngroup, 4);
  reverse_bytes(reinterpret_cast<uint8_t*>(sp->offset), ngroup, 4);
  const int isize = sp_isize(sp->index_type);
  if (isize != 2 && isize != 4) return Fail("Ssize_index = %d not done", isize);
  reverse_bytes(static_cast<uint8_t*>(sp->index), sp_nindex(sp), isize);
  if (sp->value_type != sp_value_float4) return Fail("Ssize_value = %d not done", sp_vsize(sp->value_type));
  reverse_bytes(static_cast<uint8_t*>(sp->value), sp->nwt, 4);
  return 1;
}

namespace {

// What the in-memory reader checks once the arrays are placed: the index
// entries too (the whole-matrix check), the layout only, or the layout of
// one block's groups only.
enum class Check { entries, layout, block };

// The groups of angles start, start + inc, ... of a row-grouped matrix whose
// arrays fit in the image: the header's types and sizes as the layout check
// has them, then, for each of those groups, a non-negative length, an offset
// where the group before it ends (the first group at 0, the last ending at
// nwt, as in the whole-matrix check, with the same messages), and its weights
// inside 0 .. nwt. Groups of other angles are not read.
int check_block_layout(const sp_matrix* sp, int start, int inc) {
  if (!sp_check_header(sp)) return 0;
  const int64_t nba = int64_t(sp->nb) * sp->na;
  const int32_t* len = sp->length;
  const int32_t* off = sp->offset;
  for (int64_t ia = start; ia < sp->na; ia += inc) {
    const int64_t g1 = (ia + 1) * sp->nb;
    for (int64_t g = ia * sp->nb; g < g1; ++g) {
      if (len[g] < 0) return Fail("length[%lld] = %d negative", static_cast<long long>(g), len[g]);
      if (g == 0 && off[0] != 0) return Fail("First offset != 0");
      if (g > 0 && int64_t(off[g]) - off[g - 1] != len[g - 1])
        return Fail("length / offset inconsistent %lld", static_cast<long long>(g));
      if (off[g] < 0 || int64_t(off[g]) + len[g] > sp->nwt)
        return Fail("group %lld: weights %d .. %lld outside 0 .. %d", static_cast<long long>(g), off[g],
                    int64_t(off[g]) + len[g] - 1, sp->nwt - 1);
    }
    if (g1 == nba && int64_t(sp->nwt) - off[nba - 1] != len[nba - 1])
      return Fail("last length %d inconsistent with %lld", len[nba - 1],
                  static_cast<long long>(int64_t(sp->nwt) - off[nba - 1]));
  }
  return 1;
}

// The in-memory reader. With check layout every part of the layout is still
// checked (sizes, lengths, offsets, bump runs) but not the index entries one
// by one: the caller then applies the matrix only through the sweeps, which
// test each group's entries before they use them. With check block only the
// groups of one block of a row-grouped matrix are (check_block_layout).
int fill_from_buffer(sp_matrix* sp, uint8_t* buf, int64_t bsize, int swap, int want_arg, int chat, Check check,
                     int start = 0, int inc = 1) {
  const int lower = chat > 0 ? chat - 1 : 0;
  std::memset(static_cast<void*>(sp), 0, sizeof *sp);
  // A failure leaves a zeroed record: release what was made here so far.
  struct undo {
    sp_matrix* sp;
    bool armed = true;
    ~undo() {
      if (!armed) return;
      if (sp->arg) arg_free(sp->arg);
      if (sp->logical_group) IO_MEM_FREE(sp->logical_group, "sp->logical_group");
      std::memset(static_cast<void*>(sp), 0, sizeof *sp);
    }
  } guard{sp};

  if (!buf || bsize <= 0) return Fail("empty buffer");
  // The arrays are used in place as int32 and float32 arrays.
  if (reinterpret_cast<uintptr_t>(buf) % kAlign != 0) return Fail("buffer not %d-byte aligned", kAlign);

  if (want_arg) {
    sp->arg = arg_create_from_buffer(reinterpret_cast<char*>(buf), static_cast<long>(bsize), lower);
    if (!sp->arg) return Fail("sp->arg = arg_create_from_buffer");
  }

  uint8_t* next = sp_find_ff(buf, bsize);
  if (!next) return Fail("next = (byte *) sp_find_ff");
  const int64_t h = next - buf;
  if (h % kAlign != 0) return Fail("bug: not %d-byte aligned", kAlign);
  int64_t rest = bsize - h;

  if (rest < sp_header_size) return Fail("too short for header");
  std::memcpy(sp_header_bytes(sp), next, sp_header_size);
  next += sp_header_size;
  rest -= sp_header_size;

  if (swap) {
    if (chat >= 2) Note("swapping %d header ints", sp_header_size / 4);
    reverse_bytes(sp_header_bytes(sp), sp_header_size / 4, 4);
    if (chat >= 2) sp_print(stdout, sp);
  }

  if (want_arg && !sp_check_version(sp)) return Fail("sp_check_version");

  const int64_t nxy = part_bytes(product(sp->nx, sp->ny), 1);
  if (nxy < 0 || nxy > rest) return Fail("too short for support");
  sp->support = next;
  next += nxy;
  rest -= nxy;

  const int64_t pad = (nxy + kAlign - 1) / kAlign * kAlign - nxy;
  if (pad != 0 && chat) Note("skipping %lld padding", static_cast<long long>(pad));
  if (pad > rest) return Fail("too short for length");
  next += pad;
  rest -= pad;

  const int64_t ngroup = sp->group_type == sp_group_row ? product(sp->nb, sp->na) : product(sp->nx, sp->ny);
  const int64_t nindex = sp->group_type == sp_group_bump ? product(sp->ncol_used, sp->na) : sp->nwt;
  const int64_t nlength = part_bytes(ngroup, 4);
  if (nlength < 0 || nlength > rest) return Fail("too short for length");
  sp->length = reinterpret_cast<int32_t*>(next);
  next += nlength;
  rest -= nlength;
  if (nlength > rest) return Fail("too short for offset");
  sp->offset = reinterpret_cast<int32_t*>(next);
  next += nlength;
  rest -= nlength;
  const int64_t nindex_bytes = part_bytes(nindex, sp_isize(sp->index_type));
  if (nindex_bytes < 0 || nindex_bytes > rest) return Fail("too short for index");
  sp->index = next;
  next += nindex_bytes;
  rest -= nindex_bytes;
  const int64_t nvalue_bytes = part_bytes(sp->nwt, sp_vsize(sp->value_type));
  if (nvalue_bytes < 0 || nvalue_bytes > rest) return Fail("too short for value");
  sp->value = next;
  next += nvalue_bytes;
  rest -= nvalue_bytes;

  if (swap && !sp_swap_data(sp)) return Fail("sp_swap_data");

  if (sp->group_type == sp_group_bump) {
    // The table is not part of the image; the record owns its own.
    sp->logical_group = static_cast<int32_t*>(IO_MEM_ALLOC(nxy, 4, "sp->logical_group"));
    if (!sp->logical_group) return Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(nxy), 4);
    if (!sp_fill_logical_group(sp)) return Fail("sp_fill_logical_group");
  }

  // All report as the index-range check, whose first part is the layout.
  if (check == Check::block && sp->group_type == sp_group_row) {
    if (!check_block_layout(sp, start, inc)) return Fail("sp_check_index_range");
  } else if (check == Check::entries ? !sp_check_index_range(sp) : !sp_check_layout(sp)) {
    return Fail("sp_check_index_range");
  }

  if (rest > 0) Warn("bsize = %lld - possible bug", static_cast<long long>(bsize));
  guard.armed = false;
  return 1;
}

}  // namespace

int sp_fill_from_buffer(sp_matrix* sp, uint8_t* buf, int64_t bsize, int swap, int want_arg, int chat) {
  return fill_from_buffer(sp, buf, bsize, swap, want_arg, chat, Check::entries);
}

int sp_view_buffer(sp_matrix* sp, uint8_t* buf, int64_t bsize) {
  return fill_from_buffer(sp, buf, bsize, 0, 0, 0, Check::layout);
}

int sp_view_block(sp_matrix* sp, uint8_t* buf, int64_t bsize, int start, int inc) {
  // Any other block (none of its angles, or a bad step) gets the whole
  // layout check, and the projections then refuse it by their own rules.
  const bool block = start >= 0 && inc >= 1;
  return fill_from_buffer(sp, buf, bsize, 0, 0, 0, block ? Check::block : Check::layout, start, inc);
}

sp_matrix* sp_read_file(const char* name, const char* mmap_type, int chat) {
  const int lower = chat > 0 ? chat - 1 : 0;
  if (!name) {
    Fail("no file name");
    return nullptr;
  }
  bool mapped = false;
  if (mmap_type && std::strcmp(mmap_type, "mmapok") != 0 && std::strcmp(mmap_type, "mmapno") != 0) {
    if (std::strcmp(mmap_type, "mmapyes") != 0) {
      Fail("mmap type <%s> not known", mmap_type);
      return nullptr;
    }
    mapped = true;
  }
  int swap = 0;
  if (std::strncmp(name, "swap", 4) == 0) {
    name += 4;
    Warn("swapping words etc. in '%s'", name);
    swap = 1;
  }

  // Everything made below is released on any failure.
  struct holder {
    sp_matrix* sp = nullptr;
    uint8_t* block = nullptr;
    ~holder() {
      if (block) IO_MEM_FREE(block, "buffer");
      if (sp) IO_MEM_FREE(sp, "sp");
    }
  } own;

  own.sp = sp_new("sp");
  if (!own.sp) return nullptr;

  const int64_t bsize = sp_file_size(name, lower);
  if (bsize <= 0) {
    Fail("bsize = sp_file_size");
    return nullptr;
  }
  if (bsize > INT32_MAX) {
    Fail("file of %lld bytes too large", static_cast<long long>(bsize));
    return nullptr;
  }
  own.block = static_cast<uint8_t*>(IO_MEM_ALLOC(bsize, 1, "buffer"));
  if (!own.block) {
    Fail("io_mem_alloc(%lld,%d)", static_cast<long long>(bsize), 1);
    return nullptr;
  }
  if (mapped) {
    Fail("mmap not implemented");
    return nullptr;
  }
  if (!sp_read_bytes(name, own.block, bsize)) {
    Fail("sp_read_bytes");
    return nullptr;
  }

  if (!sp_buffer_nl_nul_ff(own.block, bsize)) {
    Fail("sp_buffer_nl_nul_ff");
    return nullptr;
  }
  // sp_fill_from_buffer swaps the arrays too when asked, before it checks them.
  if (!sp_fill_from_buffer(own.sp, own.block, bsize, swap, 1, chat)) {
    Fail("sp_fill_from_buffer");
    return nullptr;
  }
  own.sp->buffer = own.block;
  own.sp->bsize = static_cast<int32_t>(bsize);
  own.block = nullptr;
  sp_matrix* sp = own.sp;
  own.sp = nullptr;
  return sp;
}
