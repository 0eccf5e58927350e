// Damaged and hostile files: every reader must refuse them with a FAIL line,
// never read or write outside an array, and give back every tracked block.
// (Run under AddressSanitizer as well: cmake -DSANITIZE=address.)
#include <random>

#include "io_fixture.h"

using namespace iot;

namespace {

class IoDamaged : public IoTest {};

// One damaged input and the read request made on it.
struct Damaged {
  const char* what;
  // An offset after the suffix, such as "+2147483648", is part of the name given to the reader but
  // not of the file written.
  const char* name;  // file name inside the scratch folder
  std::string bytes;
  // Size of the block to read. i4_start is passed as both the first and the last frame, so each
  // case asks for a single frame.
  int nx, ny, iz_end, i4_start;  // what the caller asks for
  const char* fail;              // the innermost FAIL text, or null to accept any failure
};

// The seed fixes the bytes, so a failing case can be run again exactly.
std::string noise(unsigned seed, size_t n, bool with_newlines) {
  std::mt19937 g(seed);
  std::string s(n, 0);
  // g() % 256 reaches every byte value, NUL and form feed included.
  for (char& c : s) c = char(g() % 256);
  if (with_newlines)
    for (size_t k = 7; k < n; k += 13) s[k] = '\n';
  return s;
}

TEST_F(IoDamaged, EveryReaderRefusesWithoutStrayAccess) {
  const std::string hdr2 = "ndim=2\ndim1=4\ndim2=4\nfield=uniform\n";
  std::vector<Damaged> cases = {
      // AVS headers.
      {"empty", "a.fld", "", 4, 4, 0, 0, "End of file reached in header"},
      {"form feeds only", "a.fld", "\f\f", 4, 4, 0, 0, "data type ''"},
      {"header cut in a line", "a.fld", "ndim=2\ndim1=4\ndi", 4, 4, 0, 0, "End of file reached in header"},
      {"nul bytes in lines", "a.fld", std::string("ndim=2\0\0\0\ndim1=4\n", 17) + "\f\f", 4, 4, 0, 0, nullptr},
      {"negative ndim", "a.fld", "ndim=-5\ndata=byte\nfield=uniform\n\f\f", 4, 4, 0, 0, "nx=4 nx_file=0"},
      {"ndim overflow", "a.fld", "ndim=99999999999\n\f\f", 4, 4, 0, 0, "ndim scan 'ndim=99999999999\n'"},
      {"negative dimension", "a.fld", "ndim=1\ndim1=-4\ndata=byte\nfield=uniform\n\f\f", 4, 4, 0, 0,
       "negative dimension 0: -4"},
      {"dimension index overflow", "a.fld", "ndim=2\ndim4294967297=4\n\f\f", 4, 4, 0, 0, nullptr},
      {"vector samples", "a.fld", hdr2 + "data=byte\nveclen=0\n\f\f" + std::string(16, 1), 4, 4, 0, 0, "not scalar"},
      {"data too short", "a.fld", hdr2 + "data=float\n\f\f" + std::string(60, 1), 4, 4, 0, 0,
       "fread found 15 bytes, not 16 at 108"},
      {"xdr bytes", "a.fld", hdr2 + "data=xdr_byte\n\f\f" + std::string(16, 1), 4, 4, 0, 0,
       "xdr 'byte' not implemented"},
      {"plane beyond the file", "a.fld", hdr2 + "data=byte\n\f\f" + std::string(16, 1), 4, 4, 1, 0, "plane (0,1) nz=1"},
      {"huge plane", "a.fld", "ndim=2\ndim1=2147483647\ndim2=2147483647\ndata=double\nfield=uniform\n\f\f", 2147483647,
       2147483647, 0, 0, "block too large"},
      {"frame skip beyond 64 bits", "a.fld",
       "ndim=4\ndim1=1\ndim2=1\ndim3=2147483647\ndim4=2147483647\ndata=double\nfield=uniform\n\f\f", 1, 1, 0,
       2147483646, nullptr},
      {"frame far past the end", "a.fld", "ndim=4\ndim1=4\ndim2=4\ndim3=1\ndim4=1000000\ndata=byte\nfield=uniform\n\f\f",
       4, 4, 0, 999999, "fread found 0 bytes, not 16 at 16000051"},
      // External data.
      {"skip past the data", "b.fld", hdr2 + "data=byte\nvariable 1 file=b.fld filetype=binary skip=2147483647\n", 4, 4, 0,
       0, "fread found 0 bytes, not 16 at 2147483647"},
      {"negative skip", "b.fld", hdr2 + "data=byte\nvariable 1 file=b.fld filetype=binary skip=-64\n", 4, 4, 0, 0,
       "skip=-64 is negative"},
      {"data file is a folder", "b.fld", hdr2 + "data=byte\nvariable 1 file=. filetype=binary\n", 4, 4, 0, 0, nullptr},
      {"text too short", "b.fld", hdr2 + "data=int\nvariable 1 file=b.fld filetype=ascii\n", 4, 4, 0, 0, nullptr},
      {"multi count too large", "c.fld", hdr2 + "data=byte\nvariable 1 file=99999999 filetype=multi\n", 4, 4, 0, 0,
       "file='99999999': between 1 and 100000 data files"},
      {"multi names missing", "c.fld", hdr2 + "data=byte\nvariable 1 file=5 filetype=multi\nc.fld\nc.fld\n", 4, 4, 0, 0,
       "fgets(multi 2)"},
      {"multi name too long", "c.fld", hdr2 + "data=byte\nvariable 1 file=1 filetype=multi\n" + std::string(300, 'n') +
       "\n", 4, 4, 0, 0, "data file name 0 longer than 250 characters"},
      {"multi data too short", "c.fld", hdr2 + "data=double\nvariable 1 file=1 filetype=multi\nc.fld\n", 4, 4, 0, 0,
       nullptr},
      // Grey maps.
      {"pgm huge", "d.pgm", "P5\n2147483647 2147483647\n255\n", 4, 4, 0, 0, "image size 2147483647 2147483647"},
      {"pgm negative", "d.pgm", "P5\n-3 4\n255\n", 4, 4, 0, 0, "image size -3 4"},
      {"pgm no data", "d.pgm", "P5\n4 4\n255", 4, 4, 0, 0, "fread found 0 bytes, not 16 at 10"},
      {"pgm long magic", "d.pgm", "P5P5P5P5P5P5P5P5P5P5P5P5P5P5", 4, 4, 0, 0, "line 1 is P5P5P5P5P5P5P5P"},
      // Names.
      {"offset overflow", "e.fld+2147483648", "", 4, 4, 0, 0, "Offset out of range @e.fld+2147483648"},
      {"offset moves frames out of range", "e.fld-2147483647", "", 4, 4, 0, -5, nullptr},
  };
  // Twelve seeds add 36 cases. Odd seeds put newlines into the first two kinds; the third kind
  // always has them.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    cases.push_back({"noise", "n.fld", noise(seed, 600, seed % 2), 4, 4, 0, 0, nullptr});
    cases.push_back({"noise", "n.pgm", "P5\n" + noise(seed, 300, seed % 2), 4, 4, 0, 0, nullptr});
    cases.push_back({"noise after a header", "m.fld", "ndim=2\n" + noise(seed, 400, true), 4, 4, 0, 0, nullptr});
  }

  for (const Damaged& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.name);
    std::string name = path("dmg/") + c.name;
    // Position of a '+' or '-' after the last dot, that is, where a frame offset begins.
    const size_t sign = name.find_first_of("+-", name.rfind('.'));
    // sign indexes the full path, so the length of the scratch prefix is taken off to cut the
    // relative name: "e.fld+2147483648" writes "dmg/e.fld".
    write("dmg/" + std::string(c.name).substr(0, sign == std::string::npos ? std::string::npos : sign - path("dmg/").size()),
          c.bytes);
    // 64 zeros: a nonzero value past the requested block shows a write outside it.
    std::vector<double> d(64, 0);
    // Computed in 64 bits because the huge-plane case multiplies 2147483647 by itself. If the
    // block does not fit, all 64 samples must stay zero.
    const bool fits = int64_t(c.nx) * c.ny * (c.iz_end + 1) <= 64;
    Out r = run([&] {
      // The read is into doubles, so every source type goes through a conversion.
      return io_read_5d(d.data(), "double", nullptr, c.nx, c.ny, 0, 0, 0, 0, c.iz_end, c.i4_start,
                        c.i4_start, 0, 0, name.c_str(), nullptr, 0, 0, 0, 0);
    });
    // Every case must fail with at least one FAIL line, even when no text is expected.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("FAIL "), std::string::npos) << r.err;
    if (c.fail) {
      std::string t = c.fail;
      // An '@' in the expected text stands for the scratch folder path.
      if (size_t k = t.find('@'); k != std::string::npos) t.replace(k, 1, path("dmg/"));
      // Only the part before a newline is compared, for example "ndim scan 'ndim=99999999999" in
      // the overflow case.
      EXPECT_EQ(first_fail(r.err), t.substr(0, t.find('\n'))) << r.err;
    }
    // For a 4×4 request of plane 0, samples 16 to 63 must still be zero.
    for (size_t k = (fits ? size_t(c.nx) * c.ny * (c.iz_end + 1) : 0); k < d.size(); ++k)
      ASSERT_EQ(d[k], 0) << "written beyond the block at " << k;
    // The header query must survive the same file.
    int dims[5];
    char type[12];
    // Neither its status nor its messages are checked; the call only has to return.
    run([&] { return io_head(&dims[0], &dims[1], &dims[2], &dims[3], &dims[4], type, nullptr, name.c_str(), nullptr, 0); });
  }
}

}  // namespace
