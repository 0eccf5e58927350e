// AVS field files: a text header of key=value lines, ended by two form feeds
// (binary samples follow in the same file) or by the end of the file when a
// "variable" line names external data files.
#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/univ/io_image.h"
#include "io/univ/io_mem.h"
#include "io/univ/io_open.h"
#include "util/diag.h"

// Unit tag that the Fail, Note and Warn messages in this file are reported under; io_avs_read_4d
// declares its own local tag that hides this one.
static const char DIAG_UNIT[] = "avs-head";

namespace {

// Header lines longer than this are accepted only when they start with '#'; the rest of such a
// comment is skipped. Multi-file name lines may not be longer either.
constexpr int kLineMax = 250;     // longest header line (comments may be longer)
// Upper bound on the count in a multi header's "file=" field, checked before any per-name storage
// is built.
constexpr int kNfileMax = 100000;  // most data files a multi header may list

// An integer at s (after optional blanks), as the %d of a scan reads it, but
// refusing values outside 32 bits. *end (if given) receives the rest.
bool read_int(const char* s, int* v, const char** end = nullptr) {
  // strtol skips leading blanks and stops at the first non-digit, so " 42abc" gives 42 with *end
  // at "abc". errno is cleared first so an ERANGE left by earlier calls is not mistaken for an
  // overflow here.
  char* e = nullptr;
  errno = 0;
  const long x = std::strtol(s, &e, 10);
  // Fails when no digit was read or the value does not fit an int; on a 64-bit long, "3000000000"
  // parses but is refused by the INT_MAX test.
  if (e == s || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
  *v = static_cast<int>(x);
  if (end) *end = e;
  return true;
}

// "key=%d": the key, then "=", then the number.
bool key_int(const char* line, const char* key, int* v) {
  const size_t k = std::strlen(key);
  // The key must be followed directly by '='; "ndim =3" or "ndim3" is not matched.
  if (std::strncmp(line, key, k) != 0 || line[k] != '=') return false;
  return read_int(line + k + 1, v);
}

// "key=%s": the first word after "key=" (at most 255 characters).
bool key_word(const char* line, const char* key, char* out) {
  const size_t k = std::strlen(key);
  if (std::strncmp(line, key, k) != 0 || line[k] != '=') return false;
  // out must hold at least 256 bytes; the scan stops at the first blank, so "data=xdr_float junk"
  // yields "xdr_float".
  return std::sscanf(line + k + 1, "%255s", out) == 1;
}

// Directory part of a path, up to and including its last "/" at or before
// position limit; empty when there is none.
std::string dir_of(const char* path, long limit) {
  // Scans backwards from min(limit, last index) for '/'; for "dir/head.fld" with limit at the last
  // character the result is "dir/".
  if (!path) return "";
  for (long k = std::min<long>(limit, static_cast<long>(std::strlen(path)) - 1); k >= 0; --k)
    if (path[k] == '/') return std::string(path, static_cast<size_t>(k) + 1);
  return "";
}

char* tracked_copy(const char* s, const char* what) {
  const size_t n = std::strlen(s);
  // The copy is NUL-terminated only if the tracked allocator returns zeroed memory; only n bytes
  // are written here.
  char* p = static_cast<char*>(IO_MEM_ALLOC(static_cast<long>(n) + 1, 1, what));
  if (p) std::memcpy(p, s, n);
  return p;
}

int free_filenames(avs_header* avs) {
  int ok = 1;
  if (avs->filenames) {
    // All names share one block that starts at filenames[0], so only that pointer and the pointer
    // array itself are released.
    if (avs->filenames[0] && !IO_MEM_FREE(avs->filenames[0], "avs->filenames[ii]")) ok = 0;
    if (!IO_MEM_FREE(avs->filenames, "avs->filenames")) ok = 0;
  }
  // Leaves the header with no names, so calling this again, or from io_avs_free, does nothing
  // more.
  avs->filenames = nullptr;
  avs->nfile = 0;
  return ok;
}

// The names of a multi header: nfile lines right after the "variable" line.
// All names live in one tracked block; filenames[ii] point into it.
int avs_variable_multi(avs_header* avs, FILE* fp, const char* name, int c) {
  // Verbosity one step below the caller's; above 99 every name and tried path is reported.
  const int c2 = c > 1 ? c - 1 : 0;
  // For a multi header, "file=" holds the number of name lines that follow, not a file name.
  if (!std::isdigit(static_cast<unsigned char>(avs->file[0]))) return Fail("file='%s' should be number", avs->file);
  int nfile = 0;
  if (!read_int(avs->file, &nfile) || nfile < 1 || nfile > kNfileMax)
    return Fail("file='%s': between 1 and %d data files", avs->file, kNfileMax);
  if (c2) Note("External files: %d", nfile);
  // Names in the list are prefixed with the header's own directory when the header path has one;
  // otherwise they must exist as written.
  const std::string path = dir_of(name, name ? static_cast<long>(std::strlen(name)) - 1 : -1);
  if (!path.empty() && c2) Note("path = '%s'", path.c_str());

  // Names are gathered and checked before anything in avs is touched, so a failing line leaves any
  // earlier filenames in place.
  std::vector<std::string> names;
  size_t bytes = 0;
  for (int ii = 0; ii < nfile; ++ii) {
    // Room for kLineMax characters, the newline and the NUL; a line that fills the buffer without
    // a newline is rejected as too long.
    char line[kLineMax + 6];
    if (!std::fgets(line, sizeof line, fp)) return Fail("fgets(multi %d)", ii);
    size_t len = std::strlen(line);
    if (len && line[len - 1] == '\n')
      line[--len] = 0;
    else if (len == sizeof line - 1)
      return Fail("data file name %d longer than %d characters", ii, kLineMax);
    // Each name line has its newline removed; a last line without one is taken whole.
    if (c2 > 99) Note("External file %d '%s'", ii, line);
    std::string full = path + line;
    if (path.empty()) {
      if (!io_file_exist(line)) return Fail("'%s' not found yet no path in '%s'", line, name ? name : "");
    } else {
      if (c2 > 99) Note("trying %s", full.c_str());
      if (!io_file_exist(full.c_str())) return Fail("%s not found", full.c_str());
    }
    // Total bytes for the shared block, one NUL per name; two names "d/a" and "d/b" need 4 + 4 =
    // 8.
    bytes += full.size() + 1;
    names.push_back(std::move(full));
  }

  // Earlier names, if any, are released before the new ones are installed.
  if (!free_filenames(avs)) return Fail("io_mem_free");
  avs->filenames = static_cast<char**>(IO_MEM_ALLOC(nfile, sizeof(char*), "avs->filenames"));
  if (!avs->filenames) return Fail("avs->filenames");
  char* block = static_cast<char*>(IO_MEM_ALLOC(static_cast<long>(bytes), 1, "avs->filenames[ii]"));
  if (!block) {
    // Leaves filenames null and nfile zero rather than a pointer array with no names behind it.
    free_filenames(avs);
    return Fail("avs->filenames[ii]");
  }
  for (int ii = 0; ii < nfile; ++ii) {
    // Each pointer is set to the start of its name inside the shared block, in the order the names
    // were listed.
    avs->filenames[ii] = block;
    std::memcpy(block, names[ii].c_str(), names[ii].size() + 1);
    block += names[ii].size() + 1;
  }
  avs->nfile = nfile;
  return 1;
}

// "variable 1 file=<name> filetype=<ascii|binary|multi> [skip=<bytes>]"
int avs_variable(avs_header* avs, const char* line, FILE* fp, const char* name, int chat) {
  // One verbosity step less is handed to the checks below and to the multi-name reader.
  const int c = chat > 1 ? chat - 1 : 0;
  char file[256], type[256];
  // Both words are required and must appear in this order; an optional skip= may follow.
  if (std::sscanf(line, "variable 1 file=%255s filetype=%255s", file, type) != 2)
    return Fail("variable scan '%s'", line);
  // The name is copied to the header even for multi headers, where it is the name count read by
  // avs_variable_multi.
  std::snprintf(avs->file, sizeof avs->file, "%s", file);
  if (!std::strcmp(type, "ascii"))
    avs->filetype = 1;
  else if (!std::strcmp(type, "binary"))
    avs->filetype = 2;
  else if (!std::strcmp(type, "multi"))
    avs->filetype = 3;
  else
    return Fail("external file type <%s>?", type);

  // skip= is looked for anywhere in the line; the byte count is later applied to the data file
  // before reading.
  if (const char* s = std::strstr(line, "skip=")) {
    if (!read_int(s + 5, &avs->skip)) return Fail("no 'skip=' in <%s>?", line);
    if (avs->skip < 0) return Fail("skip=%d is negative", avs->skip);
  }

  // Multi headers read their name lines from fp right now, so this must run while fp sits just
  // after the variable line.
  if (avs->filetype == 3) {
    if (!avs_variable_multi(avs, fp, name, c)) return Fail("avs_variable_multi");
    return 1;
  }
  // A name that exists as written is kept unchanged.
  if (io_file_exist(avs->file)) return 1;
  if (c > 99) Warn("%s does not exist", avs->file);
  // Data files named without their directory are looked for beside the header.
  const std::string dir = dir_of(name, name ? static_cast<long>(std::strlen(name)) - 2 : -1);
  if (dir.empty())
    return Fail("%s does not exist, and %s not suitable for filename sub", avs->file, name ? name : "(null)");
  const std::string full = dir + avs->file;
  if (c > 99) Note("trying %s", full.c_str());
  // When the name beside the header is not found either, avs->file keeps the bare name and the
  // call still succeeds.
  if (io_file_exist(full.c_str())) {
    if (full.size() >= sizeof avs->file) return Fail("data file name %s too long", full.c_str());
    if (c > 99) Note("%s found", full.c_str());
    std::snprintf(avs->file, sizeof avs->file, "%s", full.c_str());
  }
  return 1;
}

// Prefix test only, so "dim" also matches "dim1=..." and "dimension"; anything after the key is
// checked by the scans.
int line_is(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// Closes on every path; the readers close explicitly where a failing close
// must be reported.
struct file_closer {
  FILE* fp = nullptr;
  // Closes whatever is still open when the scope ends, including on each early failure return.
  ~file_closer() {
    if (fp) std::fclose(fp);
  }
  // Gives a result for the close so callers can report a failing fclose; fp is cleared first, so
  // the destructor will not close it again.
  int close() {
    FILE* f = fp;
    fp = nullptr;
    return f && std::fclose(f) == 0;
  }
};

// Owns a parsed header until it is handed on; release frees it now and reports whether that
// succeeded.
struct avs_holder {
  avs_header* avs = nullptr;
  ~avs_holder() {
    if (avs) io_avs_free(avs);
  }
  int release() {
    avs_header* a = avs;
    avs = nullptr;
    return io_avs_free(a);
  }
};

}  // namespace

// Frees the names, the comment and the header itself, trying each step even after an earlier one
// fails, then reports any failure once.
int io_avs_free(avs_header* avs) {
  if (!avs) return 1;
  int ok = free_filenames(avs);
  if (avs->comment && !IO_MEM_FREE(avs->comment, "avs->comment")) ok = 0;
  if (!IO_MEM_FREE(avs, "avs")) ok = 0;
  if (!ok) return Fail("io_mem_free");
  return 1;
}

avs_header* avs_fread_head(FILE* fp, const char* name, int chat) {
  if (!fp) return Fail("no header file"), nullptr;
  // Every failure return below frees the partly filled header through this holder.
  avs_holder hold;
  hold.avs = static_cast<avs_header*>(IO_MEM_ALLOC(1, sizeof(avs_header), "avs"));
  avs_header* avs = hold.avs;
  if (!avs) return Fail("io_mem_alloc avs"), nullptr;
  // Scalar data unless a veclen line says otherwise.
  avs->veclen = 1;
  bool have_variable = false;

  for (;;) {
    // One character is read ahead to tell a form feed from the start of a text line.
    const int ch = std::fgetc(fp);
    if (ch == EOF) {
      if (std::ferror(fp)) return Fail("fgets"), nullptr;
      // Running out of input ends the header only when a variable line has named external data;
      // otherwise the form feeds are required.
      if (!have_variable) return Fail("End of file reached in header"), nullptr;
      break;
    }
    if (ch == '\f') {
      // The two form feeds end the header; the stream is left at the first data byte.
      if (std::fgetc(fp) != '\f') return Fail("Double form-feed expected!"), nullptr;
      break;
    }
    char line[256];
    line[0] = static_cast<char>(ch);
    line[1] = 0;
    // A bare newline is not read on; otherwise fgets fills up to 254 more characters, leaving the
    // newline in line when it fits.
    if (ch != '\n' && !std::fgets(line + 1, sizeof line - 1, fp) && std::ferror(fp)) return Fail("fgets"), nullptr;
    const size_t len = std::strlen(line);
    const bool has_newline = len > 0 && line[len - 1] == '\n';
    // Example: a 300-character comment line fills line without its newline, so the rest is read
    // and dropped up to the newline.
    if (len - (has_newline ? 1 : 0) > static_cast<size_t>(kLineMax)) {
      if (line[0] != '#') return Fail("too long line that is not a comment: '%s'", line), nullptr;
      if (!has_newline) {
        int c;
        while ((c = std::fgetc(fp)) != EOF && c != '\n') {
        }
        if (c == EOF) return Fail("found EOF when looking for newline at end of long comment '%s'", line), nullptr;
      }
      continue;
    }

    int v = 0;
    // The "# AVS" line is accepted and ignored.
    if (line_is(line, "# AVS")) {
    } else if (line[0] == '#') {
      // Only the first other comment is kept, without its leading '#' and trailing newline; later
      // ones are ignored.
      if (!avs->comment) {
        std::string text(line + 1);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        avs->comment = tracked_copy(text.c_str(), "avs->comment");
        if (!avs->comment) return Fail("avs->comment"), nullptr;
        if (chat) Note("AVS comment: '%s'", avs->comment);
      } else if (chat) {
        Warn("ignoring extra comment %s", line);
      }
    } else if (line_is(line, "ndim")) {
      if (!key_int(line, "ndim", &v)) return Fail("ndim scan '%s'", line), nullptr;
      // Dimensions beyond avs_ndim_max would not fit the dim array.
      if (v > avs_ndim_max) return Fail("ndim %d too large", v), nullptr;
      avs->ndim = v;
    } else if (line_is(line, "dim")) {
      int n = 0;
      const char* rest = nullptr;
      // "dim2=64" gives n = 2 and v = 64; dim is indexed from 1.
      if (!read_int(line + 3, &n, &rest) || *rest != '=' || !read_int(rest + 1, &v))
        return Fail("dim scan '%s'", line), nullptr;
      // n must lie within the ndim given so far, so the ndim line has to come before its dim
      // lines.
      if (n < 1 || n > avs->ndim) return Fail("dimension problem %d", n), nullptr;
      avs->dim[n] = v;
    } else if (line_is(line, "nspace")) {
      if (!key_int(line, "nspace", &avs->nspace)) return Fail("nspace scan '%s'", line), nullptr;
    } else if (line_is(line, "veclen")) {
      if (!key_int(line, "veclen", &avs->veclen)) return Fail("veclen scan '%s'", line), nullptr;
    } else if (line_is(line, "data")) {
      char word[256];
      if (!key_word(line, "data", word)) return Fail("data scan '%s'", line), nullptr;
      // Type names longer than 10 characters are refused before the copy; "integer" is stored as
      // "int".
      if (std::strlen(word) > 10) return Fail("data_type too long '%s'", word), nullptr;
      std::snprintf(avs->data_type, sizeof avs->data_type, "%s", std::strcmp(word, "integer") ? word : "int");
    } else if (line_is(line, "field")) {
      char word[256];
      if (!key_word(line, "field", word)) return Fail("field scan '%s'", line), nullptr;
      // At most 11 characters are kept, exactly the length of "rectilinear".
      std::snprintf(avs->field, sizeof avs->field, "%.11s", word);
    } else if (line_is(line, "variable")) {
      // Reads further lines from fp for multi headers.
      if (!avs_variable(avs, line, fp, name, chat)) return Fail("avs_variable %s", line), nullptr;
      have_variable = true;
    } else if (line_is(line, "min_val") || line_is(line, "max_val") || line_is(line, "min_ext") ||
               line_is(line, "max_ext")) {
    } else {
      Warn("'%s' is an unknown line", line);
    }
  }

  // "xdr_short" is replaced by "short_be" rather than having its prefix stripped.
  if (!std::strcmp(avs->data_type, "xdr_short")) {
    Warn("Replacing 'xdr_short' with 'short_be'.");
    std::snprintf(avs->data_type, sizeof avs->data_type, "short_be");
  } else if (!std::strncmp(avs->data_type, "xdr_", 4)) {
    // Any other "xdr_" prefix is removed and recorded in the xdr flag, so "xdr_float" becomes
    // "float" with xdr = 1.
    std::memmove(avs->data_type, avs->data_type + 4, std::strlen(avs->data_type + 4) + 1);
    avs->xdr = 1;
  }

  for (int k = 1; k <= avs->ndim; ++k) {
    // The messages number dimensions from 0 though dim is indexed from 1.
    if (avs->dim[k] == 0) return Fail("0 dimension %d?", k - 1), nullptr;
    if (avs->dim[k] < 0) return Fail("negative dimension %d: %d", k - 1, avs->dim[k]), nullptr;
  }
  // The stored type, after xdr handling, must be one of these names.
  static const char* const kTypes[] = {"byte", "short",    "short_le", "short_sun", "short_be",
                                       "int",  "float",    "float_le", "float_be",  "double"};
  bool known = false;
  for (const char* t : kTypes) known = known || !std::strcmp(avs->data_type, t);
  if (!known) return Fail("data type '%s'", avs->data_type), nullptr;
  if (std::strcmp(avs->field, "uniform") && std::strcmp(avs->field, "rectilinear") &&
      std::strcmp(avs->field, "irregular"))
    return Fail("field type '%s'", avs->field), nullptr;

  // Ownership passes to the caller, who releases the header with io_avs_free.
  hold.avs = nullptr;
  return avs;
}

int io_avs_header_dims(int* d1, int* d2, int* d3, int* d4, int* d5, char* type, const char* name, int chat) {
  if (!name) return Fail("null file name");
  file_closer f;
  const char* kind = nullptr;
  f.fp = io_open_regular(name, &kind);
  if (!f.fp) return kind ? Fail("'%s' is %s, not a regular file", name, kind) : Fail("fopen '%s'", name);
  avs_holder hold;
  // Only the header is read; the file is then closed and no samples are touched.
  hold.avs = avs_fread_head(f.fp, name, chat > 1 ? chat - 1 : 0);
  if (!hold.avs) return Fail("avs = avs_fread_head %s", name);
  if (!f.close()) return Fail("fclose");
  const avs_header* avs = hold.avs;
  int* out[5] = {d1, d2, d3, d4, d5};
  for (int k = 0; k < 5; ++k)
    if (out[k]) *out[k] = k + 1 <= avs->ndim ? avs->dim[k + 1] : 0;
  if (type) {
    // type must have room for 11 bytes.
    const size_t n = strnlen(avs->data_type, 10);  // type names are at most 10 characters
    std::memcpy(type, avs->data_type, n);
    type[n] = 0;
  }
  if (!hold.release()) return Fail("io_avs_free");
  return 1;
}

int io_avs_read_4d(void* data, const char* type, double* out_scale, char** comment, int nx, int ny, int nz,
                   int nframe, int iz_start, int iz_end, int i4_start, int i4_end, const char* name, int zero,
                   int crunch, int chat) {
  static const char DIAG_UNIT[] = "avs-read";
  const int c = chat > 1 ? chat - 1 : 0;
  if (comment) *comment = nullptr;
  if (!name) return Fail("null file name");
  // Byte size of one destination element; zero means the requested type is unknown.
  const int osize = io_datatype_size(type);
  if (!osize) return Fail("unknown datatype '%s'", type ? type : "(null)");

  file_closer f;
  const char* kind = nullptr;
  f.fp = io_open_regular(name, &kind);
  if (!f.fp) return kind ? Fail("'%s' is %s, not a regular file", name, kind) : Fail("fopen '%s'", name);
  avs_holder hold;
  hold.avs = avs_fread_head(f.fp, name, c);
  if (!hold.avs) return Fail("avs = avs_fread_head %s", name);
  const avs_header* avs = hold.avs;

  const int f1 = avs->dim[1];
  const int f2 = avs->ndim >= 2 ? avs->dim[2] : 1;
  const int f3 = avs->ndim >= 3 ? avs->dim[3] : 1;
  const int f4 = avs->ndim >= 4 ? avs->dim[4] : 1;
  if (f1 != nx) return Fail("nx=%d nx_file=%d", nx, f1);
  // A ny of 0 or 1 matches a file without a second dimension, or with one of size 1.
  if ((ny > 1 ? ny : 1) != (f2 > 1 ? f2 : 1)) return Fail("ny=%d ny_file=%d", ny, f2);
  if (nframe != 0 && nframe != f4) return Fail("frame dimensions %d %d", nframe, f4);
  if (nz != 0 && nz != f3) return Fail("plane dimensions %d %d", nz, f3);
  if (avs->veclen != 1) return Fail("not scalar");
  // Frame and plane ranges are inclusive and must lie inside the file's dimensions.
  if (i4_start < 0 || i4_start > i4_end || i4_end >= f4) return Fail("frame (%d,%d) n4=%d", i4_start, i4_end, f4);
  if (iz_start < 0 || iz_start > iz_end || iz_end >= f3) return Fail("plane (%d,%d) nz=%d", iz_start, iz_end, f3);
  if (!data) return Fail("no destination");

  // Destination offsets below are products of these; keep the block within
  // what one read may fill.
  const int64_t plane = static_cast<int64_t>(nx) * (ny > 1 ? ny : 1);
  const int64_t P = static_cast<int64_t>(iz_end) - iz_start + 1;
  const int64_t F = static_cast<int64_t>(i4_end) - i4_start + 1;
  // Example: nx = ny = 128, 10 planes, 1 frame gives 163840 elements, well within the limit.
  if (plane > INT_MAX || P * F > INT_MAX || plane * P * F > INT_MAX) return Fail("block too large");
  char* dst = static_cast<char*>(data);

  int ok = 1;
  if (avs->filetype == 3) {
    // The header file is not needed further; each listed data file is opened in turn.
    if (!f.close()) return Fail("fclose");
    // One file per plane, or one per frame.
    auto read_one = [&](const char* file, void* to, int zs, int ze, int nzf) -> int {
      file_closer g;
      const char* kind_g = nullptr;
      g.fp = io_open_regular(file, &kind_g);
      if (!g.fp) return kind_g ? Fail("'%s' is %s, not a regular file", file, kind_g) : Fail("fopen '%s'", file);
      // skip is measured from the start of each data file.
      if (fseeko(g.fp, static_cast<off_t>(avs->skip), SEEK_SET) != 0) return Fail("fseek1 %d", avs->skip);
      if (!io_read_bin_4d(to, type, out_scale, nx, ny, nzf, zs, ze, 0, 0, g.fp, avs->data_type, zero, crunch,
                          avs->xdr, c))
        return Fail("io_read_bin_4d %s", file);
      if (!g.close()) return Fail("fclose");
      return 1;
    };
    // With fewer than two frames there is one file per plane, each holding a single plane, read
    // into consecutive plane slots of data.
    if (nframe < 2) {
      if (avs->nfile != f3) return Fail("not done");
      if (i4_start != 0 || i4_end != 0) return Fail("not done");
      for (int iz = iz_start; ok && iz <= iz_end; ++iz)
        ok = read_one(avs->filenames[iz], dst + (iz - iz_start) * plane * osize, 0, 0, 1);
    } else {
      // Otherwise there is one file per frame, each holding all planes, and the requested plane
      // range is taken from every file.
      if (avs->nfile != nframe) return Fail("nfile=%d n4=%d", avs->nfile, nframe);
      for (int i4 = i4_start; ok && i4 <= i4_end; ++i4)
        ok = read_one(avs->filenames[i4], dst + (i4 - i4_start) * P * plane * osize, iz_start, iz_end, f3);
    }
    if (!ok) return 0;
  } else {
    // ASCII and binary data live in the file named by the variable line; with neither type,
    // samples follow the form feeds in the header file itself.
    if (avs->filetype == 1 || avs->filetype == 2) {
      if (!f.close()) return Fail("fclose");
      const char* kind_f = nullptr;
      f.fp = io_open_regular(avs->file, &kind_f);
      if (!f.fp) return kind_f ? Fail("'%s' is %s, not a regular file", avs->file, kind_f) : Fail("fopen '%s'", avs->file);
    }
    if (avs->filetype == 1) {
      if (avs->skip) Warn("skip not implemented for ASCII data.");
      if (avs->xdr) Warn("xdr meaningless for ASCII data.");
      if (!io_read_asc_4d(data, type, out_scale, nx, ny, f3, iz_start, iz_end, i4_start, i4_end, f.fp,
                          avs->data_type, zero, crunch, c))
        return Fail("io_read_asc_4d %s", avs->file);
    } else {
      // Here skip counts from the current position, which is the start of the external file or the
      // byte after the form feeds.
      if (avs->skip && fseeko(f.fp, static_cast<off_t>(avs->skip), SEEK_CUR) != 0)
        return Fail("fseek1 %d", avs->skip);
      if (!io_read_bin_4d(data, type, out_scale, nx, ny, f3, iz_start, iz_end, i4_start, i4_end, f.fp,
                          avs->data_type, zero, crunch, avs->xdr, c))
        return Fail("io_read_bin_4d %s", avs->filetype == 2 ? avs->file : name);
    }
    if (!f.close()) return Fail("fclose");
  }

  if (comment && avs->comment) {
    *comment = tracked_copy(avs->comment, "*comment");
    if (!*comment) return Fail("*comment");
  }
  if (!hold.release()) return Fail("io_avs_free");
  return 1;
}
