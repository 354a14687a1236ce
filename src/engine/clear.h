// Clear and clear special of the current window's selection.
#pragma once
#include "engine/sheet.h"

// Part cleared by clear special: 1 formats, 2 formulas (the values stay),
// 3 formulas and values (the formats stay).
enum { CLR_FORMATS = 1, CLR_FORMULAS = 2, CLR_CONTENTS = 3 };
extern u16 cleartype;

// Flags the selected cells as cleared and marks the selected objects that
// are not locked, kept for undo; the selection becomes the undo selection.
// Every block's locked cells are checked before anything is flagged.
// 1, or 0 when refused or when there is no sheet window.
u16 ssclear();
// Region-walker cell callback of ssclear.
u16 set_clear();
// Clears one part of the selected cells for good (no undo). 1, or 0.
u16 ssclearspecial(u8 type);
// Its cell callback.
u16 clearspecial();

// The locked-cell check of every selected block of the window (text 1020
// for the first locked cell), before any of them is changed. 1 when none.
u16 checkblocks(sswin *w);

void clear_reset();
