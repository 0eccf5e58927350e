// Reading a block of planes and frames of samples from an open data file:
// binary samples (put into the machine's byte order, then converted to the
// caller's type) or text values.
//
// A data file holds frames one after the other, a frame nz planes, a plane
// nx*max(ny,1) samples. The destination receives plane p of frame k (both
// counted from the start of their ranges) at sample (k*P + p)*plane, where
// P = iz_end - iz_start + 1.
#include <sys/types.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "io/univ/io_image.h"
#include "io/univ/io_mem.h"
#include "util/diag.h"

namespace {

// Largest block (in samples) one call reads; sample counts are 32-bit.
constexpr int64_t kMaxSamples = INT_MAX;

// True when a*b fits in 64 bits, with the product stored in *r; on false, *r must not be used.
bool mul_ok(int64_t a, int64_t b, int64_t* r) { return !__builtin_mul_overflow(a, b, r); }

// Exact, case-sensitive match of t against any listed name; a null t matches nothing, so callers
// can pass an unset type name.
bool is_type(const char* t, std::initializer_list<const char*> names) {
  if (!t) return false;
  for (const char* n : names)
    if (!std::strcmp(t, n)) return true;
  return false;
}

using swap_fn = void (*)(void*, long);

// Sets every negative sample of n to 0; callers apply it after any byte swap, so the sign is read
// in machine order.
template <class T>
void zero_negatives(T* d, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (d[i] < 0) d[i] = 0;
}

// Checks the sizes and ranges that both readers share and gives the plane
// size; every later product of these numbers fits in 64 bits.
int block_sizes(const char* unit, int nx, int ny, int nz, int iz_start, int iz_end, int i4_start, int i4_end,
                int64_t* plane, int64_t* total) {
  // ny of 0 is allowed and counts as one row; nz of 0 means the plane count is unknown, so iz_end
  // then has no upper bound.
  if (nx < 1 || ny < 0 || nz < 0) return diag_fail(unit, __LINE__, "sizes nx=%d ny=%d nz=%d", nx, ny, nz);
  if (iz_start < 0 || iz_start > iz_end || (nz > 0 && iz_end >= nz))
    return diag_fail(unit, __LINE__, "plane (%d,%d) nz=%d", iz_start, iz_end, nz);
  // No upper bound on frames is checked here; a frame past the end shows up later as a failed seek
  // or a short read.
  if (i4_start < 0 || i4_start > i4_end) return diag_fail(unit, __LINE__, "frame (%d,%d)", i4_start, i4_end);
  *plane = static_cast<int64_t>(nx) * (ny > 1 ? ny : 1);
  // Each range is below 2^31, so this product of planes and frames cannot overflow 64 bits.
  const int64_t block = (static_cast<int64_t>(iz_end) - iz_start + 1) * (static_cast<int64_t>(i4_end) - i4_start + 1);
  // For example nx=ny=512 gives a plane of 262144 samples; 100 planes of 100 frames make about
  // 2.6e9 samples, above INT_MAX, so the call fails.
  if (*plane > kMaxSamples || !mul_ok(*plane, block, total) || *total > kMaxSamples)
    return diag_fail(unit, __LINE__, "block of %d planes of %lld samples too large", static_cast<int>(block > INT_MAX ? INT_MAX : block),
                     static_cast<long long>(*plane));
  return 1;
}

}  // namespace

// Stores the 32-bit value 0x04030201 and looks at its bytes: a little-endian machine puts 1,2,3,4
// in memory (result 0), a big-endian one 4,3,2,1 (result 1, the order the xdr flag stands for);
// any other order warns and exits.
int io_cpu_has_xdr_byte_order() {
  static const char DIAG_UNIT[] = "io,swap";
  const uint32_t word = 0x04030201;
  unsigned char p[4];
  std::memcpy(p, &word, 4);
  if (p[0] == 1 && p[1] == 2 && p[2] == 3 && p[3] == 4) return 0;
  if (p[0] == 4 && p[1] == 3 && p[2] == 2 && p[3] == 1) return 1;
  Warn("Indeterminate byte ordering p0=%d, %d", p[0], p[0] == 1 ? 1 : 0);
  Warn("byte ordering p123 = (%d %d %d)", p[1], p[2], p[3]);
  Warn("byte ordering p123 = (%d %d %d)", p[1] == 2, p[2] == 3, p[3] == 4);
  Exit("byte order bug");
}

// Whole words through memcpy, so the loops vectorise and need no alignment.
void io_swap_21(void* buf, long n) {
  unsigned char* b = static_cast<unsigned char*>(buf);
  // n counts 2-byte samples, not bytes: the buffer must hold 2n bytes, and n of 0 or less leaves
  // it untouched.
  for (long i = 0; i < n; ++i) {
    uint16_t w;
    std::memcpy(&w, b + 2 * i, 2);
    w = __builtin_bswap16(w);
    std::memcpy(b + 2 * i, &w, 2);
  }
}

void io_swap_4321(void* buf, long n) {
  unsigned char* b = static_cast<unsigned char*>(buf);
  // Same for 4-byte samples: 4n bytes are reversed in groups of four, so bytes 01 02 03 04 become
  // 04 03 02 01.
  for (long i = 0; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, b + 4 * i, 4);
    w = __builtin_bswap32(w);
    std::memcpy(b + 4 * i, &w, 4);
  }
}

void io_swap_87654321(void* buf, long n) {
  unsigned char* b = static_cast<unsigned char*>(buf);
  // Same for 8-byte samples; the buffer must hold 8n bytes.
  for (long i = 0; i < n; ++i) {
    uint64_t w;
    std::memcpy(&w, b + 8 * i, 8);
    w = __builtin_bswap64(w);
    std::memcpy(b + 8 * i, &w, 8);
  }
}

int io_read_bin_4d(void* data, const char* type, double* out_scale, int nx, int ny, int nz, int iz_start,
                   int iz_end, int i4_start, int i4_end, FILE* fp, const char* file_type, int zero, int crunch,
                   int xdr, int chat) {
  static const char DIAG_UNIT[] = "io,r,bin";
  const int fsize = io_datatype_size(file_type);
  const int osize = io_datatype_size(type);
  if (!fp || !data) return Fail("no file or no destination");
  if (!fsize) return Fail("file data type '%s'?", file_type ? file_type : "(null)");
  if (!osize) return Fail("unknown datatype '%s'", type ? type : "(null)");
  // This reader needs the planes per frame to step over whole frames, so nz of 0 is refused here
  // even though block_sizes accepts it.
  if (nz < 1) return Fail("sizes nx=%d ny=%d nz=%d", nx, ny, nz);
  int64_t plane = 0, total = 0;
  if (!block_sizes(DIAG_UNIT, nx, ny, nz, iz_start, iz_end, i4_start, i4_end, &plane, &total))
    return Fail("block");
  // P planes are read from each of F frames.
  const int64_t P = static_cast<int64_t>(iz_end) - iz_start + 1;
  const int64_t F = static_cast<int64_t>(i4_end) - i4_start + 1;
  const int64_t plane_bytes = plane * fsize;  // below 2^34

  if (chat) {
    Note("n123=%d,%d,%d", nx, ny, nz);
    Note("p01=%d,%d f01=%d,%d", iz_start, iz_end, i4_start, i4_end);
  }
  if (xdr && is_type(file_type, {"short_be", "short_sun"})) return Fail("error to have xdr_short ?");

  // Byte order of the file's samples against the machine's.
  const bool file_big = xdr || is_type(file_type, {"short_be", "short_sun", "float_be"});
  // A file is little-endian only when its name says so and xdr is off; plain "float", "short",
  // "int" or "double" without xdr counts as neither, so it is read in machine order.
  const bool file_little = !xdr && is_type(file_type, {"short_le", "float_le"});
  const bool machine_big = io_cpu_has_xdr_byte_order() == 1;
  swap_fn swap = nullptr;
  // Swaps only when the orders differ: xdr=1 with "float" on a little-endian machine picks
  // io_swap_4321. A type with no swap routine listed here, such as "byte", fails only when a swap
  // would be needed.
  if ((machine_big && file_little) || (!machine_big && file_big)) {
    if (is_type(file_type, {"float", "float_le", "float_be", "int"}))
      swap = io_swap_4321;
    else if (is_type(file_type, {"short", "short_le", "short_be", "short_sun"}))
      swap = io_swap_21;
    else if (is_type(file_type, {"double"}))
      swap = io_swap_87654321;
    else
      return Fail("xdr '%s' not implemented", file_type);
  }

  // Seeks in bytes, relative to the current position.
  auto skip = [&](int64_t planes) -> int {
    int64_t bytes = 0;
    // Seeks are relative, so each call must follow the previous read or skip; zero or negative
    // counts seek nothing.
    if (planes <= 0) return 1;
    // The byte count is checked for overflow and kept below half the long long range before fseeko
    // sees it.
    if (!mul_ok(planes, plane_bytes, &bytes) || bytes > static_cast<int64_t>(LLONG_MAX / 2) ||
        fseeko(fp, static_cast<off_t>(bytes), SEEK_CUR) != 0)
      return Fail("fseek1 %lld", static_cast<long long>(bytes));
    return 1;
  };
  auto read = [&](void* dst, int64_t nsample) -> int {
    // Reads nsample samples of fsize bytes; a short count, from end of file or a read error, fails
    // and reports the position reached.
    const size_t got = std::fread(dst, static_cast<size_t>(fsize), static_cast<size_t>(nsample), fp);
    if (got != static_cast<size_t>(nsample))
      return Fail("fread found %d bytes, not %d at %lld", static_cast<int>(got), static_cast<int>(nsample),
                  static_cast<long long>(ftello(fp)));
    return 1;
  };

  int64_t lead = 0;  // frames before i4_start, in planes
  // The stream starts at frame 0, so nz*i4_start planes are skipped first; nz=10 and i4_start=2
  // skip 20 planes.
  if (!mul_ok(nz, i4_start, &lead) || !skip(lead)) return Fail("frames before %d", i4_start);
  // Planes after iz_end in each frame: with nz=10, iz_start=2, iz_end=4 (P=3) each frame skips 2,
  // reads 3 and skips 5, ten in all, so the next frame starts right after.
  const int64_t after = nz - iz_start - P;

  // No conversion is needed when both names are equal, or both are float names, or both are short
  // names of the same size; samples then go straight into data.
  const bool direct = !std::strcmp(type, file_type) ||
                      (is_type(file_type, {"float_le", "float_be"}) && is_type(type, {"float", "float_le", "float_be"})) ||
                      (is_type(file_type, {"short_le", "short_be", "short_sun"}) &&
                       is_type(type, {"short", "short_le", "short_be", "short_sun"}));
  if (direct) {
    char* dst = static_cast<char*>(data);
    for (int64_t k = 0; k < F; ++k) {
      // Frame k's P planes land at sample k*P*plane of the destination; the types match, so osize
      // equals fsize.
      if (!skip(iz_start) || !read(dst + k * P * plane * osize, P * plane) || !skip(after)) return 0;
    }
    // The whole block is swapped once, after every frame is in.
    if (swap) swap(data, static_cast<long>(total));
    if (zero) {
      if (is_type(type, {"byte"})) return Fail("byte nonnegative?");
      // The sample size picks the signed type; "int" is tested before the 4-byte float case so
      // 4-byte integers are not compared as floats.
      if (osize == 2)
        zero_negatives(static_cast<int16_t*>(data), total);
      else if (is_type(type, {"int"}))
        zero_negatives(static_cast<int32_t*>(data), total);
      else if (osize == 4)
        zero_negatives(static_cast<float*>(data), total);
      else if (osize == 8)
        zero_negatives(static_cast<double*>(data), total);
      else
        return Fail("unknown datatype '%s'", type);
    }
    // Crunch is not applied on this path; it only warns, and the out scale is 1.
    if (crunch) Warn("Crunch <%s> ?", type);
    if (out_scale) *out_scale = 1;
    return 1;
  }

  // Real conversions go through a buffer of one plane of the file type.
  void* buffer = IO_MEM_ALLOC(plane, fsize, "buffer");
  if (!buffer) return Fail("io_mem_alloc buffer %lld", static_cast<long long>(plane));
  double os = 1;
  // io_convert gets chat lowered by one, so its notes appear only at chat 2 or more.
  const int c = chat > 1 ? chat - 1 : 0;
  char* dst = static_cast<char*>(data);
  int ok = 1;
  // ok ends both loops at the first failed seek, read or conversion; the buffer is still freed
  // below.
  for (int64_t k = 0; ok && k < F; ++k) {
    ok = skip(iz_start);
    for (int64_t p = 0; ok && p < P; ++p) {
      ok = read(buffer, plane);
      if (!ok) break;
      // Each plane is put into machine order before conversion, which reads native values.
      if (swap) swap(buffer, static_cast<long>(plane));
      // Scale 1.0 is passed in, so os reports only what io_convert itself did: a crunch factor, or
      // 1.
      ok = io_convert(dst + (k * P + p) * plane * osize, type, &os, buffer, file_type, 1.0, plane, zero, crunch, c);
      if (!ok) Fail("io_convert");
    }
    if (ok) ok = skip(after);
  }
  // Freed before ok is checked, so a failed read does not keep the buffer.
  if (!IO_MEM_FREE(buffer, "buffer")) return Fail("io_mem_free");
  if (!ok) return 0;
  if (out_scale) *out_scale = os;
  return 1;
}

int io_read_asc_4d(void* data, const char* type, double* out_scale, int nx, int ny, int nz, int iz_start,
                   int iz_end, int i4_start, int i4_end, FILE* fp, const char* file_type, int zero, int crunch,
                   int chat) {
  static const char DIAG_UNIT[] = "io,r,asc";
  // Text values are stored as parsed: zero clamping and crunching are refused up front.
  if (zero) return Fail("zero neg not done");
  if (crunch) return Fail("crunch not done");
  if (!fp || !data) return Fail("no file or no destination");
  if (chat && file_type) {
    // file_type only drives these warnings; values are parsed by the destination type.
    if (is_type(file_type, {"byte"})) Warn("make ascii file_data_type int not byte");
    if (is_type(file_type, {"short", "short_le", "short_be", "short_sun"}))
      Warn("make ascii file_data_type int not short");
  }
  enum { as_int, as_float, as_double } how;
  // The destination type decides parsing: "int" as long long checked against the 32-bit range, the
  // float names as float, "double" as double.
  if (is_type(type, {"int"}))
    how = as_int;
  else if (is_type(type, {"float", "float_le", "float_be"}))
    how = as_float;
  else if (is_type(type, {"double"}))
    how = as_double;
  else
    return Fail("ascii read into '%s' not done", type ? type : "(null)");
  // Only one frame is read.
  if (i4_start != i4_end) return Fail("frames not done");
  int64_t plane = 0, total = 0;
  if (!block_sizes(DIAG_UNIT, nx, ny, nz, iz_start, iz_end, i4_start, i4_end, &plane, &total))
    return Fail("block");

  // One value as the destination type; false when no value can be read.
  auto scan = [&](void* dst) -> bool {
    // A null dst parses and discards a value, which is how leading values are skipped; any parse
    // failure, end of file included, returns false.
    switch (how) {
      case as_int: {
        long long v;
        // Parsing as long long first lets values outside the int range fail instead of wrapping;
        // 3000000000 is rejected.
        if (std::fscanf(fp, "%lld", &v) != 1 || v < INT_MIN || v > INT_MAX) return false;
        if (dst) *static_cast<int32_t*>(dst) = static_cast<int32_t>(v);
        return true;
      }
      case as_float: {
        float v;
        if (std::fscanf(fp, "%f", &v) != 1) return false;
        if (dst) *static_cast<float*>(dst) = v;
        return true;
      }
      default: {
        double v;
        if (std::fscanf(fp, "%lf", &v) != 1) return false;
        if (dst) *static_cast<double*>(dst) = v;
        return true;
      }
    }
  };

  int64_t nskip = 0;
  // Values before the first wanted one: (max(nz,1)*i4_start + iz_start)*plane. With nx=4, ny=3,
  // nz=5, i4_start=1, iz_start=2 that is (5+2)*12 = 84 values.
  if (!mul_ok(static_cast<int64_t>(nz > 1 ? nz : 1), i4_start, &nskip) || !mul_ok(nskip + iz_start, plane, &nskip))
    return Fail("skip too large");
  for (int64_t left = nskip; left > 0; --left)
    if (!scan(nullptr)) return Fail("skip %lld", static_cast<long long>(left));

  // Values are stored densely by the destination size, which matches what scan writes for each
  // accepted type.
  const int size = io_datatype_size(type);
  char* d = static_cast<char*>(data);
  // Reading stops after total values; anything that follows in the file is left unread.
  for (int64_t i = 0; i < total; ++i)
    if (!scan(d + i * size)) return Fail("scan %d", static_cast<int>(i));
  if (out_scale) *out_scale = 1;
  return 1;
}
