// Binary and text sample reading: block layout of planes and frames, byte
// order of every file type, the direct and the converted road, the options
// and the failures.
#include <cmath>
#include <memory>

#include "io_fixture.h"

using namespace iot;

namespace {

// Closes the stream when a File goes out of scope.
struct closer {
  void operator()(FILE* fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<FILE, closer>;

// Returns null if the file cannot be opened, and seeks only when it could.
File open_at(const std::string& p, long at = 0) {
  File f(std::fopen(p.c_str(), "rb"));
  if (f) std::fseek(f.get(), at, SEEK_SET);
  return f;
}

// Value of sample (ix, iy, iz, i4) in the test files: distinct, integral,
// with negatives, and small enough for every type but byte.
double value(int j, int iz, int i4, bool is_byte) {
  // Example: j=1, iz=3, i4=1 gives v=131, which is odd and so -131, or 131 for byte; the largest v
  // is 5+90+200 = 295, which a byte stores as 295 % 256 = 39.
  const int v = j + 10 * iz + 100 * i4;
  return is_byte ? v % 256 : v % 2 ? -v : v;
}

// The whole file's samples as the named type in the given byte order.
std::string file_bytes(const std::string& type, bool big, int plane, int nz, int nf) {
  // Samples go frame by frame, plane by plane, in the same order the block read expects.
  std::vector<double> v;
  for (int i4 = 0; i4 < nf; ++i4)
    for (int iz = 0; iz < nz; ++iz)
      for (int j = 0; j < plane; ++j) v.push_back(value(j, iz, i4, type == "byte"));
  // Size alone picks the encoding, except that a 4-byte type named exactly "int" is written as an
  // integer and every other 4-byte type as float.
  const int size = io_datatype_size(type.c_str());
  std::string out;
  for (double x : v) {
    if (size == 1) out += bytes_of(std::vector<uint8_t>{uint8_t(x)}, big);
    else if (size == 2) out += bytes_of(std::vector<int16_t>{int16_t(x)}, big);
    else if (type == "int") out += bytes_of(std::vector<int32_t>{int32_t(x)}, big);
    else if (size == 4) out += bytes_of(std::vector<float>{float(x)}, big);
    else out += bytes_of(std::vector<double>{x}, big);
  }
  return out;
}

// Decodes sample i of the output buffer by the destination type, with the same size and "int" rule
// file_bytes uses.
double read_back(const std::vector<unsigned char>& d, const std::string& type, size_t i) {
  const int size = io_datatype_size(type.c_str());
  if (size == 1) return d[i];
  if (size == 2) return reinterpret_cast<const int16_t*>(d.data())[i];
  if (type == "int") return reinterpret_cast<const int32_t*>(d.data())[i];
  if (size == 4) return reinterpret_cast<const float*>(d.data())[i];
  return reinterpret_cast<const double*>(d.data())[i];
}

class IoBin : public IoTest {};

TEST_F(IoBin, SwapsAndMachineOrder) {
  unsigned char b2[4] = {1, 2, 3, 4}, b4[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The 21 swap reverses each 2-byte pair, the 4321 swap each 4-byte word and the 87654321 swap
  // each 8-byte word.
  io_swap_21(b2, 2);
  io_swap_4321(b4, 2);
  io_swap_87654321(b8, 1);
  EXPECT_EQ(std::vector<int>(b2, b2 + 4), (std::vector<int>{2, 1, 4, 3}));
  EXPECT_EQ(std::vector<int>(b4, b4 + 8), (std::vector<int>{4, 3, 2, 1, 8, 7, 6, 5}));
  EXPECT_EQ(std::vector<int>(b8, b8 + 8), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
  const uint32_t word = 1;
  // Flag 1 means big-endian: the first byte of a uint32_t holding 1 is not 1.
  EXPECT_EQ(io_cpu_has_xdr_byte_order(), *reinterpret_cast<const unsigned char*>(&word) == 1 ? 0 : 1);
}

// Planes 3..4 of frames 1..2 of a file of 3 frames of 10 planes of 3x2
// samples, starting 7 bytes into the file, for every file type and byte
// order, read straight or through a conversion.
TEST_F(IoBin, BlocksOfPlanesAndFramesInEveryByteOrder) {
  const int nx = 3, ny = 2, nz = 10, nf = 3, plane = nx * ny;
  const struct {
    const char* file_type;
    // big only says how the test lays out the bytes; plain type names with xdr 1 are written
    // big-endian, and short_sun is written big-endian too.
    bool big;  // how the test writes the bytes
    int xdr;
    const char* dst;
  } cases[] = {
      {"byte", false, 0, "byte"},      {"byte", false, 0, "float"},      {"short", false, 0, "short"},
      {"short", false, 0, "double"},   {"short_le", false, 0, "short"},  {"short_be", true, 0, "short"},
      {"short_sun", true, 0, "short_le"}, {"short_be", true, 0, "float"},  {"short", true, 1, "short"},
      {"int", false, 0, "int"},        {"int", true, 1, "int"},          {"int", true, 1, "double"},
      {"float", false, 0, "float"},    {"float_le", false, 0, "float"},  {"float_be", true, 0, "float"},
      {"float_be", true, 0, "double"}, {"float", true, 1, "float_be"},   {"float_le", false, 0, "double"},
      {"double", false, 0, "double"},  {"double", true, 1, "double"},    {"double", true, 1, "float"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.file_type) + (c.xdr ? " xdr" : "") + " -> " + c.dst);
    const std::string p = write("bin/block.dat", std::string(7, 'h') + file_bytes(c.file_type, c.big, plane, nz, nf));
    // The 7 'h' bytes are skipped by the seek, so the block offsets count from the current file
    // position.
    File f = open_at(p, 7);
    // The buffer has room for 4 planes of 8-byte samples and is filled with 0xee, which shows any
    // write past the 4*plane samples of the destination type.
    std::vector<unsigned char> d(4 * plane * 8, 0xee);
    double os = -1;
    Out r = run([&] {
      // The arguments ask for planes 3..4 of frames 1..2 out of a file of nz=10 planes and 3
      // frames.
      return io_read_bin_4d(d.data(), c.dst, &os, nx, ny, nz, 3, 4, 1, 2, f.get(), c.file_type, 0, 0, c.xdr, 0);
    });
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(os, 1);
    for (int k = 0; k < 2; ++k)
      for (int p2 = 0; p2 < 2; ++p2)
        for (int j = 0; j < plane; ++j)
          ASSERT_EQ(read_back(d, c.dst, (k * 2 + p2) * plane + j),
                    value(j, 3 + p2, 1 + k, std::string(c.file_type) == "byte"))
              << "frame " << k << " plane " << p2 << " sample " << j;
    // Nothing written past the block.
    const size_t end = 4 * plane * io_datatype_size(c.dst);
    for (size_t b = end; b < d.size(); ++b) ASSERT_EQ(d[b], 0xee) << b;
  }
}

TEST_F(IoBin, OptionsOnTheDirectRoad) {
  const std::string p = write("bin/opt.dat", bytes_of(std::vector<float>{-1.5f, 2, -3, 4}, false));
  std::vector<float> d(4);
  File f = open_at(p);
  // With both flags set, the negatives -1.5 and -3 come back as 0, and the crunch flag only draws
  // a warning for a float destination.
  Out r = run([&] { return io_read_bin_4d(d.data(), "float", nullptr, 4, 1, 1, 0, 0, 0, 0, f.get(), "float", 1, 1, 0, 0); });
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(d, (std::vector<float>{0, 2, 0, 4}));
  EXPECT_TRUE(has_line(r.err, "WARN", "io,r,bin", "Crunch <float> ?")) << r.err;

  // Through a conversion the options reach the converter: -3 of an int file
  // squeezed into bytes.
  const std::string q = write("bin/optc.dat", bytes_of(std::vector<int32_t>{-3, 0, 5, 7}, false));
  std::vector<uint8_t> b(4);
  double os = 0;
  f = open_at(q);
  ASSERT_EQ(io_read_bin_4d(b.data(), "byte", &os, 4, 1, 1, 0, 0, 0, 0, f.get(), "int", 0, 1, 0, 0), 1);
  // The ints -3..7 are stretched over 0..255: (x+3)*255/10 turns 0 into 76.5, kept as 76, and 5
  // into 204; os comes back as the span over 255, 10/255.
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 76, 204, 255}));
  EXPECT_NEAR(os, 10.0 / 255, 1e-15);
}

TEST_F(IoBin, Failures) {
  // Ten zero bytes: too short for the larger reads below.
  const std::string p = write("bin/short.dat", std::string(10, '\0'));
  const struct {
    const char* what;
    const char* file_type;
    const char* dst;
    int nx, nz, iz0, iz1, i40, i41, zero, xdr;
    const char* fail;
  } cases[] = {
      {"short file", "float", "float", 4, 1, 0, 0, 0, 0, 0, 0, "fread found 2 bytes, not 4 at 10"},
      {"short file converted", "float", "double", 4, 1, 0, 0, 0, 0, 0, 0, "fread found 2 bytes, not 4 at 10"},
      {"frame past the end", "byte", "byte", 2, 1, 0, 0, 6, 6, 0, 0, "fread found 0 bytes, not 2 at 12"},
      {"xdr bytes", "byte", "byte", 2, 1, 0, 0, 0, 0, 0, 1, "xdr 'byte' not implemented"},
      {"xdr big shorts", "short_be", "short", 2, 1, 0, 0, 0, 0, 0, 1, "error to have xdr_short ?"},
      {"zero bytes", "byte", "byte", 2, 1, 0, 0, 0, 0, 1, 0, "byte nonnegative?"},
      {"plane past nz", "byte", "byte", 2, 2, 1, 2, 0, 0, 0, 0, "plane (1,2) nz=2"},
      {"reversed frames", "byte", "byte", 2, 1, 0, 0, 1, 0, 0, 0, "frame (1,0)"},
      {"no width", "byte", "byte", 0, 1, 0, 0, 0, 0, 0, 0, "sizes nx=0 ny=1 nz=1"},
      {"unknown file type", "half", "byte", 2, 1, 0, 0, 0, 0, 0, 0, "file data type 'half'?"},
      {"unknown destination", "byte", "ushort", 2, 1, 0, 0, 0, 0, 0, 0, "unknown datatype 'ushort'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    File f = open_at(p);
    std::vector<double> d(16);
    Out r = run([&] {
      return io_read_bin_4d(d.data(), c.dst, nullptr, c.nx, 1, c.nz, c.iz0, c.iz1, c.i40, c.i41, f.get(), c.file_type,
                            c.zero, 0, c.xdr, 0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_fail(r.err), c.fail) << r.err;
  }
}

TEST_F(IoBin, TextValues) {
  // Two frames of three planes of two values; the reader is asked for
  // planes 1..2 of frame 1.
  const std::string p = write("asc/v.txt", "0 1\n10 11\n20 21\n100 101 110 111 120\n 121\n");
  File f = open_at(p);
  std::vector<int32_t> vi(4);
  Out r = run([&] { return io_read_asc_4d(vi.data(), "int", nullptr, 2, 1, 3, 1, 2, 1, 1, f.get(), "byte", 0, 0, 1); });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(vi, (std::vector<int32_t>{110, 111, 120, 121}));
  EXPECT_TRUE(has_line(r.err, "WARN", "io,r,asc", "make ascii file_data_type int not byte")) << r.err;

  f = open_at(write("asc/f.txt", "1.5 -2.25e1\n3"));
  std::vector<float> vf(3);
  double os = 0;
  // ny of 0 is accepted here, and a last line without a newline still yields its value.
  ASSERT_EQ(io_read_asc_4d(vf.data(), "float_be", &os, 3, 0, 1, 0, 0, 0, 0, f.get(), "float", 0, 0, 0), 1);
  EXPECT_EQ(vf, (std::vector<float>{1.5f, -22.5f, 3}));
  EXPECT_EQ(os, 1);
  f = open_at(write("asc/d.txt", "0.1 0.2"));
  std::vector<double> vd(2);
  // A null file type is accepted.
  ASSERT_EQ(io_read_asc_4d(vd.data(), "double", nullptr, 1, 2, 0, 0, 0, 0, 0, f.get(), nullptr, 0, 0, 0), 1);
  EXPECT_EQ(vd, (std::vector<double>{0.1, 0.2}));

  // Each case passes iz0 as both first and last plane, with nx=2, ny=1, nz=2.
  const struct {
    const char* what;
    const char* text;
    const char* dst;
    int iz0, i40, i41, zero, crunch;
    const char* fail;
  } cases[] = {
      {"short destination", "1 2", "short", 0, 0, 0, 0, 0, "ascii read into 'short' not done"},
      {"two frames", "1 2", "int", 0, 0, 1, 0, 0, "frames not done"},
      {"zero", "1 2", "int", 0, 0, 0, 1, 0, "zero neg not done"},
      {"crunch", "1 2", "int", 0, 0, 0, 0, 1, "crunch not done"},
      {"bad value", "1 x", "int", 0, 0, 0, 0, 0, "scan 1"},
      {"too large", "1 3000000000", "int", 0, 0, 0, 0, 0, "scan 1"},
      {"short skip", "1 2 3", "double", 0, 1, 1, 0, 0, "skip 1"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    f = open_at(write("asc/bad.txt", c.text));
    std::vector<double> d(4);
    r = run([&] {
      return io_read_asc_4d(d.data(), c.dst, nullptr, 2, 1, 2, c.iz0, c.iz0, c.i40, c.i41, f.get(), "int", c.zero,
                            c.crunch, 0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_fail(r.err), c.fail) << r.err;
  }
}

}  // namespace
