// AVS field files: header keys and records, data in the file and in
// external files (binary with a skip, text, one file per plane or frame),
// plane and frame ranges, and the failure texts.
#include <memory>

#include "io_fixture.h"

using namespace iot;

namespace {

// Lets unique_ptr release parsed headers through io_avs_free, so the headers count as freed under
// the IoTest leak check.
struct avs_deleter {
  void operator()(avs_header* a) const { io_avs_free(a); }
};
using Header = std::unique_ptr<avs_header, avs_deleter>;

// Reads a header from a file; the streams are captured into *o.
Header head(const std::string& p, int chat, Out* o) {
  // Stays null when the file cannot be opened or avs_fread_head fails; the captured status is 1
  // only when a header was parsed.
  Header h;
  *o = run([&] {
    FILE* fp = std::fopen(p.c_str(), "rb");
    if (!fp) return 0;
    h.reset(avs_fread_head(fp, p.c_str(), chat));
    std::fclose(fp);
    return h ? 1 : 0;
  });
  return h;
}

// A valid two-dimensional 4x3 float header; the tests make their variants from it with with().
const std::vector<std::string> kBase = {"# AVS field file", "ndim=2", "dim1=4", "dim2=3", "nspace=2", "veclen=1",
                                        "data=float", "field=uniform"};

// Replaces the first line that starts with key (a prefix match, so "#" hits the first comment line
// and "dim2" hits "dim2=3"), or appends the line when none does; with(kBase, "variable", ...)
// always appends.
std::vector<std::string> with(std::vector<std::string> ls, const std::string& key, const std::string& line) {
  for (auto& l : ls)
    if (l.rfind(key, 0) == 0) {
      l = line;
      return ls;
    }
  ls.push_back(line);
  return ls;
}

// Distinct values, with every third index negative: for step 1 they run 0, 1, 2, -3, 4, 5, -6, and
// so on.
std::vector<float> ramp(int n, float step = 1) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = (i % 3 ? 1 : -1) * i * step;
  return v;
}

class IoAvs : public IoTest {};

// The header says float_be and the test writes big-endian bytes, so the floats must come back
// exact whatever the machine's byte order is.
TEST_F(IoAvs, BigEndianFloatsInTheFile) {
  const std::vector<float> v = ramp(128 * 128, 0.25f);
  const std::string p = write("avs/be.fld", avs({"# AVS", "ndim=2", "dim1=128", "dim2=128", "nspace=2", "veclen=1",
                                                 "data=float_be", "field=uniform"},
                                                bytes_of(v, true)));
  std::vector<float> d(v.size());
  double os = 0;
  Out r = run([&] { return io_avs_read_4d(d.data(), "float", &os, nullptr, 128, 128, 0, 0, 0, 0, 0, 0, p.c_str(), 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(d, v);
  EXPECT_EQ(os, 1);

  // The dims are preset to -1 and the type to junk, so the check shows that unused dims are set to
  // 0 and that the type is the header's own text, float_be.
  int dims[5] = {-1, -1, -1, -1, -1};
  char type[12] = "junk";
  ASSERT_EQ(io_avs_header_dims(&dims[0], &dims[1], &dims[2], &dims[3], &dims[4], type, p.c_str(), 0), 1);
  EXPECT_EQ(std::vector<int>(dims, dims + 5), (std::vector<int>{128, 128, 0, 0, 0}));
  EXPECT_STREQ(type, "float_be");
}

TEST_F(IoAvs, HeaderRecord) {
  // A comment of 300 characters, which the reader must skip without printing any of it.
  const std::string long_comment = "#" + std::string(299, 'c');
  const std::string p = write(
      "avs/rec.fld",
      avs({"# AVS", "# first comment", "# second", long_comment, "ndim=3", "dim1=4", "dim2=3", "dim3=2", "nspace=3",
           "veclen=1", "data=xdr_float", "field=rectilinear", "min_val=0", "max_ext=9", "units=mm"}));
  Out r;
  Header h = head(p, 1, &r);
  ASSERT_TRUE(h) << r.err;
  EXPECT_EQ(h->ndim, 3);
  EXPECT_EQ(std::vector<int>(h->dim + 1, h->dim + 4), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(h->nspace, 3);
  // xdr_float is stored as type float with the xdr flag set to 1.
  EXPECT_STREQ(h->data_type, "float");
  EXPECT_EQ(h->xdr, 1);
  EXPECT_STREQ(h->field, "rectilinear");
  EXPECT_EQ(h->filetype, 0);
  // Only the first comment is kept, without its leading '#'; later comments each draw a warning.
  EXPECT_STREQ(h->comment, " first comment");
  EXPECT_TRUE(has_line(r.out, "Note", "avs-head", "AVS comment: ' first comment'")) << r.out;
  // The message embeds the header line together with its newline, so the expected text ends in
  // "\n".
  EXPECT_TRUE(has_line(r.err, "WARN", "avs-head", "ignoring extra comment # second\n")) << r.err;
  EXPECT_TRUE(has_line(r.err, "WARN", "avs-head", "'units=mm\n' is an unknown line")) << r.err;
  EXPECT_EQ(r.err.find("cccc"), std::string::npos) << "the long comment is skipped silently";

  // xdr_short is the odd one out: it becomes short_be with xdr 0 and a warning, while xdr_double
  // keeps the flag, integer becomes int and short_sun is kept as written.
  const struct {
    const char* data;
    const char* type;
    int xdr;
    bool warn;
  } types[] = {{"data=xdr_short", "short_be", 0, true}, {"data=integer", "int", 0, false},
               {"data=xdr_double", "double", 1, false}, {"data=short_sun", "short_sun", 0, false}};
  for (auto& t : types) {
    SCOPED_TRACE(t.data);
    // Each type overwrites the same file, and the header is read with chat 0.
    h = head(write("avs/type.fld", avs(with(kBase, "data", t.data))), 0, &r);
    ASSERT_TRUE(h) << r.err;
    EXPECT_STREQ(h->data_type, t.type);
    EXPECT_EQ(h->xdr, t.xdr);
    EXPECT_EQ(has_line(r.err, "WARN", "avs-head", "Replacing 'xdr_short' with 'short_be'."), t.warn) << r.err;
  }
}

TEST_F(IoAvs, HeaderFailures) {
  // Seven characters plus 294 makes 301, more than a header line may hold; the failure quotes only
  // its first 255 characters.
  const std::string long_line = "nspace=" + std::string(294, '2');
  const struct {
    const char* what;
    std::string text;
    std::string fail;
  } cases[] = {
      {"dim before ndim", avs({"dim1=128", "ndim=2", "dim2=4", "data=byte", "field=uniform"}), "dimension problem 1"},
      {"dim beyond ndim", avs(with(kBase, "dim2", "dim3=3")), "dimension problem 3"},
      {"ndim too large", avs({"ndim=11"}), "ndim 11 too large"},
      {"ndim scan", avs({"ndim=two"}), "ndim scan 'ndim=two\n'"},
      {"dim scan", avs({"ndim=2", "dim1 4"}), "dim scan 'dim1 4\n'"},
      {"veclen scan", avs({"veclen=?"}), "veclen scan 'veclen=?\n'"},
      {"nspace scan", avs({"nspace"}), "nspace scan 'nspace\n'"},
      {"data scan", avs({"data="}), "data scan 'data=\n'"},
      {"data too long", avs({"data=float_be_extra"}), "data_type too long 'float_be_extra'"},
      {"field scan", avs({"field"}), "field scan 'field\n'"},
      {"zero dimension", avs(with(kBase, "dim2", "dim2=0")), "0 dimension 1?"},
      {"negative dimension", avs(with(kBase, "dim1", "dim1=-4")), "negative dimension 0: -4"},
      {"missing dimension", avs(with(kBase, "ndim", "ndim=3")), "0 dimension 2?"},
      {"unknown data type", avs(with(kBase, "data", "data=complex")), "data type 'complex'"},
      {"no data line", avs({"ndim=1", "dim1=4", "field=uniform"}), "data type ''"},
      {"no field line", avs({"ndim=1", "dim1=4", "data=byte"}), "field type ''"},
      {"unknown field", avs(with(kBase, "field", "field=curvy")), "field type 'curvy'"},
      {"no end of header", lines(kBase), "End of file reached in header"},
      {"one form feed", lines(kBase) + "\fx", "Double form-feed expected!"},
      {"long line", avs({"ndim=1", long_line}), "too long line that is not a comment: '" + long_line.substr(0, 255) + "'"},
      {"long comment at the end", "#" + std::string(300, 'c'),
       "found EOF when looking for newline at end of long comment '#" + std::string(254, 'c') + "'"},
      {"variable scan", avs({"variable 1 filetype=binary"}), "variable scan 'variable 1 filetype=binary\n'"},
      {"variable type", avs({"variable 1 file=x filetype=hdf"}), "external file type <hdf>?"},
      {"variable skip", avs({"variable 1 file=x filetype=binary skip=abc"}),
       "no 'skip=' in <variable 1 file=x filetype=binary skip=abc\n>?"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Out r;
    Header h = head(write("avs/bad.fld", c.text), 0, &r);
    EXPECT_FALSE(h);
    // The first thing written to stderr must be an avs-head FAIL line.
    EXPECT_EQ(r.err.rfind("FAIL avs-head ", 0), 0u) << r.err;
    EXPECT_TRUE(has_line(r.err, "FAIL", "avs-head", c.fail)) << r.err;
  }
  Out r;
  // An unknown external file type produces a second FAIL line that quotes the whole variable line.
  Header h = head(write("avs/bad.fld", avs({"variable 1 file=x filetype=hdf"})), 0, &r);
  EXPECT_TRUE(has_line(r.err, "FAIL", "avs-head", "avs_variable variable 1 file=x filetype=hdf\n")) << r.err;
}

// v[i] = 7i - 500 runs from -500 to 7*239-500 = 1173, which fits in a short.
TEST_F(IoAvs, PlaneAndFrameRangesOfDataInTheFile) {
  // 2 frames of 10 planes of 4x3 shorts.
  std::vector<int16_t> v(2 * 10 * 12);
  for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(i * 7 - 500);
  const std::string p = write("avs/vol.fld", avs({"ndim=4", "dim1=4", "dim2=3", "dim3=10", "dim4=2", "data=short",
                                                  "field=uniform"},
                                                 bytes_of(v, io_cpu_has_xdr_byte_order() == 1)));
  std::vector<double> d(2 * 2 * 12, -1);
  // Reads planes 2..3 of frames 0..1 into doubles, frame by frame and plane by plane: d[24], frame
  // 1 plane 0, is v[(10+2)*12] = 144*7-500 = 508.
  ASSERT_EQ(io_avs_read_4d(d.data(), "double", nullptr, nullptr, 4, 3, 10, 2, 2, 3, 0, 1, p.c_str(), 0, 0, 0), 1);
  for (int k = 0; k < 2; ++k)
    for (int pl = 0; pl < 2; ++pl)
      for (int j = 0; j < 12; ++j)
        EXPECT_EQ(d[(k * 2 + pl) * 12 + j], v[(k * 10 + 2 + pl) * 12 + j]) << k << " " << pl << " " << j;

  // nz or nframe of 0 takes the file's value, so range errors then name the file's nz=10 and n4=2;
  // a nonzero nz, nframe, nx or ny must equal the file's.
  const struct {
    const char* what;
    int nx, ny, nz, nframe, iz0, iz1, i40, i41;
    const char* fail;
  } cases[] = {
      {"plane past the end", 4, 3, 0, 0, 2, 10, 0, 0, "plane (2,10) nz=10"},
      {"frame past the end", 4, 3, 0, 0, 0, 0, 1, 2, "frame (1,2) n4=2"},
      {"negative plane", 4, 3, 0, 0, -1, 0, 0, 0, "plane (-1,0) nz=10"},
      {"width", 3, 3, 0, 0, 0, 0, 0, 0, "nx=3 nx_file=4"},
      {"height", 4, 4, 0, 0, 0, 0, 0, 0, "ny=4 ny_file=3"},
      {"frames", 4, 3, 0, 3, 0, 0, 0, 0, "frame dimensions 3 2"},
      {"planes", 4, 3, 9, 0, 0, 0, 0, 0, "plane dimensions 9 10"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Out r = run([&] {
      return io_avs_read_4d(d.data(), "double", nullptr, nullptr, c.nx, c.ny, c.nz, c.nframe, c.iz0, c.iz1, c.i40,
                            c.i41, p.c_str(), 0, 0, 0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_fail(r.err), c.fail) << r.err;
    // Whatever the failure, the messages come under the avs-read unit.
    EXPECT_NE(r.err.find("avs-read"), std::string::npos);
  }
  // veclen=3 with 4*3 samples of 3 floats of 4 bytes; reading it fails because the field is not
  // scalar.
  const std::string vec = write("avs/vec.fld", avs(with(kBase, "veclen", "veclen=3"), std::string(4 * 3 * 4 * 3, 0)));
  Out r = run([&] { return io_avs_read_4d(d.data(), "float", nullptr, nullptr, 4, 3, 0, 0, 0, 0, 0, 0, vec.c_str(), 0, 0, 0); });
  EXPECT_EQ(first_fail(r.err), "not scalar");
}

// data.raw begins with 512 filler bytes, which skip=512 passes over, and then 12 big-endian floats
// that data=xdr_float describes.
TEST_F(IoAvs, ExternalBinaryBesideTheHeaderWithASkip) {
  const std::vector<float> v = ramp(12);
  write("ext/data.raw", std::string(512, 'j') + bytes_of(v, true));
  // The "#" key replaces the first comment line, and that comment is what the read returns.
  const std::string p = write("ext/h.fld", lines(with(with(with(kBase, "data", "data=xdr_float"), "variable",
                                                           "variable 1 file=data.raw filetype=binary skip=512"),
                                                      "#", "# made by the test")));
  // With no data.raw in the working directory, the header can only find the file in its own
  // directory, which is why h->file ends up as the full scratch path.
  ASSERT_FALSE(std::filesystem::exists("data.raw")) << "the test needs the data file away from the working directory";
  Out r;
  Header h = head(p, 0, &r);
  ASSERT_TRUE(h) << r.err;
  EXPECT_EQ(h->filetype, 2);
  EXPECT_EQ(h->skip, 512);
  EXPECT_EQ(std::string(h->file), path("ext/data.raw"));

  std::vector<float> d(12);
  // A non-null sentinel shows that the reader wrote the pointer; the comment it returns is a
  // tracked block and has to be freed here to pass the leak check.
  char* comment = reinterpret_cast<char*>(1);
  r = run([&] { return io_avs_read_4d(d.data(), "float", nullptr, &comment, 4, 3, 1, 1, 0, 0, 0, 0, p.c_str(), 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(d, v);
  ASSERT_NE(comment, nullptr);
  EXPECT_STREQ(comment, " made by the test");
  io_mem_free(comment, "test", __LINE__, "comment");

  // Named without a directory, missing everywhere: the name stays as written
  // and opening it fails.
  const std::string q = write("ext/gone.fld", lines(with(kBase, "variable", "variable 1 file=gone.raw filetype=binary")));
  r = run([&] { return io_avs_read_4d(d.data(), "float", nullptr, nullptr, 4, 3, 0, 0, 0, 0, 0, 0, q.c_str(), 0, 0, 0); });
  EXPECT_EQ(first_fail(r.err), "fopen 'gone.raw'") << r.err;

  // A header named without a directory cannot lead anywhere else.
  InDir here(path("ext"));
  // Only the first FAIL text is checked, not the status this returns.
  r = run([&] {
    FILE* fp = std::fopen("gone.fld", "rb");
    avs_header* a = avs_fread_head(fp, "gone.fld", 0);
    std::fclose(fp);
    return io_avs_free(a) && a != nullptr;
  });
  EXPECT_EQ(first_fail(r.err), "gone.raw does not exist, and gone.fld not suitable for filename sub") << r.err;
}

TEST_F(IoAvs, ExternalText) {
  write("ext/v.txt", "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  // xdr_int with an ascii file and skip=3: the text is read anyway and both settings only draw
  // warnings.
  const std::string p = write("ext/t.fld", lines(with(with(kBase, "data", "data=xdr_int"), "variable",
                                                      "variable 1 file=v.txt filetype=ascii skip=3")));
  std::vector<double> d(12);
  Out r = run([&] { return io_avs_read_4d(d.data(), "double", nullptr, nullptr, 4, 3, 0, 0, 0, 0, 0, 0, p.c_str(), 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d[i], i + 1);
  EXPECT_TRUE(has_line(r.err, "WARN", "avs-read", "skip not implemented for ASCII data.")) << r.err;
  EXPECT_TRUE(has_line(r.err, "WARN", "avs-read", "xdr meaningless for ASCII data.")) << r.err;
  std::vector<float> s(12);
  // Text can be read into double but not into short; that failure is followed by a second FAIL
  // line naming the data file.
  r = run([&] { return io_avs_read_4d(s.data(), "short", nullptr, nullptr, 4, 3, 0, 0, 0, 0, 0, 0, p.c_str(), 0, 0, 0); });
  EXPECT_EQ(first_fail(r.err), "ascii read into 'short' not done");
  EXPECT_TRUE(has_line(r.err, "FAIL", "avs-read", "io_read_asc_4d " + path("ext/v.txt"))) << r.err;
}

TEST_F(IoAvs, OneFilePerPlaneOrPerFrame) {
  // Three planes, each in its own file of bytes after a 2-byte prelude.
  for (int iz = 0; iz < 3; ++iz) write("multi/p" + std::to_string(iz) + ".raw", "xx" + std::string(12, char(10 * iz + 1)));
  // file=3 is the number of file-name lines that follow the variable line.
  const std::string p = write("multi/planes.fld", lines({"ndim=3", "dim1=4", "dim2=3", "dim3=3", "data=byte",
                                                         "field=uniform", "variable 1 file=3 filetype=multi skip=2",
                                                         "p0.raw", "p1.raw", "p2.raw"}));
  std::vector<float> d(24, -1);
  // Planes 1..2 are asked for, so d holds 11 twelve times and then 21 twelve times.
  Out r = run([&] { return io_avs_read_4d(d.data(), "float", nullptr, nullptr, 4, 3, 3, 0, 1, 2, 0, 0, p.c_str(), 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  for (int j = 0; j < 12; ++j) {
    EXPECT_EQ(d[j], 11);
    EXPECT_EQ(d[12 + j], 21);
  }

  // Two frames of two planes, one file per frame; planes 1..1 of both.
  write("multi/f0.raw", "xx" + std::string(12, 1) + std::string(12, 2));
  write("multi/f1.raw", "xx" + std::string(12, 3) + std::string(12, 4));
  const std::string q = write("multi/frames.fld", lines({"ndim=4", "dim1=4", "dim2=3", "dim3=2", "dim4=2",
                                                         "data=byte", "field=uniform",
                                                         "variable 1 file=2 filetype=multi skip=2", "f0.raw",
                                                         "f1.raw"}));
  std::vector<uint8_t> b(24);
  r = run([&] { return io_avs_read_4d(b.data(), "byte", nullptr, nullptr, 4, 3, 0, 2, 1, 1, 0, 1, q.c_str(), 0, 0, 0); });
  ASSERT_EQ(r.status, 1) << r.err;
  std::vector<uint8_t> want(12, 2);
  want.resize(24, 4);
  EXPECT_EQ(b, want);

  // Without a directory in the header name the data files are used as named.
  {
    InDir here(path("multi"));
    // Frame 1 plane 0, read with the header named relative to the working directory, starts with
    // byte 3.
    r = run([&] { return io_avs_read_4d(b.data(), "byte", nullptr, nullptr, 4, 3, 0, 2, 0, 0, 1, 1, "frames.fld", 0, 0, 0); });
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(b[0], 3);
  }

  const struct {
    const char* what;
    std::vector<std::string> ls;
    int nframe, i41;
    std::string fail;
  } cases[] = {
      {"count", {"variable 1 file=x2 filetype=multi"}, 0, 0, "file='x2' should be number"},
      {"missing name", {"variable 1 file=2 filetype=multi", "p0.raw"}, 0, 0, "fgets(multi 1)"},
      {"missing file", {"variable 1 file=1 filetype=multi", "p9.raw"}, 0, 0, path("multi/p9.raw") + " not found"},
      {"planes", {"variable 1 file=2 filetype=multi", "p0.raw", "p1.raw"}, 0, 0, "not done"},
      {"frames", {"variable 1 file=3 filetype=multi", "p0.raw", "p1.raw", "p2.raw"}, 0, 1, "frame (0,1) n4=1"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> ls = {"ndim=3", "dim1=4", "dim2=3", "dim3=3", "data=byte", "field=uniform"};
    ls.insert(ls.end(), c.ls.begin(), c.ls.end());
    const std::string h = write("multi/bad.fld", lines(ls));
    r = run([&] { return io_avs_read_4d(d.data(), "byte", nullptr, nullptr, 4, 3, 0, c.nframe, 0, 0, 0, c.i41, h.c_str(), 0, 0, 0); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_fail(r.err), c.fail) << r.err;
  }
  const std::string h = write("multi/bad4.fld", lines({"ndim=4", "dim1=4", "dim2=3", "dim3=2", "dim4=2", "data=byte",
                                                       "field=uniform", "variable 1 file=1 filetype=multi", "f0.raw"}));
  r = run([&] { return io_avs_read_4d(b.data(), "byte", nullptr, nullptr, 4, 3, 0, 2, 0, 0, 0, 0, h.c_str(), 0, 0, 0); });
  // In four dimensions the file count has to match the number of frames.
  EXPECT_EQ(first_fail(r.err), "nfile=1 n4=2") << r.err;
  {
    InDir here(path("multi"));
    write("multi/nopath.fld", lines({"ndim=2", "dim1=4", "dim2=3", "data=byte", "field=uniform",
                                     "variable 1 file=1 filetype=multi", "nowhere.raw"}));
    r = run([&] { return io_avs_read_4d(b.data(), "byte", nullptr, nullptr, 4, 3, 0, 0, 0, 0, 0, 0, "nopath.fld", 0, 0, 0); });
    // With the header named without a directory, a missing data file cannot be looked for anywhere
    // else; a second FAIL follows under avs-head.
    EXPECT_EQ(first_fail(r.err), "'nowhere.raw' not found yet no path in 'nopath.fld'") << r.err;
    EXPECT_TRUE(has_line(r.err, "FAIL", "avs-head", "avs_variable_multi")) << r.err;
  }
}

}  // namespace
