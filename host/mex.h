// Array interface of the interpreter as the plug-ins use it, implemented by
// our own test host (libmxhost). Gateways include "mex.h"; in the test-host
// build this file is found, in the Octave build the interpreter's own header.
// Only what the plug-ins call is declared here, with the types the Octave
// build uses, so the same gateway source compiles against both.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int64_t mwSize;
typedef int64_t mwIndex;
typedef int64_t mwSignedIndex;
typedef char mxChar;
typedef unsigned char mxLogical;

struct mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

extern "C" {

// Entry point every plug-in defines.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Queries.
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);
mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
size_t mxGetNumberOfElements(const mxArray* a);
size_t mxGetElementSize(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsSingle(const mxArray* a);
bool mxIsInt32(const mxArray* a);
bool mxIsUint8(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsCell(const mxArray* a);
bool mxIsStruct(const mxArray* a);
bool mxIsLogical(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsEmpty(const mxArray* a);

// Data access.
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);
void* mxGetData(const mxArray* a);
void* mxGetImagData(const mxArray* a);
double mxGetScalar(const mxArray* a);
int mxGetString(const mxArray* a, char* buf, mwSize buflen);
char* mxArrayToString(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwIndex* mxGetJc(const mxArray* a);
mwSize mxGetNzmax(const mxArray* a);
mxArray* mxGetCell(const mxArray* a, mwIndex i);
void mxSetCell(mxArray* a, mwIndex i, mxArray* value);

// Creation (numeric arrays are zero-filled).
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity flag);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls, mxComplexity flag);
// For arrays the caller fills at once; here zero-filled as well.
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity flag);
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag);
mxArray* mxCreateString(const char* str);
mxArray* mxCreateCharMatrixFromStrings(mwSize m, const char** str);
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
mxArray* mxDuplicateArray(const mxArray* a);
void mxDestroyArray(mxArray* a);

// Memory released by the host after the call unless freed earlier.
void* mxCalloc(size_t n, size_t size);
void* mxMalloc(size_t n);
void* mxRealloc(void* ptr, size_t size);
void mxFree(void* ptr);

// Messages and control.
int mexPrintf(const char* fmt, ...);
[[noreturn]] void mexErrMsgTxt(const char* msg);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...);
void mexWarnMsgTxt(const char* msg);
int mexEvalString(const char* expr);
int mexAtExit(void (*fcn)(void));

}  // extern "C"
