// What-if tables.
#pragma once
#include "lib/vxtypes.h"

// Recalculations run by table fills since start-up (tests and benchmarks).
extern u64 table_recalcs;
