// Projection timings on the 256 x 256 image, 256 bins x 180 angles matrix
// in which every pixel is spread over the two bins nearest its projected
// centre by linear interpolation (22.1 million weights), in row and column
// grouping:
//   - sp3_proj and sp3_back with 1 and 2 threads (column grouping: 1 thread,
//     the only form it allows);
//   - the interpreter's double sparse G*x and G'*y on the same matrix (the
//     triplets are written to a scratch file and timed by proj_bench.m);
//   - the machine's streaming bandwidth: a sum over 400 MB with 2 threads;
//   - the first touch of a 160-slice back projection's per-thread image
//     stack, with and without transparent huge pages, beside that call.
// Every time is the minimum (and median) of the given number of repeats;
// the effective bandwidth counts the index and value bytes of one product.
//
// Usage: bench_proj [repeats [octave-cli [proj_bench.m folder]]]
#include <immintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sparse/sp_kernels.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

namespace {

struct Timing {
  double min_ms, median_ms;
};

Timing measure(int repeats, const std::function<void()>& f) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

void check(int ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_proj: %s failed\n", what);
    std::exit(1);
  }
}

// Column j lists, for each angle, the two bins around the projected pixel
// centre with linear-interpolation weights (zero weights left out).
sp_matrix* linear_interp_matrix(int nx, int ny, int nb, int na) {
  std::vector<uint32_t> ix;
  std::vector<float> val;
  std::vector<int32_t> len(size_t(nx) * ny), off(size_t(nx) * ny);
  for (int iy = 0; iy < ny; ++iy)
    for (int jx = 0; jx < nx; ++jx) {
      const int j = jx + iy * nx;
      off[j] = int32_t(ix.size());
      for (int ia = 0; ia < na; ++ia) {
        const double th = M_PI * ia / na;
        const double u = (jx - (nx - 1) / 2.0) * std::cos(th) + (iy - (ny - 1) / 2.0) * std::sin(th) + (nb - 1) / 2.0;
        const double b0 = std::floor(u), w1 = u - b0;
        const int b = int(b0);
        if (b >= 0 && b < nb && 1 - w1 != 0) ix.push_back(uint32_t(b + ia * nb)), val.push_back(float(1 - w1));
        if (b + 1 >= 0 && b + 1 < nb && w1 != 0) ix.push_back(uint32_t(b + 1 + ia * nb)), val.push_back(float(w1));
      }
      len[j] = int32_t(ix.size()) - off[j];
    }
  sp_matrix* sp = sp_new("bench");
  check(sp != nullptr, "sp_new");
  sp->group_type = sp_group_col, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  sp->nx = nx, sp->ny = ny, sp->nb = nb, sp->na = na, sp->nwt = int32_t(ix.size());
  check(sp_alloc(sp), "sp_alloc");
  std::memset(sp->support, 1, size_t(nx) * ny);
  std::memcpy(sp->length, len.data(), len.size() * 4);
  std::memcpy(sp->offset, off.data(), off.size() * 4);
  std::memcpy(sp->index, ix.data(), ix.size() * 4);
  std::memcpy(sp->value, val.data(), val.size() * 4);
  check(sp_final(sp, 0, 0), "sp_final");
  return sp;
}

// Sum of n floats with 4 vector accumulators (8-wide when the processor has
// them), so that the loop is limited by memory, not by the additions.
__attribute__((target("avx2"))) float sum_avx2(const float* a, size_t n) {
  __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    s0 = _mm256_add_ps(s0, _mm256_loadu_ps(a + i));
    s1 = _mm256_add_ps(s1, _mm256_loadu_ps(a + i + 8));
    s2 = _mm256_add_ps(s2, _mm256_loadu_ps(a + i + 16));
    s3 = _mm256_add_ps(s3, _mm256_loadu_ps(a + i + 24));
  }
  float out[8];
  _mm256_storeu_ps(out, _mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
  _mm256_zeroupper();
  float s = 0;
  for (float o : out) s += o;
  for (; i < n; ++i) s += a[i];
  return s;
}
float sum_plain(const float* a, size_t n) {
  float s[16] = {};
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int q = 0; q < 16; ++q) s[q] += a[i + q];
  float t = 0;
  for (float o : s) t += o;
  for (; i < n; ++i) t += a[i];
  return t;
}

double stream_ms(int repeats, int nthread) {
  const size_t n = 100u << 20;  // 400 MB of floats
  std::vector<float> a(n, 1.0f);
  const bool avx2 = __builtin_cpu_supports("avx2");
  std::vector<float> part(static_cast<size_t>(nthread));
  Timing t = measure(repeats, [&] {
    std::vector<std::thread> th;
    for (int k = 0; k < nthread; ++k)
      th.emplace_back([&, k] {
        const float* p = a.data() + n / nthread * k;
        part[size_t(k)] = avx2 ? sum_avx2(p, n / nthread) : sum_plain(p, n / nthread);
      });
    for (auto& t1 : th) t1.join();
  });
  if (part[0] != float(n / nthread)) std::printf("(stream sum %g)\n", double(part[0]));
  return t.min_ms;
}

// Writes the triplets of a column-grouped matrix: nwt, rows, columns, values.
void write_triplets(const std::string& name, const sp_matrix* sp) {
  FILE* f = std::fopen(name.c_str(), "wb");
  check(f != nullptr, "fopen triplets");
  const int32_t nwt = sp->nwt;
  std::vector<int32_t> col(size_t(nwt) > 0 ? size_t(nwt) : 1);
  for (int j = 0; j < sp->nx * sp->ny; ++j)
    for (int e = 0; e < sp->length[j]; ++e) col[size_t(sp->offset[j] + e)] = j;
  std::fwrite(&nwt, 4, 1, f);
  std::fwrite(sp->index, 4, size_t(nwt), f);
  std::fwrite(col.data(), 4, size_t(nwt), f);
  std::fwrite(sp->value, 4, size_t(nwt), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const char* octave = argc > 2 ? argv[2] : "octave-cli";
  const std::string mdir = argc > 3 ? argv[3] : "bench/sparse";
  const int nx = 256, ny = 256, nb = 256, na = 180;

  sp_matrix* col = linear_interp_matrix(nx, ny, nb, na);
  sp_matrix* row = sp_reverse_grouping_start(col, 0);
  check(row != nullptr, "sp_reverse_grouping_start");
  const double mbytes = 8e-6 * col->nwt;  // index + value bytes of one product
  std::printf("matrix %dx%d pixels, %d bins x %d angles, nwt=%d (%.1f M), %.1f MB per product\n", nx, ny, nb, na,
              col->nwt, 1e-6 * col->nwt, mbytes);

  std::mt19937 rng(1);
  std::normal_distribution<float> g;
  std::vector<float> x(size_t(nx) * ny), y(size_t(nb) * na), xo(x.size()), yo(y.size());
  for (auto& v : x) v = g(rng);
  for (auto& v : y) v = g(rng);

  struct Row {
    std::string what;
    Timing t;
  };
  std::vector<Row> rows;
  auto run = [&](const char* grouping, sp_matrix* sp, int nt) {
    char name[64];
    std::snprintf(name, sizeof name, "sp3_proj %s %d thr", grouping, nt);
    rows.push_back({name, measure(repeats, [&] { check(sp3_proj(yo.data(), x.data(), sp, 1, 0, 1, nt, 0), name); })});
    std::snprintf(name, sizeof name, "sp3_back %s %d thr", grouping, nt);
    rows.push_back(
        {name, measure(repeats, [&] { check(sp3_back(xo.data(), y.data(), nullptr, sp, nullptr, 1, 0, 1, nt, 0), name); })});
  };
  run("row", row, 1);
  run("row", row, 2);
  run("col", col, 1);
  // The same with the plain loops instead of the vector ones.
  const bool had_vector = sp_kernels::vector_enabled();
  sp_kernels::set_vector(false);
  const size_t nplain = rows.size();
  run("row", row, 1);
  run("row", row, 2);
  run("col", col, 1);
  for (size_t k = nplain; k < rows.size(); ++k) rows[k].what += " plain";
  sp_kernels::set_vector(had_vector);

  // First touch of the per-thread image stacks. A 160-slice back projection
  // needs a 42 MB stack for its second thread, more than the C library keeps
  // for reuse, so every call maps fresh pages and touches them first. Time a
  // call with and without the huge-page hint for the stack, and the first
  // touch of a fresh block of that size both ways.
  const int nz = 160;
  std::vector<float> ystack(size_t(nz) * y.size()), xstack(size_t(nz) * x.size());
  for (auto& v : ystack) v = g(rng);
  double back_nz_ms[2];
  for (int hp = 0; hp < 2; ++hp) {
    sp_kernels::set_huge_stacks(hp == 1);
    back_nz_ms[hp] = measure(std::max(3, repeats / 5), [&] {
                       check(sp3_back(xstack.data(), ystack.data(), nullptr, row, nullptr, nz, 0, 1, 2, 0), "sp3_back nz");
                     }).min_ms;
  }
  sp_kernels::set_huge_stacks(true);
  double touch_ms[2];
  const size_t stack_bytes = xstack.size() * sizeof(float), huge = size_t(2) << 20;
  for (int hp = 0; hp < 2; ++hp)
    touch_ms[hp] = measure(std::max(3, repeats / 5), [&] {
                     void* p = mmap(nullptr, stack_bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                     check(p != MAP_FAILED, "mmap");
                     char* a = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1));
                     if (hp) madvise(a, stack_bytes, MADV_HUGEPAGE);
                     std::memset(a, 0, stack_bytes);
                     munmap(p, stack_bytes + huge);
                   }).min_ms;

  const double stream2 = stream_ms(std::max(5, repeats / 2), 2);
  const double stream_gbs = 400e6 / 1e6 / stream2;

  // The interpreter's products on the same matrix.
  double oct_fx = NAN, oct_bt = NAN;
  {
    const std::string file = "/tmp/proj_bench_" + std::to_string(getpid()) + ".bin";
    write_triplets(file, col);
    const std::string cmd = std::string(octave) + " --norc --no-history -q --eval \"addpath('" + mdir +
                            "'); proj_bench('" + file + "', " + std::to_string(nb * na) + ", " +
                            std::to_string(nx * ny) + ", " + std::to_string(repeats) + ")\" 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char line[256];
    while (p && std::fgets(line, sizeof line, p)) {
      double a = 0, b = 0;
      if (std::sscanf(line, "octave Gx %lf %lf", &a, &b) == 2) oct_fx = a;
      if (std::sscanf(line, "octave Gty %lf %lf", &a, &b) == 2) oct_bt = a;
    }
    if (p) pclose(p);
    std::remove(file.c_str());
  }

  std::printf("\n%-24s %9s %9s %8s %10s\n", "", "min ms", "median", "GB/s", "vs octave");
  for (auto& r : rows) {
    const bool fw = r.what.find("proj") != std::string::npos;
    const double oct = fw ? oct_fx : oct_bt;
    std::printf("%-24s %9.2f %9.2f %8.1f %9.1fx\n", r.what.c_str(), r.t.min_ms, r.t.median_ms, mbytes / r.t.min_ms,
                oct / r.t.min_ms);
  }
  std::printf("%-24s %9.2f %9s %8.1f\n", "octave G*x", oct_fx, "", mbytes / oct_fx);
  std::printf("%-24s %9.2f %9s %8.1f\n", "octave G'*y", oct_bt, "", mbytes / oct_bt);
  std::printf("%-24s %9.2f %9s %8.1f   (%.2f ms for %.0f MB)\n", "stream sum 2 thr", stream2, "", stream_gbs,
              mbytes / stream_gbs, mbytes);

  std::printf("\nsp3_back row 2 thr, %d slices: %.1f ms with 4 KiB pages for its stack, %.1f ms with huge pages\n"
              "first touch of a fresh %.0f MB block: %.1f ms with 4 KiB pages, %.1f ms with huge pages\n",
              nz, back_nz_ms[0], back_nz_ms[1], 1e-6 * double(stack_bytes), touch_ms[0], touch_ms[1]);
  const double f2 = rows[2].t.min_ms, b2 = rows[3].t.min_ms;
  std::printf("\ntargets: forward 2 thr %.1fx octave G*x (>= 9), %.0f %% of streaming (>= 60); "
              "back 2 thr %.1fx octave G'*y (>= 3)\n",
              oct_fx / f2, 100 * (mbytes / f2) / stream_gbs, oct_bt / b2);

  sp_reverse_grouping_finish(row);
  sp_free(col);
  return 0;
}
