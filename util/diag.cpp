#include "util/diag.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The kept first FAIL line of the call. The first thread to move the state
// from empty to writing owns the text until it publishes it as kept; the
// compiler's atomic builtins keep this free of any library.
enum { kept_empty = 0, kept_writing = 1, kept_set = 2 };
int kept_state = kept_empty;
char kept_text[512];

void keep_first(const char* unit, int line, const char* text) {
  int expected = kept_empty;
  if (!__atomic_compare_exchange_n(&kept_state, &expected, kept_writing, false, __ATOMIC_ACQUIRE,
                                   __ATOMIC_RELAXED))
    return;
  std::snprintf(kept_text, sizeof kept_text, "%s %d: %s", unit, line, text);
  for (char* c = kept_text; *c; ++c)   // its first line only
    if (*c == '\n') {
      *c = '\0';
      break;
    }
  __atomic_store_n(&kept_state, kept_set, __ATOMIC_RELEASE);
}

// Formats the text first and writes the whole line with one call, so lines
// from different threads do not interleave. Only the C library is used (a
// text too long for the stack buffer goes to malloc), so that the penalty
// library, which compiles this unit in, links from C without the C++ runtime.
void emit(FILE* stream, const char* kind, const char* unit, int line, const char* fmt, va_list ap,
          bool keep = false) {
  va_list copy;
  va_copy(copy, ap);
  char small[512];
  char* big = nullptr;
  const char* text = small;
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  if (n < 0) {
    small[0] = '\0';
  } else if (static_cast<size_t>(n) >= sizeof small) {
    // Without memory for the whole text the truncated one is printed.
    big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (big) {
      std::vsnprintf(big, static_cast<size_t>(n) + 1, fmt, copy);
      text = big;
    }
  }
  va_end(copy);
  std::fprintf(stream, "%s %s %d: %s\n", kind, unit, line, text);
  std::fflush(stream);
  if (keep) keep_first(unit, line, text);
  std::free(big);
}

}  // namespace

int diag_fail(const char* unit, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(stderr, "FAIL", unit, line, fmt, ap, true);
  va_end(ap);
  return 0;
}

void diag_fail_reset(void) { __atomic_store_n(&kept_state, kept_empty, __ATOMIC_RELEASE); }

const char* diag_fail_first(void) {
  return __atomic_load_n(&kept_state, __ATOMIC_ACQUIRE) == kept_set ? kept_text : "";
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
