// Insert and delete: opening or closing a stretch of rows, of columns, or of
// cells inside a block of rows; the rest of the sheet moves and every
// reference follows.
#pragma once
#include "engine/sheet.h"

enum { ERR_PUSHEDOFF = 1010 };  // cells would be pushed off the sheet

// The insert (flag non-zero) or delete (0) command on the selection of the
// current sheet window, which must be exactly one cell block; records the
// undo state. 1 on success, 0 on failure or refusal.
u16 ssinsdel(s16 flag);
// Inserts or deletes the stretch (rows and columns as packed pairs) of the
// sheet: whole rows when the columns are 0..32767, whole columns when the
// rows are, otherwise the cells of the rows from the first column on. All
// or nothing: a refused or failed operation leaves the sheet as it was.
// 1 on success, 0 on failure.
u16 ssdelins(u32 rows, u32 cols, wsrec *ws, s16 inserting);

// Moves the row pointers of an insertion or deletion of whole rows (the
// region walker's block is the stretch, on its sheet); last is the sheet's
// last row. 1, or 0 when the row array cannot grow.
u16 switch_rows(s16 last);
// Row callback of the region walker: shifts the cells of the walked row
// for an insertion or deletion of columns (the fixing state's stretch and
// displacement). 1, or 0 when a row could not be allocated.
u16 make_deletion();
// Moves a size-run table (pairs ascending by last index, the first -1, the
// last 32767) for the insertion (ins) or deletion of m = |disp| indexes at
// `at`. Indexes compare signed. The table is not reallocated; *count
// becomes the pairs kept.
void fixsizes(sizerun *runs, s16 *count, s32 at, s32 disp, bool ins);
