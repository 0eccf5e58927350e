// Gateway side of the on-the-fly projector commands "dsc,proj", "dsc,back"
// and "dsc,mask" of the sysmatop plug-in. Compiled into the plug-in against
// the array interface it is built for; runs on the interpreter's thread only.
#pragma once

#include "mex.h"

// The projector commands; fills plhs[0], or ends the call with the error
// "pixdrive()" after the FAIL lines of the failed steps.
void pixdriveFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Prints the projector's usage text as a Note.
void dsc_help();
