// Argument-pair text: construction of arg_list from its four sources,
// typed lookups by key, the found table, printing, copying and freeing.
#include "arg/arg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/univ/io_mem.h"
#include "util/diag.h"

// Unit name "sp,arg" for this file's diagnostics; the header gives it as the unit shown in every
// FAIL line.
static const char DIAG_UNIT[] = "sp,arg";

namespace {

// Which line numbers a lookup found since the last "reset".
unsigned char found_table[arg_found_size];

// A line as shown inside a message: without its trailing newline, so that
// every diagnostic stays on one line.
std::string shown(const char* line) {
  // A null line is shown as an empty string. Trailing newlines and carriage returns are stripped,
  // so "nx 128\r\n" is shown as "nx 128".
  std::string s(line ? line : "");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Empty record (no lines) from the tracked allocator.
arg_list* new_list(const char* name) {
  // Callers set nline and nchar themselves. The line and borrowed fields keep whatever the
  // allocator returns, and arg_free reads both of them.
  auto* ap = static_cast<arg_list*>(IO_MEM_ALLOC(1, sizeof(arg_list), name));
  if (!ap) Fail("io_mem_alloc(%d,%d)", 1, static_cast<int>(sizeof(arg_list)));
  return ap;
}

// Line pointer array of a record; on failure the record is freed.
bool new_lines(arg_list* ap, int n, const char* name) {
  // The failed result is stored in ap->line, so the arg_free below sees a null array and frees
  // only the record. Callers then just return null.
  ap->line = static_cast<char**>(IO_MEM_ALLOC(n, sizeof(char*), name));
  if (ap->line) return true;
  Fail("io_mem_alloc(%d,%d)", n, static_cast<int>(sizeof(char*)));
  arg_free(ap);
  return false;
}

// Copy of len bytes of src plus a NUL (and room for `extra` more bytes).
char* copy_line(const char* src, size_t len, size_t extra, const char* name) {
  // Allocates len + 1 + extra bytes; for example, len 5 with extra 1 gives 7. Only the first len +
  // 1 bytes are written here; the extra room is for the caller.
  const long n = static_cast<long>(len + 1 + extra);
  auto* p = static_cast<char*>(IO_MEM_ALLOC(n, 1, name));
  if (!p) {
    Fail("io_mem_alloc(%d,%d)", static_cast<int>(n), 1);
    return nullptr;
  }
  std::memcpy(p, src, len);
  p[len] = '\0';
  return p;
}

// Only a space or a tab ends a key. "nx\t128" matches key "nx", but "nx=128" does not.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Rest of the line after the key, or null when the key is missing.
const char* value_of(const char* key, const arg_list* ap, const char** line) {
  *line = arg_get_line(key, ap);
  // Points just past the key, at the separating blank. For "nx 128\n" and key "nx" it yields "
  // 128\n"; the parsers skip that leading white space themselves.
  return *line ? *line + std::strlen(key) : nullptr;
}

// "%d" semantics with a range check: leading white space, sign, digits.
bool parse_int(const char* s, int* out) {
  // errno is cleared first, so ERANGE can only come from this strtol call.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  // end == s means no digits were read. The INT bounds matter where long is wider than int.
  // Trailing text is ignored: "12abc" gives 12.
  if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// "%lf" semantics, finite values only; *next is set past the number.
bool parse_double(const char* s, double* out, const char** next) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  // strtod accepts "nan" and "inf", and returns HUGE_VAL for "1e999"; isfinite rejects all three.
  if (end == s || !std::isfinite(v)) return false;
  *out = v;
  // arg_get_doubles uses next to start the following number where this one ended.
  if (next) *next = end;
  return true;
}

// Missing-key policy shared by the scalar lookups: 1 = default stored (the
// caller stores it), 0 = failure.
bool missing_ok(const char* key, int mode) {
  // Modes 1 and 2 only report success. The caller stores the default and prints the mode-2 warning
  // itself.
  if (mode == 1 || mode == 2) return true;
  Fail("key <%s> not found", key);
  return false;
}

// ---- file image ----

// Walks the NUL-separated strings of a file image up to its two form feeds.
// With store null it counts lines and their longest length; otherwise it
// stores a pointer to each line in store (at most `room` of them).
bool walk_buffer(char* buf, long bsize, int* nline, int* nchar, char** store, int room) {
  // The first pass (store null) counts lines; the second stores pointers into an array sized by
  // that count. For the image "a 1\0#c\0\0b 2\0\f\f", both passes find 2 lines, and width is 3 + 2
  // = 5.
  long i = 0;
  int n = 0, width = 0;
  for (;;) {
    if (i >= bsize) return Fail("reached buffer end without finding a form-feed");
    const char c = buf[i];
    // Only a form feed at the start of a string stops the walk. A form feed inside a line stays
    // part of that line, because the walk jumps over whole strings.
    if (c == '\f') break;
    if (c == '\0') {
      ++i;
      continue;
    }
    const void* nul = std::memchr(buf + i, '\0', static_cast<size_t>(bsize - i));
    if (c == '#') {
      if (!nul) return Fail("comment without nul at end");
    } else {
      if (!nul) return store ? Fail("line without nul at end") : Fail("argument pair without nul at end");
      // Checked before the increment, so n cannot overflow.
      if (n == INT_MAX) return Fail("too many lines");
      if (store) {
        // Guards the second pass against finding more lines than the count sized the array for.
        if (n >= room) return Fail("nline bug");
        store[n] = buf + i;
      }
      ++n;
      const long len = static_cast<const char*>(nul) - (buf + i);
      // Width keeps the longest line length plus 2, clamped to INT_MAX.
      width = static_cast<int>(std::min<long>(std::max<long>(width, len + 2), INT_MAX));
    }
    // Continues just past this string's NUL; a run of NULs (empty lines) is skipped one byte at a
    // time above.
    i = static_cast<const char*>(nul) - buf + 1;
  }
  // The first form feed must be followed, inside bsize, by a second one.
  if (i + 1 >= bsize || buf[i + 1] != '\f') return Fail("need two form-feeds");
  *nline = n;
  *nchar = width;
  return true;
}

// ---- file ----

// Counting pass of arg_read_fp: lines that are neither empty nor comments,
// and the longest of them (without newline).
bool count_file(FILE* fp, int* nline, long* longest) {
  // First pass of arg_read_fp. A form feed or EOF where a line would start ends the text. Both a
  // comment and a counted line must end in a newline, or the count fails.
  int n = 0;
  long width = 0;
  for (;;) {
    int c = std::getc(fp);
    if (c == EOF || c == '\f') break;
    if (c == '\0' || c == '\n') continue;
    if (c == '#') {
      while ((c = std::getc(fp)) != EOF && c != '\n') {
      }
      if (c == EOF) {
        Fail("unexpected end-of-file");
        return Fail("skip comment?");
      }
      continue;
    }
    // len starts at 1 for the character already read. "nx 128\n" counts 6, without its newline.
    long len = 1;
    while ((c = std::getc(fp)) != EOF && c != '\n') ++len;
    if (c == EOF) return Fail("unexpected end-of-file");
    if (n == INT_MAX) return Fail("too many lines");
    ++n;
    width = std::max(width, len);
  }
  *nline = n;
  *longest = width;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- construction

arg_list* arg_create(const char* const* lines, int n, int chat) {
  // n == 0 accepts a null array; a negative n, or a positive n with no array, fails.
  if (n < 0 || (n > 0 && !lines)) {
    Fail("bad line array: n=%d", n);
    return nullptr;
  }
  arg_list* ap = new_list("ap");
  if (!ap) return nullptr;
  ap->nline = n;
  if (n == 0) return ap;
  if (!new_lines(ap, n, "ap->line")) return nullptr;
  size_t longest = 0;
  for (int ii = 0; ii < n; ++ii) {
    // A null entry becomes an empty line, which no key can match.
    const char* src = lines[ii] ? lines[ii] : "";
    const size_t len = std::strlen(src);
    if (!(ap->line[ii] = copy_line(src, len, 0, "ap->line[ii]"))) {
      arg_free(ap);
      return nullptr;
    }
    longest = std::max(longest, len);
  }
  // Lines are copied as given, with no newline added. nchar is the longest length, clamped to
  // INT_MAX.
  ap->nchar = static_cast<int>(std::min<size_t>(longest, INT_MAX));
  if (chat >= 2) Note("max line length: %d", ap->nchar);
  return ap;
}

// Row ii starts at byte ii * nchar; with nchar 80, row 2 starts at byte 160.
arg_list* arg_create_from_longline(const char* text, int nline, int nchar, int chat) {
  if (nline < 0 || nchar < 0 || (nline > 0 && !text)) {
    Fail("bad text: nline=%d nchar=%d", nline, nchar);
    return nullptr;
  }
  arg_list* ap = new_list("ap");
  if (!ap) return nullptr;
  ap->nline = nline;
  if (nline == 0) return ap;
  if (!new_lines(ap, nline, "ap->line")) return nullptr;
  int longest = 0;
  for (int ii = 0; ii < nline; ++ii) {
    // nchar + 2 bytes: the row, then room for the newline and the NUL.
    char* row = copy_line(text + static_cast<size_t>(ii) * static_cast<size_t>(nchar), static_cast<size_t>(nchar), 1,
                          "ap->line[ii]");
    // copy_line with extra 1 gives nchar + 2 bytes, so the newline and NUL written below stay
    // inside the copy.
    if (!row) {
      arg_free(ap);
      return nullptr;
    }
    ap->line[ii] = row;
    const int len = static_cast<int>(std::strlen(row));
    // len >= nchar means the row had no NUL inside its nchar bytes. So a line holds at most nchar
    // - 1 characters, and row[len + 1] is within bounds.
    if (len >= nchar) {
      Fail("len=%d nchar=%d line='%s'", len, nchar, row);
      arg_free(ap);
      return nullptr;
    }
    row[len] = '\n';
    row[len + 1] = '\0';
    longest = std::max(longest, len);
  }
  // The bound excludes the appended newline. A row "nx 128" becomes "nx 128\n" with nchar 6, which
  // arg_dup's check allows for.
  ap->nchar = longest;
  if (chat >= 2) Note("max line length: %d", ap->nchar);
  return ap;
}

arg_list* arg_create_from_buffer(char* buf, long bsize, int chat) {
  // A null buffer with bsize 0 passes this test; walk_buffer then fails at once, finding no form
  // feed.
  if ((!buf && bsize != 0) || bsize < 0) {
    Fail("null buffer");
    return nullptr;
  }
  int nline = 0, nchar = 0;
  if (!walk_buffer(buf, bsize, &nline, &nchar, nullptr, 0)) {
    Fail("arg_buffer_count");
    return nullptr;
  }
  // Raised to at least 1, for an image with no lines.
  nchar = std::max(nchar, 1);
  if (chat) Note("nline = %d, nchar = %d", nline, nchar);

  arg_list* ap = new_list("ap");
  if (!ap) return nullptr;
  ap->nline = nline;
  ap->nchar = nchar;
  // Set before the second walk fills ap->line with pointers into buf. Any arg_free after that then
  // frees only the array, never buf's bytes.
  ap->borrowed = 1;
  if (nline == 0) return ap;
  if (!new_lines(ap, nline, "ap->line")) return nullptr;
  int stored = 0, width = 0;
  bool ok = walk_buffer(buf, bsize, &stored, &width, ap->line, nline);
  // A different count on the second walk means the buffer differs from what the first walk saw.
  if (ok && stored != nline) ok = Fail("nline bug");
  if (!ok) {
    Fail("arg_buffer_set_ptr");
    arg_free(ap);
    return nullptr;
  }
  return ap;
}

arg_list* arg_read_fp(FILE* fp, int chat) {
  if (!fp) {
    Fail("null file");
    return nullptr;
  }
  // Both passes start where the caller left the file.
  const long origin = std::ftell(fp);
  if (origin < 0) {
    Fail("ftell");
    return nullptr;
  }
  int nline = 0;
  long longest = 0;
  if (!count_file(fp, &nline, &longest)) return nullptr;
  // Keeps nchar = longest + 1, and the buffer of nchar + 2 bytes, within int.
  if (longest > INT_MAX - 3) {
    Fail("line too long: %ld", longest);
    return nullptr;
  }
  // One byte is added for the newline: longest 6 gives nchar 7 and a 9-byte buffer.
  const int nchar = static_cast<int>(std::max(1L, longest + 1));
  if (chat) Note("%d arguments", nline);

  arg_list* ap = new_list("ap");
  if (!ap) return nullptr;
  ap->nchar = nchar;
  if (nline == 0) {
    Warn("empty ?");
    return ap;
  }
  if (!new_lines(ap, nline, "ap->line")) return nullptr;
  if (std::fseek(fp, origin, SEEK_SET)) {
    Fail("fseek");
    arg_free(ap);
    return nullptr;
  }

  std::vector<char> buf(static_cast<size_t>(nchar) + 2);
  int n_arg_got = 0;
  // Lowers nline to the lines already copied, so arg_free frees only filled entries. The argument
  // (Fail's result) is ignored.
  auto fail = [&](int) {
    ap->nline = n_arg_got;  // free only what was read
    arg_free(ap);
    return nullptr;
  };
  for (;;) {
    const int c = std::getc(fp);
    if (c == EOF || c == '\f') break;
    if (c == '\0' || c == '\n') continue;
    if (c == '#') {
      int d;
      while ((d = std::getc(fp)) != EOF && d != '\n') {
      }
      continue;
    }
    // More lines than the count found means the file changed between the passes.
    if (n_arg_got >= nline) return fail(Fail("too many arguments %d", n_arg_got));
    // The whole line, newline included; it must fit the bound of the count.
    size_t len = 0;
    int d = c;
    for (;;) {
      // Keeps one byte free for the NUL. The longest line plus its newline (nchar bytes) always
      // fits.
      if (len + 1 >= buf.size()) return fail(Fail("read line failed at %d", n_arg_got));
      buf[len++] = static_cast<char>(d);
      if (d == '\n') break;
      if ((d = std::getc(fp)) == EOF) return fail(Fail("read line failed at %d", n_arg_got));
    }
    buf[len] = '\0';
    // The copy keeps the newline.
    if (!(ap->line[n_arg_got] = copy_line(buf.data(), len, 0, "ap->line[n_arg_got]"))) return fail(0);
    ++n_arg_got;
  }
  if (n_arg_got != nline) return fail(Fail("wrong number of arguments"));
  // Set only here because the fail lambda relies on n_arg_got during the read.
  ap->nline = nline;
  return ap;
}

arg_list* arg_read_file(const char* name, int chat) {
  // Opened in binary mode, so carriage returns stay in the lines. A null name fails like a failed
  // open.
  FILE* fp = name ? std::fopen(name, "rb") : nullptr;
  if (!fp) {
    Fail("fopen '%s'", name ? name : "");
    return nullptr;
  }
  // The reader gets one chat level less.
  arg_list* ap = arg_read_fp(fp, std::max(chat - 1, 0));
  if (!ap) Fail("ap = arg_read_fp %s", name);
  // The file is closed even when reading failed. A close failure discards a list that was read
  // successfully.
  if (std::fclose(fp)) {
    Fail("fclose");
    arg_free(ap);
    return nullptr;
  }
  return ap;
}

arg_list* arg_dup(const arg_list* ap) {
  if (!ap) {
    Fail("null list");
    return nullptr;
  }
  arg_list* ao = new_list("ao");
  if (!ao) return nullptr;
  ao->nline = ap->nline;
  if (ap->nline <= 0 || !ap->line) {
    ao->nline = 0;
    ao->nchar = ap->nchar;
    return ao;
  }
  // Each line is checked against the source's bound, then deep-copied.
  if (!new_lines(ao, ap->nline, "ao->line")) return nullptr;
  // A list made from a character matrix counts its bound without the newline
  // appended to every line, so a line of exactly nchar characters plus that
  // newline fits; the check and the comparison of the bounds allow for it.
  size_t longest = 0;
  bool longest_has_newline = false;
  for (int ii = 0; ii < ap->nline; ++ii) {
    const size_t len = std::strlen(ap->line[ii]);
    const bool newline = len > 0 && ap->line[ii][len - 1] == '\n';
    // The length is compared without a trailing newline. A negative nchar counts as 0.
    if (len - (newline ? 1 : 0) > static_cast<size_t>(std::max(ap->nchar, 0)))
      Warn("len=%d nchar=%d", static_cast<int>(len), ap->nchar);
    if (!(ao->line[ii] = copy_line(ap->line[ii], len, 0, "ao->line[ii]"))) {
      arg_free(ao);
      return nullptr;
    }
    // Records whether the longest line ends in a newline; on equal lengths, one with a newline
    // wins.
    if (len > longest || (len == longest && newline)) longest_has_newline = newline;
    longest = std::max(longest, len);
  }
  ao->nchar = static_cast<int>(std::min<size_t>(longest, INT_MAX));
  // For example, source nchar 6 and longest copy "nx 128\n" (7) give 7 = 6 + 1, which is not
  // reported.
  const bool newline_only = longest_has_newline && ao->nchar == ap->nchar + 1;
  if (ao->nchar != ap->nchar && !newline_only) Warn("nchar_in=%d nchar_out=%d", ap->nchar, ao->nchar);
  return ao;
}

// ---------------------------------------------------------------- lookups

char* arg_get_line(const char* key, const arg_list* ap) {
  // A null or empty key, or a list without lines, finds nothing and prints nothing.
  if (!key || !*key || !ap || !ap->line) return nullptr;
  const size_t klen = std::strlen(key);
  for (int ii = 0; ii < ap->nline; ++ii) {
    char* line = ap->line[ii];
    // A prefix match alone is not enough: key "nx" reaches line "nxy 3", sees 'y' and moves on.
    if (!line || line[0] == '#' || std::strncmp(line, key, klen) != 0) continue;
    const char next = line[klen];
    if (is_blank(next)) {
      if (ii < arg_found_size) found_table[ii] = 1;
      return line;
    }
    // The key alone (perhaps with its newline) has no value.
    if (next == '\0' || next == '\n' || next == '\r') {
      Fail("no value in line %s", shown(line).c_str());
      return nullptr;
    }
  }
  return nullptr;
}

// The result is 1 or 0; dest is written only on success.
int arg_get_string_n(char* dest, size_t ndest, const char* key, const arg_list* ap, const char* def, int mode) {
  if (!dest || ndest == 0 || !key) return Fail("null destination or key");
  const char* line;
  const char* v = value_of(key, ap, &line);
  if (!v) {
    if (!missing_ok(key, mode)) return 0;
    if (!def) return Fail("null default for %s", key);
    // The default must fit in ndest - 1 characters, the same as a found value.
    if (std::strlen(def) >= ndest) return Fail("default for %s longer than %d", key, static_cast<int>(ndest) - 1);
    std::strcpy(dest, def);
    if (mode == 2) Warn("For %s using default <%s>", key, def);
    return 1;
  }
  while (*v && std::isspace(static_cast<unsigned char>(*v))) ++v;
  size_t len = 0;
  while (v[len] && !std::isspace(static_cast<unsigned char>(v[len]))) ++len;
  if (len == 0) return Fail("no string in <%s>", shown(line).c_str());
  if (len >= ndest) return Fail("value of %s longer than %d", key, static_cast<int>(ndest) - 1);
  std::memcpy(dest, v, len);
  dest[len] = '\0';
  return 1;
}

int arg_get_int(int* dest, const char* key, const arg_list* ap, int def, int mode) {
  if (!dest || !key) return Fail("null destination or key");
  const char* line;
  const char* v = value_of(key, ap, &line);
  if (!v) {
    if (!missing_ok(key, mode)) return 0;
    *dest = def;
    if (mode == 2) Warn("For %s using default %d", key, def);
    return 1;
  }
  // parse_int writes dest only on success, so a bad value leaves it unchanged.
  if (!parse_int(v, dest)) return Fail("no int in <%s>", shown(line).c_str());
  return 1;
}

int arg_get_double(double* dest, const char* key, const arg_list* ap, double def, int mode) {
  if (!dest || !key) return Fail("null destination or key");
  const char* line;
  const char* v = value_of(key, ap, &line);
  if (!v) {
    if (!missing_ok(key, mode)) return 0;
    *dest = def;
    if (mode == 2) Warn("For %s using default %g", key, def);
    return 1;
  }
  // The value is validated the same way as in parse_double, so "nan" fails here.
  if (!parse_double(v, dest, nullptr)) return Fail("no double in '%s'", shown(line).c_str());
  return 1;
}

int arg_get_doubles(double* dest, const char* key, const arg_list* ap, int n, int mode) {
  if (n < 1 || n > 5) return Fail("ndouble %d not implemented", n);
  if (!dest || !key) return Fail("null destination or key");
  const char* line;
  const char* v = value_of(key, ap, &line);
  if (!v) {
    // Only mode 1 is silent here; mode 2 fails like any other mode, unlike the scalar lookups.
    if (mode == 1) return 0;
    return Fail("key <%s> not found", key);
  }
  // Values are parsed into got first, so a partial parse leaves dest untouched.
  double got[5];
  for (int k = 0; k < n; ++k)
    if (!parse_double(v, &got[k], &v)) return Fail("not %d doubles in <%s>", n, shown(line).c_str());
  std::copy(got, got + n, dest);
  return 1;
}

int arg_get_nxyba(int* nx, int* ny, int* nb, int* na, const arg_list* ap, int mode) {
  int vnx = 0, vny = 0, vnb = 0, vna = 0;
  // nx has no default (mode 0).
  if (!arg_get_int(&vnx, "nx", ap, 0, 0)) return Fail("get nx");
  // ny silently defaults to nx.
  if (!arg_get_int(&vny, "ny", ap, vnx, 1)) return Fail("get ny");
  // nb and na default silently only when both nx and ny destinations exist and mode is 0;
  // otherwise a missing nb or na fails.
  const int nb_mode = (nx && ny && mode == 0) ? 1 : 0;
  if (!arg_get_int(&vnb, "nb", ap, vnx, nb_mode)) return Fail("get nb");
  if (!arg_get_int(&vna, "na", ap, vny, nb_mode)) return Fail("get na");
  // Destinations are written only after all four lookups succeed.
  if (nx) *nx = vnx;
  if (ny) *ny = vny;
  if (nb) *nb = vnb;
  if (na) *na = vna;
  return 1;
}

// ---------------------------------------------------------------- other

int arg_master(const arg_list* ap, const char* action, int index) {
  if (!action) return 1;
  if (!std::strcmp(action, "reset")) {
    // Clears every flag, for all lists, since the table is shared.
    std::fill(std::begin(found_table), std::end(found_table), 0);
    return 1;
  }
  if (!std::strcmp(action, "found")) {
    if (index < 0 || index >= arg_found_size) return Fail("too many arguments?");
    found_table[index] = 1;
    return 1;
  }
  if (!std::strcmp(action, "extra")) {
    if (!ap || !ap->line) return 1;
    int extra = 0;
    // Lines past the table cannot be flagged, so they are taken as used.
    const int n = std::min(ap->nline, static_cast<int>(arg_found_size));
    for (int ii = 0; ii < n; ++ii) {
      const char c = ap->line[ii] ? ap->line[ii][0] : '\0';
      // Skips flagged lines, comments, empty lines and null entries.
      if (found_table[ii] || c == '#' || c == '\n' || c == '\r' || c == '\0') continue;
      Warn("unknown: line[%d] = %s", ii, shown(ap->line[ii]).c_str());
      extra = 1;
    }
    if (extra) return Fail("extra argument(s), see above");
    return 1;
  }
  // An unknown action succeeds without doing anything.
  return 1;
}

void arg_print(FILE* fp, const arg_list* ap) {
  if (!fp || !ap) return;
  for (int ii = 0; ap->line && ii < ap->nline; ++ii) {
    const char* line = ap->line[ii] ? ap->line[ii] : "";
    std::fputs(line, fp);
    // Lines from arg_create may lack a newline, so one is added.
    if (!std::strchr(line, '\n')) std::fputc('\n', fp);
  }
  // An empty line ends the text; the stream is then flushed.
  std::fputc('\n', fp);
  std::fflush(fp);
}

int arg_free(arg_list* ap) {
  if (!ap) return 1;
  int ok = 1;
  if (ap->line) {
    // Borrowed lines belong to the caller's buffer, so only the array and the record are freed.
    if (!ap->borrowed)
      for (int n = 0; n < ap->nline; ++n)
        if (ap->line[n] && !IO_MEM_FREE(ap->line[n], "ap->line[n]")) ok = Fail("io_mem_free");
    if (!IO_MEM_FREE(ap->line, "ap->line")) ok = Fail("io_mem_free");
  }
  if (!IO_MEM_FREE(ap, "ap")) ok = Fail("io_mem_free");
  return ok;
}
