// Tracked memory: a header before every block and one process-wide registry
// of the live blocks, guarded by one mutex on every action.
#include "io/univ/io_mem.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "util/diag.h"

// Unit name carried by the messages of this file.
static const char DIAG_UNIT[] = "io,alloc";

namespace {

// Eight words copied into every new header and compared with memcmp by magic_ok; a header whose
// words differ is printed and reported as corrupted.
constexpr int32_t kMagic[8] = {17, 18, 19, 20, 21, 22, 23, 24};
// Every underlying block is requested kShift bytes larger so that the shift fits, and do_free
// steps back by kShift again when shifted is 1.
constexpr long kShift = 8;  // bytes the header may move into the block for alignment

// Header placed immediately before the caller's pointer.
struct mem_head {
  // With 8-byte pointers the fields take 32+32+32+4+4+8+8 = 120 bytes, which pad raises to
  // io_mem_head_size; the static_assert below stops the build if the sizes differ.
  int32_t magic[8];
  char name[32];   // allocation name, at most 31 characters
  char file[32];   // source unit, at most 31 characters
  int32_t line;
  int32_t shifted;  // 1: the header starts kShift bytes into the underlying block
  int64_t nbytes;   // bytes requested
  // Compared with the pointer given to do_free and do_info after find has matched the header
  // address.
  void* pointer;    // the caller's pointer, for checking
  char pad[io_mem_head_size - 120];  // keeps the header a multiple of the alignment
};
static_assert(sizeof(mem_head) == io_mem_head_size, "header size");
static_assert(io_mem_head_size % io_mem_align == 0, "header keeps the caller's pointer aligned");

// One instance serves the whole process: list holds the header addresses of the live blocks in
// allocation order, live counts its used slots, and every field is touched only while mutex is
// held, in io_mem_master or io_mem_get_stats.
struct registry {
  std::mutex mutex;
  bool started = false;
  mem_head* list[io_mem_list_size] = {};
  long live = 0;
  long nalloc = 0;
  long nfree = 0;
  // Sum of nbytes over the live blocks; peak is the highest value it has reached, and do_free
  // refuses to let nfree reach past nalloc.
  long in_use = 0;
  long peak = 0;
  // Above 0, each allocation and free is noted and a freed header is checked and printed; above 1,
  // each new header is printed as well.
  int chat = 0;
};

registry& reg() {
  // A function-local static is built on first use, and C++ makes that first construction safe when
  // threads race to it.
  static registry r;
  return r;
}

void copy_label(char* dest, const char* src) {
  // snprintf cuts the text to 31 characters and always writes the terminator, so every label fits
  // its 32-byte field.
  std::snprintf(dest, 32, "%s", src);
}

void print_header(FILE* fp, const mem_head* h) {
  std::fprintf(fp, "Header file=%s line=%d name=%s n=%ld ptr=%ld\n", h->file, h->line, h->name,
               static_cast<long>(h->nbytes), static_cast<long>(reinterpret_cast<intptr_t>(h->pointer)));
  std::fflush(fp);
}

int magic_ok(const mem_head* h) {
  return std::memcmp(h->magic, kMagic, sizeof kMagic) == 0;
}

int check_header(const mem_head* h) {
  // Returns 1 for an intact header; a damaged one is printed first, so the message shows what its
  // words now hold, and Fail's status is returned.
  if (magic_ok(h)) return 1;
  print_header(stdout, h);
  return Fail("corrupted header");
}

// Position in the list of the block whose caller pointer is ptr, or -1.
// Compares addresses only: the memory before an unknown pointer is never read.
long find(const registry& r, const void* ptr) {
  // Every list entry is the caller pointer minus io_mem_head_size, so one subtraction here lets a
  // plain address comparison find the block.
  const uintptr_t head = reinterpret_cast<uintptr_t>(ptr) - io_mem_head_size;
  for (long i = 0; i < r.live; ++i)
    if (reinterpret_cast<uintptr_t>(r.list[i]) == head) return i;
  return -1;
}

void print_report(const registry& r, const char* file, int line) {
  char text[256];
  // The report line is formatted into 256 bytes; anything longer is cut there.
  io_mem_usage_text(text, sizeof text, file, line, r.in_use, r.peak, r.nalloc, r.nfree, r.live);
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void print_list(const registry& r) {
  for (long i = 0; i < r.live; ++i) {
    std::printf("Extra! %2d ", static_cast<int>(i));
    print_header(stdout, r.list[i]);
  }
}

int do_alloc(registry& r, void** pptr, long n, long size, const char* file, int line, const char* name) {
  long nbytes = 0;
  // nbytes holds a usable product only when overflow is false, which is why the messages print -1
  // or 0 in its place otherwise.
  const bool overflow = __builtin_mul_overflow(n, size, &nbytes);
  if (r.chat > 0) Note("allocating %ld at %s %d", overflow ? -1L : nbytes, file ? file : "null", line);
  // Testing each factor rejects pairs whose product looks valid, such as -4 * -8 = 32.
  if (n <= 0 || size <= 0) return Fail("allocating nonpositive %ld bytes?", overflow ? 0L : nbytes);
  // The limit keeps nbytes + io_mem_head_size + kShift, the calloc size below, within long.
  if (overflow || nbytes > LONG_MAX - io_mem_head_size - kShift)
    return Fail("allocating too many bytes: %ld * %ld", n, size);
  // Checked before calloc, so a full list fails without allocating; the report and the list show
  // which blocks hold the io_mem_list_size slots.
  if (r.live >= io_mem_list_size) {
    print_report(r, file, line);
    print_list(r);
    return Fail("bug: need longer list or memory leak");
  }

  // calloc zeroes the whole block, header area included. For n = 1000 and size = 8, nbytes is 8000
  // and the request is 8000 + 128 + 8 = 8136 bytes.
  char* block = static_cast<char*>(std::calloc(static_cast<size_t>(nbytes + io_mem_head_size + kShift), 1));
  if (!block) {
    Warn("calloc %ld %ld", n, size);
    // The live blocks are listed on stderr to show what holds the memory; the registry is left
    // unchanged.
    for (long i = 0; i < r.live; ++i) {
      const mem_head* h = r.list[i];
      std::fprintf(stderr, "file=%s line=%d n=%ld name=%s\n", h->file, h->line, static_cast<long>(h->nbytes), h->name);
    }
    Warn("in_use = %gMB\n", r.in_use / 1048576.);
    return Fail("calloc(%ld bytes) failed", nbytes + io_mem_head_size + kShift);
  }

  int shifted = 0;
  // The header sits at user - io_mem_head_size, the very address find later looks for.
  char* user = io_mem_place(block, &shifted);
  mem_head* h = reinterpret_cast<mem_head*>(user - io_mem_head_size);
  r.list[r.live++] = h;
  std::memcpy(h->magic, kMagic, sizeof kMagic);
  copy_label(h->name, name ? name : "null");
  copy_label(h->file, file ? file : "null");
  h->line = line;
  h->shifted = shifted;
  h->nbytes = nbytes;
  h->pointer = user;
  if (r.chat > 0) Note("recording '%s' %s %d %ld %p", h->name, h->file, line, nbytes, static_cast<void*>(user));
  if (r.chat > 1) {
    std::printf("MemAlloc: ");
    print_header(stdout, h);
  }

  // The counters change only after the block is recorded, so a failed request leaves them as they
  // were.
  ++r.nalloc;
  r.in_use += nbytes;
  if (r.in_use > r.peak) r.peak = r.in_use;
  *pptr = user;
  return 1;
}

int do_free(registry& r, void* ptr, const char* file, int line, const char* name) {
  if (!file) file = "null";
  // A null pointer fails here and is never passed on to free.
  if (!ptr) return Fail("Attempt to free null pointer at %s %d, ignoring", file, line);
  if (r.chat > 0) Note("freeing %s %s %d %p", name ? name : "null", file, line, ptr);

  const long at = find(r, ptr);
  // An unknown pointer fails before any of its memory is read, and it is never passed to the C
  // library.
  if (at < 0) return Fail("Attempt to free unknown pointer at %s %d", file, line);
  mem_head* h = r.list[at];
  if (r.chat > 0) {
    if (!check_header(h)) return Fail("io_mem_check_header");
    print_header(stdout, h);
  }
  // A recorded pointer that differs is printed and warned about, but the block is still released.
  if (h->pointer != ptr) {
    print_header(stdout, h);
    Warn("bug: pointer header mismatch at %s %d", file, line);
  }
  // Both consistency checks run before any state changes, so a failure leaves the block in the
  // list.
  if (r.nfree >= r.nalloc) return Fail("ncall_free=%ld >= ncall_alloc=%ld !?", r.nfree, r.nalloc);
  if (h->nbytes > r.in_use) return Fail("Bug: freeing more memory %ld than allocated %ld!", static_cast<long>(h->nbytes), r.in_use);

  // Remove the entry, keeping the order of the others.
  std::memmove(&r.list[at], &r.list[at + 1], static_cast<size_t>(r.live - at - 1) * sizeof r.list[0]);
  // With live 5 and at 1, the memmove above moves entries 2..4 down to slots 1..3, and slot 4 is
  // cleared here.
  r.list[--r.live] = nullptr;
  r.in_use -= h->nbytes;
  // The header lies at block + kShift when shifted is 1, otherwise at the block itself, so this
  // recovers the address calloc returned.
  std::free(reinterpret_cast<char*>(h) - (h->shifted ? kShift : 0));
  ++r.nfree;
  return 1;
}

int do_info(registry& r, void* ptr, const char* file, int line, const char* name) {
  // With a null ptr, every live header is checked in list order, and the call stops at the first
  // bad one.
  if (!ptr) {
    for (long i = 0; i < r.live; ++i)
      if (!check_header(r.list[i])) return Fail("io_mem_check_header");
    return 1;
  }
  std::printf("Pointer in file=%s at line=%d for localname=%s\n\t", file ? file : "null", line, name ? name : "null");
  std::fflush(stdout);
  const long at = find(r, ptr);
  if (at < 0) {
    Warn("Unknown pointer!!");
    for (long i = 0; i < r.live; ++i) print_header(stdout, r.list[i]);
    // Every live header is printed before Exit ends the process.
    Exit("Unknown pointer!!");
  }
  // find has matched the header address, but the header records another caller pointer.
  if (r.list[at]->pointer != ptr) Exit("pointer stomping bug");
  print_header(stdout, r.list[at]);
  return 1;
}

}  // namespace

char* io_mem_place(char* block, int* shifted) {
  // A block at 0x1008 gives 0x1088, which is not a multiple of 16, so the header moves 8 bytes in
  // and the caller pointer becomes 0x1090; a block at 0x1000 keeps the header at the block.
  const bool aligned = (reinterpret_cast<uintptr_t>(block) + io_mem_head_size) % io_mem_align == 0;
  *shifted = aligned ? 0 : 1;
  return block + (aligned ? 0 : kShift) + io_mem_head_size;
}

void io_mem_usage_text(char* out, size_t nout, const char* file, int line, long in_use, long peak, long nalloc,
                       long nfree, long live) {
  std::string s;
  char part[160];
  std::snprintf(part, sizeof part, "Mem %s %d: ", file ? file : "null", line);
  s += part;
  // When the peak equals the current use, only one figure is printed.
  if (peak != in_use)
    std::snprintf(part, sizeof part, "in_use=%gMB, max=%gMB ", in_use / 1e6, peak / 1e6);
  else
    std::snprintf(part, sizeof part, "in_use=%gMB ", in_use / 1048576.);
  s += part;
  std::snprintf(part, sizeof part, "alloc=%lu free=%lu", static_cast<unsigned long>(nalloc),
                static_cast<unsigned long>(nfree));
  s += part;
  // A trailing " !" marks a report made while blocks are still live.
  s += live ? " !\n" : "\n";
  // The assembled line is cut to nout bytes, the terminator included.
  std::snprintf(out, nout, "%s", s.c_str());
}

int io_mem_master(void** pptr, void* ptr, const char* action, long n, long size, const char* file, int line,
                  const char* name) {
  registry& r = reg();
  // The lock covers the whole action, printing included, so concurrent calls wait and each report
  // shows a single state of the registry.
  std::lock_guard<std::mutex> hold(r.mutex);
  if (!r.started) {
    r.started = true;
    if (r.chat > 1) Note("MemHeadSize=%d size=%d", static_cast<int>(sizeof(mem_head)), io_mem_head_size);
  }
  // The action string selects the work; a null or unknown action fails.
  if (!action) return Fail("Bug %s", "null");
  if (!std::strcmp(action, "alloc")) {
    if (!pptr) return Fail("Bug %s", "alloc without a destination");
    return do_alloc(r, pptr, n, size, file, line, name);
  }
  if (!std::strcmp(action, "free")) return do_free(r, ptr, file, line, name);
  if (!std::strcmp(action, "usage")) {
    print_report(r, file, line);
    return 1;
  }
  if (!std::strcmp(action, "print")) {
    print_report(r, file, line);
    print_list(r);
    return 1;
  }
  if (!std::strcmp(action, "info")) return do_info(r, ptr, file, line, name);
  if (!std::strcmp(action, "chat")) {
    // The chat level arrives in n.
    r.chat = static_cast<int>(n);
    if (r.chat >= 2) Note("chat set to %d", r.chat);
    return 1;
  }
  return Fail("Bug %s", action);
}

void* io_mem_alloc(long n, long size, const char* file, int line, const char* name) {
  void* p = nullptr;
  // On failure both io_mem_master's message and this one appear, and the caller receives null.
  if (!io_mem_master(&p, nullptr, "alloc", n, size, file, line, name)) {
    Fail("io_mem_master");
    return nullptr;
  }
  return p;
}

int io_mem_free(void* ptr, const char* file, int line, const char* name) {
  if (!io_mem_master(nullptr, ptr, "free", 0, 0, file, line, name)) return Fail("io_mem_master");
  return 1;
}

int io_mem_usage(const char* file, int line) {
  if (!io_mem_master(nullptr, nullptr, "usage", 0, 0, file, line, nullptr)) return Fail("io_mem_master");
  return 1;
}

int io_mem_print(const char* file, int line) {
  if (!io_mem_master(nullptr, nullptr, "print", 0, 0, file, line, nullptr)) return Fail("io_mem_master");
  return 1;
}

int io_mem_info(void* ptr, const char* file, int line, const char* name) {
  if (!io_mem_master(nullptr, ptr, "info", 0, 0, file, line, name)) return Fail("io_mem_master");
  return 1;
}

int io_mem_chat(int level) {
  if (!io_mem_master(nullptr, nullptr, "chat", level, 0, nullptr, 0, nullptr)) return Fail("io_mem_master");
  return 1;
}

io_mem_stats io_mem_get_stats() {
  registry& r = reg();
  std::lock_guard<std::mutex> hold(r.mutex);
  // The counters are copied under the lock, so all five come from the same moment.
  return {r.live, r.nalloc, r.nfree, r.in_use, r.peak};
}
