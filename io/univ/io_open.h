// Opening a file for reading only when it is a regular file. A FIFO would
// block the caller in open until a writer comes (ignoring SIGINT in an
// interpreter), a device such as /dev/zero never ends, and a directory
// cannot be read: all are refused before anything is read.
#pragma once

#include <cstdio>

// The file opened for binary reading, or null. When the name exists but is
// not a regular file, *kind (if given) is set to what it is ("a FIFO", "a
// directory", "a character device", ...); when it cannot be opened at all,
// *kind is null and errno tells why. Never blocks: the open itself does not
// wait for a FIFO's writer.
FILE* io_open_regular(const char* name, const char** kind);

// What name is when it is not a regular file ("a FIFO", ...), or null for a
// regular file or a name that does not exist. For messages and early checks.
const char* io_not_regular(const char* name);
