// The diagnostics unit keeps the first FAIL line of a call for the caller's
// error message: first from any thread, reset per call, first line only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "util/diag.h"

static const char DIAG_UNIT[] = "diag,test";

TEST(DiagFailFirst, KeepsTheFirstLineUntilReset) {
  diag_fail_reset();
  EXPECT_STREQ(diag_fail_first(), "");
  testing::internal::CaptureStderr();
  Warn("a warning is not kept");
  const int line = __LINE__ + 1;
  EXPECT_EQ(Fail("index[%d] = %d outside 0..%d", 0, 100, 9), 0);
  Fail("the caller's line");
  Fail("multi\nline text");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diag_fail_first(), "diag,test " + std::to_string(line) + ": index[0] = 100 outside 0..9");
  EXPECT_NE(err.find("FAIL diag,test " + std::to_string(line) + ": index[0] = 100 outside 0..9\n"), std::string::npos);

  diag_fail_reset();
  EXPECT_STREQ(diag_fail_first(), "");
  testing::internal::CaptureStderr();
  Fail("multi\nline text");
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(diag_fail_first()).find(": multi"), std::string::npos);
  EXPECT_EQ(std::string(diag_fail_first()).find("line text"), std::string::npos);

  // A text longer than the kept line is cut, never overrun.
  diag_fail_reset();
  testing::internal::CaptureStderr();
  Fail("%s", std::string(5000, 'x').c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_LT(std::string(diag_fail_first()).size(), 512u);
  diag_fail_reset();
}

TEST(DiagFailFirst, ManyThreadsKeepExactlyOneWholeLine) {
  for (int round = 0; round < 20; ++round) {
    diag_fail_reset();
    testing::internal::CaptureStderr();
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
      pool.emplace_back([t] {
        for (int k = 0; k < 50; ++k) Fail("thread %d failure %d of the same call", t, k);
      });
    for (std::thread& th : pool) th.join();
    testing::internal::GetCapturedStderr();
    const std::string kept = diag_fail_first();
    // One whole line of one thread: its first failure.
    int t = -1;
    ASSERT_EQ(std::sscanf(kept.c_str() + kept.find(": ") + 2, "thread %d failure 0 of the same call", &t), 1) << kept;
    EXPECT_EQ(kept.substr(kept.find(": ")), ": thread " + std::to_string(t) + " failure 0 of the same call");
  }
  diag_fail_reset();
}
