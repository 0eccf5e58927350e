// File names (suffix, frame offset, temporary names), the suffix table, the
// sample type sizes and the two file tests.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "io/univ/io_image.h"
#include "io/univ/io_mem.h"
#include "io/univ/io_open.h"
#include "util/diag.h"

// Unit name for the Fail lines of the functions below.
static const char DIAG_UNIT[] = "io,type";

namespace {

// One row of the suffix table.
struct suffix_entry {
  const char* suffix;
  Itype type;
};

// Tried in this order; the first exact match wins.
constexpr suffix_entry kSuffixes[] = {
    {"fld", Itype_avs},    {"gif", Itype_gif},    {"mat", Itype_mat},    {"img", Itype_ctipet},
    {"suv", Itype_ctipet}, {"scn", Itype_ctipet}, {"smo", Itype_ctipet}, {"atn", Itype_ctipet},
    {"nrm", Itype_ctipet}, {"a", Itype_ctipet},   {"i", Itype_ctipet},   {"n", Itype_ctipet},
    {"N", Itype_ctipet},   {"s", Itype_ctipet},   {"S", Itype_ctipet},   {"v", Itype_ctipet},
    {"pgm", Itype_pgm},    {"ppm", Itype_ppm},    {"raw", Itype_raw},    {"tif", Itype_tif},
    {"tiff", Itype_tif},
};

// Allocates len+1 bytes from the tracked allocator and copies len bytes of s; a null result means
// the allocation failed.
char* copy_string(const char* s, size_t len, const char* what) {
  char* p = static_cast<char*>(IO_MEM_ALLOC(static_cast<long>(len) + 1, 1, what));
  if (p) std::memcpy(p, s, len);
  return p;
}

// Casting to unsigned char first keeps negative char values, which are undefined for isdigit, out
// of it.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Exact and case-sensitive, so "N" and "n" are separate rows and "TIF" fails; failure returns 0,
// the value of Itype_none, which io_file_parse tests for.
int io_type_suffix(const char* suffix) {
  if (!suffix) return Fail("null suffix");
  for (const suffix_entry& e : kSuffixes)
    if (std::strcmp(suffix, e.suffix) == 0) return e.type;
  return Fail("Unknown file suffix %s", suffix);
}

void io_type_suffix_help() {
  std::fputs(
      "Velmar file format suffixes:\n"
      "\tSuffix\ttype\n"
      "\tfld\tavs\n"
      "\tgif\tgif\n"
      "\tmat\tmatlab\n"
      "\tpgm\tpgm\n"
      "\tppm\tppm\n"
      "\ttif\ttif\n"
      "\traw\traw\n"
      "\timg\tctipet6\n"
      "\tsuv\tctipet6\n"
      "\tscn\tctipet6\n"
      "\tsmo\tctipet6\n"
      "\tatn\tctipet6\n"
      "\tnrm\tctipet6\n"
      "\ta\tctipet7\n"
      "\ti\tctipet7\n"
      "\tn\tctipet7\n"
      "\tN\tctipet7\n"
      "\ts\tctipet7\n"
      "\tS\tctipet7\n"
      "\tv\tctipet7\n",
      stdout);
  std::fflush(stdout);
}

// A null record is accepted; each part is freed even after an earlier free failed, and any failure
// makes the call fail.
int io_fileinfo_free(io_fileinfo* fn) {
  if (!fn) return 1;
  int ok = 1;
  if (fn->name && !IO_MEM_FREE(fn->name, "fn->name")) ok = 0;
  if (fn->suffix && !IO_MEM_FREE(fn->suffix, "fn->suffix")) ok = 0;
  if (!IO_MEM_FREE(fn, "fn")) ok = 0;
  if (!ok) return Fail("io_mem_free");
  return 1;
}

io_fileinfo* io_file_parse(const char* name, const char* suffix_override, int chat) {
  if (!name) return Fail("null file name"), nullptr;
  // Counting stops at io_name_max+1 characters, enough to tell an over-long name without scanning
  // all of it.
  const size_t len = strnlen(name, io_name_max + 1);
  if (len > io_name_max) return Fail("Filename %.40s... longer than %d", name, io_name_max), nullptr;

  // Temporary names: a "t" followed only by digits, at the start of the
  // name or right after a "/".
  bool temporary = false;
  // "dir/t123": the digits start at index 5, preceded by 't' and then '/', so it is temporary;
  // "t5" qualifies with 't' first, "out5" does not.
  const bool ends_in_digit = len > 0 && is_digit(name[len - 1]);
  if (ends_in_digit) {
    size_t k = len - 1;
    while (k > 0 && is_digit(name[k - 1])) --k;
    if (k > 0 && name[k - 1] == 't' && (k == 1 || name[k - 2] == '/')) temporary = true;
  }
  // Temporary names may be shorter than three characters; other names may not.
  if (!temporary && len < 3) return Fail("Filename %s too short", name), nullptr;

  // Frame offset written after the name: "+N" or "-N".
  size_t keep = len;
  int offset = 0, has_offset = 0;
  // A non-temporary name ending in a digit must end in a frame offset.
  if (!temporary && ends_in_digit) {
    if (!std::strchr(name, '-') && !std::strchr(name, '+')) return Fail("Filename problem %s", name), nullptr;
    // The last character is a known digit, so the scan back starts one before it.
    long k = static_cast<long>(len) - 2;
    while (k >= 0 && is_digit(name[k])) --k;
    if (k < 0 || (name[k] != '-' && name[k] != '+')) return Fail("Suffix problem %s", name), nullptr;
    errno = 0;
    // For "slab.fld+3" the sign sits at index 8: parsing after '+' gives 3 and the name is cut to
    // "slab.fld"; with '-' parsing starts at the sign, so the offset comes out negative.
    const long v = std::strtol(name + k + (name[k] == '+' ? 1 : 0), nullptr, 10);
    // errno is reset before strtol so ERANGE can be told apart from a value left by an earlier
    // call.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return Fail("Offset out of range %s", name), nullptr;
    offset = static_cast<int>(v);
    has_offset = 1;
    keep = static_cast<size_t>(k);
    if (chat) Note("Extracted offset = %d", offset);
  }

  auto* fn = static_cast<io_fileinfo*>(IO_MEM_ALLOC(1, sizeof(io_fileinfo), "fn"));
  if (!fn) return Fail("io_mem_alloc fn"), nullptr;
  fn->name = copy_string(name, keep, "fn->name");
  if (!fn->name) {
    io_fileinfo_free(fn);
    return Fail("fn->name"), nullptr;
  }
  fn->offset = offset;
  fn->has_offset = has_offset;
  // The full original name is compared, so "t.fld" is marked temporary but still takes the suffix
  // path below.
  fn->temporary = std::strcmp(name, "t.fld") == 0;

  // Temporary names get the AVS format and the suffix "fld" without one in their text.
  if (temporary) {
    fn->suffix = copy_string("fld", 3, "fn->suffix");
    if (!fn->suffix) {
      io_fileinfo_free(fn);
      return Fail("fn->suffix"), nullptr;
    }
    fn->temporary = 1;
    fn->suffix_type = Itype_avs;
    return fn;
  }

  const char* dot = std::strrchr(fn->name, '.');
  // A dot at the start, as in ".fld", leaves no name before the suffix and fails; the record is
  // freed on every failure path.
  if (!dot || dot == fn->name) {
    Fail("file name <%s> has no suffix", fn->name);
    io_fileinfo_free(fn);
    return nullptr;
  }
  fn->suffix = copy_string(dot + 1, std::strlen(dot + 1), "fn->suffix");
  if (!fn->suffix) {
    io_fileinfo_free(fn);
    return Fail("fn->suffix"), nullptr;
  }
  // An override decides the format, while suffix keeps the text from the name.
  fn->suffix_type = io_type_suffix(suffix_override ? suffix_override : fn->suffix);
  if (!fn->suffix_type) {
    io_fileinfo_free(fn);
    return Fail("fn->suffix_type = (Itype) io_type_suffix"), nullptr;
  }
  return fn;
}

// Exact names only; "ushort" is not listed and gives 0.
int io_datatype_size(const char* type) {
  if (!type) return 0;
  static const struct {
    const char* name;
    int size;
  } kSizes[] = {{"byte", 1},     {"short", 2}, {"short_le", 2}, {"short_be", 2}, {"short_sun", 2},
                {"int", 4},      {"float", 4}, {"float_le", 4}, {"float_be", 4}, {"double", 8}};
  for (const auto& t : kSizes)
    if (std::strcmp(type, t.name) == 0) return t.size;
  return 0;
}

// access checks with the real user and group IDs, not the effective ones.
int io_file_exist(const char* name) {
  if (!name) return 0;
  // Asked without opening: opening a FIFO would wait for its writer.
  return ::access(name, R_OK) == 0 ? 1 : 0;
}

int io_file_overwritable(const char* name, int chat) {
  static const char DIAG_UNIT[] = "io,debug";
  if (!name) return 0;
  // Whether the file existed is noted before the test below can create it.
  const int existed = io_file_exist(name);
  if (existed && chat) Warn("file %s exists", name);
  // Only regular files are written: opening a FIFO would wait for a reader.
  if (io_not_regular(name)) return 0;
  // Appending writes nothing and truncates nothing; a file that this test
  // had to create is removed again.
  FILE* fp = std::fopen(name, "ab");
  if (!fp) return 0;
  if (std::fclose(fp)) Exit("bug: closing file after testing if writable");
  // Removal happens only for a file this call created; a failed removal is not reported.
  if (!existed) std::remove(name);
  return 1;
}
