// Tracked memory: header layout, registry bookkeeping, reports and the
// refusals that keep a bad free from reaching the C library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "io/univ/io_mem.h"

// A request of 2^50 bytes must come back as a null pointer, also when the
// tests run under AddressSanitizer or ThreadSanitizer, whose allocators
// otherwise end the process instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using testing::HasSubstr;

// Builds the exact header line io_mem prints for a block: n is the byte count, elements times
// element size (3 elements of 8 bytes print n=24), and the pointer is printed as a decimal
// integer, not with %p.
std::string header_line(void* p, const char* file, int line, const char* name, long n) {
  return "Header file=" + std::string(file) + " line=" + std::to_string(line) + " name=" + name +
         " n=" + std::to_string(n) + " ptr=" + std::to_string(reinterpret_cast<intptr_t>(p)) + "\n";
}

// Every test starts and ends with the same live blocks.
class IoMem : public testing::Test {
 protected:
  // The snapshot lets each test compare against the counts left by earlier tests instead of
  // assuming zero, since the registry is shared by the whole process.
  void SetUp() override { before_ = io_mem_get_stats(); }
  // Only the live block count is compared here; tests that need byte or call counts check them
  // against before_ themselves.
  void TearDown() override { EXPECT_EQ(io_mem_get_stats().live, before_.live) << "blocks leaked"; }
  io_mem_stats before_{};
};

TEST_F(IoMem, BlocksAreAlignedZeroedAndCarryTheirHeader) {
  const char* long_name = "a_name_much_longer_than_thirty_one_characters";
  std::vector<void*> p;
  for (long n : {1L, 3L, 1000L, 77L}) {
    void* q = io_mem_alloc(n, 8, "unit,x", 40 + static_cast<int>(n), long_name);
    ASSERT_NE(q, nullptr);
    // The returned pointer, not the raw allocation, must land on io_mem_align.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % io_mem_align, 0u);
    const auto* bytes = static_cast<const unsigned char*>(q);
    for (long i = 0; i < n * 8; ++i) ASSERT_EQ(bytes[i], 0) << i;
    int32_t magic[8];
    // The header sits io_mem_head_size bytes before the caller's pointer and begins with eight
    // 32-bit magic words holding 17 through 24.
    std::memcpy(magic, bytes - io_mem_head_size, sizeof magic);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(magic[k], 17 + k);
    std::memset(q, 0xab, static_cast<size_t>(n * 8));  // the whole block is the caller's
    p.push_back(q);
  }
  testing::internal::CaptureStdout();
  // io_mem_info with a known pointer prints the caller's location and then that block's header,
  // and returns 1.
  ASSERT_EQ(io_mem_info(p[1], "caller", 9, "local"), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The stored name is cut to its first 31 characters, so the 46-character name comes back as
  // "a_name_much_longer_than_thirty_".
  EXPECT_EQ(out, "Pointer in file=caller at line=9 for localname=local\n\t" +
                     header_line(p[1], "unit,x", 43, "a_name_much_longer_than_thirty_", 24));
  // A null pointer makes io_mem_info walk every live block; it returns 1 here because no header is
  // damaged, unlike the corrupted-header test where it returns 0.
  EXPECT_EQ(io_mem_info(nullptr, "caller", 10, "all"), 1);
  for (void* q : p) EXPECT_EQ(io_mem_free(q, "unit,x", 50, "q"), 1);
}

// io_mem_place turns a raw block into the caller's pointer: a block already on a 16-byte boundary
// gets the header right at its start, while one 8 bytes off first skips 8 bytes, reported through
// shifted, so the result stays aligned.
TEST_F(IoMem, HeaderShiftsOnlyForAnUnalignedBlock) {
  alignas(16) static char block[256];
  int shifted = -1;
  EXPECT_EQ(io_mem_place(block, &shifted), block + io_mem_head_size);
  EXPECT_EQ(shifted, 0);
  char* q = io_mem_place(block + 8, &shifted);
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(q, block + 8 + 8 + io_mem_head_size);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % io_mem_align, 0u);
}

// in_use counts the caller's bytes, elements times size: 1000*4 = 4000 for a, then 3*5 = 15 once a
// is freed. The peak must reach 4015 because both blocks were live together.
TEST_F(IoMem, CountsBytesInUseAndPeak) {
  void* a = io_mem_alloc(1000, 4, "u", 1, "a");
  const io_mem_stats s1 = io_mem_get_stats();
  EXPECT_EQ(s1.in_use, before_.in_use + 4000);
  EXPECT_EQ(s1.nalloc, before_.nalloc + 1);
  EXPECT_GE(s1.peak, s1.in_use);
  void* b = io_mem_alloc(3, 5, "u", 2, "b");
  ASSERT_EQ(io_mem_free(a, "u", 3, "a"), 1);
  const io_mem_stats s2 = io_mem_get_stats();
  EXPECT_EQ(s2.in_use, before_.in_use + 15);
  EXPECT_EQ(s2.nfree, before_.nfree + 1);
  EXPECT_GE(s2.peak, before_.in_use + 4015);
  ASSERT_EQ(io_mem_free(b, "u", 4, "b"), 1);
  EXPECT_EQ(io_mem_get_stats().in_use, before_.in_use);
}

// Zero in either factor gives a product of 0, and -3*4 is reported as -12. 2^40 * 2^40 = 2^80 does
// not fit in a long, so it is refused as too many bytes before any calloc. Every refusal is
// reported by io_mem_master.
TEST_F(IoMem, NonpositiveAndOverflowingRequestsFail) {
  struct Case {
    long n, size;
    const char* msg;
  } cases[] = {{0, 4, "allocating nonpositive 0 bytes?"},
               {4, 0, "allocating nonpositive 0 bytes?"},
               {-3, 4, "allocating nonpositive -12 bytes?"},
               {1L << 40, 1L << 40, "allocating too many bytes"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(io_mem_alloc(c.n, c.size, "u", 1, "x"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("FAIL io,alloc ")) << err;
    EXPECT_THAT(err, HasSubstr(c.msg)) << err;
    EXPECT_THAT(err, HasSubstr(": io_mem_master\n")) << err;
  }
  // Refused requests must not be counted as allocations.
  EXPECT_EQ(io_mem_get_stats().nalloc, before_.nalloc);
}

TEST_F(IoMem, FreeingAMiddleBlockKeepsTheOrder) {
  // Four blocks, so that moving the last entry into the hole would show.
  void* a = io_mem_alloc(1, 16, "unit,a", 11, "first");
  void* b = io_mem_alloc(1, 32, "unit,b", 12, "second");
  void* c = io_mem_alloc(1, 48, "unit,c", 13, "third");
  void* d = io_mem_alloc(2, 8, "unit,d", 14, "fourth");
  ASSERT_TRUE(a && b && c && d);
  // After freeing the second of four blocks, the report must list the rest in allocation order,
  // numbered consecutively from before_.live.
  ASSERT_EQ(io_mem_free(b, "unit,b", 20, "second"), 1);
  const io_mem_stats s = io_mem_get_stats();
  testing::internal::CaptureStdout();
  ASSERT_EQ(io_mem_print("caller", 7), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string first = out.substr(0, out.find('\n') + 1);
  char usage[256];
  // The usage line built from a stats snapshot must equal the first line io_mem_print writes; it
  // ends in " !" because blocks are still live.
  io_mem_usage_text(usage, sizeof usage, "caller", 7, s.in_use, s.peak, s.nalloc, s.nfree, s.live);
  EXPECT_EQ(first, usage);
  EXPECT_EQ(first.substr(first.size() - 3), " !\n");
  // Formats the report's entry prefix with a two-wide index, such as "Extra!  3 ".
  auto pos = [&](long k) {
    char text[32];
    std::snprintf(text, sizeof text, "Extra! %2ld ", before_.live + k);
    return std::string(text);
  };
  // The byte counts are 1*16, 1*48 and 2*8, so a and d both show n=16.
  EXPECT_THAT(out, HasSubstr(pos(0) + header_line(a, "unit,a", 11, "first", 16) + pos(1) +
                             header_line(c, "unit,c", 13, "third", 48) + pos(2) +
                             header_line(d, "unit,d", 14, "fourth", 16)));
  EXPECT_EQ(out.find("second"), std::string::npos);
  for (void* q : {a, c, d}) ASSERT_EQ(io_mem_free(q, "u", 1, "q"), 1);
}

// Freeing a once makes it stale, so a second free of it is a double free. The cases also cover a
// pointer into a std::vector buffer, a stack address and null. Each must return 0 and leave the
// counts as they were after the one real free.
TEST_F(IoMem, BadFreesAreRefusedAndLeaveTheCounts) {
  void* a = io_mem_alloc(4, 4, "u", 1, "a");
  ASSERT_EQ(io_mem_free(a, "u", 2, "a"), 1);
  const io_mem_stats s = io_mem_get_stats();
  int on_stack = 0;
  std::vector<char> plain(512);
  struct Case {
    void* ptr;
    const char* msg;
  } cases[] = {
      {a, "Attempt to free unknown pointer at here 33"},  // double free
      {static_cast<char*>(plain.data()) + 256, "Attempt to free unknown pointer at here 33"},
      {&on_stack, "Attempt to free unknown pointer at here 33"},
      {nullptr, "Attempt to free null pointer at here 33, ignoring"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(io_mem_free(c.ptr, "here", 33, "x"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(c.msg)) << err;
    EXPECT_THAT(err, HasSubstr(": io_mem_master\n")) << err;
  }
  // The refusal names the location the caller passes, not the one from the first free.
  testing::internal::CaptureStderr();
  EXPECT_EQ(io_mem_free(a, "there", 44, "a"), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Attempt to free unknown pointer at there 44"));
  const io_mem_stats t = io_mem_get_stats();
  EXPECT_EQ(t.nfree, s.nfree);
  EXPECT_EQ(t.nalloc, s.nalloc);
  EXPECT_EQ(t.in_use, s.in_use);
}

// Fills the registry until live reaches io_mem_list_size. The allocation past that point fails and
// prints a full report to stdout: the usage line with the caller's file and line, and every entry
// from index 0 up through 511.
TEST_F(IoMem, TheBlockPastTheListFailsAfterAFullReport) {
  std::vector<void*> held;
  while (io_mem_get_stats().live < io_mem_list_size) {
    void* q = io_mem_alloc(1, 1, "fill", 1, "fill");
    ASSERT_NE(q, nullptr);
    held.push_back(q);
  }
  const io_mem_stats s = io_mem_get_stats();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(io_mem_alloc(1, 1, "over", 2, "over"), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(err, HasSubstr("bug: need longer list or memory leak"));
  EXPECT_THAT(out, HasSubstr("Mem over 2: "));
  EXPECT_THAT(out, HasSubstr("Extra!  0 "));
  EXPECT_THAT(out, HasSubstr("Extra! 511 "));
  // The refused allocation must not be counted.
  EXPECT_EQ(io_mem_get_stats().nalloc, s.nalloc);
  for (void* q : held) ASSERT_EQ(io_mem_free(q, "fill", 3, "fill"), 1);
}

// The max part appears only when the peak differs from in_use, and " !" only when live is nonzero.
// A null file name is printed as "null".
TEST_F(IoMem, UsageLineUnits) {
  struct Case {
    long in_use, peak, live;
    const char* text;
  } cases[] = {
      {3000000, 5000000, 2, "Mem f 9: in_use=3MB, max=5MB alloc=7 free=5 !\n"},
      {3145728, 3145728, 2, "Mem f 9: in_use=3MB alloc=7 free=5 !\n"},
      {0, 0, 0, "Mem f 9: in_use=0MB alloc=7 free=5\n"},
      {0, 1500000, 0, "Mem f 9: in_use=0MB, max=1.5MB alloc=7 free=5\n"},
  };
  for (const Case& c : cases) {
    char text[256];
    io_mem_usage_text(text, sizeof text, "f", 9, c.in_use, c.peak, 7, 5, c.live);
    EXPECT_STREQ(text, c.text);
  }
  char text[256];
  io_mem_usage_text(text, sizeof text, nullptr, 1, 0, 0, 0, 0, 0);
  EXPECT_STREQ(text, "Mem null 1: in_use=0MB alloc=0 free=0\n");
}

// With chat at level 2, each step is traced to stdout: setting the level, the byte count requested
// (2*8 = 16), the recording with a %p pointer, and the header after allocating and again when
// freeing. Setting chat back to 0 prints no trace line.
TEST_F(IoMem, ChatTracesEveryStep) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(io_mem_chat(2), 1);
  void* q = io_mem_alloc(2, 8, "u,c", 5, "nm");
  ASSERT_EQ(io_mem_free(q, "u,f", 6, "nm"), 1);
  ASSERT_EQ(io_mem_chat(0), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  char ptr[32];
  std::snprintf(ptr, sizeof ptr, "%p", q);
  EXPECT_THAT(out, HasSubstr(": chat set to 2\n"));
  EXPECT_THAT(out, HasSubstr(": allocating 16 at u,c 5\n"));
  EXPECT_THAT(out, HasSubstr(std::string(": recording 'nm' u,c 5 16 ") + ptr + "\n"));
  EXPECT_THAT(out, HasSubstr("MemAlloc: " + header_line(q, "u,c", 5, "nm", 16)));
  EXPECT_THAT(out, HasSubstr(std::string(": freeing nm u,f 6 ") + ptr + "\n" + header_line(q, "u,c", 5, "nm", 16)));
  EXPECT_EQ(out.find("chat set to 0"), std::string::npos);
}

// Byte offset 12 in the header is its fourth 32-bit magic word. After it is overwritten,
// io_mem_info over all blocks prints the victim's header to stdout, reports the damage from
// io_mem_check_header on stderr, and returns 0.
TEST_F(IoMem, InfoFindsACorruptedHeader) {
  auto* q = static_cast<char*>(io_mem_alloc(1, 64, "u", 1, "victim"));
  int32_t saved;
  std::memcpy(&saved, q - io_mem_head_size + 12, 4);
  const int32_t bad = 99;
  std::memcpy(q - io_mem_head_size + 12, &bad, 4);  // the fourth magic word
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(io_mem_info(nullptr, "u", 2, "all"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr(header_line(q, "u", 1, "victim", 64)));
  EXPECT_THAT(err, HasSubstr(": corrupted header\n"));
  EXPECT_THAT(err, HasSubstr(": io_mem_check_header\n"));
  // The magic word is restored so the block can be freed normally and TearDown sees no leak.
  std::memcpy(q - io_mem_head_size + 12, &saved, 4);
  EXPECT_EQ(io_mem_free(q, "u", 3, "victim"), 1);
}

// An action string that io_mem_master does not handle, including null, is reported as "Bug"
// followed by the action and returns 0.
TEST_F(IoMem, ActionsOutsideTheListFail) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(io_mem_master(nullptr, nullptr, "bogus", 0, 0, "u", 1, "x"), 0);
  EXPECT_EQ(io_mem_master(nullptr, nullptr, nullptr, 0, 0, "u", 1, "x"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(": Bug bogus\n"));
  EXPECT_THAT(err, HasSubstr(": Bug null\n"));
}

// Four threads each make 2000 alloc/free pairs of 1 to 7 four-byte elements. The totals must match
// exactly, so no registry update may be lost between threads. A thread that gets a null pointer
// stops early and makes the counts fall short.
TEST_F(IoMem, ThreadsShareTheRegistry) {
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        auto* q = static_cast<int*>(io_mem_alloc(1 + (i % 7), 4, "worker", t, "w"));
        if (!q) return;
        q[0] = t;
        io_mem_free(q, "worker", t, "w");
      }
    });
  for (auto& th : pool) th.join();
  const io_mem_stats s = io_mem_get_stats();
  EXPECT_EQ(s.nalloc - before_.nalloc, kThreads * kRounds);
  EXPECT_EQ(s.nfree - before_.nfree, kThreads * kRounds);
  EXPECT_EQ(s.in_use, before_.in_use);
}

// 2^30 * 2^20 = 2^50 fits in a long, so it passes the overflow check and reaches calloc. When
// calloc fails, stderr lists every live block, such as the kept one with n=10, and then the usage
// line. The failed byte count is 136 more than the 2^50 requested.
TEST_F(IoMem, AFailedCallocListsTheLiveBlocks) {
  void* keep = io_mem_alloc(1, 10, "keeper", 8, "kept");
  testing::internal::CaptureStderr();
  EXPECT_EQ(io_mem_alloc(1L << 30, 1L << 20, "u", 1, "huge"), nullptr);  // 2^50 bytes
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(": calloc 1073741824 1048576\n"));
  EXPECT_THAT(err, HasSubstr("file=keeper line=8 n=10 name=kept\n"));
  EXPECT_THAT(err, HasSubstr(": in_use = "));
  EXPECT_THAT(err, HasSubstr(": calloc(1125899906842760 bytes) failed\n"));
  io_mem_free(keep, "keeper", 9, "kept");
}

// The threadsafe style runs the death test in a freshly started process, which matters because
// other tests in this binary start threads. An untracked pointer makes io_mem_info end the process
// with code 255.
TEST_F(IoMem, InfoOnAnUnknownPointerEndsTheProcess) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  static int not_tracked;
  EXPECT_EXIT(io_mem_info(&not_tracked, "u", 1, "x"), testing::ExitedWithCode(255), "EXIT io,alloc [0-9]+: Unknown pointer!!");
}

// vx_calloc returns zero-filled memory, and vx_free returns 1. A count of 0 still yields a
// non-null pointer, while a negative count yields null and a "problem" line from the sp,arg unit.
TEST(VxCalloc, ZeroFilledAndChecked) {
  auto* q = static_cast<double*>(vx_calloc(100, sizeof(double)));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(q[i], 0.0);
  EXPECT_EQ(vx_free(q), 1);
  void* z = vx_calloc(0, 8);
  EXPECT_NE(z, nullptr);
  vx_free(z);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vx_calloc(-1, 4), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::MatchesRegex("FAIL sp,arg [0-9]+: calloc\\(-1,4\\) problem\n"));
}

}  // namespace
