// Progress lines of long pixel loops: at most one line per period, whichever
// thread reaches the tick first prints it; none unless the caller asked for
// them (io_ticker_show).
#include <chrono>
#include <cstdio>
#include <mutex>

#include "dsc/dsc_proj.h"

namespace {

std::mutex ticker_lock;
bool ticker_shown = false;  // lines are printed only when the caller asked
double ticker_period = 0;  // seconds between lines
double ticker_last = 0;    // clock reading of the last line or arming

// Seconds since the module first asked.
double elapsed() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int io_ticker(double period, const char* label, int i, int n) {
  const double now = elapsed();
  std::lock_guard<std::mutex> hold(ticker_lock);
  if (period != 0) {
    ticker_period = period;
    ticker_last = now;
    return 1;
  }
  if (ticker_shown && now - ticker_last > ticker_period) {
    std::fflush(stdout);
    std::printf("%s %d of %d\n", label ? label : "null", i, n);
    std::fflush(stdout);
    ticker_last = now;
  }
  return 1;
}

void io_ticker_show(bool show) {
  std::lock_guard<std::mutex> hold(ticker_lock);
  ticker_shown = show;
}
