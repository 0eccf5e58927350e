// Runs a fuzz harness over its committed inputs in the normal test build:
// the seed corpus and every input a fuzzer once found (regression cases).
// Each input must come back without a crash, a sanitizer report or a leaked
// tracked block; the harness aborts on any of these.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzReplay, EveryCommittedInput) {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {FUZZ_CORPUS_DIR, FUZZ_REGRESS_DIR}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no inputs in " << FUZZ_CORPUS_DIR;
  for (const auto& f : files) {
    // The name goes out before the run, so that a crash shows its input.
    std::printf("input %s\n", f.c_str());
    std::fflush(stdout);
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    testing::internal::CaptureStderr();
    const int status = LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << f;
  }
}
