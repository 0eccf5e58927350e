// Reading entry points: the reader chosen by suffix, frame offsets, slice
// stacks, the header query and its checks, binary grey maps.
#include "io_fixture.h"

using namespace iot;

namespace {

// Byte i is (i × 37 + seed) mod 256, so neighbouring pixels differ and any reordering shows.
std::string pixels(int n, int seed = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char((i * 37 + seed) % 256);
  return s;
}

// A stack of nz planes of 4x3 bytes, plane iz filled with iz + 1 (plus 100
// per frame).
std::string stack_fld(const std::string& rel, int nz, int nf = 1) {
  // Data go frame by frame, then plane by plane. Plane iz of frame f holds iz + 1 + 100f, which
  // wraps above 255: frame 3 plane 0 is 301, stored as 45.
  std::string data;
  for (int f = 0; f < nf; ++f)
    for (int iz = 0; iz < nz; ++iz) data += std::string(12, char(iz + 1 + 100 * f));
  // A fourth dimension is declared only when there is more than one frame.
  std::vector<std::string> ls = {"ndim=" + std::string(nf > 1 ? "4" : "3"), "dim1=4", "dim2=3",
                                 "dim3=" + std::to_string(nz)};
  if (nf > 1) ls.push_back("dim4=" + std::to_string(nf));
  ls.push_back("data=byte");
  ls.push_back("field=uniform");
  return write(rel, avs(ls, data));
}

class IoRead : public IoTest {};

TEST_F(IoRead, GreyMapsLandInFileOrder) {
  const std::string px = pixels(128 * 128);
  const std::string p = write("pgm/mask.pgm", pgm(128, 128, px));
  std::vector<uint8_t> d(128 * 128);
  // A 128×128 byte request with zero offsets and ranges reads the whole map.
  Out r = run([&] { return io_read_5d(d.data(), "byte", nullptr, 128, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, p.c_str(), nullptr, 0, 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  // Bytes must come out in file order, with no row flip.
  EXPECT_EQ(std::string(d.begin(), d.end()), px);

  // A comment after the magic line, a size given with more blanks, into floats.
  const std::string q = write("pgm/c.pgm", "P5\n# made by hand, " + std::string(300, 'x') + "\n# short\n3  2\n255\n" +
                                                std::string("\x00\x0a\xff\x01\x02\x03", 6));
  // The comment line of over 300 characters must be skipped whole, and the double blank in "3  2"
  // must read as one separator. The six data bytes include a NUL, which is why their length is
  // given explicitly.
  std::vector<float> f(6);
  double os = 0;
  ASSERT_EQ(io_pgm_read(f.data(), "float", &os, 3, 2, q.c_str(), 0), 1);
  EXPECT_EQ(f, (std::vector<float>{0, 10, 255, 1, 2, 3}));
  // Reading bytes into floats reports an out scale of 1, so the values are not rescaled.
  EXPECT_EQ(os, 1);
  int w = 0, h = 0;
  // The header query returns the width first, then the height.
  ASSERT_EQ(io_pgm_header_dims(&w, &h, q.c_str()), 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
}

TEST_F(IoRead, GreyMapFailures) {
  const struct {
    const char* what;
    std::string bytes;
    int nx, ny;
    std::string fail;
  } cases[] = {
      {"size", pgm(128, 127, pixels(128 * 127)), 128, 128, "dims"},
      {"maximum", "P5\n4 4\n65535\n" + pixels(32), 4, 4, "bits 65535 not 255"},
      {"text grey map", "P2\n4 4\n255\n0 0 0", 4, 4, "line 1 is P2"},
      {"empty file", "", 4, 4, "line 1"},
      {"only comments", "P5\n# one\n# two\n", 4, 4, "line ? of # two\n"},
      {"size string", "P5\nfour 4\n255\n", 4, 4, "image size string four 4\n"},
      {"zero size", "P5\n0 4\n255\n", 4, 4, "image size 0 4"},
      {"no maximum", "P5\n4 4\n", 4, 4, "no bits line"},
      {"maximum string", "P5\n4 4\nmax\n", 4, 4, "bits string max\n"},
      {"short data", pgm(4, 4, pixels(10)), 4, 4, "fread found 10 bytes, not 16 at 21"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = write("pgm/bad.pgm", c.bytes);
    std::vector<uint8_t> d(128 * 128);
    Out r = run([&] { return io_read_5d(d.data(), "byte", nullptr, c.nx, c.ny, 0, 0, 0, 0, 0, 0, 0, 0, 0, p.c_str(), nullptr, 0, 0, 0, 0); });
    EXPECT_EQ(r.status, 0);
    // The error text must begin with the grey-map reader's own FAIL line. The io,read line naming
    // the file comes after it.
    EXPECT_EQ(r.err.rfind("FAIL pgm,read ", 0), 0u) << r.err;
    EXPECT_TRUE(has_line(r.err, "FAIL", "pgm,read", c.fail)) << r.err;
    EXPECT_TRUE(has_line(r.err, "FAIL", "io,read", "io_pgm_read " + p)) << r.err;
  }
}

TEST_F(IoRead, FrameOffsetFromTheName) {
  // Two planes per frame, four frames.
  const std::string p = stack_fld("read/vol.fld", 2, 4);
  std::vector<uint8_t> d(4 * 12);
  // The request asks for planes 0..1 of frames 0..1, and the "+2" in the name moves it to frames 2
  // and 3.
  Out r = run([&] { return io_read_5d(d.data(), "byte", nullptr, 4, 3, 2, 4, 0, 0, 1, 0, 1, 0, 0, (p + "+2").c_str(), nullptr, 0, 0, 0, 2); });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has_line(r.out, "Note", "io,type", "Extracted offset = 2")) << r.out;
  // Frame 2 holds 201 and 202. Frame 3 holds 301 and 302, which wrap to 45 and 46 as bytes.
  const uint8_t want[4] = {201, 202, 301 - 256, 302 - 256};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 12; ++j) ASSERT_EQ(d[k * 12 + j], want[k]) << k;
  // Frames 2..3 with "-2" read frames 0 and 1. d[0] is frame 0 plane 0, so 1; sample 36 is frame 1
  // plane 1, so 102.
  r = run([&] { return io_read_5d(d.data(), "byte", nullptr, 4, 3, 2, 4, 0, 0, 1, 2, 3, 0, 0, (p + "-2").c_str(), nullptr, 0, 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[3 * 12], 102);
  r = run([&] { return io_read_5d(d.data(), "byte", nullptr, 4, 3, 2, 4, 0, 0, 1, 0, 1, 0, 0, (p + "+3").c_str(), nullptr, 0, 0, 0, 0); });
  // "+3" moves frames 0..1 to 3..4, and frame 4 is past the four frames in the file.
  EXPECT_EQ(first_fail(r.err), "frame (3,4) n4=4") << r.err;
}

TEST_F(IoRead, FormatsWithoutAReader) {
  write("read/mask.tif", "II*");
  write("read/mask.gif", "GIF89a");
  const struct {
    const char* name;
    const char* override_suffix;
    // A nonzero value asks for a fifth-dimension index, which the fld and mat readers refuse.
    int i5;
    std::vector<std::pair<std::string, std::string>> fails;  // unit, text, innermost first
  } cases[] = {
      {"mask.raw", nullptr, 0, {{"io,read", "read .raw files not implemented"}}},
      {"mask.tif", nullptr, 0, {{"tif,read", "tif not compiled"}, {"io,read", "io_tif_read @mask.tif"}}},
      {"mask.gif", nullptr, 0, {{"io,read", "Unknown type @mask.gif"}}},
      {"scan.v", nullptr, 0, {{"io,read", "Unknown type @scan.v"}}},
      {"mask.mat", nullptr, 0, {{"io,read", "matlab io not supported"}}},
      {"mask.mat", nullptr, 1, {{"io,read", "matlab 5d not done"}}},
      {"mask.fld", nullptr, 1, {{"io,read", "avs 5d not done"}}},
      {"mask.gif", "raw", 0, {{"io,read", "read .raw files not implemented"}}},
      {"mask", nullptr, 0, {{"io,type", "file name <@mask> has no suffix"}, {"io,read", "fn = io_file_parse @mask"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = path("read/") + c.name;
    std::vector<uint8_t> d(16);
    Out r = run([&] { return io_read_5d(d.data(), "byte", nullptr, 4, 4, 0, 0, 0, 0, 0, 0, 0, c.i5, c.i5, p.c_str(), c.override_suffix, 0, 0, 0, 0); });
    EXPECT_EQ(r.status, 0);
    // Search position in the error text. Each expected line must come after the one before it,
    // which enforces the innermost-first order.
    size_t at = 0;
    for (auto& [unit, text] : c.fails) {
      std::string t = text;
      // An '@' stands for the path of the read folder.
      if (size_t k = t.find('@'); k != std::string::npos) t.replace(k, 1, path("read/"));
      const std::string line_start = "FAIL " + unit + " ";
      at = r.err.find(line_start, at);
      ASSERT_NE(at, std::string::npos) << r.err;
      // has_line gets only the text from the match on, so an earlier line of the same unit cannot
      // satisfy it.
      EXPECT_TRUE(has_line(r.err.substr(at), "FAIL", unit, t)) << r.err;
      // Moving one past the match stops the next search from finding the same line again.
      ++at;
    }
  }
  // The suffix override picks the reader for a name without a known suffix.
  const std::string p = write("read/mask.dat", pgm(2, 2, "abcd"));
  std::vector<uint8_t> d(4);
  // ".dat" is not a known suffix, so this read depends on the "pgm" override.
  ASSERT_EQ(io_read_5d(d.data(), "byte", nullptr, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, p.c_str(), "pgm", 0, 0, 0, 0), 1);
  EXPECT_EQ(std::string(d.begin(), d.end()), "abcd");
}

TEST_F(IoRead, SliceStacks) {
  const std::string one = write("slices/one.pgm", pgm(4, 3, pixels(12, 5)));
  std::vector<float> d(5 * 12, -1);
  // A single 2-D map, requested as planes 0..4 with a raw count of 7, fills each of the five
  // planes with the same pixels.
  ASSERT_EQ(io_read_some_slices("float", d.data(), one.c_str(), 4, 3, 0, 4, 7, 0), 1);
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 12; ++j) ASSERT_EQ(d[k * 12 + j], float(uint8_t(pixels(12, 5)[j]))) << k;

  const std::string ten = stack_fld("slices/ten.fld", 10);
  std::vector<uint8_t> b(10 * 12);
  // Planes 3..5 land at the start of b: plane 3 holds 4 and plane 5 holds 6.
  ASSERT_EQ(io_read_some_slices("byte", b.data(), ten.c_str(), 4, 3, 3, 5, 10, 0), 1);  // file as expected
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[2 * 12], 6);

  // A raw count of 12 for a 10-plane file only warns when all ten planes are requested.
  Out r = run([&] { return io_read_some_slices("byte", b.data(), ten.c_str(), 4, 3, 0, 9, 12, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has_line(r.err, "WARN", "io,read", ten + "->nz=10, nz=10, nz_raw=12")) << r.err;
  EXPECT_TRUE(has_line(r.err, "WARN", "io,read", "Caution: do you really know what you are doing?")) << r.err;
  // The last byte of each plane is the plane number plus 1, which shows the planes stay in order.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(b[k * 12 + 11], k + 1);

  // With the same raw count but only planes 0..3 requested, the read is refused.
  r = run([&] { return io_read_some_slices("byte", b.data(), ten.c_str(), 4, 3, 0, 3, 12, 0); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(first_fail(r.err), ten + "->nz=10, nz=4, nz_raw=12");
  // A first plane after the last one is refused.
  r = run([&] { return io_read_some_slices("byte", b.data(), ten.c_str(), 4, 3, 3, 2, 10, 0); });
  EXPECT_EQ(first_fail(r.err), "slices (3,2)");
}

TEST_F(IoRead, HeaderQueryAndChecks) {
  const std::string vol = stack_fld("head/vol.fld", 3, 2);
  const std::string map = write("head/m.pgm", pgm(5, 7, pixels(35)));
  const struct {
    std::string name;
    std::vector<int> dims;
    const char* type;
    int has_offset;
  } cases[] = {
      {vol, {4, 3, 3, 2, 0}, "byte", 0},
      {vol + "+1", {4, 3, 3, 2, 0}, "byte", 1},
      {map, {5, 7, 0, 0, 0}, "byte", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with -1 and "junk", so the checks show that each output was written.
    int d[5] = {-1, -1, -1, -1, -1}, off = -1;
    char type[12] = "junk";
    Out r = run([&] { return io_head(&d[0], &d[1], &d[2], &d[3], &d[4], type, &off, c.name.c_str(), nullptr, 1); });
    ASSERT_EQ(r.status, 1) << r.err;
    // Dimensions the file lacks come back as 0: the grey map gives {5, 7, 0, 0, 0}.
    EXPECT_EQ(std::vector<int>(d, d + 5), c.dims);
    EXPECT_STREQ(type, c.type);
    EXPECT_EQ(off, c.has_offset);
    // The Note line shows the fifth dimension as 0 in every case.
    EXPECT_TRUE(has_line(r.out, "Note", "io,head",
                         c.name + " [" + std::to_string(c.dims[0]) + " " + std::to_string(c.dims[1]) + " " +
                             std::to_string(c.dims[2]) + " " + std::to_string(c.dims[3]) + " 0] byte"))
        << r.out;
  }
  int off = -1;
  // With every pointer and the name null, the call returns 1 and sets the offset output to 0.
  EXPECT_EQ(io_head(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &off, nullptr, nullptr, 0), 1);
  EXPECT_EQ(off, 0);

  write("head/x.tif", "II");
  const struct {
    const char* name;
    const char* fail;
  } bad[] = {{"x.raw", "not implemented"}, {"x.gif", "Unknown type @x.gif"}, {"x.tif", "tif not compiled"},
             {"x.mat", "matlab io not supported"}, {"none.fld", "fopen '@none.fld'"}};
  // Each unsupported file type, and the missing file, makes io_head return 0 with its own first
  // FAIL text.
  for (auto& c : bad) {
    SCOPED_TRACE(c.name);
    const std::string p = path("head/") + c.name;
    std::string t = c.fail;
    if (size_t k = t.find('@'); k != std::string::npos) t.replace(k, 1, path("head/"));
    Out r = run([&] { return io_head(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, p.c_str(), nullptr, 0); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_fail(r.err), t) << r.err;
  }

  // 4, 3, 3, 2 matches vol exactly.
  EXPECT_EQ(io_dim_check4(vol.c_str(), 4, 3, 3, 2, 0), 1);
  EXPECT_EQ(io_dim_check4(map.c_str(), 5, 7, 0, 1, 0), 1);  // missing dimensions count as 1
  const struct {
    int d[4];
    const char* fail;
  } mism[] = {{{5, 3, 3, 2}, "dim1 mismatch, expected=5, got=4"},
              {{4, 2, 3, 2}, "dim2 mismatch, expected=2, got=3"},
              {{4, 3, 0, 2}, "dim3 mismatch, expected=1, got=3"},
              {{4, 3, 3, -1}, "dim4 mismatch, expected=1, got=2"}};
  // An expected value below 1 is reported as 1, as the dim3 and dim4 cases show with 0 and -1.
  for (auto& m : mism) {
    Out r = run([&] { return io_dim_check4(vol.c_str(), m.d[0], m.d[1], m.d[2], m.d[3], 0); });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.err, "FAIL", "io,head", m.fail)) << r.err;
  }
}

TEST_F(IoRead, DataTypeQuery) {
  // "abcd" is two samples of two bytes.
  const std::string p = write("type/s.fld", avs({"ndim=1", "dim1=2", "data=xdr_short", "field=uniform"}, "abcd"));
  io_file_data_type(p.c_str(), 0);  // marks the query as used, whatever ran before
  Out r = run([&] { return io_file_data_type(p.c_str(), 1) != nullptr; });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has_line(r.err, "WARN", "io,type", "using io_file_data_type() repeatedly may cause crash!")) << r.err;
  // The xdr_short type is reported as short_be, with size 2.
  EXPECT_TRUE(has_line(r.out, "Note", "io,type", "file_data_type(" + p + ") = 'short_be' with size 2")) << r.out;
  // The return value is the mapped type name.
  EXPECT_STREQ(io_file_data_type(p.c_str(), 0), "short_be");
  r = run([&] { return io_file_data_type(path("type/none.pgm").c_str(), 0) != nullptr; });
  EXPECT_EQ(r.status, 0);
  // For a missing file the query fails through io_head.
  EXPECT_TRUE(has_line(r.err, "FAIL", "io,type", "io_head")) << r.err;
}

}  // namespace
