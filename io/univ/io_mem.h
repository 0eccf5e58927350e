// Tracked memory. Every block carries a header recording where it was
// allocated (source unit, line, a short name) and its size; a process-wide
// registry lists the live blocks (at most io_mem_list_size), counts
// allocations and frees and keeps the bytes in use and their peak. Freeing a
// pointer the registry does not know is reported, never passed to the C
// library. One mutex serialises every action, so worker threads may
// allocate and free too. Messages name the unit "io,alloc".
//
// In a source unit that defines DIAG_UNIT, the macros pass the unit and line:
//   float* w = static_cast<float*>(IO_MEM_ALLOC(n, sizeof(float), "work"));
//   if (!w) return Fail("io_mem_alloc(%d,%d)", n, (int)sizeof(float));
//   if (!IO_MEM_FREE(w, "work")) return Fail("io_mem_free");
#pragma once

#include <cstddef>

enum {
  io_mem_list_size = 512,  // live blocks the registry can hold
  io_mem_head_size = 128,  // header bytes before each caller pointer (a multiple of 16)
  io_mem_align = 16,       // alignment of every caller pointer
};

// n*size zero bytes, or null after a FAIL line (n*size <= 0, full registry,
// overflow, out of memory). The registry is unchanged by a failed request.
void* io_mem_alloc(long n, long size, const char* file, int line, const char* name);
// Status. file, line and name identify the caller in messages.
int io_mem_free(void* ptr, const char* file, int line, const char* name);
// Reports on standard output: the usage line; "print" adds one line per live block.
int io_mem_usage(const char* file, int line);
int io_mem_print(const char* file, int line);
// Describes one pointer (ends the process if it is not a live tracked
// block), or, with a null ptr, checks the magic words of every live header.
int io_mem_info(void* ptr, const char* file, int line, const char* name);
// The registry's own chat level (0 at start).
int io_mem_chat(int level);
// The entry behind all of the above: action "alloc" (result in *pptr),
// "free", "print", "usage", "info", "chat" (level in n).
int io_mem_master(void** pptr, void* ptr, const char* action, long n, long size, const char* file, int line,
                  const char* name);

// Where the caller's pointer goes in an underlying block of
// nbytes + io_mem_head_size + 8 bytes: io_mem_head_size bytes after the
// header, which starts at the block, or 8 bytes into it (*shifted = 1) when
// that is needed to align the caller's pointer to io_mem_align.
char* io_mem_place(char* block, int* shifted);

// The usage report line ("Mem <file> <line>: in_use=... alloc=... free=...")
// for the given counts, as io_mem_usage prints it.
void io_mem_usage_text(char* out, size_t nout, const char* file, int line, long in_use, long peak, long nalloc,
                       long nfree, long live);

// Counters of the registry, for checks and tests.
struct io_mem_stats {
  long live;      // blocks in the list
  long nalloc;    // allocations so far
  long nfree;     // frees so far
  long in_use;    // bytes in use
  long peak;      // peak of bytes in use
};
io_mem_stats io_mem_get_stats();

// Plain zero-filled allocation for short-lived scratch arrays (not tracked).
// Null after FAIL "calloc(%d,%d) problem" (unit "sp,arg").
void* vx_calloc(long n, long size);
int vx_free(void* ptr);  // releases a vx_calloc block; returns 1

#define IO_MEM_ALLOC(n, size, name) io_mem_alloc((n), (size), DIAG_UNIT, __LINE__, (name))
#define IO_MEM_FREE(ptr, name) io_mem_free((ptr), DIAG_UNIT, __LINE__, (name))
