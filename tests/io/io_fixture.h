// Helpers of the image-input tests: a scratch directory that the tests write
// their files into, byte builders for headers and samples in either byte
// order, and captured diagnostics.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/univ/io_image.h"
#include "io/univ/io_mem.h"

namespace iot {

// One scratch directory per test process, removed at exit.
inline const std::string& scratch() {
  static const std::string dir = [] {
    std::string tmpl = testing::TempDir() + "io_image_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    static struct remover {
      std::string d;
      ~remover() {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
      }
    } at_exit{tmpl};
    return tmpl;
  }();
  return dir;
}

// Full path of a scratch file; sub-directories are made as needed.
inline std::string path(const std::string& rel) {
  std::string p = scratch() + "/" + rel;
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  return p;
}

inline std::string write(const std::string& rel, const std::string& bytes) {
  const std::string p = path(rel);
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

inline std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Samples as file bytes: little- or big-endian.
template <class T>
std::string bytes_of(const std::vector<T>& v, bool big_endian) {
  std::string out;
  for (const T& x : v) {
    char b[sizeof(T)];
    std::memcpy(b, &x, sizeof(T));
    const bool machine_big = io_cpu_has_xdr_byte_order() == 1;
    if (machine_big != big_endian)
      for (size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
    out.append(b, sizeof(T));
  }
  return out;
}

// AVS header text: lines joined with newlines.
inline std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (auto& l : ls) out += l + "\n";
  return out;
}
inline std::string avs(const std::vector<std::string>& ls, const std::string& data = "") {
  return lines(ls) + "\f\f" + data;
}

// Binary grey map with the given size line and maximum value line.
inline std::string pgm(int w, int h, const std::string& pixels, const std::string& extra_after_magic = "") {
  return "P5\n" + extra_after_magic + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + pixels;
}

// Runs f with both standard streams captured.
struct Out {
  int status = -1;
  std::string out, err;
};
template <class F>
Out run(F&& f) {
  Out r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.status = f();
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// One diagnostic line "<kind> <unit> <n>: <msg>" in captured output.
inline bool has_line(const std::string& out, const std::string& kind, const std::string& unit,
                     const std::string& msg) {
  const std::string head = kind + " " + unit + " ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    if (at > 0 && out[at - 1] != '\n') continue;
    size_t colon = out.find(": ", at + head.size());
    if (colon == std::string::npos) return false;
    bool digits = colon > at + head.size();
    for (size_t k = at + head.size(); k < colon; ++k) digits = digits && std::isdigit((unsigned char)out[k]);
    if (digits && out.compare(colon + 2, msg.size() + 1, msg + "\n") == 0) return true;
  }
  return false;
}

// The first FAIL line's text (after "FAIL <unit> <n>: "), or "".
inline std::string first_fail(const std::string& err) {
  size_t at = err.find("FAIL ");
  if (at == std::string::npos) return "";
  size_t colon = err.find(": ", at);
  size_t end = err.find('\n', colon);
  return err.substr(colon + 2, end - colon - 2);
}

// Changes the working directory for one scope.
struct InDir {
  std::filesystem::path old = std::filesystem::current_path();
  explicit InDir(const std::string& d) { std::filesystem::current_path(d); }
  ~InDir() { std::filesystem::current_path(old); }
};

// Every test leaves the tracked-memory registry as it found it.
class IoTest : public testing::Test {
 protected:
  void SetUp() override { live_ = io_mem_get_stats().live; }
  void TearDown() override { EXPECT_EQ(io_mem_get_stats().live, live_) << "tracked blocks leaked"; }
  long live_ = 0;
};

}  // namespace iot
