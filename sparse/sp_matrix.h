// The sparse system matrix: one record holding a tomographic system matrix G
// (nb·na rays by nx·ny pixels) as a list of groups, plus everything that
// allocates, reads, writes, finishes, checks and regroups it.
//
// Numbering: pixel j = ix + iy·nx, ray i = ib + ia·nb. Row grouping keeps one
// group per ray (its entries are pixel numbers), column grouping one group
// per pixel (entries are ray numbers), bump grouping one group per pixel with
// a compact index of (nbin, skip) byte pairs per support pixel and angle.
// Group k has entries offset[k] .. offset[k]+length[k]-1 of index and value;
// offset[0] = 0, offset[k+1] = offset[k] + length[k], and the groups tile
// 0 .. nwt exactly.
//
// Ownership: a record is in one of three states.
//   owning      every array came from sp_alloc and is freed with the record;
//   file image  `buffer` holds a whole .wtf image and the arrays point into
//               it; freeing frees the buffer;
//   borrowed    the arrays point into someone else's memory (a caller's byte
//               array); freeing releases only arg, support_copy, value_opt.
// In all three states `logical_group` (bump only) is the record's own.
//
// Every status function returns 1 on success, 0 after printing its FAIL line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct arg_list;

// Group types.
constexpr int32_t sp_group_row = 0;
constexpr int32_t sp_group_col = 1;
constexpr int32_t sp_group_bump = 2;
// Index types: 2- and 4-byte unsigned entries.
constexpr int32_t sp_index_uint2 = 0;
constexpr int32_t sp_index_uint4 = 1;
// Value types: 4-byte IEEE single; type 1 is sized as one byte but unnamed.
constexpr int32_t sp_value_float4 = 0;
constexpr int32_t sp_value_byte1 = 1;

// The .wtf format version written into and required of every file.
constexpr int sp_wtf_version = 2044;
// Size of the binary header: the record's fields group_type .. reserved.
constexpr int sp_header_size = 128;

// Arguments of sp_free_mem.
constexpr int sp_owned = 0;
constexpr int sp_borrowed = 1;

struct sp_matrix {
  arg_list* arg;  // argument-pair text that came with the matrix; owned

  // ---- the 128-byte header, in file order ----
  int32_t group_type;  // sp_group_*
  int32_t index_type;  // sp_index_*
  int32_t value_type;  // sp_value_*
  int32_t nrow_used;   // rays that hold at least one weight
  int32_t ncol_used;   // pixels in the support
  int32_t nwt;         // number of stored weights
  float max_wt;
  float min_wt;
  float total;         // sum of all weights
  int32_t max_index;
  int32_t min_index;
  int32_t nx, ny;      // image size
  int32_t nb, na;      // sinogram size: bins, angles
  int32_t reserved[17];
  // ---- end of header ----

  uint8_t* support;         // [nx·ny], non-zero for a pixel in the support
  uint8_t* support_copy;    // optional second mask; owned
  int32_t* length;          // [ngroup]
  int32_t* offset;          // [ngroup]
  void* index;              // [nindex] entries of isize bytes
  void* value;              // [nwt] entries of vsize bytes
  void* value_opt;          // optional second value array; owned
  int32_t* logical_group;   // [nx·ny], bump only: 1-based support number, 0 outside
  uint8_t* buffer;          // whole file image when read from a file; owned
  int32_t bsize;            // byte count of buffer
};

static_assert(offsetof(sp_matrix, reserved) + sizeof(int32_t[17]) - offsetof(sp_matrix, group_type) ==
                  static_cast<size_t>(sp_header_size),
              "the header fields must form exactly the 128-byte file header");

// The header block of a record as raw bytes (sp_header_size of them).
inline uint8_t* sp_header_bytes(sp_matrix* sp) { return reinterpret_cast<uint8_t*>(&sp->group_type); }
inline const uint8_t* sp_header_bytes(const sp_matrix* sp) {
  return reinterpret_cast<const uint8_t*>(&sp->group_type);
}

// Typed views of the arrays of a uint4 / float4 matrix (the only types the
// projections handle; check the types before using them).
inline uint32_t* sp_index4(const sp_matrix* sp) { return static_cast<uint32_t*>(sp->index); }
inline float* sp_value4(const sp_matrix* sp) { return static_cast<float*>(sp->value); }

// ---- derived counts (64-bit so that an unchecked header cannot overflow) ----
int64_t sp_ngroup(const sp_matrix* sp);       // nb·na for row grouping, nx·ny otherwise
int64_t sp_nindex(const sp_matrix* sp);       // ncol_used·na for bump grouping, nwt otherwise
int64_t sp_index_range(const sp_matrix* sp);  // nx·ny for row grouping, nb·na otherwise
int sp_isize(int32_t index_type);             // 2, 4, or 0 for an unknown type
int sp_vsize(int32_t value_type);             // 4, 1, or 0 for an unknown type
const char* sp_group_name(int32_t group_type);  // "row", "col", "bump", "?"
const char* sp_index_name(int32_t index_type);  // "uint2", "uint4", "?"
const char* sp_value_name(int32_t value_type);  // "float4", "?"

// ---- model and allocation (unit "sp,alloc") ----
// Allocates support, logical_group (bump only), length, offset, value and
// index from the counts already in the record, all zero-filled.
int sp_alloc(sp_matrix* sp);
int sp_alloc_opt(sp_matrix* sp);
// Frees what the record owns (borrowed = sp_borrowed for a view) and zeroes it.
int sp_free_mem(sp_matrix* sp, int borrowed);
// sp_free_mem(sp, sp_owned), then frees the record block itself.
int sp_free(sp_matrix* sp);
// A zero-filled record from the tracked allocator under the given name.
sp_matrix* sp_new(const char* name);
int64_t sp_sparse_mem(const sp_matrix* sp);
int sp_method();
// Five-line summary.
void sp_print(FILE* fp, const sp_matrix* sp);
// The pixels [j0, j1) of thread t of nthread for work split by pixels over
// a column-grouped record with a checked layout: contiguous shares in pixel
// order, each ending at the first pixel whose weights start at or after
// t+1 of nthread parts of nwt, so the shares depend only on the matrix.
void sp_pixel_share(const sp_matrix* sp, int t, int nthread, int64_t* j0, int64_t* j1);
// Asks for transparent huge pages on the 2 MiB-aligned inside of a large
// block that has not been touched yet. Fresh 4 KiB pages cost one page fault
// each on first touch, which dominates writing a matrix of hundreds of
// megabytes once. Only a hint: failure changes nothing.
void sp_advise_huge(void* p, int64_t bytes);

// ---- the .wtf format and reading (unit "sp,read") ----
// mmap_type: null, "mmapok" or "mmapno". A name beginning with "swap" reads
// the rest of the name as a file of the other byte order.
sp_matrix* sp_read_file(const char* name, const char* mmap_type, int chat);
int64_t sp_file_size(const char* name, int chat);
int sp_buffer_nl_nul_ff(uint8_t* buf, int64_t bsize);
// Reads exactly bsize bytes of the file into the fresh block dest in one
// large read (asking for huge pages first). Status.
int sp_read_bytes(const char* name, uint8_t* dest, int64_t bsize);
uint8_t* sp_find_ff(uint8_t* buf, int64_t bsize);
// Points the record's arrays into an in-memory .wtf image without copying.
// The header is not trusted: every count is checked against the bytes left,
// and the finished record passes sp_check_index_range before this returns
// success. swap reverses the byte order of the header and of every array in
// place. A bump image gets its own logical-group table.
int sp_fill_from_buffer(sp_matrix* sp, uint8_t* buf, int64_t bsize, int swap, int want_arg, int chat);
// A view of a caller's image for the projections: sp_fill_from_buffer with
// no swapping, no text and no chat, whose check covers the layout but not
// the index entries one by one (sp_check_layout). The sweeps of the group
// arithmetic test every group's entries before they use them, so such a
// view may go to the projection drivers directly; anything else that reads
// its index entries must pass sp_check_index_range first.
int sp_view_buffer(sp_matrix* sp, uint8_t* buf, int64_t bsize);
// sp_view_buffer for the projections of one block, the angles start,
// start + inc, ... of a row-grouped matrix: besides the header, only the
// lengths and offsets of that block's groups are checked (each inside
// 0 .. nwt and where the group before it ends), so that a call costs in
// proportion to the block's rays. Such a view may go only to the block
// projections of that same block, which read no other group. Any other
// grouping, or start < 0 or inc < 1, gets sp_view_buffer's whole check.
int sp_view_block(sp_matrix* sp, uint8_t* buf, int64_t bsize, int start, int inc);
int sp_check_version(sp_matrix* sp);
int sp_swap_data(sp_matrix* sp);
// The header fields every check starts with: known index and value types,
// sizes of at least 1 whose products fit in 32 bits, a weight count of at
// least 0, and all five arrays placed.
int sp_check_header(const sp_matrix* sp);
// Everything sp_check_index_range checks except the index entries of row and
// column grouping: known types; sizes and byte counts that fit in 32 bits;
// lengths that are non-negative and tile 0 .. nwt; bump runs. Costs a pass
// over the ngroup lengths, not over the weights.
int sp_check_layout(const sp_matrix* sp);
// The once-per-matrix check that lets the inner loops run without bounds
// checks: known types; sizes and byte counts that fit in 32 bits; lengths
// that are non-negative and tile 0 .. nwt; every index entry inside the
// vector it addresses (nx·ny for row grouping, nb·na for column grouping);
// for bump grouping every support pixel's runs inside the sinogram and
// covering exactly its weights. Run it on every matrix read, viewed or built
// from outside data.
int sp_check_index_range(const sp_matrix* sp);

// ---- finishing and writing (units "sp,write", "sp,used") ----
int sp_final(sp_matrix* sp, int nzero, int chat);
void sp_set_ncol_used(sp_matrix* sp, const uint8_t* mask);
int sp_set_nrow_used(sp_matrix* sp);
int sp_write_file(const char* name, const sp_matrix* sp, const arg_list* extra, const char* text, int chat);
int sp_write(FILE* fp, const sp_matrix* sp, const arg_list* extra, const char* text, int chat);
int sp_write_pad(FILE* fp, int64_t n, int chat);

// ---- grouping transforms and checks (units "sp,rev", "sp,strip", "sp,sub") ----
sp_matrix* sp_reverse_grouping_start(const sp_matrix* src, int chat);
int sp_reverse_grouping_work(sp_matrix* dst, const sp_matrix* src, int chat);
int sp_reverse_grouping_finish(sp_matrix* dst);
void sp_zeros(sp_matrix* sp, int nzero, int chat);
void sp_max_min_index(sp_matrix* sp);
int sp_check_sublists(const sp_matrix* sp);
int sp_fill_logical_group(sp_matrix* sp);
int sp_check_order(const sp_matrix* sp);
void sp_min_max_value(sp_matrix* sp);
int sp_group_diag_first(int k, sp_matrix* sp);
int sp_diag_first(sp_matrix* sp);
void sp_strip(sp_matrix* sp, int index, int chat);
