// Matrix buffers and the output-shape rule of the sysmatop commands. Nothing
// here calls the interpreter's array interface.
//
// A matrix buffer is the byte image of a matrix in .wtf layout kept in a
// caller's byte array between calls: an ASCII part ending in two form feeds
// at a 4-aligned offset, the 128-byte header, the support bytes padded to a
// multiple of 4, then length, offset, index and value. Buffers made here
// carry a fixed 24-byte ASCII part instead of the matrix's text.
#pragma once

#include <cstdint>

struct sp_matrix;

// Byte count of the buffer image of sp:
// 152 + 4·ceil(nx·ny/4) + 8·ngroup + vsize·nwt + isize·nindex.
int64_t sp_buff_size(const sp_matrix* sp);
// Writes the buffer image of sp into dest, which holds exactly bsize bytes
// (bsize must equal sp_buff_size(sp)). Bump grouping is refused. Status.
int sp_buff_fill(uint8_t* dest, const sp_matrix* sp, int64_t bsize);

// Output shape of an operator that maps in_rows × in_cols images to
// out_rows × out_cols images, from the input's ndim dimensions idim:
//   [p, q]     -> [r, s]      nz = 0 (one slice)
//   [p, q, k]  -> [r, s, k]   nz = k
//   [p·q, k]   -> [r·s, k]    nz = k   (tried only when the first rule fails)
// Anything else fails. odim receives ndim entries. Callers use max(nz, 1)
// slices. Status; messages name the unit "sp,op,mex".
int sp_op_odim(int* nz, int64_t odim[3], int ndim, const int64_t* idim, int in_rows, int in_cols, int out_rows,
               int out_cols, int chat);
