// Reading entry points: the reader chosen by the file-name suffix, stacks of
// slices, the header query of any supported format and the checks built on it.
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "io/univ/io_image.h"
#include "util/diag.h"

// Unit name carried by the messages of this file.
static const char DIAG_UNIT[] = "io,read";

namespace {

// The destructor frees the parsed name on every early return.
struct fn_holder {
  io_fileinfo* fn = nullptr;
  ~fn_holder() {
    if (fn) io_fileinfo_free(fn);
  }
  // Frees now and returns the status; clearing fn first stops the destructor from freeing a second
  // time.
  int release() {
    io_fileinfo* f = fn;
    fn = nullptr;
    return io_fileinfo_free(f);
  }
};

}  // namespace

int io_read_5d(void* data, const char* type, double* out_scale, int nx, int ny, int nz, int nframe, int /*nfifth*/,
               int iz_start, int iz_end, int i4_start, int i4_end, int i5_start, int i5_end, const char* name,
               const char* suffix_override, int /*reserved*/, int zero, int crunch, int chat) {
  // Each nested call gets a chat level one lower, and 0 stays 0.
  const int c = chat > 1 ? chat - 1 : 0;
  fn_holder hold;
  hold.fn = io_file_parse(name, suffix_override, c);
  if (!hold.fn) return Fail("fn = io_file_parse %s", name ? name : "(null)");
  const io_fileinfo* fn = hold.fn;

  // The offset is added to both frame bounds in 64 bits, so a sum beyond int fails instead of
  // wrapping; for example i4_start 10 with offset 5 becomes 15.
  if (fn->has_offset) {
    const int64_t s = static_cast<int64_t>(i4_start) + fn->offset, e = static_cast<int64_t>(i4_end) + fn->offset;
    if (s < INT_MIN || s > INT_MAX || e < INT_MIN || e > INT_MAX) return Fail("frame offset %d too large", fn->offset);
    i4_start = static_cast<int>(s);
    i4_end = static_cast<int>(e);
  }

  // The reader is chosen by the suffix type that io_file_parse found, or by suffix_override.
  switch (fn->suffix_type) {
    case Itype_avs:
      if (i5_start || i5_end) return Fail("avs 5d not done");
      if (!io_avs_read_4d(data, type, out_scale, nullptr, nx, ny, nz, nframe, iz_start, iz_end, i4_start, i4_end,
                          fn->name, zero, crunch, c))
        return Fail("io_avs_read_4d %s", fn->name);
      break;
    case Itype_mat:
      if (i5_start || i5_end) return Fail("matlab 5d not done");
      return Fail("matlab io not supported");
    case Itype_pgm:
      if (!io_pgm_read(data, type, out_scale, nx, ny, fn->name, c)) return Fail("io_pgm_read %s", fn->name);
      break;
    case Itype_raw:
      return Fail("read .raw files not implemented");
    case Itype_tif:
      if (!io_tif_read(data, type, out_scale, nx, ny, fn->name, c)) return Fail("io_tif_read %s", fn->name);
      break;
    default:
      return Fail("Unknown type %s", name);
  }
  // Freeing through release lets a failure of io_fileinfo_free be reported.
  if (!hold.release()) return Fail("io_fileinfo_free");
  return 1;
}

int io_read_some_slices(const char* type, void* data, const char* name, int nx, int ny, int iz_start, int iz_end,
                        int nz_raw, int chat) {
  const int c = chat > 1 ? chat - 1 : 0;
  if (iz_start < 0 || iz_end < iz_start) return Fail("slices (%d,%d)", iz_start, iz_end);
  // For slices 2..5, S is 4.
  const int S = iz_end - iz_start + 1;
  int nzf = 0;
  // Only the file's plane count is asked for; it picks one of the cases below.
  if (!io_head(nullptr, nullptr, &nzf, nullptr, nullptr, nullptr, nullptr, name, nullptr, c))
    return Fail("io_head %s", name ? name : "(null)");

  // A file with 0 or 1 planes is read once into the first slot and copied into the other S-1, so
  // data must hold S slices.
  if (nzf < 2) {
    if (!io_read_5d(data, type, nullptr, nx, ny, 0, 0, 0, 0, 0, 0, 0, 0, 0, name, nullptr, 0, 0, 0, c))
      return Fail("io_read_5d %s", name);
    // The one plane goes into every slice slot.
    const size_t slice = static_cast<size_t>(nx) * static_cast<size_t>(ny > 1 ? ny : 1) *
                         static_cast<size_t>(io_datatype_size(type));
    // For nx = ny = 64 and a 4-byte type, a slice is 16384 bytes, copied to offsets 16384, 32768
    // and 49152 when S is 4.
    if (S > 1 && slice == 0) return Fail("empty slice nx=%d ny=%d type %s", nx, ny, type);
    char* d = static_cast<char*>(data);
    for (int k = 1; k < S; ++k) std::memcpy(d + static_cast<size_t>(k) * slice, d, slice);
  } else if (nzf == nz_raw) {
    // The file has nz_raw planes, so the requested range is read directly.
    if (!io_read_5d(data, type, nullptr, nx, ny, nzf, 0, 0, iz_start, iz_end, 0, 0, 0, 0, name, nullptr, 0, 0, 0, c))
      return Fail("io_read_5d %s", name);
  } else if (S == nzf) {
    // The file holds exactly S planes, so all of it is read from plane 0, whatever iz_start was.
    Warn("%s->nz=%d, nz=%d, nz_raw=%d", name, nzf, nzf, nz_raw);
    Warn("Caution: do you really know what you are doing?");
    if (!io_read_5d(data, type, nullptr, nx, ny, nzf, 0, 0, 0, nzf - 1, 0, 0, 0, 0, name, nullptr, 0, 0, 0, c))
      return Fail("io_read_5d %s", name);
  } else {
    // Any other plane count fails.
    return Fail("%s->nz=%d, nz=%d, nz_raw=%d", name, nzf, S, nz_raw);
  }
  return 1;
}

int io_head(int* d1, int* d2, int* d3, int* d4, int* d5, char* type, int* has_offset, const char* name,
            const char* suffix_override, int chat) {
  static const char DIAG_UNIT[] = "io,head";
  // A null name succeeds and sets only has_offset, to 0; the other outputs are left untouched.
  if (!name) {
    if (has_offset) *has_offset = 0;
    return 1;
  }
  // type is emptied before anything can fail.
  if (type) type[0] = 0;
  const int c = chat > 1 ? chat - 1 : 0;
  fn_holder hold;
  hold.fn = io_file_parse(name, suffix_override, c);
  if (!hold.fn) return Fail("fn = io_file_parse %s", name);
  const io_fileinfo* fn = hold.fn;
  if (has_offset) *has_offset = fn->has_offset;

  // The results are gathered here and copied out only after the reader succeeds, so a failure
  // leaves d1..d5 unchanged.
  int d[5] = {0, 0, 0, 0, 0};
  char t[12] = "";
  switch (fn->suffix_type) {
    case Itype_avs:
      if (!io_avs_header_dims(&d[0], &d[1], &d[2], &d[3], &d[4], t, fn->name, c))
        return Fail("io_avs_header_dims %s", fn->name);
      break;
    case Itype_mat:
      return Fail("matlab io not supported");
    case Itype_pgm:
      // PGM and TIFF are always reported as "byte".
      std::strcpy(t, "byte");
      if (!io_pgm_header_dims(&d[0], &d[1], fn->name)) return Fail("io_pgm_header_dims %s", fn->name);
      break;
    case Itype_raw:
      return Fail("not implemented");
    case Itype_tif:
      std::strcpy(t, "byte");
      if (!io_tif_header_dims(&d[0], &d[1], fn->name)) return Fail("io_tif_header_dims %s", fn->name);
      break;
    default:
      return Fail("Unknown type %s", name);
  }
  if (chat) Note("%s [%d %d %d %d %d] %s", name, d[0], d[1], d[2], d[3], d[4], type ? t : "null");
  // Null output pointers are skipped.
  int* out[5] = {d1, d2, d3, d4, d5};
  for (int k = 0; k < 5; ++k)
    if (out[k]) *out[k] = d[k];
  // All 12 bytes are copied, so the caller's type buffer must hold at least 12.
  if (type) std::memcpy(type, t, sizeof t);
  if (!hold.release()) return Fail("io_fileinfo_free");
  return 1;
}

int io_dim_check4(const char* name, int d1, int d2, int d3, int d4, int chat) {
  static const char DIAG_UNIT[] = "io,head";
  int f1 = 0, f2 = 0, f3 = 0, f4 = 0;
  if (!io_head(&f1, &f2, &f3, &f4, nullptr, nullptr, nullptr, name, nullptr, chat > 1 ? chat - 1 : 0))
    return Fail("io_head %s", name ? name : "(null)");
  // Values below 1 count as 1 for dimensions 3 and 4, so a file nz of 0 matches an expected 1.
  auto at_least_1 = [](int v) { return v < 1 ? 1 : v; };
  // Dimensions 1 and 2 must match exactly.
  if (f1 != d1) return Fail("dim1 mismatch, expected=%d, got=%d", d1, f1);
  if (f2 != d2) return Fail("dim2 mismatch, expected=%d, got=%d", d2, f2);
  if (at_least_1(f3) != at_least_1(d3)) return Fail("dim3 mismatch, expected=%d, got=%d", at_least_1(d3), at_least_1(f3));
  if (at_least_1(f4) != at_least_1(d4)) return Fail("dim4 mismatch, expected=%d, got=%d", at_least_1(d4), at_least_1(f4));
  return 1;
}

const char* io_file_data_type(const char* name, int chat) {
  static const char DIAG_UNIT[] = "io,type";
  static std::mutex mutex;
  static bool used = false;
  // Each thread has its own result, so a concurrent call cannot change the
  // text a caller is still reading; within a thread the next call
  // overwrites it.
  thread_local char result[12];
  // The function-static mutex serialises calls from every thread.
  std::lock_guard<std::mutex> lock(mutex);
  // The warning is repeated on each call after the first.
  if (used) Warn("using io_file_data_type() repeatedly may cause crash!");
  used = true;
  // io_head writes the type text into this thread's 12-byte result.
  if (!io_head(nullptr, nullptr, nullptr, nullptr, nullptr, result, nullptr, name, nullptr, chat > 1 ? chat - 1 : 0)) {
    Fail("io_head");
    // A failure returns null instead of the result buffer.
    return nullptr;
  }
  if (chat) Note("file_data_type(%s) = '%s' with size %d", name, result, io_datatype_size(result));
  return result;
}
