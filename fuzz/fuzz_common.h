// Shared pieces of the fuzz harnesses: a private scratch folder that every
// harness works in (files the readers open by name live there), the check
// that an input gave back every tracked block, and deterministic test
// vectors derived from the input bytes.
//
// A harness is one function, LLVMFuzzerTestOneInput, linked either with
// libFuzzer (fuzz/ build, clang) or with the replay test that runs the
// committed seed and regression inputs in the normal test build.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/univ/io_mem.h"

namespace fz {

// The scratch folder, made once per process and removed at exit.
inline const std::string& scratch() {
  static const struct Dir {
    std::string path;
    Dir() {
      const char* base = std::getenv("TMPDIR");
      path = std::string(base && *base ? base : "/tmp") + "/fuzz_XXXXXX";
      if (!mkdtemp(path.data())) std::abort();
      // Nothing a harness runs may wait for the terminal.
      if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } dir;
  return dir.path;
}

// An input runs inside the scratch folder, so that the relative names it
// may hold ("file resp.txt") stay there; the fuzzer reads its corpus from
// the folder it was started in, between inputs.
struct InScratch {
  int back = open(".", O_RDONLY | O_DIRECTORY);
  InScratch() {
    if (back < 0 || chdir(scratch().c_str()) != 0) std::abort();
  }
  ~InScratch() {
    if (fchdir(back) != 0) std::abort();
    close(back);
  }
};

// Writes bytes to a file of the current folder.
inline bool put_file(const char* name, const void* data, size_t size) {
  FILE* fp = std::fopen(name, "wb");
  if (!fp) return false;
  const bool ok = std::fwrite(data, 1, size, fp) == size;
  return std::fclose(fp) == 0 && ok;
}

// Every tracked block allocated while an input ran must be freed again:
// a leak is a finding like a crash.
struct TrackedBalance {
  long live = io_mem_get_stats().live;
  ~TrackedBalance() {
    const long now = io_mem_get_stats().live;
    if (now != live) {
      std::fprintf(stderr, "fuzz: %ld tracked block(s) not freed\n", now - live);
      std::abort();
    }
  }
};

// Reproducible values in [-1, 1) with a few exact zeros, from a seed.
inline std::vector<float> values(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t s = seed * 2654435761u + 1;
  for (size_t k = 0; k < n; ++k) {
    s = s * 1664525u + 1013904223u;
    v[k] = (s >> 28) == 0 ? 0.0f : float(int32_t(s >> 8) - (1 << 23)) / float(1 << 23);
  }
  return v;
}

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Ends the run as a finding (both a fuzzer and the replay test stop).
[[noreturn]] inline void finding(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace fz
