// Support masks: which image pixels take part in a system matrix or a
// projection. A mask is nx*ny bytes in pixel order (ix + iy*nx); a nonzero
// byte puts the pixel into the support. The caller owns the mask and
// allocates it zero-filled.
#pragma once

#include <cstdio>


// Builds the mask from a one-line description (normally the geometry text's
// "support" line, key included): "all", "rect cx cy wx wy",
// "ellipse cx cy rx ry", "file name", or null for the default ellipse.
// ref_file is the path of the description file the text came from (or null).
int gen_support(unsigned char* mask, const char* text, int nx, int ny, const char* ref_file, int chat);

// Writes the help text that describes the support forms.
void gen_support_help(FILE* stream);

// Rectangle of centre (p[0], p[1]) (pixels, relative to the image centre, y
// upward) and half widths p[2], p[3]: sets 2*wx columns by 2*wy rows to 1 and
// leaves the rest alone. *count (if given) receives the number of pixels set.
int wt_rect_support(unsigned char* mask, int* count, int nx, int ny, const double p[4]);

// Ellipse of centre (p[0], p[1]) and radii p[2], p[3]: writes every pixel,
// 1 when the pixel's far corner lies inside the ellipse, else 0.
void wt_ell_support(unsigned char* mask, int* count, int nx, int ny, const double p[4]);

// Support pixels on the image border.
int wt_edge_support(const unsigned char* mask, int nx, int ny);
// Support pixels on the ring one pixel inside the border; with a null mask
// the size of that ring, 2*(nx + ny) - 12.
int wt_edge2_support(const unsigned char* mask, int nx, int ny);
// Clears the border pixels.
void wt_trim_support(unsigned char* mask, int nx, int ny);

// out = in*scale inside the mask (0 outside); without a mask every pixel is
// copied (and scaled unless scale is exactly 1).
void wt_copy_image(float* out, const float* in, const unsigned char* mask, int n, double scale);
// Byte images: copies the pixels inside the mask and clears the rest, or
// copies all n bytes without a mask.
void wt_copy_image_class(unsigned char* out, const unsigned char* in, const unsigned char* mask, int n);
// wt_copy_image slice after slice; nz below 1 counts as 1. Returns the number
// of slices done.
int wt_copy_image_3d(float* out, const float* in, double scale, const unsigned char* mask, int n, int nz);
// Zeroes the pixels outside the mask and clamps the others into [lo, hi].
void wt_image_bound(float* image, const unsigned char* mask, int n, double lo, double hi);
