// Diagnostic lines of every unit: FAIL and WARN on standard error, Note on
// standard output, EXIT on standard error followed by ending the process.
// Each line is "<KIND> <unit> <line>: <text>" and is flushed at once. Safe to
// call from worker threads (it writes to the standard streams and keeps the
// first FAIL line of a call, below).
//
// A unit names itself once, then reports through the macros, which add the
// source line:
//   static const char DIAG_UNIT[] = "sp,read";
//   if (!ok) return Fail("too short for header");
#pragma once

#include <cstdarg>

// Each returns 0 so that a failing function can `return Fail(...)`.
int diag_fail(const char* unit, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void diag_warn(const char* unit, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void diag_note(const char* unit, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void diag_exit(const char* unit, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The first FAIL line of a call, for the caller's error message: a gateway
// calls diag_fail_reset() when a call starts; diag_fail_first() then gives
// "<unit> <line>: <text>" of the first FAIL line printed since, from any
// thread, or "" when there was none. The failure that comes first is the
// innermost cause, since every caller adds its own line after it.
void diag_fail_reset(void);
const char* diag_fail_first(void);

#define Fail(...) diag_fail(DIAG_UNIT, __LINE__, __VA_ARGS__)
#define Warn(...) diag_warn(DIAG_UNIT, __LINE__, __VA_ARGS__)
#define Note(...) diag_note(DIAG_UNIT, __LINE__, __VA_ARGS__)
#define Exit(...) diag_exit(DIAG_UNIT, __LINE__, __VA_ARGS__)
