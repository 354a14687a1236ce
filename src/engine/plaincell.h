// A plain cell name read without the copies of the general reference reader.
#pragma once
#include "lib/vxtypes.h"

// A cell name of n characters without a colon or "..", read as cvttorc
// reads it on the current sheet (www) into cvtref and refabs; 0 when it is
// not one, leaving the text to cvttorc.
u16 plaincellname(const char *t, u32 n);
