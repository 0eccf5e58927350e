// Helpers of the generation tests: geometry texts, a model driven directly
// through its four methods, dense images of generated matrices, and
// captured diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "gensys/gen_geom.h"
#include "gensys/gen_support.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"

namespace gent {

struct arg_deleter {
  void operator()(arg_list* ap) const { arg_free(ap); }
};
using Text = std::unique_ptr<arg_list, arg_deleter>;

inline Text text(const std::vector<std::string>& lines) {
  std::vector<const char*> p;
  for (auto& s : lines) p.push_back(s.c_str());
  return Text(arg_create(p.data(), int(p.size()), 0));
}

struct sp_deleter {
  void operator()(sp_matrix* sp) const { sp_free(sp); }
};
using Matrix = std::unique_ptr<sp_matrix, sp_deleter>;

// One diagnostic line "<kind> <unit> <n>: <msg>" in captured output.
inline bool has_line(const std::string& out, const std::string& kind, const std::string& unit,
                     const std::string& msg) {
  const std::string head = kind + " " + unit + " ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    size_t colon = out.find(": ", at + head.size());
    if (colon == std::string::npos) return false;
    bool digits = colon > at + head.size();
    for (size_t k = at + head.size(); k < colon; ++k) digits = digits && std::isdigit((unsigned char)out[k]);
    if (digits && out.compare(colon + 2, msg.size() + 1, msg + "\n") == 0) return true;
  }
  return false;
}
inline int count_of(const std::string& out, const std::string& s) {
  int n = 0;
  for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 1)) ++n;
  return n;
}

// Runs f with standard error (and standard output) captured.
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

// A model set up through parse and preset, as the generator and the
// projector do; released on destruction.
struct Model {
  std::unique_ptr<gen_geom> g = std::make_unique<gen_geom>();
  bool ok = false;
  Model(int system, const std::vector<std::string>& lines) {
    Text t = text(lines);
    arg_master(t.get(), "reset", 0);
    ok = gen_geom_method(g.get(), system) && g->parse(g.get(), t.get(), 0) &&
         (!g->preset || g->preset(g.get(), 0, nullptr, 0));
  }
  ~Model() {
    if (g->preset) g->preset(g.get(), 1, nullptr, 0);
  }
  // (bin, unscaled weight) of one pixel at one angle.
  std::vector<std::pair<int, float>> bins(int ix, int iy, int ia) {
    std::vector<std::pair<int, float>> out;
    EXPECT_EQ(g->bin_support(ix, iy, ia, g.get()), 1);
    EXPECT_LE(0, g->bmin);
    EXPECT_LE(g->bmin, g->bmax);
    EXPECT_LE(g->bmax, g->nb);
    for (int ib = g->bmin; ib < g->bmax; ++ib) out.push_back({ib, g->weight_value(ib, g.get())});
    return out;
  }
  // Dense nb*na x nx*ny matrix as the generator stores it: weights scaled
  // in double and rounded to float, zero weights dropped, masked pixels
  // left out.
  std::vector<std::vector<float>> dense(const std::vector<uint8_t>& mask = {}) {
    const int nx = g->nx, ny = g->ny, nb = g->nb, na = g->na;
    std::vector<std::vector<float>> d(size_t(nb) * na, std::vector<float>(size_t(nx) * ny));
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) {
        if (!mask.empty() && !mask[size_t(ix + iy * nx)]) continue;
        for (int ia = 0; ia < na; ++ia)
          for (auto [ib, w] : bins(ix, iy, ia))
            d[size_t(ia * nb + ib)][size_t(ix + iy * nx)] = static_cast<float>(double(w) * g->scale);
      }
    return d;
  }
};

// Dense image of a generated matrix of any grouping; bump runs are decoded
// from their (nbin, skip) pairs.
inline std::vector<std::vector<float>> dense(const sp_matrix* sp) {
  const size_t nrow = size_t(sp->nb) * sp->na, ncol = size_t(sp->nx) * sp->ny;
  std::vector<std::vector<float>> d(nrow, std::vector<float>(ncol));
  const float* v = static_cast<const float*>(sp->value);
  if (sp->group_type == sp_group_bump) {
    const uint8_t* pair = static_cast<const uint8_t*>(sp->index);
    size_t p = 0;
    for (size_t j = 0; j < ncol; ++j) {
      if (!sp->support[j]) continue;
      size_t row = 0, e = size_t(sp->offset[j]);
      for (int ia = 0; ia < sp->na; ++ia, ++p) {
        row += pair[2 * p + 1];
        for (int k = 0; k < pair[2 * p]; ++k) d[row++][j] = v[e++];
      }
      EXPECT_EQ(e, size_t(sp->offset[j] + sp->length[j])) << "pixel " << j;
    }
    return d;
  }
  const uint32_t* idx = static_cast<const uint32_t*>(sp->index);
  const size_t ngroup = sp->group_type == sp_group_row ? nrow : ncol;
  for (size_t k = 0; k < ngroup; ++k)
    for (int e = sp->offset[k]; e < sp->offset[k] + sp->length[k]; ++e)
      (sp->group_type == sp_group_row ? d[k][idx[e]] : d[idx[e]][k]) = v[e];
  return d;
}

// A small parallel-beam geometry that every model of that family accepts.
// The first line with a key wins, so the extra lines, which come first,
// override the defaults.
inline std::vector<std::string> parallel(int system, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> t = extra;
  for (const char* s : {"nx 8", "ny 6", "nb 14", "na 7", "orbit 180", "orbit_start 0", "pixel_size 1",
                        "ray_spacing 1", "support all"})
    t.push_back(s);
  t.push_back("system " + std::to_string(system));
  if (system == 5) t.push_back("tri_width 1.5");
  return t;
}

// Generates a column-grouped matrix from the lines (which must succeed) and
// returns what it printed on standard error.
inline std::string generate_err(const std::vector<std::string>& lines) {
  Text t = text(lines);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  sp_matrix* sp = gen_sp_arg(t.get(), "col", nullptr, nullptr, nullptr, 0);
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(sp, nullptr) << err;
  sp_free(sp);
  return err;
}

}  // namespace gent
