// The statement compiler's services to the command-line compiler.
#pragma once
#include "lib/vxtypes.h"

// Appends a piece of n bytes of code to the script being compiled; 1, or 0
// when memory ran out.
u16 c_addpiece(const u8 *bytes, u32 n);
