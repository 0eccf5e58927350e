// Method declarations of the ring geometry models, registered in gen_models.cpp.
#pragma once

#include "gensys/gen_geom.h"
