#include "io/univ/io_mem.h"
