// Diagnostic lines of every unit: FAIL and WARN on standard error, Note on
// standard output, EXIT on standard error followed by ending the process.
// Each line is "<KIND> <unit> <line>: <text>" and is flushed at once. Safe to
// call from worker threads (it only writes to the standard streams).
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

#define Fail(...) diag_fail(DIAG_UNIT, __LINE__, __VA_ARGS__)
#define Warn(...) diag_warn(DIAG_UNIT, __LINE__, __VA_ARGS__)
#define Note(...) diag_note(DIAG_UNIT, __LINE__, __VA_ARGS__)
#define Exit(...) diag_exit(DIAG_UNIT, __LINE__, __VA_ARGS__)
