// Files that are not regular files (a FIFO, a directory, a device) are
// refused before a byte is read, without waiting in open for a FIFO's
// writer; regular files open as before. The readers of images and the
// existence tests use the same check.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "io/univ/io_open.h"
#include "io_fixture.h"

using namespace iot;

namespace {

// A FIFO nobody writes to: a blocking open on it would never return.
std::string fifo(const std::string& rel) {
  const std::string p = path(rel);
  ::unlink(p.c_str());
  EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
  return p;
}

// Every test ends within seconds even if an open blocks after all.
struct Deadline {
  Deadline() { ::alarm(20); }
  ~Deadline() { ::alarm(0); }
};

}  // namespace

TEST(IoOpen, RefusesWhatIsNotARegularFileWithoutBlocking) {
  Deadline d;
  const std::string regular = write("plain.bin", "abc");
  struct Case {
    std::string name;
    const char* kind;  // null: opens (regular) or fails to open (missing)
    bool opens;
  } cases[] = {
      {fifo("pipe"), "a FIFO", false},
      {scratch(), "a directory", false},
      {"/dev/zero", "a character device", false},
      {regular, nullptr, true},
      {path("missing.bin"), nullptr, false},
  };
  for (const Case& c : cases) {
    const auto t0 = std::chrono::steady_clock::now();
    const char* kind = "unset";
    FILE* fp = io_open_regular(c.name.c_str(), &kind);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0) << c.name;
    EXPECT_EQ(fp != nullptr, c.opens) << c.name;
    EXPECT_STREQ(kind, c.kind) << c.name;
    EXPECT_STREQ(io_not_regular(c.name.c_str()), c.kind) << c.name;
    if (fp) {
      char b[4] = {};
      EXPECT_EQ(std::fread(b, 1, 4, fp), 3u);  // blocking reads again after the check
      EXPECT_STREQ(b, "abc");
      std::fclose(fp);
    }
  }
}

TEST(IoOpen, ImageReadersAndFileTestsRefuseAFifo) {
  Deadline d;
  const std::string p = fifo("image.pgm"), a = fifo("image.fld");
  const std::string want_p = "'" + p + "' is a FIFO, not a regular file";
  const std::string want_a = "'" + a + "' is a FIFO, not a regular file";
  int w = 0, h = 0, d1, d2, d3, d4, d5;
  char type[64] = "";
  std::vector<float> data(16);
  double scale = 1;
  Out r = run([&] { return io_pgm_header_dims(&w, &h, p.c_str()); });
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has_line(r.err, "FAIL", "pgm,read", want_p)) << r.err;
  r = run([&] { return io_pgm_read(data.data(), "float", &scale, 4, 4, p.c_str(), 0); });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(want_p), std::string::npos) << r.err;
  r = run([&] { return io_avs_header_dims(&d1, &d2, &d3, &d4, &d5, type, a.c_str(), 0); });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(want_a), std::string::npos) << r.err;
  // It exists, and is not a file to write over.
  EXPECT_EQ(io_file_exist(p.c_str()), 1);
  EXPECT_EQ(io_file_overwritable(p.c_str(), 0), 0);
}
