#include "util/diag.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Formats the text first and writes the whole line with one call, so lines
// from different threads do not interleave.
void emit(FILE* stream, const char* kind, const char* unit, int line, const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) >= sizeof small) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, copy);
    text.resize(static_cast<size_t>(n));
  } else {
    text = n >= 0 ? small : "";
  }
  va_end(copy);
  std::fprintf(stream, "%s %s %d: %s\n", kind, unit, line, text.c_str());
  std::fflush(stream);
}

}  // namespace

int diag_fail(const char* unit, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(stderr, "FAIL", unit, line, fmt, ap);
  va_end(ap);
  return 0;
}

void diag_warn(const char* unit, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(stderr, "WARN", unit, line, fmt, ap);
  va_end(ap);
}

void diag_note(const char* unit, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(stdout, "Note", unit, line, fmt, ap);
  va_end(ap);
}

void diag_exit(const char* unit, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(stderr, "EXIT", unit, line, fmt, ap);
  va_end(ap);
  std::exit(-1);
}
