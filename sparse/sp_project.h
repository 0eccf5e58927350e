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

// Setting the output (mode 0) gives the bits of the stacked and threaded
// drivers below; adding and subtracting apply the groups in order to the
// output as it is.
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

// Threaded block projections of block iblock of nblock (the angles iblock,
// iblock + nblock, ... below na) with up to nthread (≥ 1) threads, over nz
// slices read with one pass over the matrix per chunk of slices. The result
// is the same, bit for bit, for every thread count and equals projecting
// the slices one at a time with one thread. The thread count is lowered to
// the work there is and thread_limit() (util/memory.h) with a WARN, and
// silently to what the block's weights pay for. No per-thread copies of
// the output are made.
// Forward: y[ia·nb + ib] = row · x for the block's angles; rows of other
// angles are not written. Column grouping (whole matrix only) sets all of y.
int sp3_proj(float* y, const float* x, const sp_matrix* sp, int nz, int iblock, int nblock, int nthread, int chat);
// Back: x = Σ over the block's rays of c[i]·(row i), c = y·wi (single
// products) when wi is given, y alone otherwise; a null y stands for ones.
// Every output pixel is set. Column grouping: whole matrix only. work is
// not used (kept for callers).
int sp3_back(float* x, const float* y, float* work, const sp_matrix* sp, const float* wi, int nz, int iblock,
             int nblock, int nthread, int chat);
// The compact block forms: sinograms hold only the block's angles, in
// order (nb × sp_block_nangle × nz floats): the cost is that of the block's
// rays. Same sums as the full forms.
int sp3_proj_compact(float* y, const float* x, const sp_matrix* sp, int nz, int iblock, int nblock, int nthread,
                     int chat);
int sp3_back_compact(float* x, const float* y, const sp_matrix* sp, const float* wi, int nz, int iblock, int nblock,
                     int nthread, int chat);
// Number of angles of block iblock of nblock.
int sp_block_nangle(const sp_matrix* sp, int iblock, int nblock);
// x = (G.^2)′·y over nz slices with up to nthread threads (the squared
// column sums for a null y); the bits of sp_back_project2_2z.
int sp3_back2(float* x, const float* y, const sp_matrix* sp, int nz, int nthread, int chat);

// out (=, +=) G′·diag(d)·G·x for nz slices (mode 0 or 1; column grouping also
// takes 2). d may be null (identity); work is a scratch sinogram of nb·na
// floats. out and x advance by nx·ny, d by nb·na per slice.
int sp_gtdg(float* out, const float* x, const float* d, float* work, const sp_matrix* sp, int nz, int mode);
