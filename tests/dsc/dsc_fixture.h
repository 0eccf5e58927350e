// Fixtures of the projector tests: one small geometry description per model
// of the table (each model reads the keys its own family knows), Gaussian
// vectors and helpers for captured diagnostics.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dsct {

struct Geometry {
  int system;
  std::string name;  // for messages
  std::vector<std::string> lines;
  int nx, ny, nb, na;
};

// Response file of model 1: pixel 0 reaches bins 0..2, the next seven
// pixels the same response one bin further each. Removed at exit.
inline std::string response_file() {
  struct File {
    std::filesystem::path path;
    ~File() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  };
  static const File file{std::filesystem::temp_directory_path() /
                         ("dsc_model1_" + std::to_string(getpid()) + ".txt")};
  static const bool written = static_cast<bool>(std::ofstream(file.path) << "# responses\n0 3 0.2 0.5 0.3\n(7)\n");
  (void)written;
  return file.path.string();
}

inline Geometry make(int system, const std::string& name, int nx, int ny, int nb, int na,
                     const std::vector<std::string>& keys) {
  Geometry g{system, name, {}, nx, ny, nb, na};
  g.lines = {"system " + std::to_string(system), "nx " + std::to_string(nx), "ny " + std::to_string(ny),
             "nb " + std::to_string(nb), "na " + std::to_string(na)};
  g.lines.insert(g.lines.end(), keys.begin(), keys.end());
  g.lines.push_back("support all");
  return g;
}

// At least one description per model number 0..18, off-centre where the
// model allows it so that rows and columns are all distinct. Image 8 x 6
// (not square, so that a swapped index shows).
inline std::vector<Geometry> geometries() {
  const std::vector<std::string> par = {"orbit 180", "orbit_start 0", "pixel_size 1", "ray_spacing 1"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> fan = {"src_det_dis 50", "obj2det_x 20", "scale 0"};
  std::vector<Geometry> g = {
      make(0, "blur", 8, 6, 8, 6, {"psf 3 3", "0.1 0.2 0.05", "0.3 1 0.25", "0.02 0.4 0.15"}),
      make(0, "blur periodic", 8, 6, 8, 6, {"xperiodic 1", "psf 3 1", "0.25 1 0.5"}),
      make(1, "responses", 8, 1, 12, 1, {"file " + response_file()}),
      make(2, "strip", 8, 6, 14, 7, with(par, {"strip_width 0.8", "center_x 0.2", "offset_odd 0.3"})),
      make(2, "line", 8, 6, 14, 7, {"orbit 180", "orbit_start 0", "pixel_size 1", "ray_spacing 0.9", "strip_width 0"}),
      make(3, "ring subdivided", 8, 6, 8, 32, {"subdivide 2", "pixel_size 1", "ring_radius 20"}),
      make(4, "collimator", 8, 6, 32, 7,
           {"orbit 360", "orbit_start 0", "pixel_size 1", "ray_size 1", "hole_length 4", "rot_rad_x 20",
            "rot_rad_y 16"}),
      make(5, "triangle", 8, 6, 14, 7, with(par, {"tri_width 1.5", "center_y -0.3"})),
      make(6, "ring centre", 8, 6, 8, 32, {"ring_rad 20"}),
      make(7, "ring footprint", 8, 6, 8, 32, {"pixel_size 1", "ring_radius 20"}),
      make(8, "fan", 8, 6, 24, 7,
           {"orbit 360", "pixel_size 1", "ray_spacing 1", "strip_width 1", "src_det_dis 50", "obj2det_x 20"}),
      make(9, "interpolation", 8, 6, 14, 7, with(par, {"offset_even -0.25", "stretch 1.1 0.9"})),
      make(10, "gauss table", 8, 6, 24, 7, {"orbit 360", "obj2det_x 20"}),
      make(11, "nearest", 8, 6, 14, 7, with(par, {"center_x 0.4", "scale 2"})),
      make(12, "gauss erf", 8, 6, 24, 7,
           {"orbit 360", "obj2det_x 20", "fwhm_detector 1", "fwhm_collimator0 1", "fwhm_slope 0.05"}),
      make(13, "fan flat", 8, 6, 24, 7, fan),
      make(13, "fan flat line", 8, 6, 24, 7, with(fan, {"strip_width 0"})),
      make(14, "fan arc", 8, 6, 24, 7, fan),
      make(15, "fan flat per bin", 8, 6, 24, 7, fan),
      make(16, "fan arc per bin", 8, 6, 24, 7, fan),
      make(17, "fan flat two heights", 8, 6, 24, 7, fan),
      make(18, "fan arc two heights", 8, 6, 24, 7, fan),
  };
  // Line integrals on the axes with bin centres on pixel edges, where a ray
  // lies on the edge between two pixels and takes half from each.
  g.push_back(make(2, "line on pixel edges", 8, 6, 13, 4, {"orbit 360", "strip_width 0"}));
  g.push_back(make(8, "fan line on pixel edges", 7, 5, 15, 4,
                   {"orbit 360", "pixel_size 1", "ray_spacing 1", "strip_width 0", "src_det_dis 40", "obj2det_x 20"}));
  for (int sys = 13; sys <= 18; ++sys)
    g.push_back(make(sys, "fan line on pixel edges", 8, 6, 25, 4, with(fan, {"orbit 360", "strip_width 0"})));
  return g;
}

inline std::mt19937& rng() {
  static std::mt19937 r(20261216);
  return r;
}
inline std::vector<float> randn(size_t n) {
  std::vector<float> v(n);
  for (auto& x : v) x = std::normal_distribution<float>()(rng());
  return v;
}

// A support with scattered holes that keeps pixel 0 (model 1 rewinds its
// file there).
inline std::vector<uint8_t> holes(int nx, int ny) {
  std::vector<uint8_t> m(size_t(nx) * ny, 1);
  for (size_t j = 3; j < m.size(); j += 5) m[j] = 0;
  return m;
}

// One diagnostic line "<kind> <unit> <n>: <msg>" in captured output.
inline bool has_line(const std::string& out, const std::string& kind, const std::string& unit,
                     const std::string& msg) {
  const std::string head = kind + " " + unit + " ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    if (at > 0 && out[at - 1] != '\n') continue;
    size_t colon = out.find(": ", at + head.size());
    if (colon == std::string::npos) return false;
    bool digits = colon > at + head.size();
    for (size_t k = at + head.size(); k < colon; ++k) digits = digits && std::isdigit((unsigned char)out[k]);
    if (digits && out.compare(colon + 2, msg.size() + 1, msg + "\n") == 0) return true;
  }
  return false;
}

// The FAIL lines in order, innermost first, as "<unit>: <message>" (the
// first line of each message).
inline std::vector<std::string> fails(const std::string& err) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = err.find("FAIL ", at)) != std::string::npos) {
    if (at > 0 && err[at - 1] != '\n') {
      ++at;
      continue;
    }
    const size_t colon = err.find(": ", at);
    if (colon == std::string::npos) break;
    size_t end = err.find('\n', colon);
    if (end == std::string::npos) end = err.size();
    const std::string head = err.substr(at + 5, colon - at - 5);  // "<unit> <n>"
    out.push_back(head.substr(0, head.rfind(' ')) + ": " + err.substr(colon + 2, end - colon - 2));
    at = end;
  }
  return out;
}

}  // namespace dsct
