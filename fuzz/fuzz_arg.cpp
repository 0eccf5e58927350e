// Fuzz harness of the argument-pair text. The input is read by every
// constructor: as a file (from a stream), as the text part of a matrix file
// image (newlines turned into NULs, ending in two form feeds), as the
// columns of a character matrix (the first byte picks the column height)
// and as a list of strings. Each list then answers the typed lookups of
// the keys the readers use, is duplicated, printed and checked for
// unknown lines.
#include <memory>

#include "arg/arg.h"
#include "fuzz/fuzz_common.h"
#include "sparse/sp_matrix.h"

namespace {

void lookups(const arg_list* ap) {
  static const char* const keys[] = {"nx", "ny", "nb", "na", "system", "support", "version", "stretch", "psf",
                                     "file", "orbit", ""};
  arg_master(ap, "reset", 0);
  for (const char* key : keys) {
    int i = 0;
    double d[5] = {0, 0, 0, 0, 0};
    char small[8], big[256];
    arg_get_line(key, ap);
    arg_get_int(&i, key, ap, 7, 1);
    arg_get_int(&i, key, ap, 7, 2);
    arg_get_int(&i, key, ap, 7, 0);
    arg_get_double(d, key, ap, 0.5, 2);
    for (int n = 0; n <= 6; ++n) arg_get_doubles(d, key, ap, n, n % 2);
    arg_get_string(small, key, ap, "default", 2);
    arg_get_string(big, key, ap, "d", 0);
  }
  int nx, ny, nb, na;
  for (int mode : {0, 1, -1}) arg_get_nxyba(&nx, &ny, &nb, &na, ap, mode);
  arg_get_nxyba(&nx, nullptr, &nb, nullptr, ap, 0);
  arg_master(ap, "found", ap->nline);
  arg_master(ap, "extra", 0);

  arg_list* copy = arg_dup(ap);
  if (FILE* sink = std::fopen("/dev/null", "w")) {
    arg_print(sink, ap);
    arg_print(sink, copy);
    std::fclose(sink);
  }
  arg_free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::InScratch in_scratch;
  fz::TrackedBalance balance;
  const char* text = reinterpret_cast<const char*>(data);

  // From a file: the reader counts, rewinds and reads again.
  if (FILE* fp = fmemopen(const_cast<char*>(text), size, "rb")) {
    arg_list* ap = arg_read_fp(fp, 0);
    std::fclose(fp);
    if (ap) lookups(ap);
    arg_free(ap);
  }

  // As the text part of a matrix file image (the lines point into it).
  if (size > 0) {
    std::unique_ptr<char[]> buf(new char[size]);
    std::memcpy(buf.get(), text, size);
    if (sp_buffer_nl_nul_ff(reinterpret_cast<uint8_t*>(buf.get()), int64_t(size))) {
      arg_list* ap = arg_create_from_buffer(buf.get(), long(size), 0);
      if (ap) lookups(ap);
      arg_free(ap);
    }
  }

  // As a character matrix taken column by column.
  if (size > 1) {
    const int nchar = 1 + data[0] % 40;
    const int nline = int((size - 1) / size_t(nchar));
    arg_list* ap = arg_create_from_longline(text + 1, nline, nchar, 0);
    if (ap) lookups(ap);
    arg_free(ap);
  }

  // As a list of strings, one per input line.
  std::vector<std::string> lines;
  for (size_t at = 0; at <= size;) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    lines.emplace_back(text + at, end - at);
    at = end + 1;
  }
  std::vector<const char*> p;
  for (const std::string& s : lines) p.push_back(s.c_str());
  arg_list* ap = arg_create(p.data(), int(p.size()), 0);
  if (ap) lookups(ap);
  arg_free(ap);
  return 0;
}
