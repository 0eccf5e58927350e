// Geometry text from the interpreter: a character matrix whose columns are
// the lines, each ended by a NUL inside its column. Gateway-side code: it is
// compiled into each plug-in against the array interface that plug-in is
// built for.
#pragma once

#include "mex.h"

struct arg_list;

// Argument-pair text with one line per column (newline appended), owned by
// the caller (arg_free); null after a FAIL line. A column without a NUL
// fails, since its line would have no end.
arg_list* dsc_arg_from_mat(const mxArray* mat);
