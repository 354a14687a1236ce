// Recalculation order and recalculation.
#pragma once
#include "engine/sheet.h"

// An order block: its used length, then operation bytes.
struct ordblk {
    u16 used;
    u8 *ops() { return reinterpret_cast<u8 *>(this) + sizeof(ordblk); }
};

// Frees the order blocks and their array.
void free_orders(wsrec *ws);
// Brings the formula cells of the sheet (or of one block) up to date;
// 1 when finished, 0 when interrupted.
u16 ssrecalc(wsrec *ws, const blk *b);
