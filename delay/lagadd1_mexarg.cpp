// The array-argument helpers as compiled into lagadd1, whose messages name
// the unit "../def/mexarg". A source of its own rather than a compiler
// definition, so that every build (CMake, mkoctfile, mex) compiles it alike
// without quoting a string through a shell.
#define MXU_UNIT "../def/mexarg"
#include "def/mxu.cpp"
