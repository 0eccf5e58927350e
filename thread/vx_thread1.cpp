#include "thread/vx_thread1.h"
