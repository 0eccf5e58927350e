// Finishing a built matrix and writing it as a .wtf file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "arg/arg.h"
#include "sparse/sp_matrix.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,write";

namespace {

constexpr char kFormFeeds[2] = {0x0C, 0x0C};

int put(FILE* fp, const void* data, int64_t size, int64_t count) {
  if (count <= 0) return 1;
  return std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), fp) ==
         static_cast<size_t>(count);
}

struct file_closer {
  void operator()(FILE* fp) const { std::fclose(fp); }
};

// Text written to a stream in memory; buf and size are valid after close().
struct memory_text {
  char* buf = nullptr;
  size_t size = 0;
  FILE* fp = nullptr;
  bool open() { return (fp = open_memstream(&buf, &size)) != nullptr; }
  bool close() {
    const bool ok = !std::ferror(fp) && std::fclose(fp) == 0;
    fp = nullptr;
    return ok;
  }
  ~memory_text() {
    if (fp) std::fclose(fp);
    std::free(buf);
  }
};

}  // namespace

int sp_final(sp_matrix* sp, int nzero, int chat) {
  const int lower = chat > 0 ? chat - 1 : 0;
  const bool bump = sp->group_type == sp_group_bump;
  // The library's loops below read 4-byte indices and single values.
  if (!bump && !((sp->group_type == sp_group_row || sp->group_type == sp_group_col) &&
                 sp->index_type == sp_index_uint4 && sp->value_type == sp_value_float4))
    return Fail("not done");
  if (nzero != 0) {
    if (bump) {
      // A bump run covers every bin from its first to its last; its zero
      // weights cannot be taken out without breaking the runs.
      Warn("keeping %d zero weights of bump grouping", nzero);
    } else {
      if (chat) Note("Eliminating %d zero weights", nzero);
      sp_zeros(sp, nzero, lower);
    }
  }
  if (!sp_check_sublists(sp)) return Fail("sp_check_sublists");
  sp_max_min_index(sp);

  const int64_t range = sp_index_range(sp);
  if (0 <= sp->min_index && sp->min_index <= sp->max_index && sp->max_index < range) {
    sp_set_ncol_used(sp, nullptr);
    if (!sp_set_nrow_used(sp)) return Fail("sp_set_nrow_used");
    return 1;
  }
  Note("min=%d max=%d", sp->min_index, sp->max_index);
  return Fail("bad index calculations, nindex=%lld!!!", static_cast<long long>(range));
}

int sp_write_pad(FILE* fp, int64_t n, int chat) {
  if (n < 0) return Fail("negative byte count %lld", static_cast<long long>(n));
  static const uint8_t zeros[4] = {};
  const int64_t pad = (4 - n % 4) % 4;
  if (!put(fp, zeros, 1, pad)) return Fail("fwrite");
  if (pad != 0 && chat) Note("padding %lld for alignment", static_cast<long long>(pad));
  return 1;
}

int sp_write(FILE* fp, const sp_matrix* sp, const arg_list* extra, const char* text, int chat) {
  const int lower = chat > 0 ? chat - 1 : 0;
  // The ASCII part is composed in memory first: its length sets the padding
  // that puts the header 4-aligned relative to where this image starts,
  // whatever the stream's position says (a pipe has none, and /dev/null
  // reports one that need not grow with what was written).
  memory_text ascii;
  if (!ascii.open()) return Fail("open_memstream");
  if (text && !put(ascii.fp, text, 1, static_cast<int64_t>(std::strlen(text)))) return Fail("fwrite");
  int version = 0;
  if (sp->arg && !arg_get_int(&version, "version", sp->arg, 0, 1)) return Fail("arg_get_int");
  if (version == 0 && std::fprintf(ascii.fp, "version\t%d\n", sp_wtf_version) < 0) return Fail("fwrite");
  if (extra) arg_print(ascii.fp, extra);
  if (sp->arg) arg_print(ascii.fp, sp->arg);
  if (!ascii.close()) return Fail("fwrite");

  if (!put(fp, ascii.buf, 1, static_cast<int64_t>(ascii.size))) return Fail("fwrite");
  if (!sp_write_pad(fp, static_cast<int64_t>(ascii.size) + 2, lower)) return Fail("sp_write_pad");
  if (!put(fp, kFormFeeds, 1, 2)) return Fail("fwrite");
  if (!put(fp, sp_header_bytes(sp), 1, sp_header_size)) return Fail("fwrite");

  const int64_t nxy = int64_t(sp->nx) * sp->ny;
  if (!put(fp, sp->support, 1, nxy)) return Fail("fwrite");
  if (!sp_write_pad(fp, nxy, lower)) return Fail("sp_write_pad");

  if (sp->index_type != sp_index_uint4 || sp->value_type != sp_value_float4)
    return Fail("bug: need to consider alignment");
  const int64_t ngroup = sp_ngroup(sp);
  if (!put(fp, sp->length, 4, ngroup)) return Fail("fwrite");
  if (!put(fp, sp->offset, 4, ngroup)) return Fail("fwrite");
  if (!put(fp, sp->index, 4, sp_nindex(sp))) return Fail("fwrite");
  if (!put(fp, sp->value, 4, sp->nwt)) return Fail("fwrite");
  return 1;
}

int sp_write_file(const char* name, const sp_matrix* sp, const arg_list* extra, const char* text, int chat) {
  const int lower = chat > 0 ? chat - 1 : 0;
  if (FILE* old = std::fopen(name, "rb")) {
    std::fclose(old);
    std::fprintf(stderr, "File '%s' exists!  Overwrite? [y|n] ", name);
    std::fflush(stderr);
    char answer[251];
    if (!std::fgets(answer, sizeof answer, stdin)) return Fail("IO Problem?");
    if (answer[0] != 'y') {
      Warn("no overwrite");
      return 1;
    }
  }
  std::unique_ptr<FILE, file_closer> fp(std::fopen(name, "wb"));
  if (!fp) return Fail("fopen '%s'", name);
  if (!sp_write(fp.get(), sp, extra, text, lower)) return Fail("sp_write %s", name);
  if (std::fclose(fp.release()) != 0) return Fail("fclose");
  return 1;
}
