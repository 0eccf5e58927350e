// Times the exactexp core against the plain column-by-column loop (the
// exponential recomputed for every column) at N = M = 2048, D = 1, L = 1 and
// 8, in double and single, and checks that both give the same bits.
//
//   cmake --build <build> --target bench_exactexp && <build>/bench/bench_exactexp [repeats]
//
// Data as in a field-map model: u = R2* + i 2 pi df (df within +-250 Hz),
// v = sample times within 25 ms, x random. Prints the median and the minimum
// over the repeats of the thread's CPU time, in ns per term (one term = one
// (l, m, n) triple).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "mri/exactexp_core.h"

namespace {

template <class T>
struct Split {
  std::vector<T> re, im;
  explicit Split(size_t n) : re(n), im(n) {}
};

template <class T>
void column_loop(Split<T>& y, const Split<T>& x, const Split<T>& u, const Split<T>& v, int N, int L, int D, int M) {
  for (int l = 0; l < L; ++l)
    for (int m = 0; m < M; ++m) {
      double y_re = 0, y_im = 0;
      for (int n = 0; n < N; ++n) {
        double s_re = 0, s_im = 0;
        for (int d = 0; d < D; ++d) {
          const size_t i = size_t(d) + size_t(D) * size_t(n), k = size_t(d) + size_t(D) * size_t(m);
          s_re += static_cast<double>(u.re[i] * v.re[k] - u.im[i] * v.im[k]);
          s_im += static_cast<double>(u.im[i] * v.re[k] + v.im[k] * u.re[i]);
        }
        const double mag = std::exp(-s_re), c = std::cos(s_im), sn = std::sin(-s_im);
        const size_t j = size_t(n) + size_t(N) * size_t(l);
        const double xr = x.re[j], xi = x.im[j];
        y_im += xr * (sn * mag) + xi * (c * mag);
        y_re += (c * mag) * xr - (sn * mag) * xi;
      }
      y.re[size_t(m) + size_t(M) * size_t(l)] = static_cast<T>(y_re);
      y.im[size_t(m) + size_t(M) * size_t(l)] = static_cast<T>(y_im);
    }
}

void core(Split<double>& y, const Split<double>& x, const Split<double>& u, const Split<double>& v, int N, int L,
          int D, int M) {
  exactexp_double(y.re.data(), y.im.data(), x.re.data(), x.im.data(), u.re.data(), u.im.data(), v.re.data(),
                  v.im.data(), N, L, D, M);
}
void core(Split<float>& y, const Split<float>& x, const Split<float>& u, const Split<float>& v, int N, int L, int D,
          int M) {
  exactexp_float(y.re.data(), y.im.data(), x.re.data(), x.im.data(), u.re.data(), u.im.data(), v.re.data(),
                 v.im.data(), N, L, D, M);
}

// CPU time of the calling thread: other processes on a shared machine
// stretch the wall clock but hardly this.
double thread_ns() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e9 * double(t.tv_sec) + double(t.tv_nsec);
}

// Runs f and g alternately, so that a change of machine load hits both.
template <class F, class G>
void time_pair(F&& f, G&& g, int repeats, double terms, double out[4]) {
  std::vector<double> nf, ng;
  for (int r = 0; r < repeats; ++r) {
    double t0 = thread_ns();
    f();
    nf.push_back((thread_ns() - t0) / terms);
    t0 = thread_ns();
    g();
    ng.push_back((thread_ns() - t0) / terms);
  }
  std::sort(nf.begin(), nf.end());
  std::sort(ng.begin(), ng.end());
  out[0] = nf[nf.size() / 2], out[1] = nf[0], out[2] = ng[ng.size() / 2], out[3] = ng[0];
}

template <class T>
bool run(const char* name, int L, int repeats) {
  const int N = 2048, M = 2048, D = 1;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(0, 1);
  std::normal_distribution<double> gauss;
  Split<T> x{size_t(N) * size_t(L)}, u{size_t(N)}, v{size_t(M)}, y{size_t(M) * size_t(L)}, y0 = y;
  for (size_t i = 0; i < x.re.size(); ++i) x.re[i] = T(gauss(rng)), x.im[i] = T(gauss(rng));
  for (int n = 0; n < N; ++n) {
    u.re[size_t(n)] = T(20 + 10 * uni(rng));
    u.im[size_t(n)] = T(2 * M_PI * 500 * (uni(rng) - 0.5));
  }
  for (int m = 0; m < M; ++m) v.re[size_t(m)] = T(25e-3 * m / M), v.im[size_t(m)] = 0;

  const double terms = double(L) * M * N;
  double t[4];
  time_pair([&] { core(y, x, u, v, N, L, D, M); }, [&] { column_loop(y0, x, u, v, N, L, D, M); }, repeats, terms, t);
  const bool same = std::memcmp(y.re.data(), y0.re.data(), y.re.size() * sizeof(T)) == 0 &&
                    std::memcmp(y.im.data(), y0.im.data(), y.im.size() * sizeof(T)) == 0;
  std::printf("%-6s L=%d  core %6.2f ns/term (min %6.2f)  plain loop %6.2f ns/term (min %6.2f)  bits %s\n", name, L,
              t[0], t[1], t[2], t[3], same ? "identical" : "DIFFER");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("exactexp core, N = M = 2048, D = 1, thread CPU time, median of %d repeats\n", repeats);
  bool ok = true;
  for (int L : {1, 8}) {
    ok &= run<double>("double", L, repeats);
    ok &= run<float>("single", L, repeats);
  }
  return ok ? 0 : 1;
}
