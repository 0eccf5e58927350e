// Method declarations of the fan geometry models, registered in gen_models.cpp.
#pragma once

#include "gensys/gen_geom.h"
