// Projection drivers: a system matrix G applied to stacks of images and
// sinograms.
//
// An image is nx·ny floats (pixel j = ix + iy·nx), a sinogram nb·na floats
// (ray i = ib + ia·nb). A stack of nz slices holds nz of them one after the
// other; nz < 1 counts as one slice. A block (subset) of angles is
// (start, inc, end): the angles start, start + inc, ... below end; block
// iblock of nblock is (iblock, nblock, na).
//
// Mode of a one-slice product: 0 sets the output, 1 adds to it, 2 subtracts
// from it; any other mode is a programming error and ends the process.
//
// Every driver first refuses (FAIL, status 0) a matrix the group arithmetic
// cannot apply: bump grouping, or index / value types other than uint4 /
// float4. The matrix needs a checked layout (sp_check_layout); its index
// entries are tested group by group before use, and a group whose entries
// leave their vector stops the driver with the message of the whole-matrix
// check (sp_check_index_range). Outputs must not overlap inputs. Status 1
// on success.
#pragma once

#include "sparse/sp_matrix.h"

// y (=, +=, −=) G·x for one slice.
int sp_project(float* y, const float* x, const sp_matrix* sp, int mode);
// x (=, +=, −=) G′·y for one slice; a null y stands for a sinogram of ones
// (x becomes the column sums of G).
int sp_back_project(const sp_matrix* sp, float* x, const float* y, int mode);
// The same over nz slices (back projection sets x; a null y gives the column
// sums in every slice).
int sp_project_3d(float* y, const float* x, const sp_matrix* sp, int nz, int mode);
int sp_back_project_3d(float* x, const float* y, const sp_matrix* sp, int nz);
// x = (G.^2)′·y per slice, or the plain squared column sums for a null y.
// weighted must be 0.
int sp_back_project2_2z(const sp_matrix* sp, float* x, const float* y, int weighted, int nz);
// x = G′·(wi.·y) per slice (wi required; a null y means ones).
int sp_back_project_wtd_2z(float* x, const float* y, const float* wi, const sp_matrix* sp, int nz);

// Block forward projection (row grouping only): y[ia·nb + ib] = row · x for
// the block's angles; rows of other angles are not written.
int sp_proj_subset(float* y, const float* x, const sp_matrix* sp, int nz, int start, int inc, int end);
// Block back projection (row grouping only): zeroes all nz images of x, then
// adds y[i]·(row i) for every ray of the block's angles, in ray order. With
// weights wi the coefficient is y[i]·wi[i] (single precision), staged in
// work (nb·na floats) when work is given.
int sp_back_subset(float* x, float* work, const float* y, const float* wi, const sp_matrix* sp, int nz, int start,
                   int inc, int end);

// Threaded block forward projection of block iblock of nblock with nthread
// threads (≥ 1). Row grouping: each thread sums its own contiguous share of
// the block's angles into its rows of y, so the result does not depend on
// the thread count. Column grouping (whole matrix only): each thread adds
// the columns of its contiguous share of the pixels into its own sinogram
// stack (stack 0 is y), and the stacks are added into y in thread order
// after the joins. A proper block needs row grouping.
int sp3_proj(float* y, const float* x, const sp_matrix* sp, int nz, int iblock, int nblock, int nthread, int chat);
// (Column-grouped threads take the pixels of sp_pixel_share, sp_matrix.h.)
// Threaded block back projection, weighted by wi when given. Row grouping:
// each thread adds its share of the angles into its own image stack (stack 0
// is x itself); after all threads are joined the stacks are added into x in
// thread order. Column grouping (whole matrix only): each thread computes
// the pixels of its contiguous share, one inner product each, straight into
// x: the same image for any thread count. work is an optional scratch
// sinogram for the one-thread weighted forms.
int sp3_back(float* x, const float* y, float* work, const sp_matrix* sp, const float* wi, int nz, int iblock,
             int nblock, int nthread, int chat);

// out (=, +=) G′·diag(d)·G·x for nz slices (mode 0 or 1; column grouping also
// takes 2). d may be null (identity); work is a scratch sinogram of nb·na
// floats. out and x advance by nx·ny, d by nb·na per slice.
int sp_gtdg(float* out, const float* x, const float* d, float* work, const sp_matrix* sp, int nz, int mode);
