// Fuzz harness of the .wtf matrix readers. The input is a file image; it is
// read three ways: as the handle commands view a matrix buffer (no text, no
// byte reversal), and from a file, in the machine's byte order and with the
// "swap" prefix. Every matrix a reader accepts is then used the way the
// commands use it: forward, back and squared back projections, blocks of
// angles, several threads (whose forward results must equal one thread's
// bit for bit), G'DG, certainty factors, a coordinate-descent sweep, and a
// write / read-back round trip that must give the same bytes.
#include <algorithm>
#include <memory>

#include "fuzz/fuzz_common.h"
#include "sparse/sp_factors.h"
#include "sparse/sp_matrix.h"
#include "sparse/sp_project.h"

namespace {

// Vectors are allocated by the callers of the library; the harness only
// applies matrices whose image and sinogram fit in a modest array.
constexpr int64_t kMaxVector = int64_t(1) << 18;

void round_trip(const sp_matrix* sp) {
  FILE* fp = std::tmpfile();
  if (!fp) return;
  const bool written = sp_write(fp, sp, nullptr, nullptr, 0) == 1;
  const long size = std::ftell(fp);
  if (!written || size <= 0) {
    std::fclose(fp);
    return;
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  std::rewind(fp);
  const bool got = std::fread(image.data(), 1, image.size(), fp) == image.size();
  std::fclose(fp);
  if (!got) fz::finding("written matrix cannot be read back");
  sp_matrix back;
  if (!sp_buffer_nl_nul_ff(image.data(), size) || !sp_fill_from_buffer(&back, image.data(), size, 0, 1, 0))
    fz::finding("written matrix refused by the reader");
  const int64_t ngroup = sp_ngroup(sp), nxy = int64_t(sp->nx) * sp->ny;
  const bool same = std::memcmp(sp_header_bytes(&back), sp_header_bytes(sp), sp_header_size) == 0 &&
                    std::memcmp(back.support, sp->support, size_t(nxy)) == 0 &&
                    std::memcmp(back.length, sp->length, size_t(ngroup) * 4) == 0 &&
                    std::memcmp(back.offset, sp->offset, size_t(ngroup) * 4) == 0 &&
                    std::memcmp(back.index, sp->index, size_t(sp_nindex(sp)) * sp_isize(sp->index_type)) == 0 &&
                    std::memcmp(back.value, sp->value, size_t(sp->nwt) * sp_vsize(sp->value_type)) == 0;
  sp_free_mem(&back, sp_borrowed);
  if (!same) fz::finding("matrix changed in a write / read round trip");
}

void apply(const sp_matrix* sp, uint32_t seed) {
  const int64_t nxy = int64_t(sp->nx) * sp->ny, nba = int64_t(sp->nb) * sp->na;
  if (nxy > kMaxVector || nba > kMaxVector) return;
  const size_t nx2 = size_t(nxy) * 2, nb2 = size_t(nba) * 2;
  const std::vector<float> x = fz::values(nx2, seed), y = fz::values(nb2, seed + 1);
  std::vector<float> wi = fz::values(nb2, seed + 2), dj = fz::values(size_t(nxy), seed + 3);
  for (float& w : wi) w = std::abs(w);
  for (float& d : dj) d = std::abs(d) + 0.5f;
  std::vector<float> yo(nb2), xo(nx2), work(nb2);

  sp_project(yo.data(), x.data(), sp, 0);
  sp_project(yo.data(), x.data(), sp, 1);
  sp_back_project(sp, xo.data(), y.data(), 0);
  sp_back_project(sp, xo.data(), nullptr, 2);
  sp_project_3d(yo.data(), x.data(), sp, 2, 0);
  sp_back_project_3d(xo.data(), y.data(), sp, 2);
  sp_back_project2_2z(sp, xo.data(), y.data(), 0, 2);
  sp_back_project2_2z(sp, xo.data(), nullptr, 0, 1);
  sp_back_project_wtd_2z(xo.data(), y.data(), wi.data(), sp, 2);
  sp_proj_subset(yo.data(), x.data(), sp, 2, 1, 2, sp->na);
  sp_back_subset(xo.data(), work.data(), y.data(), wi.data(), sp, 2, 0, 3, sp->na);
  sp_gtdg(xo.data(), x.data(), wi.data(), work.data(), sp, 2, 0);

  // Threads: each thread owns a contiguous share of the angles, so the
  // forward result must not depend on their number.
  std::vector<float> y1(nb2), y3(nb2);
  const int ok1 = sp3_proj(y1.data(), x.data(), sp, 2, 1, 2, 1, 0);
  const int ok3 = sp3_proj(y3.data(), x.data(), sp, 2, 1, 2, 3, 0);
  if (ok1 && ok3 && !fz::same_bits(y1, y3)) fz::finding("threaded forward projection differs from one thread");
  sp3_back(xo.data(), y.data(), work.data(), sp, wi.data(), 2, 0, 1, 2, 0);
  sp3_back(xo.data(), y.data(), nullptr, sp, nullptr, 1, 2, 3, 3, 0);

  // Certainty factors and coordinate descent (column grouping).
  std::vector<float> out(size_t(sp->na));
  std::vector<double> num(size_t(sp->na)), den(size_t(sp->na));
  for (int64_t j = 0; j < std::min<int64_t>(nxy, 4); ++j) {
    sp_stayman_factors(out.data(), num.data(), den.data(), sp, int(j), wi.data());
    sp_nuyts_factors(out.data(), sp, int(j), wi.data());
  }
  std::vector<float> dqi(y.begin(), y.begin() + nba);
  sp_pscd_sweep(xo.data(), x.data(), dqi.data(), wi.data(), dj.data(), sp);

  round_trip(sp);
}

uint32_t seed_of(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t k = 0; k < std::min<size_t>(size, 64); ++k) h = (h ^ data[k]) * 16777619u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::InScratch in_scratch;
  fz::TrackedBalance balance;
  const uint32_t seed = seed_of(data, size);

  // A matrix buffer as the handle commands view it: exactly the input bytes
  // in their own heap block, so that any read past them is caught.
  if (size > 0) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
    std::memcpy(buf.get(), data, size);
    sp_matrix sp;
    if (sp_fill_from_buffer(&sp, buf.get(), int64_t(size), 0, 0, 0)) {
      apply(&sp, seed);
      sp_free_mem(&sp, sp_borrowed);
    }
  }

  // The file reader, in both byte orders.
  if (!fz::put_file("m.wtf", data, size)) return 0;
  for (const char* name : {"m.wtf", "swapm.wtf"}) {
    if (sp_matrix* sp = sp_read_file(name, "mmapno", 0)) {
      apply(sp, seed);
      sp_free(sp);
    }
  }
  return 0;
}
