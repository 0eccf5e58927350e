// Sample type conversion with optional scaling, clamping of negative values
// ("zero") and squeezing into a byte or short range ("crunch"), and a small
// value-range print.
//
// Out scale: the factor that turns the stored values back into physical
// ones. It is 1 when the scale was applied to the values, the input scale
// when the values were stored unscaled, and scale/f when a crunch multiplied
// them by f.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/univ/io_image.h"
#include "util/diag.h"

// File-wide unit name for the diagnostics of functions that have none of their own.
static const char DIAG_UNIT[] = "io,conv";

namespace {

// The in-memory representations behind the type names; the "_le", "_be" and
// "_sun" names are all native-order values once in memory.
enum class Kind { none, byte, shrt, int32, flt, dbl, ushort };

// Maps a type name to its memory kind; a null or unknown name gives none. "ushort" is known here
// but io_convert refuses it as a destination and the two crunch functions refuse it as a source.
Kind kind_of(const char* t) {
  if (!t) return Kind::none;
  if (!std::strcmp(t, "byte")) return Kind::byte;
  if (!std::strcmp(t, "short") || !std::strcmp(t, "short_le") || !std::strcmp(t, "short_sun") ||
      !std::strcmp(t, "short_be"))
    return Kind::shrt;
  if (!std::strcmp(t, "int")) return Kind::int32;
  if (!std::strcmp(t, "float") || !std::strcmp(t, "float_le") || !std::strcmp(t, "float_be")) return Kind::flt;
  if (!std::strcmp(t, "double")) return Kind::dbl;
  if (!std::strcmp(t, "ushort")) return Kind::ushort;
  return Kind::none;
}

// Bytes per sample of a kind; 0 for none, so sizes built from it are only used after the kind was
// checked.
size_t size_of(Kind k) {
  switch (k) {
    case Kind::byte: return 1;
    case Kind::shrt: case Kind::ushort: return 2;
    case Kind::int32: case Kind::flt: return 4;
    case Kind::dbl: return 8;
    default: return 0;
  }
}

// Calls fn with the source as a typed pointer; false for a kind without one.
template <class Fn>
bool with_source(Kind k, const void* src, Fn&& fn) {
  // The lambda is generic, so each loop is instantiated once per source type and reads samples
  // without per-sample dispatch.
  switch (k) {
    case Kind::byte: fn(static_cast<const uint8_t*>(src)); return true;
    case Kind::shrt: fn(static_cast<const int16_t*>(src)); return true;
    case Kind::int32: fn(static_cast<const int32_t*>(src)); return true;
    case Kind::flt: fn(static_cast<const float*>(src)); return true;
    case Kind::dbl: fn(static_cast<const double*>(src)); return true;
    case Kind::ushort: fn(static_cast<const uint16_t*>(src)); return true;
    default: return false;
  }
}

// Integer part of v stored in [lo, hi]; NaN becomes 0. Values outside the
// range only reach here through a caller's wrong min/max, and must not make
// the float-to-integer conversion undefined.
long clamp_trunc(double v, long lo, long hi) {
  // Only NaN compares unequal to itself.
  if (!(v == v)) return 0;
  // Infinities fall into these two bounds as well, so the cast below only sees values inside [lo,
  // hi].
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
  return static_cast<long>(v);
}

// Clamps in place; a float NaN stays, since the comparison with 0 is false.
template <class T>
void zero_negatives(T* d, long n) {
  for (long i = 0; i < n; ++i)
    if (d[i] < 0) d[i] = 0;
}

}  // namespace

int io_byte_255(unsigned char* dst, double* out_scale, const void* src, const char* src_type, double scale,
                double min, double max, int zero, long n) {
  static const char DIAG_UNIT[] = "io,byte";
  const Kind sk = kind_of(src_type);
  // Unknown and ushort sources are refused before dst is touched.
  if (sk == Kind::none || sk == Kind::ushort) return Fail("Unknown type %s", src_type ? src_type : "(null)");
  // n of 0 with null buffers passes and writes nothing.
  if (n < 0 || (n > 0 && (!dst || !src))) return Fail("bad buffers n=%ld", n);
  // A constant range has no width to scale: every byte becomes 255 when max is positive, else 0,
  // and the out scale maps 255 back to max*scale.
  if (min == max) {
    const unsigned char v = max <= 0 ? 0 : 255;
    std::memset(dst, v, static_cast<size_t>(n));
    if (out_scale) *out_scale = max * scale / 255;
    return 1;
  }
  // zero maps [0, max] onto [0, 255], otherwise [min, max]; min=10, max=60 gives f=5.1, so a
  // sample of 35 becomes (35-10)*5.1 = 127.5, stored as 127.
  const double f = zero ? 255 / max : 255 / (max - min);
  if (out_scale) *out_scale = scale / f;
  with_source(sk, src, [&](auto* s) {
    if (sk == Kind::byte) {
      // For byte sources min is first clamped into 0..255 and truncated.
      const double bmin = static_cast<double>(clamp_trunc(min, 0, 255));
      for (long i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(clamp_trunc((s[i] - bmin) * f, 0, 255));
    } else if (!zero) {
      for (long i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(clamp_trunc((s[i] - min) * f, 0, 255));
    } else {
      // With zero, samples that are not positive become 0.
      for (long i = 0; i < n; ++i)
        dst[i] = s[i] > 0 ? static_cast<unsigned char>(clamp_trunc(s[i] * f, 0, 255)) : 0;
    }
  });
  return 1;
}

int io_short_32000(short* dst, double* out_scale, const void* src, const char* src_type, double scale, double min,
                   double max, int zero, long n) {
  static const char DIAG_UNIT[] = "io,short";
  const Kind sk = kind_of(src_type);
  if (sk == Kind::none || sk == Kind::ushort) return Fail("Unknown type %s", src_type ? src_type : "(null)");
  if (n < 0 || (n > 0 && (!dst || !src))) return Fail("bad buffers n=%ld", n);
  // Same constant-range rule as for bytes, with 32000 as the top value.
  if (min == max) {
    const short v = max <= 0 ? 0 : 32000;
    for (long i = 0; i < n; ++i) dst[i] = v;
    if (out_scale) *out_scale = max * scale / 32000;
    return 1;
  }
  // Without zero the larger magnitude of min and max maps to 32000, sign kept: min=-5, max=2 gives
  // f=6400, so -5 becomes -32000 and 2 becomes 12800. With zero only max counts, here f=16000.
  const double f = zero ? 32000 / std::fabs(max) : 32000 / std::fmax(std::fabs(min), std::fabs(max));
  if (out_scale) *out_scale = scale / f;
  with_source(sk, src, [&](auto* s) {
    for (long i = 0; i < n; ++i) {
      const double v = s[i] * f;
      // With zero, a product that is not positive (NaN included) becomes 0; others are clamped to
      // the short range and truncated.
      dst[i] = zero && !(v > 0) ? 0 : static_cast<short>(clamp_trunc(v, -32768, 32767));
    }
  });
  return 1;
}

int io_convert(void* dst, const char* dst_type, double* out_scale, const void* src, const char* src_type,
               double scale, long n, int zero, int crunch, int chat) {
  const Kind sk = kind_of(src_type);
  if (sk == Kind::none) return Fail("Unknown type %s", src_type ? src_type : "(null)");
  if (!dst_type) return Fail("unknown datatype '%s'", "(null)");
  const Kind dk = kind_of(dst_type);
  if (dk == Kind::none || dk == Kind::ushort) return Fail("Unknown destination type %s", dst_type);
  if (n < 0 || (n > 0 && (!dst || !src))) return Fail("bad buffers n=%ld", n);

  // A non-finite scale is replaced by 1 with a warning rather than failing.
  if (!std::isfinite(scale)) {
    Warn("scale_src is not finite! - assuming 1!!!");
    scale = 1;
  }
  if (chat) {
    Note("Convert <%s> to <%s> zero=%d crunch=%d in=%g", src_type, dst_type, zero, crunch, scale);
    if (!std::strcmp(dst_type, "float_le") || !std::strcmp(dst_type, "short_le"))
      Warn("trick: _le request handled on write, not here");
  }

  double os = 1;
  bool done = false;
  bool zero_pass = true;  // clamp negative destination values afterwards

  // Only equal names count: "float_le" to "float" takes the float branch below, and same-name
  // short, int or byte with a scale other than 1 fall through to the general branches too.
  if (!std::strcmp(src_type, dst_type)) {
    if (scale != 1 && dk == Kind::flt) {
      const float* s = static_cast<const float*>(src);
      float* d = static_cast<float*>(dst);
      for (long i = 0; i < n; ++i) d[i] = static_cast<float>(static_cast<double>(s[i]) * scale);
      done = true;
    } else if (scale != 1 && dk == Kind::dbl) {
      const double* s = static_cast<const double*>(src);
      double* d = static_cast<double*>(dst);
      for (long i = 0; i < n; ++i) d[i] = s[i] * scale;
      done = true;
    } else if (scale == 1) {
      // A destination equal to the source exits the program.
      if (dst == src && n > 0) Exit("Identical memcpy pointers");
      // The names are equal, so the destination kind's size is also the source's.
      if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n) * size_of(dk));
      // The copy has already been made when a byte zero request fails here.
      if (zero && dk == Kind::byte) return Fail("byte nonnegative?");
      // scale is 1 on this branch, so the out scale is 1.
      os = scale;
      done = true;
    }
  }

  if (done) {
  } else if (dk == Kind::dbl) {
    double* d = static_cast<double*>(dst);
    with_source(sk, src, [&](auto* s) {
      if (scale == 1)
        for (long i = 0; i < n; ++i) d[i] = static_cast<double>(s[i]);
      else
        for (long i = 0; i < n; ++i) d[i] = static_cast<double>(s[i]) * scale;
    });
  } else if (dk == Kind::flt) {
    float* d = static_cast<float*>(dst);
    with_source(sk, src, [&](auto* s) {
      if (scale == 1)
        for (long i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);
      else
        for (long i = 0; i < n; ++i) d[i] = static_cast<float>(static_cast<double>(s[i]) * scale);
    });
  } else if (dk == Kind::int32) {
    // An int destination is filled only from bytes, unscaled; the scale becomes the out scale
    // instead.
    if (sk != Kind::byte) return Fail("integer not done");
    const uint8_t* s = static_cast<const uint8_t*>(src);
    int32_t* d = static_cast<int32_t*>(dst);
    for (long i = 0; i < n; ++i) d[i] = s[i];
    os = scale;  // stored unscaled
  } else {
    // Byte and short destinations: the range of the source decides.
    if (sk == Kind::ushort) return Fail("type %s", src_type);
    // The range of the unscaled source decides how byte and short destinations are filled; n of 0
    // leaves both at 0.
    double mn = 0, mx = 0;
    long bad = -1;
    with_source(sk, src, [&](auto* s) {
      if (n > 0) mn = mx = static_cast<double>(s[0]);
      for (long i = 0; i < n; ++i) {
        const double v = static_cast<double>(s[i]);
        // Any NaN or infinity stops the scan and fails before anything is written.
        if (!std::isfinite(v)) {
          bad = i;
          break;
        }
        if (v < mn) mn = v;
        if (v > mx) mx = v;
      }
    });
    if (bad >= 0) return Fail("sample %ld is not finite", bad);

    if (dk == Kind::shrt) {
      short* d = static_cast<short*>(dst);
      if (crunch) {
        // io_short_32000 sets os and handles zero itself, so the pass below is skipped.
        if (!io_short_32000(d, &os, src, src_type, scale, mn, mx, zero, n)) return Fail("io_short_32000");
        zero_pass = false;
      } else {
        // Without crunch the source must already lie within ±32000; the scale is not applied to
        // the values.
        if (mn < -32000 || mx > 32000) return Fail("must crunch %g %g", mn, mx);
        // A short source reaching here has a different short name, such as "short_le" to "short",
        // and is refused.
        if (sk == Kind::shrt) return Fail("conversion <%s> to <%s> not done", src_type, dst_type);
        with_source(sk, src, [&](auto* s) {
          for (long i = 0; i < n; ++i) {
            const double v = static_cast<double>(s[i]);
            // Floats round half away from zero, 2.5 to 3 and -2.5 to -3; integer kinds are cast
            // directly, the range check having kept them in bounds.
            if (sk == Kind::flt || sk == Kind::dbl)
              d[i] = static_cast<short>(v >= 0 ? v + 0.5 : v - 0.5);  // half away from zero
            else
              d[i] = static_cast<short>(s[i]);
          }
        });
        os = scale;  // stored unscaled
      }
    } else {  // byte destination
      unsigned char* d = static_cast<unsigned char*>(dst);
      if (crunch) {
        if (!io_byte_255(d, &os, src, src_type, scale, mn, mx, zero, n)) return Fail("io_byte_255");
      } else {
        // Here the scaled range is checked: with scale 2, a maximum of 130 gives 260 and fails;
        // values inside [0, 255] are stored scaled, so os is 1.
        const double a = mn * scale, b = mx * scale;
        if (a < 0 || b > 255 || b < 0 || a > 255) return Fail("must crunch %g %g", a, b);
        with_source(sk, src, [&](auto* s) {
          for (long i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(clamp_trunc(s[i] * scale, 0, 255));
        });
        os = 1;
      }
      zero_pass = false;  // bytes are never negative
    }
  }

  // Runs only for kinds that can still hold negatives: short, int, float and double filled without
  // a crunch.
  if (zero && zero_pass) {
    switch (dk) {
      case Kind::shrt: zero_negatives(static_cast<int16_t*>(dst), n); break;
      case Kind::int32: zero_negatives(static_cast<int32_t*>(dst), n); break;
      case Kind::flt: zero_negatives(static_cast<float*>(dst), n); break;
      case Kind::dbl: zero_negatives(static_cast<double*>(dst), n); break;
      default: break;
    }
  }
  if (out_scale) *out_scale = os;
  if (chat) Note("out=%g", os);
  return 1;
}

// Prints the minimum, the smallest positive value and the maximum of n samples.
void io_min_max(FILE* fp, const void* data, const char* type, const char* label, long n) {
  static const char DIAG_UNIT[] = "io,debug";
  const Kind k = kind_of(type);
  double start;
  // start stands in for the smallest positive value when the first sample is not positive and is
  // printed as is if no sample is positive. An unknown type exits before n and the pointers are
  // looked at.
  switch (k) {
    case Kind::byte: start = 255; break;
    case Kind::shrt: start = 32000; break;
    case Kind::int32: start = 1e7; break;
    case Kind::flt: case Kind::dbl: start = 1e20; break;
    default:
      Warn("Unknown type %s", type ? type : "(null)");
      Exit("bug type");
  }
  if (n < 1 || !data || !fp) {
    Warn("no samples to range");
    return;
  }
  double mn = 0, mn0 = 0, mx = 0;
  with_source(k, data, [&](auto* s) {
    mn = mx = static_cast<double>(s[0]);
    // mn0 tracks the smallest strictly positive sample: samples -1, 4, 2 print (-1 2 4).
    mn0 = s[0] > 0 ? static_cast<double>(s[0]) : start;
    for (long i = 1; i < n; ++i) {
      const double v = static_cast<double>(s[i]);
      if (v < mn) mn = v;
      if (v > mx) mx = v;
      if (v > 0 && v < mn0) mn0 = v;
    }
  });
  std::fprintf(fp, "%s: (Min,Min0,Max) = (%g %g %g)\n", label ? label : "", mn, mn0, mx);
  // Flushed so the line appears at once even when fp is buffered.
  std::fflush(fp);
}
