// Small helpers shared by the analysis commands (audit and recalculation,
// database, what-if, matrix).
#pragma once
#include <utility>

#include "engine/sheet.h"
#include "sheetwin/sheetwin.h"

// The sheet a command works on: the current sheet window's, else www.
inline wsrec *cmdsheet() { return psswin && psswin->ws ? psswin->ws : www; }

// The block with its corners in order.
inline blk blknormal(blk b) {
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    return b;
}
