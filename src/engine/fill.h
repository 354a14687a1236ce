// Fill series: numbers stepping evenly over a block, or a run of month,
// day or quarter names.
#pragma once
#include "engine/sheet.h"

// Pre-callback of the region operation, once for each selected block
// before its cells are walked: sets up the series from the block's first
// and last cells. Returns 1.
u16 ssfill();
// Cell callback: writes the next value of the series into the walked cell.
// 1, or 0 when memory ran out (the cell is left empty).
u16 set_fillvalue();

void fill_reset();
