// Table interpolation alone, as the 2-D non-uniform FFT of a 256 x 256 image
// uses it: 103,168 radial samples (256 per spoke, 403 spokes) on a 512 x 512
// grid, J = 6, L = 1024, linear table lookup. Times the previous
// single-threaded kernels (bench/nufft/lut_reference.cpp) and the threaded
// ones with 1 and 2 threads in the same run, and checks that all of them
// give the same bits.
//   bench_nufft [rounds [variant]]   (a variant alone, for a profiler)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include "nufft/table/interp_table.h"

#include "bench/nufft/lut_reference.h"

namespace {

double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

// The variants are timed in turn, round after round, so that a change in
// the machine's load touches all of them alike. Per variant: minimum and
// median wall time, and the least processor time of all threads of one
// call, in milliseconds.
struct Time {
  double min, median, cpu;
};
std::vector<Time> rounds(int reps, const std::vector<std::function<void()>>& fs) {
  std::vector<std::vector<double>> s(fs.size());
  std::vector<double> cpu(fs.size(), 1e300);
  for (int r = 0; r < reps; ++r)
    for (size_t v = 0; v < fs.size(); ++v) {
      const double c0 = cpu_ms();
      auto t0 = std::chrono::steady_clock::now();
      fs[v]();
      s[v].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      cpu[v] = std::min(cpu[v], cpu_ms() - c0);
    }
  std::vector<Time> out;
  for (size_t v = 0; v < fs.size(); ++v) {
    std::sort(s[v].begin(), s[v].end());
    out.push_back({s[v].front(), s[v][s[v].size() / 2], cpu[v]});
  }
  return out;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 15;
  const int K = 512, J = 6, ns = 256, nspoke = 403, M = ns * nspoke;
  const int L = std::getenv("LUT_BENCH_L") ? std::atoi(std::getenv("LUT_BENCH_L")) : 1024;  // table entries per grid step
  std::vector<double> tm(2 * static_cast<size_t>(M));
  for (int s = 0; s < nspoke; ++s)
    for (int i = 0; i < ns; ++i) {
      const double r = (i - ns / 2) / double(ns), a = M_PI * s / nspoke;
      tm[static_cast<size_t>(i + s * ns)] = r * std::cos(a) * K;
      tm[static_cast<size_t>(i + s * ns + M)] = r * std::sin(a) * K;
    }
  std::vector<double> h(static_cast<size_t>(J * L + 1));
  const double sig2 = J / (2 * std::sqrt(2.0) * M_PI);
  for (int i = 0; i <= J * L; ++i) {
    const double u = double(i - J * L / 2) / L;
    h[static_cast<size_t>(i)] = std::exp(-u * u / (2 * sig2));
  }
  std::mt19937 rng(1);
  std::normal_distribution<double> g;
  const size_t KK = size_t(K) * K;
  std::vector<double> ck_r(KK), ck_i(KK), f_r(static_cast<size_t>(M)), f_i(static_cast<size_t>(M));
  for (auto* v : {&ck_r, &ck_i, &f_r, &f_i})
    for (auto& x : *v) x = g(rng);
  const lut_axis ax[2] = {{h.data(), nullptr, J, L, K}, {h.data(), nullptr, J, L, K}};

  std::vector<double> fr0(static_cast<size_t>(M)), fi0(fr0), gr0(KK), gi0(KK);
  std::vector<std::vector<double>> fr(2, fr0), fi(2, fr0), gr(2, gr0), gi(2, gr0);
  std::printf("table interpolation alone: %d samples, %d x %d grid, J = %d, L = %d, order 1; "
              "%d rounds; ms, minimum (median), least processor time\n", M, K, K, J, L, reps);
  std::vector<std::function<void()>> fs = {
      [&] {
        lut_ref::interp2_table1_real_per(ck_r.data(), ck_i.data(), K, K, h.data(), h.data(), J, J, L, L, tm.data(),
                                         M, fr0.data(), fi0.data());
      },
      [&] {
        lut_ref::interp2_table1_real_per_adj(gr0.data(), gi0.data(), K, K, h.data(), h.data(), J, J, L, L,
                                             tm.data(), M, f_r.data(), f_i.data());
      }};
  for (int nt : {1, 2}) {
    const size_t v = static_cast<size_t>(nt - 1);
    fs.push_back([&, nt, v] {
      lut_forward(2, ax, 1, tm.data(), M, ck_r.data(), ck_i.data(), 1, fr[v].data(), fi[v].data(), nt);
    });
    fs.push_back([&, nt, v] {
      lut_adjoint(2, ax, 1, tm.data(), M, f_r.data(), f_i.data(), 1, gr[v].data(), gi[v].data(), nt);
    });
  }
  if (argc > 2) {  // one variant alone (for a profiler): its index in the table below
    const size_t v = static_cast<size_t>(std::atoi(argv[2]));
    for (int r = 0; r < reps; ++r) fs.at(v)();
    return 0;
  }
  const auto t = rounds(reps, fs);
  const char* names[] = {"forward, previous kernel", "adjoint, previous kernel", "forward, 1 thread",
                         "adjoint, 1 thread",        "forward, 2 threads",      "adjoint, 2 threads"};
  bool all_same = true;
  for (size_t v = 0; v < t.size(); ++v) {
    std::printf("%-26s %8.2f (%8.2f)  processor %6.2f", names[v], t[v].min, t[v].median, t[v].cpu);
    if (v >= 2) {
      const size_t k = (v - 2) / 2;
      const bool fw = v % 2 == 0;
      const bool sm = fw ? same(fr[k], fr0) && same(fi[k], fi0) : same(gr[k], gr0) && same(gi[k], gi0);
      all_same = all_same && sm;
      std::printf("  %5.2fx faster  %s", t[fw ? 0 : 1].min / t[v].min, sm ? "same bits" : "BITS DIFFER");
    }
    std::printf("\n");
  }
  return all_same ? 0 : 1;
}
