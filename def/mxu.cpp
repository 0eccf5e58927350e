#include "def/mxu.h"
