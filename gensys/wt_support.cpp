// Mask fills and small mask and image utilities.
#include <cmath>
#include <cstring>

#include "gensys/gen_support.h"
#include "util/diag.h"

static const char DIAG_UNIT[] = "sp,support";

// Sets to 1 the cells of a rectangle centred on column nx/2 + p[0] and row ny/2 - p[1], using
// integer halves of the size and counting rows downward, with half widths p[2] and p[3]. Cells
// outside the rectangle keep their values. Returns 1, or the Fail result when a value is out of
// range or the rectangle would leave the image.
int wt_rect_support(unsigned char* mask, int* count, int nx, int ny, const double p[4]) {
  // Every value is truncated to an integer below; refuse what has no integer
  // value, so that no conversion overflows.
  for (int k = 0; k < 4; ++k)
    if (!(std::fabs(p[k]) < 1e9)) return Fail("rect value %g out of range", p[k]);
  const int rx = static_cast<int>(p[2]), ry = static_cast<int>(p[3]);
  if (rx < 0 || ry < 0) return Fail("rect half widths %d %d negative", rx, ry);
  // Integer halves of the size; cy counts upward, iy downward.
  const int ixc = static_cast<int>(nx / 2 + p[0]);
  const int iyc = static_cast<int>(ny / 2 - p[1]);
  if (!(ixc + rx < nx && ixc - rx >= 0)) return Fail("rect x dim cx=%d rx=%d", ixc, rx);
  if (!(iyc + ry < ny && iyc - ry >= 0)) return Fail("rect y dim cy=%d ry=%d", iyc, ry);
  // Half-open ranges cover 2 rx columns by 2 ry rows. For nx = 8 and p = {0, 0, 2, 1} that is
  // columns 2..5 and rows iyc - 1 .. iyc, eight cells, which is what count reports.
  for (int iy = iyc - ry; iy < iyc + ry; ++iy)
    for (int ix = ixc - rx; ix < ixc + rx; ++ix) mask[ix + static_cast<size_t>(iy) * nx] = 1;
  if (count) *count = 4 * rx * ry;
  return 1;
}

// Overwrites every cell: 1 where the pixel's far corner lies strictly inside the ellipse with
// semi-axes p[2] and p[3], else 0. For a 3 x 3 image and p = {0, 0, 2, 2}, the centre pixel
// (0.125) and the four edge pixels (0.625) are in and the corners (1.125) are out, so count is 5.
// A zero semi-axis divides to infinity and leaves the mask empty.
void wt_ell_support(unsigned char* mask, int* count, int nx, int ny, const double p[4]) {
  const double xc = (nx - 1) / 2.0 + p[0], yc = (ny - 1) / 2.0 - p[1];
  const double rx2 = p[2] * p[2], ry2 = p[3] * p[3];
  int n = 0;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      // The far corner of the pixel must lie inside.
      const double dx = std::fabs(ix - xc) + 0.5, dy = std::fabs(iy - yc) + 0.5;
      const bool in = dx * dx / rx2 + dy * dy / ry2 < 1;
      mask[ix + static_cast<size_t>(iy) * nx] = in ? 1 : 0;
      n += in;
    }
  if (count) *count = n;
}

// Counts set cells on the outer border once each: the top and bottom rows in full, then the side
// columns without their corners. A full 3 x 3 mask gives 3 + 3 + 2 = 8.
int wt_edge_support(const unsigned char* mask, int nx, int ny) {
  if (nx < 1 || ny < 1) return 0;
  auto at = [&](int ix, int iy) { return mask[ix + static_cast<size_t>(iy) * nx] != 0 ? 1 : 0; };
  int n = 0;
  for (int ix = 0; ix < nx; ++ix) n += at(ix, 0);
  if (ny > 1)
    for (int ix = 0; ix < nx; ++ix) n += at(ix, ny - 1);
  for (int iy = 1; iy < ny - 1; ++iy) n += at(0, iy) + (nx > 1 ? at(nx - 1, iy) : 0);
  return n;
}

// Counts set cells on the ring one step inside the border. With no mask it returns that ring's
// size, 2(nx-2) + 2(ny-2) - 4. A full 6 x 6 mask gives 8 + 4 = 12, matching.
int wt_edge2_support(const unsigned char* mask, int nx, int ny) {
  if (!mask) return 2 * (nx + ny) - 12;
  auto at = [&](int ix, int iy) { return mask[ix + static_cast<size_t>(iy) * nx] != 0 ? 1 : 0; };
  int n = 0;
  // Rows 1 and ny-2 exist only from ny = 3 on, columns 1 and nx-2 from nx = 3.
  if (nx > 3 && ny > 2)
    for (int ix = 1; ix <= nx - 2; ++ix) n += at(ix, 1) + at(ix, ny - 2);
  if (ny > 5 && nx > 2)
    for (int iy = 2; iy <= ny - 3; ++iy) n += at(1, iy) + at(nx - 2, iy);
  return n;
}

void wt_trim_support(unsigned char* mask, int nx, int ny) {
  if (nx < 1 || ny < 1) return;
  std::memset(mask, 0, static_cast<size_t>(nx));
  std::memset(mask + static_cast<size_t>(ny - 1) * nx, 0, static_cast<size_t>(nx));
  for (int iy = 0; iy < ny; ++iy) mask[static_cast<size_t>(iy) * nx] = mask[nx - 1 + static_cast<size_t>(iy) * nx] = 0;
}

// Scaling is done in double and rounded to float. With a mask, cells whose mask is 0 become 0.
// Identical pointers end the program through Exit.
void wt_copy_image(float* out, const float* in, const unsigned char* mask, int n, double scale) {
  if (out == in) Exit("Identical memcpy pointers");
  if (n < 1) return;
  if (!mask) {
    std::memcpy(out, in, static_cast<size_t>(n) * sizeof(float));
    if (scale != 1)
      for (int j = 0; j < n; ++j) out[j] = static_cast<float>(out[j] * scale);
  } else {
    for (int j = 0; j < n; ++j) out[j] = mask[j] ? static_cast<float>(in[j] * scale) : 0.0f;
  }
}

void wt_copy_image_class(unsigned char* out, const unsigned char* in, const unsigned char* mask, int n) {
  if (out == in) Exit("Identical memcpy pointers");
  if (n < 1) return;
  if (!mask) {
    std::memcpy(out, in, static_cast<size_t>(n));
  } else {
    for (int j = 0; j < n; ++j) out[j] = mask[j] ? in[j] : 0;
  }
}

// Applies the same n-cell mask to each of nz consecutive slices. An nz below 1 counts as one
// slice, and the slice count is returned.
int wt_copy_image_3d(float* out, const float* in, double scale, const unsigned char* mask, int n, int nz) {
  if (nz < 1) nz = 1;
  for (int iz = 0; iz < nz; ++iz)
    wt_copy_image(out + static_cast<size_t>(iz) * n, in + static_cast<size_t>(iz) * n, mask, n, scale);
  return nz;
}

// Masked-out cells become 0 even when 0 lies outside [lo, hi]. A NaN fails both comparisons and
// passes through unchanged.
void wt_image_bound(float* image, const unsigned char* mask, int n, double lo, double hi) {
  for (int j = 0; j < n; ++j) {
    if (mask && !mask[j])
      image[j] = 0;
    else if (image[j] < lo)
      image[j] = static_cast<float>(lo);
    else if (image[j] > hi)
      image[j] = static_cast<float>(hi);
  }
}
