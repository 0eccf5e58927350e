// Image-file input: images and image stacks read from files whose format is
// chosen by the file-name suffix, delivered in the caller's sample type.
//
//   file names   io_file_parse splits "slab.fld+3" into the name slab.fld and
//                frame offset 3; io_type_suffix maps a suffix to a format code.
//   AVS fields   a key=value text header, then the samples in the same file
//                (after two form feeds) or in external data files.
//   samples      binary blocks of planes and frames with byte-order swaps, or
//                text values.
//   entry        io_read_5d picks the reader by suffix; io_head reports the
//                dimensions and sample type of any supported file.
//   PGM          binary grey maps (P5, maximum value 255).
//   conversion   io_convert turns n samples of one type into another and
//                reports the factor back to physical values (the out scale).
//
// Every function returns 1 / a pointer on success and 0 / null after a FAIL
// line; callers add their own line. Records come from the tracked allocator.
// Files are untrusted: header sizes are checked and overflow-checked before
// anything is read, and a short file is a failure, never a short array.
#pragma once

#include <cstdio>

// Format codes, chosen from the suffix.
enum Itype {
  Itype_none = 0,
  Itype_avs = 1,
  Itype_gif = 2,
  Itype_mat = 3,
  Itype_ctipet = 4,
  Itype_pgm = 5,
  Itype_ppm = 6,
  Itype_raw = 7,
  Itype_tif = 8,
};

// ---- file names and data types (io_file.cpp) ------------------------------

// A parsed file name.
struct io_fileinfo {
  char* name;       // the name passed in, cut before a frame offset
  char* suffix;     // text after the last "." of name ("fld" for temporary names)
  int suffix_type;  // Itype of the suffix, or of the caller's override
  int offset;       // frame offset written after the name (0 when none)
  int has_offset;   // 1 when an offset was written after the name
  int temporary;    // 1 for temporary names (t5, dir/t123) and for "t.fld"
};

// Longest file name the library accepts (longer names fail).
enum { io_name_max = 1023 };

int io_type_suffix(const char* suffix);
void io_type_suffix_help();
io_fileinfo* io_file_parse(const char* name, const char* suffix_override, int chat);
int io_fileinfo_free(io_fileinfo* fn);
// 1 if the file can be opened for reading.
int io_file_exist(const char* name);
// 1 if the file can be opened for writing; an existing file keeps its
// contents and a file that did not exist is not left behind.
int io_file_overwritable(const char* name, int chat);

// Bytes per sample of a data type name ("byte" 1, "short*" 2, "int" and
// "float*" 4, "double" 8); 0 for a null or any other name.
int io_datatype_size(const char* type);

// ---- AVS field files (io_avs.cpp) -----------------------------------------

enum { avs_ndim_max = 10 };

struct avs_header {
  int ndim;                  // number of dimensions (0 until set)
  int dim[avs_ndim_max + 1]; // dim[1..ndim] are the sizes; dim[0] is unused
  int nspace;
  int veclen;                // values per sample point (default 1)
  char data_type[12];        // sample data type name, at most 10 characters
  int xdr;                   // 1: samples are big-endian because of an "xdr_" prefix
  int skip;                  // bytes to skip before the data
  char field[12];            // "uniform", "rectilinear" or "irregular"
  int filetype;              // 0 data in this file, 1 ascii, 2 binary, 3 multi
  char file[256];            // external data file, or the file count (multi)
  char* comment;             // text of the first comment line, or null
  char** filenames;          // multi: nfile data file names, or null
  int nfile;
};

// Reads the header from fp (positioned at its start); name is the header
// file's name, used to find data files beside it. On success fp stands right
// after the header.
avs_header* avs_fread_head(FILE* fp, const char* name, int chat);
int io_avs_free(avs_header* avs);
// d1..d5 and type (at least 11 characters) may each be null.
int io_avs_header_dims(int* d1, int* d2, int* d3, int* d4, int* d5, char* type, const char* name, int chat);
// Reads planes iz_start..iz_end of frames i4_start..i4_end (inclusive, from
// 0) into data, as type. nz and nframe of 0 take the file's own values.
// comment (may be null) receives an owned copy of the header comment or null.
int io_avs_read_4d(void* data, const char* type, double* out_scale, char** comment, int nx, int ny, int nz,
                   int nframe, int iz_start, int iz_end, int i4_start, int i4_end, const char* name, int zero,
                   int crunch, int chat);

// ---- binary and text samples (io_bin.cpp) ---------------------------------

// Reads planes iz_start..iz_end of each frame i4_start..i4_end of a file of
// nz planes per frame, positioned at frame 0, into data (packed plane after
// plane). Planes hold nx*max(ny,1) samples of file_type.
int io_read_bin_4d(void* data, const char* type, double* out_scale, int nx, int ny, int nz, int iz_start,
                   int iz_end, int i4_start, int i4_end, FILE* fp, const char* file_type, int zero, int crunch,
                   int xdr, int chat);
int io_read_asc_4d(void* data, const char* type, double* out_scale, int nx, int ny, int nz, int iz_start,
                   int iz_end, int i4_start, int i4_end, FILE* fp, const char* file_type, int zero, int crunch,
                   int chat);
int io_cpu_has_xdr_byte_order();
void io_swap_21(void* buf, long n);
void io_swap_4321(void* buf, long n);
void io_swap_87654321(void* buf, long n);

// ---- entry points, PGM and TIFF (io_read.cpp, io_pgm.cpp) -----------------

int io_read_5d(void* data, const char* type, double* out_scale, int nx, int ny, int nz, int nframe, int nfifth,
               int iz_start, int iz_end, int i4_start, int i4_end, int i5_start, int i5_end, const char* name,
               const char* suffix_override, int reserved, int zero, int crunch, int chat);
// Fills iz_end - iz_start + 1 slices of nx*ny samples of type; a
// single-plane file is repeated into every slice.
int io_read_some_slices(const char* type, void* data, const char* name, int nx, int ny, int iz_start, int iz_end,
                        int nz_raw, int chat);
// Outputs may each be null; type needs at least 12 characters.
int io_head(int* d1, int* d2, int* d3, int* d4, int* d5, char* type, int* has_offset, const char* name,
            const char* suffix_override, int chat);
int io_dim_check4(const char* name, int d1, int d2, int d3, int d4, int chat);
// The file's sample type name in a static buffer that the next call
// overwrites, or null.
const char* io_file_data_type(const char* name, int chat);

int io_pgm_read_header(int* width, int* height, FILE* fp);
int io_pgm_header_dims(int* width, int* height, const char* name);
int io_pgm_read(void* data, const char* type, double* out_scale, int nx, int ny, const char* name, int chat);
// TIFF files are recognised by suffix but not read: both fail.
int io_tif_header_dims(int* width, int* height, const char* name);
int io_tif_read(void* data, const char* type, double* out_scale, int nx, int ny, const char* name, int chat);

// ---- sample type conversion (io_conv.cpp) ---------------------------------

// n samples of src_type into dst_type, multiplied by scale; zero clamps
// negative values to 0, crunch squeezes the range into a byte or short
// destination. *out_scale (may be null) turns stored values into physical ones.
int io_convert(void* dst, const char* dst_type, double* out_scale, const void* src, const char* src_type,
               double scale, long n, int zero, int crunch, int chat);
int io_byte_255(unsigned char* dst, double* out_scale, const void* src, const char* src_type, double scale,
                double min, double max, int zero, long n);
int io_short_32000(short* dst, double* out_scale, const void* src, const char* src_type, double scale, double min,
                   double max, int zero, long n);
void io_min_max(FILE* fp, const void* data, const char* type, const char* label, long n);
