// Array-argument helpers for gateways: a character array as a C string, the
// element count of an array, and a one-line description of each argument.
// Gateway-side code: it is compiled into each plug-in against the array
// interface the plug-in is built for. Messages name the unit given by
// MXU_UNIT at compile time ("mexarg" unless the plug-in sets another).
#pragma once

#include "mex.h"

// The character array's text, column after column, NUL-terminated; null
// (after FAIL "<label> must be char array") for any other class. Allocated
// with mxCalloc; release it with mxu_string_free.
char* mxu_string(const mxArray* array, const char* label);
int mxu_string_free(char* string);  // returns 1

// Product of the dimensions, or 0 after a FAIL line.
long mxu_numel(const mxArray* array);

// Prints "arg k, dims ..., <class and first value>" for each of the narg
// arrays through mexPrintf; status.
int mxu_arg(int narg, const mxArray* args[]);
