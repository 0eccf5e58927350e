// Range splitter and thread pool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "thread/vx_thread1.h"

namespace {

using testing::HasSubstr;

// One thread's share of a strided range as vx_thread1_ranges fills it: the indices start,
// start+inc, ... that stay below end.
struct Share {
  int start, inc, end;
};

// Calls vx_thread1_ranges once for each thread index 0..nthread-1 with chatter 0, and expects
// every call to succeed; the result is indexed by thread.
std::vector<Share> split(int i_start, int i_inc, int i_end, int nthread) {
  std::vector<Share> s(static_cast<size_t>(nthread));
  for (int t = 0; t < nthread; ++t) {
    Share& x = s[static_cast<size_t>(t)];
    EXPECT_EQ(vx_thread1_ranges(&x.start, &x.inc, &x.end, i_start, i_inc, i_end, t, nthread, 0), 1);
  }
  return s;
}

// Lists the indices a share visits; a share whose start is not below its end gives an empty list.
std::vector<int> visits(const Share& s) {
  std::vector<int> v;
  for (int i = s.start; i < s.end; i += s.inc) v.push_back(i);
  return v;
}

// Worked splits. 0:1:10 over 3 threads has ten indices, so the sizes are 4, 3, 3 and the earlier
// thread takes the extra one. 1:3:10 has the indices 1, 4, 7, so three over two threads gives
// {1,4} and {7}. Threads beyond the number of indices get empty shares.
TEST(Ranges, Examples) {
  struct Case {
    int i_start, i_inc, i_end, nthread;
    std::vector<std::vector<int>> want;
  } cases[] = {
      {0, 1, 10, 3, {{0, 1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {1, 3, 10, 2, {{1, 4}, {7}}},
      {0, 1, 2, 4, {{0}, {1}, {}, {}}},
      {0, 1, 10, 10, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}},
      {0, 1, 10, 12, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {}, {}}},
      {5, 2, 6, 3, {{5}, {}, {}}},
      {3, 1, 3, 2, {{}, {}}},
  };
  for (const Case& c : cases) {
    const auto s = split(c.i_start, c.i_inc, c.i_end, c.nthread);
    for (int t = 0; t < c.nthread; ++t)
      EXPECT_EQ(visits(s[static_cast<size_t>(t)]), c.want[static_cast<size_t>(t)])
          << c.i_start << ":" << c.i_inc << ":" << c.i_end << " thread " << t << " of " << c.nthread;
  }
  // The bounds themselves: thread 0 ends at 7, where thread 1 starts, so the shares abut. The last
  // thread keeps the caller's end 10 rather than the 8 just past its index 7, and the step stays
  // 3.
  const auto s = split(1, 3, 10, 2);
  EXPECT_EQ(s[0].start, 1);
  EXPECT_EQ(s[0].end, 7);
  EXPECT_EQ(s[1].start, 7);
  EXPECT_EQ(s[1].end, 10);
  EXPECT_EQ(s[1].inc, 3);
}

// Every index of the range is visited once, in thread order, and the shares
// differ in size by at most one.
TEST(Ranges, SharesCoverTheRangeOnce) {
  // Sweeps negative, zero and positive starts, several steps, lengths down to zero and thread
  // counts up to 33, which is more than most of these ranges hold.
  for (int i_start : {-7, 0, 3})
    for (int i_inc : {1, 2, 3, 7})
      for (int len : {0, 1, 2, 5, 31, 100})
        for (int nthread : {1, 2, 3, 4, 8, 33}) {
          const int i_end = i_start + len;
          std::vector<int> want;
          for (int i = i_start; i < i_end; i += i_inc) want.push_back(i);
          std::vector<int> got;
          // lo starts at SIZE_MAX so that the first share sets it.
          size_t lo = SIZE_MAX, hi = 0;
          for (const Share& s : split(i_start, i_inc, i_end, nthread)) {
            const auto v = visits(s);
            got.insert(got.end(), v.begin(), v.end());
            lo = std::min(lo, v.size());
            hi = std::max(hi, v.size());
          }
          // Joining the shares in thread order must give exactly the serial sequence, so no index
          // is missed, repeated or out of order.
          ASSERT_EQ(got, want) << i_start << ":" << i_inc << ":" << i_end << " over " << nthread;
          // For example, ten indices over three threads give the sizes 4, 3, 3.
          ASSERT_LE(hi - lo, 1u);
        }
}

// Zero threads, a thread index equal to the count, a negative index, and a step of zero or a
// negative step must each be refused.
TEST(Ranges, BadArgumentsFail) {
  struct Case {
    int i_inc, ithread, nthread;
  } cases[] = {{1, 0, 0}, {1, 3, 3}, {1, -1, 2}, {0, 0, 2}, {-1, 0, 2}};
  for (const Case& c : cases) {
    // The -5 sentinels show whether a refused call wrote any output.
    int s = -5, i = -5, e = -5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(vx_thread1_ranges(&s, &i, &e, 0, c.i_inc, 10, c.ithread, c.nthread, 0), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("FAIL vx,ranges "));
    EXPECT_EQ(s, -5);
  }
}

// The range ends at INT_MAX, and stepping by 4 from hi-10 gives hi-10, hi-6, hi-2; one more step
// would pass INT_MAX. The test's own loop counts in long long, so only the shares' int bounds are
// under test.
TEST(Ranges, LargeValuesStayInRange) {
  const int hi = 2147483647;
  std::vector<int> got;
  for (const Share& s : split(hi - 10, 4, hi, 3))
    for (long long i = s.start; i < s.end; i += s.inc) got.push_back(static_cast<int>(i));
  EXPECT_EQ(got, (std::vector<int>{hi - 10, hi - 6, hi - 2}));
}

// With chatter 100, Note lines on standard output show the caller's range and this thread's share;
// thread 1 of 2 for 1:3:10 gets 7:3:10, as in Examples.
TEST(Ranges, ChatterShowsTheShare) {
  int s, i, e;
  testing::internal::CaptureStdout();
  vx_thread1_ranges(&s, &i, &e, 1, 3, 10, 1, 2, 100);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("Note vx,ranges "));
  EXPECT_THAT(out, HasSubstr(": original: i_start=1 i_inc=3 i_end=10\n"));
  EXPECT_THAT(out, HasSubstr(": ithread=1 of nthread=2: start=7 inc=3 end=10\n"));
}

// ---- pool ----

struct Work {
  std::vector<int> slot;            // written by its own thread only
  // The id of the thread that ran each index, used to tell the caller's thread from spawned ones.
  std::vector<std::thread::id> who;
  int fail_from = -1;               // threads >= this return 0 (-1: none)
  int fail_only = -1;               // this thread returns 0
  std::barrier<>* meet = nullptr;   // all threads wait here before returning
  // Atomic because the threads increment it at the same time; it counts failing calls too, because
  // it is incremented before the result is returned.
  std::atomic<int> finished{0};
};

// Thread function for the pool. It records 100*nthread+ithread, so four threads write 400..403,
// then meets the barrier if one is set, and only then reports success or failure.
int work(void* p, int ithread, int nthread) {
  auto* w = static_cast<Work*>(p);
  w->slot[static_cast<size_t>(ithread)] = 100 * nthread + ithread;
  w->who[static_cast<size_t>(ithread)] = std::this_thread::get_id();
  // A barrier of count n lets no thread pass until all n have arrived, so a pool that ran the
  // calls one after another would hang here.
  if (w->meet) w->meet->arrive_and_wait();
  const int ok = ithread != w->fail_only && !(w->fail_from >= 0 && ithread >= w->fail_from);
  ++w->finished;
  return ok;
}

void init(Work& w, int n) {
  // -1 marks a slot that no thread wrote.
  w.slot.assign(static_cast<size_t>(n), -1);
  w.who.resize(static_cast<size_t>(n));
}

// These are globals because wrap receives only the record array and the thread count.
std::atomic<int> wrap_calls{0};
std::vector<int> wrap_seen;
// Encodes each record as ithread*10+result, so a successful thread 2 shows as 21.
int wrap(vx_thread1_rec* rec, int nthread) {
  ++wrap_calls;
  wrap_seen.clear();
  for (int t = 0; t < nthread; ++t) wrap_seen.push_back(rec[t].ithread * 10 + rec[t].result);
  return 1;
}

// With one thread, work runs on the caller's thread, wrap is not called, and a note on standard
// error says so; the slot is 100*1+0.
TEST(Pool, OneThreadRunsOnTheCaller) {
  Work w;
  init(w, 1);
  wrap_calls = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vx_thread1_top(work, wrap, &w, 1, 0), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(": fun_wrap unused for nthread=1\n"));
  EXPECT_EQ(w.slot[0], 100);
  EXPECT_EQ(w.who[0], std::this_thread::get_id());
  EXPECT_EQ(wrap_calls, 0);

  // A failing single thread makes the call return 0 and print its own message.
  w.fail_only = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vx_thread1_top(work, nullptr, &w, 1, 0), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::MatchesRegex("FAIL vx,thread1 [0-9]+: single thread failed\n"));
}

TEST(Pool, EveryThreadWritesItsShareAndTheWrapSeesAll) {
  std::barrier<> meet(4);
  Work w;
  init(w, 4);
  w.meet = &meet;  // proves the four run at once
  wrap_calls = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vx_thread1_top(work, wrap, &w, 4, 0), 1);
  // A run in which every thread succeeds prints nothing on standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(w.slot, (std::vector<int>{400, 401, 402, 403}));
  // All four calls run on spawned threads, thread 0 included.
  for (auto id : w.who) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(wrap_calls, 1);
  EXPECT_EQ(wrap_seen, (std::vector<int>{1, 11, 21, 31}));
}

TEST(Pool, AFailingThreadIsReportedAfterAllJoin) {
  std::barrier<> meet(4);
  Work w;
  init(w, 4);
  w.meet = &meet;
  w.fail_only = 2;
  wrap_calls = 0;
  testing::internal::CaptureStderr();
  // Thread 2 fails, yet all four threads finish and write their slots before the failure is
  // reported, and wrap is not called.
  EXPECT_EQ(vx_thread1_top(work, wrap, &w, 4, 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, testing::MatchesRegex("FAIL vx,thread1 [0-9]+: thread 2 failed\n"));
  EXPECT_EQ(w.slot, (std::vector<int>{400, 401, 402, 403}));
  EXPECT_EQ(w.finished, 4);
  EXPECT_EQ(wrap_calls, 0);

  Work v;
  init(v, 5);
  // Threads 1 to 4 fail, but the whole output is a single line that names only thread 1.
  v.fail_from = 1;  // the first failure in thread order is named
  testing::internal::CaptureStderr();
  EXPECT_EQ(vx_thread1_top(work, nullptr, &v, 5, 0), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::MatchesRegex("FAIL vx,thread1 [0-9]+: thread 1 failed\n"));
  EXPECT_EQ(v.finished, 5);
}

TEST(Pool, MoreThreadsThanTheFixedRecords) {
  const int n = 33;
  std::vector<Work> own(n);
  for (auto& w : own) init(w, n);
  std::vector<void*> pps;
  for (auto& w : own) pps.push_back(&w);
  wrap_calls = 0;
  testing::internal::CaptureStderr();
  // Each thread t must receive pps[t]: only slot t of Work t is written.
  EXPECT_EQ(vx_thread1_tops(work, wrap, nullptr, pps.data(), n, nullptr), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("WARN vx,thread1 [0-9]+: allocating space for 33 threads\n"));
  for (int t = 0; t < n; ++t)
    for (int u = 0; u < n; ++u)
      EXPECT_EQ(own[static_cast<size_t>(t)].slot[static_cast<size_t>(u)], u == t ? 100 * n + t : -1);
  EXPECT_EQ(wrap_calls, 1);
  ASSERT_EQ(wrap_seen.size(), static_cast<size_t>(n));
  // Thread 32 succeeded, so its record is 32*10+1.
  EXPECT_EQ(wrap_seen[32], 321);
}

TEST(Pool, ArgumentChecksComeBeforeAnyThread) {
  Work w;
  init(w, 3);
  void* pps[3] = {&w, &w, &w};
  struct Case {
    void* ps;
    void** pps;
    const char* msg;
  } cases[] = {{nullptr, nullptr, "one of 'ps' and 'pps' must be non-null"},
               {&w, pps, "only one of 'ps' and 'pps' may be non-null"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vx_thread1_tops(work, nullptr, c.ps, c.pps, 3, nullptr), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.msg));
  }
  // Both argument checks fail before any thread runs, so no slot is written.
  EXPECT_EQ(w.slot, (std::vector<int>{-1, -1, -1}));
  // No thread at all: nothing runs, and that is not a failure.
  EXPECT_EQ(vx_thread1_top(work, nullptr, &w, 0, 0), 1);
  EXPECT_EQ(w.slot, (std::vector<int>{-1, -1, -1}));
}

TEST(Pool, AffinityIsOnlyWarnedAbout) {
  Work w;
  init(w, 3);
  const int two = 2, one = 1;
  testing::internal::CaptureStderr();
  // An affinity value of 2 only draws a warning; the run still succeeds.
  EXPECT_EQ(vx_thread1_tops(work, nullptr, &w, nullptr, 3, &two), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, testing::MatchesRegex("WARN vx,thread1 [0-9]+: affinity support requested but not enabled!\n"));
  testing::internal::CaptureStderr();
  // A value of 1 and a check with argument 0 are both silent.
  EXPECT_EQ(vx_thread1_tops(work, nullptr, &w, nullptr, 3, &one), 1);
  EXPECT_EQ(vx_thread1_affinity_check(0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  // Asking for the check while affinity is unsupported prints a note but still returns 1.
  EXPECT_EQ(vx_thread1_affinity_check(1), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(": affinity check called without support, disregarding\n"));
}

// The way the projections use the pair: each thread takes its share of a
// strided range and writes only those outputs. Any thread count gives the
// single-thread result.
struct Strided {
  int i_start, i_inc, i_end;
  std::vector<double> out;
};

// Each thread works out its own share from its ithread and nthread, and writes only those outputs,
// so no two threads write the same element.
int strided(void* p, int ithread, int nthread) {
  auto* s = static_cast<Strided*>(p);
  int start, inc, end;
  if (!vx_thread1_ranges(&start, &inc, &end, s->i_start, s->i_inc, s->i_end, ithread, nthread, 0)) return 0;
  for (int i = start; i < end; i += inc) s->out[static_cast<size_t>(i)] = std::sin(0.1 * i) + i;
  return 1;
}

// 2:3:200 holds 66 indices (2..197); at 70 threads some threads get empty shares.
TEST(Pool, ThreadedResultsEqualOneThread) {
  Strided one{2, 3, 200, std::vector<double>(200, 0.0)};
  ASSERT_EQ(vx_thread1_top(strided, nullptr, &one, 1, 0), 1);
  for (int n : {2, 3, 7, 40, 70}) {
    Strided many{2, 3, 200, std::vector<double>(200, 0.0)};
    testing::internal::CaptureStderr();
    ASSERT_EQ(vx_thread1_top(strided, nullptr, &many, n, 0), 1);
    // Whatever the pool prints is discarded; only the outputs are compared.
    testing::internal::GetCapturedStderr();
    // Exact equality holds because each element is computed by the same expression whichever
    // thread computes it.
    EXPECT_EQ(many.out, one.out) << n << " threads";
  }
}

TEST(Cores, CountsAndRefusals) {
  // The count of cores found, which must be at least one.
  const int n = vx_thread1_ncore(-1);
  EXPECT_GE(n, 1);
  EXPECT_EQ(vx_thread1_ncore(0), n);
  EXPECT_EQ(vx_thread1_ncore(1), n);  // the count found, not the count wanted
  testing::internal::CaptureStderr();
  // Asking for more cores than were found returns 0, and the message gives both counts.
  EXPECT_EQ(vx_thread1_ncore(n + 1), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("want " + std::to_string(n + 1) + " cores but have only " + std::to_string(n)));
}

}  // namespace
