// The cell block shared by every sheet subsystem.
#pragma once
#include "lib/vxtypes.h"

// Rows and columns count from 0 to 32767. 32767 in r2 or c2 runs to the end
// of the sheet; -1 in r1 or c1 is the heading row or column; r1 = -2 means
// no block.
struct blk {
    s16 r1, r2, c1, c2;
};

enum { BLK_NONE = -2, LASTRC = 32767 };

// 1 when the two blocks meet (neither is "no block").
u16 intblck(const blk *a, const blk *b);
