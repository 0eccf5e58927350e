// Timings of the foundation services:
//  - one tracked allocation and free of 4 KiB, with an empty registry and
//    with 500 other live blocks ahead of it in the list (the free searches
//    the list linearly), next to plain calloc/free;
//  - one pool run (start and join) of an empty work function on 1, 2, 4
//    and 8 threads;
//  - one integer lookup of the last key of a 50-line argument list.
// Prints the minimum and the median per operation over the given number of
// repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "io/univ/io_mem.h"
#include "thread/vx_thread1.h"

namespace {

// Seconds per call of f, timed over `calls` calls.
double per_call(int calls, const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls;
}

void report(const char* what, int repeats, int calls, const std::function<void()>& f) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) t.push_back(per_call(calls, f));
  std::sort(t.begin(), t.end());
  std::printf("%-34s min %9.3f us  median %9.3f us\n", what, 1e6 * t.front(), 1e6 * t[t.size() / 2]);
}

int nothing(void*, int, int) { return 1; }

void* volatile sink;  // keeps the plain calloc from being optimised away

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 7;

  report("io_mem alloc+free, empty list", repeats, 20000, [] {
    void* p = io_mem_alloc(1024, 4, "bench", 1, "p");
    io_mem_free(p, "bench", 2, "p");
  });
  std::vector<void*> held;
  for (int i = 0; i < 500; ++i) held.push_back(io_mem_alloc(1, 16, "bench", 3, "held"));
  report("io_mem alloc+free, 500 live", repeats, 20000, [] {
    void* p = io_mem_alloc(1024, 4, "bench", 1, "p");
    io_mem_free(p, "bench", 2, "p");
  });
  for (void* p : held) io_mem_free(p, "bench", 4, "held");
  report("calloc+free", repeats, 20000, [] {
    sink = std::calloc(1024, 4);
    std::free(sink);
  });

  int token = 0;
  for (int n : {1, 2, 4, 8}) {
    const std::string what = "pool run, " + std::to_string(n) + " thread(s)";
    report(what.c_str(), repeats, n == 1 ? 20000 : 500,
           [&] { vx_thread1_top(nothing, nullptr, &token, n, 0); });
  }

  std::vector<std::string> text;
  for (int i = 0; i < 50; ++i) text.push_back("key" + std::to_string(i) + " " + std::to_string(i));
  std::vector<const char*> lines;
  for (auto& s : text) lines.push_back(s.c_str());
  arg_list* ap = arg_create(lines.data(), 50, 0);
  report("arg_get_int, last of 50 lines", repeats, 20000, [&] {
    int v;
    arg_get_int(&v, "key49", ap, 0, 0);
  });
  arg_free(ap);
  return 0;
}
