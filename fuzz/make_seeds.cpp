// Writes the seed corpora of the fuzz harnesses (fuzz/corpus/<name>/),
// made with the project itself: matrices generated and written by the
// library (and one copy in the other byte order), one geometry text per
// model description of the projector tests, argument texts, and small AVS
// and grey-map images. Run from the top of the tree after a change of the
// formats:  build/fuzz_seeds fuzz/corpus
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "gensys/gen_sys.h"
#include "sparse/sp_matrix.h"
#include "tests/dsc/dsc_fixture.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// The same image in the other byte order: every 4-byte word of the header
// and of the arrays reversed (the text and the support bytes stay).
std::string swapped(std::string w, int nx, int ny) {
  size_t at = w.find("\f\f") + 2;
  const size_t nxy = size_t(nx) * ny;
  const size_t arrays = at + sp_header_size + (nxy + 3) / 4 * 4;
  for (size_t k = at; k + 4 <= w.size(); k += 4) {
    if (k >= at + sp_header_size && k < arrays) continue;
    std::swap(w[k], w[k + 3]);
    std::swap(w[k + 1], w[k + 2]);
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n"), 2;
  const fs::path out = argv[1];

  // Geometry texts: one per model description (model 1 names resp.txt,
  // which the harness provides), plus row and bump grouping and a mask file.
  int n = 0;
  for (auto g : dsct::geometries()) {
    for (auto& l : g.lines)
      if (l.rfind("file ", 0) == 0) l = "file resp.txt";
    char name[32];
    std::snprintf(name, sizeof name, "model%02d_%d.txt", g.system, n++);
    put(out / "geom" / name, join(g.lines));
  }
  const std::vector<std::string> par = {"system 2", "nx 5", "ny 4", "nb 7", "na 3", "orbit 180", "orbit_start 0",
                                        "pixel_size 1", "ray_spacing 1", "strip_width 1"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  put(out / "geom" / "row.txt", "# row\n" + join(with(par, {"support ellipse 0 0 2 2"})));
  put(out / "geom" / "bump.txt", "# bump\n" + join(with(par, {"support rect 0 0 2 1"})));
  put(out / "geom" / "maskfile.txt", join({"system 11", "nx 8", "ny 6", "nb 12", "na 4", "support file mask.pgm"}));

  // Matrices as the library writes them, in every grouping.
  const fs::path tmp = fs::temp_directory_path() / "fuzz_seed.wtf";
  for (const char* group : {"col", "row", "bump"}) {
    std::vector<const char*> p;
    for (const auto& l : par) p.push_back(l.c_str());
    p.push_back("support ellipse 0 0 2 2");
    arg_list* ap = arg_create(p.data(), int(p.size()), 0);
    sp_matrix* sp = gen_sp_arg(ap, group, nullptr, nullptr, nullptr, 0);
    fs::remove(tmp);
    if (!sp || !sp_write_file(tmp.c_str(), sp, nullptr, nullptr, 0)) return 1;
    const std::string w = slurp(tmp);
    put(out / "wtf" / (std::string(group) + ".wtf"), w);
    if (std::string(group) == "row") put(out / "wtf" / "row_swapped.wtf", swapped(w, sp->nx, sp->ny));
    sp_free(sp);
    arg_free(ap);
  }
  fs::remove(tmp);

  // Argument texts: a geometry, a matrix text part, a character matrix.
  put(out / "arg" / "geometry.txt", join(with(par, {"# comment nx 3", "nxy 5", "stretch 1.5 0.5", "psf 3 3"})));
  put(out / "arg" / "image.txt", "version\t2044\n# made by fuzz_seeds\nnx 5\n\n\f\f");
  std::string cols(1, char(8));
  for (const char* l : {"nx 5", "ny 4", "nb 7", "na 3"}) cols += std::string(l) + std::string(8 - std::strlen(l), '\0');
  put(out / "arg" / "columns.bin", cols);

  // Images: AVS field files of several types and layouts, and grey maps.
  const std::string hdr = "# AVS field file\nndim=2\ndim1=4\ndim2=3\nnspace=2\nveclen=1\nfield=uniform\n";
  put(out / "image" / "byte.fld", hdr + "data=byte\n\f\f" + std::string("\1\0\1\1\0\1\1\1\0\0\1\1", 12));
  std::string floats(48, '\0');
  for (int k = 0; k < 12; ++k) floats[size_t(4 * k + 3)] = char(0x3f);  // 0.5 in little-endian
  put(out / "image" / "float.fld", hdr + "data=float\n\f\f" + floats);
  put(out / "image" / "xdr.fld", hdr + "data=xdr_float\n\f\f" + floats);
  put(out / "image" / "stack.fld",
      "ndim=4\ndim1=2\ndim2=2\ndim3=2\ndim4=2\ndata=short\nfield=uniform\n\f\f" + std::string(32, '\2'));
  put(out / "image" / "ascii.fld", hdr + "data=int\nvariable 1 file=f.fld filetype=ascii skip=0\n" +
                                       "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  put(out / "image" / "grey.pgm", "P5\n# grey map\n4 3\n255\n" + std::string("\1\2\3\4\5\6\7\10\11\12\13\14", 12));
  return 0;
}
