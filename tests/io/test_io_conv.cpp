// Sample type conversion: scaling, rounding, the zero and crunch options,
// the out scale, the unsupported pairs and the range print.
#include <cmath>

#include "io_fixture.h"

using namespace iot;

namespace {

// A typed buffer made from and read back as doubles.
struct Buf {
  // Sample type name, as io_convert and io_datatype_size take it.
  std::string type;
  // Raw sample storage; set and get choose the element type on each call.
  std::vector<unsigned char> bytes;
  // io_datatype_size returns 0 for "ushort" (see the size table test), so the 2 is given here, and
  // the two-byte checks in set and get see ushort as a two-byte type.
  int size() const { return type == "ushort" ? 2 : io_datatype_size(type.c_str()); }
  // Eight bytes per sample fit a double, the widest type, so any destination type can use this
  // constructor.
  Buf(const std::string& t, size_t n) : type(t), bytes(n * 8) {}  // room for any type
  Buf(const std::string& t, const std::vector<double>& v) : Buf(t, v.size()) {
    for (size_t i = 0; i < v.size(); ++i) set(i, v[i]);
  }
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(bytes.data());
  }
  // A prefix test, so "float_le" and "float_be" are stored as float too.
  bool is_float() const { return type.rfind("float", 0) == 0; }
  // The order of the branches matters: "ushort" is tested before the two-byte check, so it is
  // stored unsigned, while "short", "short_le" and "short_be" fall through to int16_t. Values are
  // stored in native byte order whatever the suffix says.
  void set(size_t i, double x) {
    if (type == "byte") as<uint8_t>()[i] = static_cast<uint8_t>(x);
    else if (type == "ushort") as<uint16_t>()[i] = static_cast<uint16_t>(x);
    else if (size() == 2) as<int16_t>()[i] = static_cast<int16_t>(x);
    else if (type == "int") as<int32_t>()[i] = static_cast<int32_t>(x);
    else if (is_float()) as<float>()[i] = static_cast<float>(x);
    else as<double>()[i] = x;
  }
  // A one-byte value is read unsigned, so a stored 255 comes back as 255, not -1.
  double get(size_t i) {
    if (type == "byte") return as<uint8_t>()[i];
    if (size() == 2) return as<int16_t>()[i];
    if (type == "int") return as<int32_t>()[i];
    if (is_float()) return as<float>()[i];
    return as<double>()[i];
  }
};

// One io_convert call and the result it must give.
struct Case {
  const char* what;
  const char* src;
  std::vector<double> in;
  const char* dst;
  // Each source sample is multiplied by this before it is stored; a non-finite value is taken as 1
  // (see the warning test).
  double scale;
  // Passed to io_convert as they are. The cases show that zero turns negative results into 0 and
  // crunch rescales into the destination's range.
  int zero, crunch;
  std::vector<double> want;  // empty: the conversion fails
  // Expected value written through the out-scale pointer. Example: crunch short turns {-100, 50,
  // 200} into {-16000, 8000, 32000} and reports 1/160, and 32000 × 1/160 gives back 200.
  double out_scale;
  const char* fail;          // first FAIL text
};

class IoConv : public IoTest {};

TEST_F(IoConv, ConvertsScalesAndReportsTheOutScale) {
  // A quiet NaN. As a scale it must be taken as 1; as a sample it must be refused.
  const double nan = std::nan("");
  // Worked examples: "float to byte" scales 100.9 by 2 to 201.8 and stores 201, so byte results
  // are truncated, while short results round half away from zero (-3.5 becomes -4). "crunch byte
  // offset" maps -10..100 onto 0..255, so 0 becomes (0 + 10) × 255 / 110 ≈ 23.2, stored as 23,
  // with out scale 110/255.
  const Case cases[] = {
      {"float scaled", "float", {1.5, -2, 3}, "float", 2, 0, 0, {3, -4, 6}, 1, nullptr},
      {"float copied", "float", {1.5, -2, 3}, "float", 1, 0, 0, {1.5, -2, 3}, 1, nullptr},
      {"double scaled", "double", {1.25, -2}, "double", 4, 0, 0, {5, -8}, 1, nullptr},
      {"byte to double", "byte", {200, 3}, "double", 0.5, 0, 0, {100, 1.5}, 1, nullptr},
      {"ushort to double", "ushort", {65535, 7}, "double", 1, 0, 0, {65535, 7}, 1, nullptr},
      {"short to float", "short_be", {-300, 12}, "float", 0.25, 0, 0, {-75, 3}, 1, nullptr},
      {"int to float_le", "int", {-7, 1 << 20}, "float_le", 1, 0, 0, {-7, 1 << 20}, 1, nullptr},
      {"non-finite scale", "float", {1, 2}, "double", nan, 0, 0, {1, 2}, 1, nullptr},
      {"zero on double", "double", {-0.5, 0.5, -3}, "double", 1, 1, 0, {0, 0.5, 0}, 1, nullptr},
      {"zero on float", "int", {-2, 9}, "float", 1, 1, 0, {0, 9}, 1, nullptr},
      {"byte to int", "byte", {0, 255}, "int", 1, 0, 0, {0, 255}, 1, nullptr},
      {"byte to int keeps scale", "byte", {3}, "int", 2, 0, 0, {3}, 2, nullptr},
      {"short to int", "short", {1}, "int", 1, 0, 0, {}, 0, "integer not done"},
      // Short destinations without crunch: rounded half away from zero, unscaled.
      {"float to short", "float", {-3.5, 3.5, 2.4, -2.6}, "short", 3, 0, 0, {-4, 4, 2, -3}, 3, nullptr},
      {"float to short zero", "float", {-3.5, 3.5}, "short", 1, 1, 0, {0, 4}, 1, nullptr},
      {"int to short", "int", {-32000, 32000}, "short", 1, 0, 0, {-32000, 32000}, 1, nullptr},
      {"byte to short", "byte", {255, 0}, "short_le", 1, 0, 0, {255, 0}, 1, nullptr},
      {"must crunch short", "float", {-3.5, 40000}, "short", 1, 0, 0, {}, 0, "must crunch -3.5 40000"},
      {"short names differ", "short_be", {1, 2}, "short", 1, 0, 0, {}, 0, "conversion <short_be> to <short> not done"},
      {"ushort to short", "ushort", {1}, "short", 1, 0, 1, {}, 0, "type ushort"},
      // Short destinations with crunch.
      {"crunch short", "double", {-100, 50, 200}, "short", 1, 0, 1, {-16000, 8000, 32000}, 1.0 / 160, nullptr},
      {"crunch short zero", "double", {-100, 50, 200}, "short", 2, 1, 1, {0, 8000, 32000}, 2.0 / 160, nullptr},
      {"crunch short flat", "int", {5, 5}, "short", 1, 0, 1, {32000, 32000}, 5.0 / 32000, nullptr},
      {"crunch short flat negative", "int", {-5, -5}, "short", 1, 0, 1, {0, 0}, -5.0 / 32000, nullptr},
      // Byte destinations.
      {"float to byte", "float", {0, 100.9}, "byte", 2, 0, 0, {0, 201}, 1, nullptr},
      {"byte scaled", "byte", {10, 100}, "byte", 2, 0, 0, {20, 200}, 1, nullptr},
      {"must crunch byte", "float", {-1, 100}, "byte", 3, 0, 0, {}, 0, "must crunch -3 300"},
      {"negative scale", "int", {1, 2}, "byte", -1, 0, 0, {}, 0, "must crunch -1 -2"},
      {"crunch byte", "float", {0, 255, 510}, "byte", 1, 0, 1, {0, 127, 255}, 2, nullptr},
      {"crunch byte offset", "float", {-10, 0, 100}, "byte", 1, 0, 1, {0, 23, 255}, 110.0 / 255, nullptr},
      // 100 * (255 / 100) rounds to just below 255: the integer part is 254.
      {"crunch byte zero", "float", {-10, 0, 100}, "byte", 1, 1, 1, {0, 0, 254}, 100.0 / 255, nullptr},
      {"byte copy ignores crunch", "byte", {10, 20, 30}, "byte", 1, 0, 1, {10, 20, 30}, 1, nullptr},
      {"crunch byte from byte", "byte", {10, 20, 30}, "byte", 2, 0, 1, {0, 127, 255}, 40.0 / 255, nullptr},
      {"crunch byte flat", "double", {7, 7, 7}, "byte", 1, 0, 1, {255, 255, 255}, 7.0 / 255, nullptr},
      {"not finite", "float", {1, nan}, "byte", 1, 0, 1, {}, 0, "sample 1 is not finite"},
      // Types.
      {"byte zero copy", "byte", {1}, "byte", 1, 1, 0, {}, 0, "byte nonnegative?"},
      {"unknown source", "half", {1}, "float", 1, 0, 0, {}, 0, "Unknown type half"},
      {"unknown destination", "float", {1}, "ushort", 1, 0, 0, {}, 0, "Unknown destination type ushort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The destination gets room for as many samples as the input has, each eight bytes wide.
    Buf src(c.src, c.in), dst(c.dst, c.in.size());
    // A value no case expects, so a passing check shows that io_convert really wrote the out
    // scale.
    double os = -99;
    // run returns the status and the text printed to the output and error streams, which the FAIL
    // checks read.
    Out r = run([&] {
      return io_convert(dst.bytes.data(), c.dst, &os, src.bytes.data(), c.src, c.scale, long(c.in.size()), c.zero,
                        c.crunch, 0);
    });
    // A failed conversion returns 0. Only the first FAIL line is compared; the rest of the error
    // text is shown when the check fails.
    if (c.want.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(first_fail(r.err), c.fail) << r.err;
      continue;
    }
    // ASSERT ends the whole test after a failed conversion, so samples that were never written are
    // not compared.
    ASSERT_EQ(r.status, 1) << r.err;
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(dst.get(i), c.want[i]) << i;
    // The tolerance is relative, 1e-15 of the expected value: for 1/160 ≈ 0.00625 that is about
    // 6e-18. An expected out scale of zero would need exact equality.
    EXPECT_NEAR(os, c.out_scale, 1e-15 * std::fabs(c.out_scale)) << "out scale";
  }
}

TEST_F(IoConv, NotesWarningsAndMissingDestinationType) {
  // out is never initialised because only the status and the messages are checked.
  float in[2] = {1, 2}, out[2];
  double os = 0;
  // Infinite scale, a "_le" destination and a last argument of 1: the conversion still succeeds,
  // gives two warnings and prints Note lines.
  Out r = run([&] { return io_convert(out, "float_le", &os, in, "float", INFINITY, 2, 0, 0, 1); });
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has_line(r.err, "WARN", "io,conv", "scale_src is not finite! - assuming 1!!!")) << r.err;
  EXPECT_TRUE(has_line(r.err, "WARN", "io,conv", "trick: _le request handled on write, not here")) << r.err;
  EXPECT_TRUE(has_line(r.out, "Note", "io,conv", "Convert <float> to <float_le> zero=0 crunch=0 in=1")) << r.out;
  EXPECT_TRUE(has_line(r.out, "Note", "io,conv", "out=1")) << r.out;

  // A null destination type must end in a FAIL line, not a crash.
  r = run([&] { return io_convert(out, nullptr, &os, in, "float", 1, 2, 0, 0, 0); });
  EXPECT_EQ(first_fail(r.err), "unknown datatype '(null)'");
}

TEST_F(IoConv, CopyOntoItselfEndsTheProcess) {
  float buf[2] = {1, 2};
  // EXPECT_EXIT runs the call in a child process. The child must exit with status 255 and print an
  // EXIT line that matches the pattern, with digits where the number appears.
  EXPECT_EXIT(io_convert(buf, "float", nullptr, buf, "float", 1, 2, 0, 0, 0), testing::ExitedWithCode(255),
              "EXIT io,conv [0-9]+: Identical memcpy pointers");
}

TEST_F(IoConv, CrunchHelpersRefuseUnknownTypes) {
  unsigned char b[1];
  short s[1];
  const float x[1] = {1};
  // Neither helper accepts "ushort" or "half" as a source type, and each prints the FAIL under its
  // own unit name.
  Out r = run([&] { return io_byte_255(b, nullptr, x, "ushort", 1, 0, 1, 0, 1); });
  EXPECT_TRUE(has_line(r.err, "FAIL", "io,byte", "Unknown type ushort")) << r.err;
  r = run([&] { return io_short_32000(s, nullptr, x, "half", 1, 0, 1, 0, 1); });
  EXPECT_TRUE(has_line(r.err, "FAIL", "io,short", "Unknown type half")) << r.err;
  // A wrong range from the caller cannot push values out of the byte range.
  const float wide[3] = {-1000, 0.5f, 1000};
  ASSERT_EQ(io_byte_255(b, nullptr, wide, "float", 1, 0, 1, 0, 1), 1);
  unsigned char bb[3];
  ASSERT_EQ(io_byte_255(bb, nullptr, wide, "float", 1, 0, 1, 0, 3), 1);
  // The samples past the ends land on the limits: -1000 at 0 and 1000 at 255. The middle sample is
  // not checked.
  EXPECT_EQ(bb[0], 0);
  EXPECT_EQ(bb[2], 255);
}

TEST_F(IoConv, MinMaxLine) {
  const int32_t v[3] = {-1, 3, 2};
  std::string text;
  {
    // Zeroed, so the text fmemopen writes stays NUL-terminated. The fclose below flushes it before
    // it is read.
    char buf[256] = {};
    FILE* fp = fmemopen(buf, sizeof buf, "w");
    io_min_max(fp, v, "int", "vals", 3);
    std::fclose(fp);
    text = buf;
  }
  // For {-1, 3, 2} the line gives Min -1, Max 3 and Min0 2, which fits the smallest value above
  // zero.
  EXPECT_EQ(text, "vals: (Min,Min0,Max) = (-1 2 3)\n");
  const uint8_t b[2] = {0, 0};
  char buf[256] = {};
  FILE* fp = fmemopen(buf, sizeof buf, "w");
  io_min_max(fp, b, "byte", "none", 2);
  std::fclose(fp);
  // With no byte above zero, Min0 is 255.
  EXPECT_STREQ(buf, "none: (Min,Min0,Max) = (0 255 0)\n");
  // An unknown sample type ends the process with status 255.
  EXPECT_EXIT(io_min_max(stdout, v, "ushort", "x", 3), testing::ExitedWithCode(255), "EXIT io,debug [0-9]+: bug type");
}

}  // namespace
