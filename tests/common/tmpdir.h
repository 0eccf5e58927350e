// A scratch directory for one test program: created empty on first use under
// the system's temporary directory, named after the prefix and the process,
// and removed when the tests end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_util {

inline const std::string& run_tmpdir(const std::string& prefix) {
  static const std::string dir = [&] {
    auto p = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    struct Cleanup : testing::Environment {
      std::filesystem::path path;
      explicit Cleanup(std::filesystem::path p) : path(std::move(p)) {}
      void TearDown() override { std::filesystem::remove_all(path); }
    };
    testing::AddGlobalTestEnvironment(new Cleanup(p));
    return p.string();
  }();
  return dir;
}

}  // namespace testing_util
