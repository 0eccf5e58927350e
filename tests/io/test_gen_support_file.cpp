// Support masks from image files: where the file is looked for, how it is
// read, the byte sum for the note, and the failure texts.
#include "gensys/gen_support_file.h"
#include "io_fixture.h"

using namespace iot;

namespace {

// Inherits the leak check of IoTest, so every gen_support_file call in these tests must release
// each tracked block it takes, on success and on failure.
class SupportFile : public IoTest {};

// Result of one gen_support_file call: the captured streams and status, the mask it filled and the
// count it reported; count starts at -1 so a call that never writes it stands out.
struct Made {
  Out o;
  std::vector<uint8_t> mask;
  int count = -1;
};

// The mask is sized nx*ny and zero-filled before the call, so any nonzero byte came from the file;
// the cast to size_t happens before the multiply.
Made make(const std::string& text, int nx, int ny, const char* ref, int chat) {
  Made m;
  m.mask.assign(size_t(nx) * ny, 0);
  m.o = run([&] { return gen_support_file(m.mask.data(), &m.count, text.c_str(), nx, ny, ref, chat); });
  return m;
}

// Two files share the name mask.pgm, one in the working directory and one of all 7s beside the
// description file; getting the 1/0 pattern back shows the working-directory copy is used, and
// without any warning or note.
TEST_F(SupportFile, ReadFromTheWorkingDirectoryFirst) {
  write("sup/here/mask.pgm", pgm(3, 2, std::string("\1\0\1\0\1\1", 6)));
  write("sup/desc/mask.pgm", pgm(3, 2, std::string(6, '\7')));
  const std::string ref = path("sup/desc/scan.dsc");
  InDir here(path("sup/here"));
  Made m = make("file mask.pgm", 3, 2, ref.c_str(), 1);
  ASSERT_EQ(m.o.status, 1) << m.o.err;
  EXPECT_EQ(m.mask, (std::vector<uint8_t>{1, 0, 1, 0, 1, 1}));
  // The count is the byte sum of the mask read: 1+0+1+0+1+1 = 4.
  EXPECT_EQ(m.count, 4);
  EXPECT_EQ(m.o.err, "");
  EXPECT_EQ(m.o.out, "");
}

// side.pgm exists only beside scan.dsc, so the working-directory lookup fails first: one WARN,
// then with chat set a Note for the path tried and one for the path found.
TEST_F(SupportFile, LookedUpBesideTheDescriptionFile) {
  write("sup/desc/side.pgm", pgm(3, 2, std::string("\0\2\0\2\0\2", 6)));
  const std::string ref = path("sup/desc/scan.dsc");
  Made m = make("file side.pgm", 3, 2, ref.c_str(), 1);
  ASSERT_EQ(m.o.status, 1) << m.o.err;
  EXPECT_EQ(m.mask, (std::vector<uint8_t>{0, 2, 0, 2, 0, 2}));
  EXPECT_EQ(m.count, 6);  // the sum of the mask bytes
  EXPECT_TRUE(has_line(m.o.err, "WARN", "gen-support", "support file 'side.pgm' not found")) << m.o.err;
  EXPECT_TRUE(has_line(m.o.out, "Note", "gen-support", "trying " + path("sup/desc/side.pgm"))) << m.o.out;
  EXPECT_TRUE(has_line(m.o.out, "Note", "gen-support", path("sup/desc/side.pgm") + " found")) << m.o.out;

  // Quiet without chat; an AVS mask of floats becomes bytes.
  write("sup/desc/f.fld", avs({"ndim=2", "dim1=2", "dim2=2", "data=float", "field=uniform"},
                             bytes_of(std::vector<float>{1, 0, 0, 1}, io_cpu_has_xdr_byte_order() == 1)));
  // chat 0 silences the WARN and both Notes even though the file is again found only beside the
  // reference.
  m = make("file f.fld", 2, 2, ref.c_str(), 0);
  ASSERT_EQ(m.o.status, 1) << m.o.err;
  EXPECT_EQ(m.mask, (std::vector<uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(m.o.err + m.o.out, "");
}

TEST_F(SupportFile, Failures) {
  write("sup/desc/big.pgm", pgm(4, 4, std::string(16, '\1')));
  write("sup/desc/hot.fld", avs({"ndim=2", "dim1=2", "dim2=2", "data=double", "field=uniform"},
                               bytes_of(std::vector<double>{0, 1, 300, 1}, io_cpu_has_xdr_byte_order() == 1)));
  const std::string ref = path("sup/desc/scan.dsc");
  const std::string missing = "nowhere.pgm";
  // Each case reads into a 2x2 mask, must return 0, and must print every listed gen-support FAIL
  // line.
  const struct {
    std::string what, text;
    const char* ref;
    std::vector<std::string> fails;  // gen-support lines expected
  } cases[] = {
      {"no name", "file", ref.c_str(), {"support problem 'file'"}},
      {"name too long", "file " + std::string(1100, 'n') + ".pgm", ref.c_str(),
       {"support file name longer than 1023 characters"}},
      {"reference without a directory", "file " + missing, "scan.dsc",
       {missing + " does not exist, and scan.dsc not suitable for filename sub"}},
      {"missing beside the reference too", "file " + missing, ref.c_str(), {"io_read_5d " + missing}},
      {"missing without a reference", "file " + missing, nullptr, {"io_read_5d " + missing}},
      {"wrong size", "file " + path("sup/desc/big.pgm"), nullptr, {"io_read_5d " + path("sup/desc/big.pgm")}},
      {"values beyond a byte", "file hot.fld", ref.c_str(), {"io_read_5d " + path("sup/desc/hot.fld")}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Made m = make(c.text, 2, 2, c.ref, 0);
    EXPECT_EQ(m.o.status, 0);
    for (auto& f : c.fails) EXPECT_TRUE(has_line(m.o.err, "FAIL", "gen-support", f)) << m.o.err;
  }
  // With a 4x5 mask the same 4x4 file makes the grey-map reader itself report the size mismatch,
  // under its own unit name.
  Made m = make("file " + path("sup/desc/big.pgm"), 4, 5, nullptr, 0);
  EXPECT_TRUE(has_line(m.o.err, "FAIL", "pgm,read", "dims")) << m.o.err;
}

}  // namespace
