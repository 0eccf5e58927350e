#include "arg/arg.h"
