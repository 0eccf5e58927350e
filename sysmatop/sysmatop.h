// The gateway side of the sysmatop plug-in: the command families behind
// mexFunction and the routines they share. Everything declared here uses
// the interpreter's array interface and runs on the interpreter's thread
// only. Status functions return 1 on success and 0 after their FAIL line.
#pragma once

#include "mex.h"

struct arg_list;
struct sp_matrix;

// ---- handle commands: "vlm:..." (unit "vlm,op,mex") ----
// Dispatcher; prhs[0] is the command string.
int vlm_op_mex(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// Views a matrix buffer (a uint8 column) as a record without copying. The
// record borrows the array's bytes: release it with vlm_sp_free. entries
// false leaves the index entries to the projection sweeps, which test each
// group's entries before using them (a view then costs a pass over the
// group lengths, not over the weights); anything else that reads the
// entries needs entries true.
int vlm_sp_buff(sp_matrix* sp, const mxArray* array, bool entries = true);
int vlm_sp_free(sp_matrix* sp);

int vlm_op_forw(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* x, const mxArray* chat);
int vlm_op_back(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* y, int squared,
                const mxArray* chat);
int vlm_op_proj_block(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* x,
                      const mxArray* iblock, const mxArray* nblock, const mxArray* chat);
int vlm_op_back_block(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* y,
                      const mxArray* iblock, const mxArray* nblock, const mxArray* chat);
// The compact block commands (forward != 0: 'vlm:proj,compact', else
// 'vlm:back,compact'): sinograms of the block's angles only.
int vlm_op_block_compact(mxArray* plhs[], const mxArray* buff, const mxArray* nthread, const mxArray* data,
                         const mxArray* iblock, const mxArray* nblock, const mxArray* chat, int forward);
int vlm_op_stayman2(mxArray* plhs[], const mxArray* buff, const mxArray* wi, int nuyts);
// [nwt, bytes, memory] estimate of the matrix vlm:gensys would make; support
// may be null.
int vlm_op_estimate(int nlhs, mxArray* plhs[], const mxArray* args, const mxArray* grouping, const mxArray* support);
// support and chat may be null (absent); chat < 0 prints progress lines only.
int vlm_op_gensys(mxArray* plhs[], const mxArray* args, const mxArray* grouping, const mxArray* support,
                  const mxArray* chat);
// xnew = plhs[0]; the updated dqi is written back into the caller's array
// and, when nlhs is 2, returned as plhs[1].
int vlm_op_pscd(int nlhs, mxArray* plhs[], const mxArray* buff, const mxArray* x, const mxArray* dqi,
                const mxArray* wi, const mxArray* dj);

// ---- conversion to and from sparse matrices (units "load-wtf-mex", "save-wtf-mex") ----
// plhs[0] = the matrix as a real double sparse matrix (G for column
// grouping, G′ for row grouping), plhs[1..5] = nx, ny, nb, na, is_transpose
// as far as nlhs asks. mask (uint8 nx × ny, column grouping only) keeps the
// columns of the masked pixels; null for all pixels.
int sp_to_mat_mex(int nlhs, mxArray* plhs[], const sp_matrix* sp, const mxArray* mask, int chat);
// [mat, nx, ny, nb, na, is_transpose] from a .wtf file: prhs = name [, mask].
int mex_load(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], int chat);
// Writes a sparse matrix as a .wtf file: prhs = name, mat, nx, ny, nb, na
// [, chat [, row_grouped]].
int mex_save(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// ---- the other two command families ----
// Legacy commands that keep one matrix between calls (unit "sp,op,mex").
int sp_op_mex(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// The exit routine registered by the legacy commands: frees their matrix.
void sp_op_mex_cleanup();
// On-the-fly projector commands "dsc,..."; ends the call with its own error
// on failure.
void pixdriveFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// The projector's usage text.
void dsc_help();
// Argument-pair text from a character matrix whose columns are the lines
// (each holding a NUL); the caller frees it with arg_free. Null on failure.
arg_list* dsc_arg_from_mat(const mxArray* mat);
