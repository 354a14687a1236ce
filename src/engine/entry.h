// Cell entry: a number, date, time, text or formula put into a cell or a
// block.
#pragma once
#include "engine/sheet.h"

struct valrec;

// After a failed parse: the failing part of the formula text, as positions
// counted from its "=" (start included, end excluded).
extern u16 lastestart, lasteend;

enum { ERR_LOCKEDCELL = 1015 };

// Enters one item into the first cell of the block (rows and columns as
// packed pairs) and copies it over the rest of the block.
//   numrec: type 0 enters its number, type 1 the text, type 2 its error
//           value; any other type enters nothing. Null for none.
//   text:   length-prefixed; with numrec null and formula null it comes
//           from a file reader (no undo, no repaint, "=" stays text).
//   formula: NUL-terminated, starting with its "=".
// 1 on success, 0 on failure (the error recorded).
u16 ssenter(u32 rows, u32 cols, wsrec *ws, const valrec *numrec, clstr text, const char *formula);

void entry_reset();
