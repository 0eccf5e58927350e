// On-the-fly pixel-driven projector: forward projection (image to sinogram)
// and back projection (sinogram to image) straight from a geometry model's
// methods, pixel by pixel, without a stored system matrix. Nothing here calls
// the interpreter's array interface.
//
// Arrays, single precision: an image slice is nx*ny floats, pixel (ix, iy)
// at ix + iy*nx; a sinogram slice nb*na floats, bin ib of angle ia at
// ib + ia*nb; nz slices follow one another. A support mask is nx*ny bytes
// (nonzero: the pixel takes part) or null for every pixel.
//
// Ordered subsets: a call works on the angles ia_start, ia_start + ia_inc,
// ... below na (ia_start >= 0, ia_inc >= 1). The forward projection adds
// into the rows of those angles only (the others keep their contents); the
// back projection sums only those rows.
//
//   forward  sino[ib + ia*nb] += w(ib) * v,  v = float(image[j] * scale)
//            (single-precision products and sums, pixels in order)
//   backward image[j] = float(scale * sum_ia sum_ib sino[ib + ia*nb] * w(ib))
//            (single-precision products, summed in double)
// where w(ib) = weight_value(ib) after bin_support(ix, iy, ia).
//
// Threads: the forward projection gives each thread a contiguous block of
// the selected angles, the back projection the image rows t, t + n, ...;
// each thread works on its own copy of the geometry record (sharing the
// tables preset built) and writes only its own share, so every output
// element is computed by one thread in the same order as with one thread:
// results do not depend on the thread count.
//
// Status functions return 1 on success and 0 after their FAIL line.
#pragma once

struct arg_list;
struct gen_geom;

// ---- top level (unit "dsc,top") ----

// 1 if the text's "nx", "ny" (default: the nx argument), "nb" and "na" equal
// the four sizes.
int dsc_dim_check(const arg_list* ap, int nx, int ny, int nb, int na);

// Forward projection of nz slices (nz >= 0; 0 reads the geometry and
// projects nothing) with the model named by the text's "system" key. sino
// (nz*nb*na floats) is added to and normally comes zero-filled; image holds
// nz*nx*ny floats. The model must read the sizes the arrays were made for.
int dsc_proj_top(float* sino, const float* image, const unsigned char* mask, const arg_list* ap, int nx, int ny,
                 int nb, int na, int nz, int ia_start, int ia_inc, int nthread, int chat);
// Back projection of nz slices: every pixel of image (nz*nx*ny floats) is
// written, 0 outside the mask.
int dsc_back_top(float* image, const float* sino, const unsigned char* mask, const arg_list* ap, int nx, int ny,
                 int nb, int na, int nz, int ia_start, int ia_inc, int nthread, int chat);

// ---- whole projection with a geometry record (units "dsc,proj", "dsc,back") ----

// parse (when ap and the method are given), preset stage 0, every slice,
// preset stage 1. geom has its method slots set. When the record's nx, ny,
// nb, na are nonzero on entry they are the sizes the arrays were made for,
// and the sizes parse reads must equal them. nz = 0 parses and presets but
// projects nothing. nthread >= 1 (an nthread below 1 fails at the
// allocation of the per-thread records).
int dsc_proj_all(float* sino, const float* image, int nz, const unsigned char* mask, const arg_list* ap,
                 gen_geom* geom, int ia_start, int ia_inc, int nthread, int chat);
int dsc_back_all(float* image, const float* sino, int nz, const unsigned char* mask, const arg_list* ap,
                 gen_geom* geom, int ia_start, int ia_inc, int nthread, int chat);

// ---- one slice, threaded (units "dsc,proj,thread", "dsc,back,thread") ----

// With nthread 1 the slice runs on the calling thread with geom itself;
// otherwise on nthread threads, each with its own copy of geom. Threads
// that would have no share (more than the selected angles, or than the
// image rows; two at least) are not started, which changes no result. The
// whole-call functions above first lower nthread to thread_cap (the same
// shares and four per core), with a WARN when they do.
int dsc_proj_thread_main(float* sino, const float* image, const unsigned char* mask, gen_geom* geom, int ia_start,
                         int ia_inc, int nthread, int chat);
int dsc_back_thread_main(float* image, const float* sino, const unsigned char* mask, gen_geom* geom, int ia_start,
                         int ia_inc, int nthread, int chat);

// Shared state of one threaded slice; read-only for the threads.
struct dsc_thread_state {
  float* out;
  const float* in;
  const unsigned char* mask;
  gen_geom* geom;  // nthread records, one per thread
  int ia_start, ia_inc;
  int chat;
};

// Thread bodies for the pool: state is a dsc_thread_state.
int dsc_proj_go(void* state, int ithread, int nthread);
int dsc_back_go(void* state, int ithread, int nthread);

// ---- pixel loops ----

// All pixels, angles ia_start, ia_start + ia_inc, ... below ia_end (<= na).
int dsc_proj_one(float* sino, const float* image, const unsigned char* mask, gen_geom* geom, int ia_start,
                 int ia_inc, int ia_end, int chat);
// Image rows iy_start, iy_start + iy_inc, ... up to iy_end inclusive
// (<= ny - 1); every pixel of those rows is written.
int dsc_back_one(float* image, const float* sino, const unsigned char* mask, gen_geom* geom, int ia_start,
                 int ia_inc, int iy_start, int iy_inc, int iy_end, int chat);
// One pixel's back projection over the angles ia_start, ... below na.
int dsc_back_pix(float* out, const float* sino, int ix, int iy, gen_geom* geom, int ia_start, int ia_inc);

// ---- progress ticker ----

// period != 0 arms the ticker (stores the period, restarts its clock);
// period == 0 prints "<label> <i> of <n>" to standard output when more than
// the stored period (seconds) has passed since the last line or arming.
// Safe from several threads. Always 1. Prints nothing until
// io_ticker_show(true): the projector's progress lines are for callers that
// asked for them (a chat level above 0 at the gateway).
int io_ticker(double period, const char* label, int i, int n);
void io_ticker_show(bool show);
