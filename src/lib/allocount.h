// The count of refused allocations, silent ones too: a reader tells a
// failure for want of memory from bad input by it.
#pragma once
#include "lib/vxtypes.h"

extern u32 allocfailures;
