// Small matrices built by hand for the sparse-matrix tests, plus helpers to
// capture diagnostics, handle files and compare records.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arg/arg.h"
#include "io/univ/io_mem.h"
#include "sparse/sp_matrix.h"

namespace spt {

struct sp_deleter {
  void operator()(sp_matrix* sp) const { sp_free(sp); }
};
using Matrix = std::unique_ptr<sp_matrix, sp_deleter>;

using Entry = std::pair<uint32_t, float>;  // index, weight
using Groups = std::vector<std::vector<Entry>>;

// A finished uint4/float4 matrix of the given grouping whose group k holds
// groups[k]; support defaults to all pixels. Text lines become its argument
// text. nwt and the counts come from the groups.
inline Matrix build(int32_t group, int nx, int ny, int nb, int na, const Groups& groups,
                    std::vector<uint8_t> support = {}, const std::vector<const char*>& text = {},
                    bool finish = true) {
  Matrix sp(sp_new("sp"));
  sp->group_type = group;
  sp->index_type = sp_index_uint4;
  sp->value_type = sp_value_float4;
  sp->nx = nx, sp->ny = ny, sp->nb = nb, sp->na = na;
  int nwt = 0;
  for (auto& g : groups) nwt += int(g.size());
  sp->nwt = nwt;
  if (support.empty()) support.assign(size_t(nx * ny), 1);
  sp_set_ncol_used(sp.get(), support.data());
  EXPECT_EQ(sp_alloc(sp.get()), 1);
  EXPECT_EQ(int64_t(groups.size()), sp_ngroup(sp.get()));
  std::memcpy(sp->support, support.data(), support.size());
  int at = 0;
  float hi = 0, lo = 1e30f, total = 0;
  for (size_t k = 0; k < groups.size(); ++k) {
    sp->offset[k] = at;
    sp->length[k] = int(groups[k].size());
    for (auto [i, v] : groups[k]) {
      sp_index4(sp.get())[at] = i;
      sp_value4(sp.get())[at++] = v;
      if (v != 0) hi = std::max(hi, v), lo = std::min(lo, v);
      total += v;
    }
  }
  sp->max_wt = hi, sp->min_wt = lo, sp->total = total;
  if (!text.empty()) sp->arg = arg_create(text.data(), int(text.size()), 0);
  if (finish) {
    EXPECT_EQ(sp_final(sp.get(), 0, 0), 1);
  }
  return sp;
}

// The groups of a uint4/float4 record, for comparisons.
inline Groups groups_of(const sp_matrix* sp) {
  Groups g(size_t(sp_ngroup(sp)));
  for (size_t k = 0; k < g.size(); ++k)
    for (int e = 0; e < sp->length[k]; ++e)
      g[k].push_back({sp_index4(sp)[sp->offset[k] + e], sp_value4(sp)[sp->offset[k] + e]});
  return g;
}

inline std::vector<uint8_t> header(const sp_matrix* sp) {
  return {sp_header_bytes(sp), sp_header_bytes(sp) + sp_header_size};
}
inline std::vector<uint8_t> bytes(const void* p, size_t n) {
  return {static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n};
}

// Everything a record holds, field by field (arrays by content).
inline void expect_same(const sp_matrix* a, const sp_matrix* b) {
  EXPECT_EQ(header(a), header(b));
  size_t nxy = size_t(a->nx) * size_t(a->ny), ngroup = size_t(sp_ngroup(a));
  EXPECT_EQ(bytes(a->support, nxy), bytes(b->support, nxy));
  EXPECT_EQ(bytes(a->length, 4 * ngroup), bytes(b->length, 4 * ngroup));
  EXPECT_EQ(bytes(a->offset, 4 * ngroup), bytes(b->offset, 4 * ngroup));
  EXPECT_EQ(bytes(a->index, size_t(sp_isize(a->index_type) * sp_nindex(a))),
            bytes(b->index, size_t(sp_isize(b->index_type) * sp_nindex(b))));
  EXPECT_EQ(bytes(a->value, 4 * size_t(a->nwt)), bytes(b->value, 4 * size_t(b->nwt)));
}

// Live tracked blocks: tests compare it before and after to find leaks.
inline long live_blocks() { return io_mem_get_stats().live; }

// A per-process scratch directory, removed when the tests end.
inline std::filesystem::path scratch(const std::string& name) {
  static struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sparse_test_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } dir;
  return dir.path / name;
}

inline std::vector<uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
inline void write_all(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline int32_t word(const std::vector<uint8_t>& b, size_t at) {
  int32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
inline void set_word(std::vector<uint8_t>& b, size_t at, int32_t w) { std::memcpy(b.data() + at, &w, 4); }

// Runs f with standard error captured; returns what was printed.
template <class F>
std::string stderr_of(F&& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}
template <class F>
std::string stdout_of(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace spt
