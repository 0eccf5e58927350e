// Argument-pair text: lines of the form "key value" (key, a blank or tab,
// then the value), with comment lines starting with '#'. Geometry
// descriptions, description files and the ASCII part of matrix files all use
// it. An arg_list holds such a text split into lines; typed lookups read a
// value by key with one of three policies for a missing key.
//
// Missing-key modes of the typed lookups:
//   1    store the default silently
//   2    store the default and print a WARN line
//   else fail with "key <...> not found"
//
// A process-wide found table (100 flags, one per line number) remembers which
// lines a lookup found; arg_master(ap, "reset", 0) clears it and
// arg_master(ap, "extra", 0) reports the lines nobody asked for. Lines past
// the table (line number 100 and up) are never flagged and never reported.
//
// Every function prints a FAIL line (unit "sp,arg") and returns 0 / null on
// failure. A failed lookup leaves its destination unchanged unless a default
// was stored.
#pragma once

#include <cstddef>
#include <cstdio>

struct arg_list {
  int nline;       // number of lines
  int nchar;       // bound on line length, used to size read buffers
  char** line;     // the lines, NUL-terminated (null when nline is 0)
  int borrowed;    // 1: lines point into a caller's buffer and are not freed here
};

enum { arg_found_size = 100 };  // flags in the found table

// ---- construction (new list or null) ----
// Copies n strings as given.
arg_list* arg_create(const char* const* lines, int n, int chat);
// text holds nline rows of nchar bytes one after another (a character matrix
// taken column by column); each row must contain a NUL. Each line gets a
// newline appended.
arg_list* arg_create_from_longline(const char* text, int nline, int nchar, int chat);
// buf is a file image whose newlines were already turned into NULs, ending
// in two form feeds. The lines point into buf (borrowed): free the list
// before the buffer.
arg_list* arg_create_from_buffer(char* buf, long bsize, int chat);
// Reads lines from fp's current position until end of file or a form feed
// at the start of a line. Lines keep their newline.
arg_list* arg_read_fp(FILE* fp, int chat);
arg_list* arg_read_file(const char* name, int chat);
// Deep copy (never borrowed).
arg_list* arg_dup(const arg_list* ap);

// ---- lookups ----
// First line that begins with key followed by a space or tab (comments never
// match); sets that line's found flag. Null when there is none or when the
// line holds the key alone.
char* arg_get_line(const char* key, const arg_list* ap);

// The value's first whitespace-free word into dest, which holds ndest bytes
// including the NUL. A value (or default) that does not fit fails.
int arg_get_string_n(char* dest, size_t ndest, const char* key, const arg_list* ap, const char* def, int mode);
// The usual form: dest is a character array, whose size bounds the copy.
template <size_t N>
inline int arg_get_string(char (&dest)[N], const char* key, const arg_list* ap, const char* def, int mode) {
  return arg_get_string_n(dest, N, key, ap, def, mode);
}
int arg_get_int(int* dest, const char* key, const arg_list* ap, int def, int mode);
// Non-finite values (nan, inf) do not count as doubles.
int arg_get_double(double* dest, const char* key, const arg_list* ap, double def, int mode);
// n doubles (1 <= n <= 5) separated by blanks. A missing key in mode 1
// returns 0 without a message (the caller treats the key as absent).
int arg_get_doubles(double* dest, const char* key, const arg_list* ap, int n, int mode);
// Image and sinogram sizes: nx required; ny defaults to nx; with the nx and
// ny destinations given and mode 0, nb defaults to nx and na to ny,
// otherwise nb and na are required. Any destination may be null.
int arg_get_nxyba(int* nx, int* ny, int* nb, int* na, const arg_list* ap, int mode);

// ---- other ----
// The found table: action "reset", "found" (flag index), "extra" (report
// unflagged non-comment lines of ap and fail if any); null or any other
// action does nothing and succeeds.
int arg_master(const arg_list* ap, const char* action, int index);
// Writes every line (adding a newline where a line has none), then one empty
// line. A null list writes nothing.
void arg_print(FILE* fp, const arg_list* ap);
// Frees the lines (unless borrowed), the line array and the record. A null
// list is accepted.
int arg_free(arg_list* ap);
