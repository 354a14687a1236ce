// Reading, storing, releasing and copying single cells.
#pragma once
#include "engine/sheet.h"

// Shared fetch state, set by getcell; valid until the next getcell or
// enter_vector on any sheet.
extern cellrec aitem;    // copy of the cell; zero when empty, cleared or absent
extern cellrec *apitem;  // the stored cell, or null
extern rowrec *aprow;    // its row, or null
extern u16 ac1, ac2;     // the row's bounds; 32767 and 0 when there is none

// Shared entry state, set by enter_vector.
extern cellrec eitem;
extern cellrec *epitem;
extern rowrec *eprow;
extern u16 ec1, ec2;

// Kinds for enter_item.
enum { EK_NUMBER = 0, EK_TEXT = 1, EK_FORMULA = 2 };

// Copy types of ssdocopy.
enum {
    CT_ALL = 0, CT_VALUES = 1, CT_ADD = 2, CT_SUB = 3, CT_MUL = 4, CT_DIV = 5, CT_ATTR = 6,
};

void getcell(wsrec *ws, s16 row, s16 col);
void fetch_double(wsrec *ws, s16 row, s16 col, double *out);
u16 ssvcheck(wsrec *ws, s16 row);
// Rows and the row table grow geometrically. What was allocated is asked of
// the allocator, so a row or table made anywhere (a file reader, a copy) is
// grown correctly. Cells allocated for the row (at least c2 - c1 + 1):
s32 rowslots(const rowrec *r);
// Slots allocated in the sheet's row table (at least lastrow + 1).
u32 rowtabslots(const wsrec *ws);
u16 enter_vector(wsrec *ws, s16 row, s16 c1, s16 c2);
// Gives back the room past each row's last cell.
void ssfreeroom(wsrec *ws);
// Stores a number (the prototype's value), a text (data: length-prefixed)
// or a formula (data: code of len bytes, flags `parseflags`).
u16 enter_item(wsrec *ws, s16 row, s16 col, const void *data, const cellrec *proto, s16 kind,
               u32 len);
void blanker(wsrec *ws, cellrec *cell, u16 check);
void blank_rc(wsrec *ws, s16 row, s16 col);
u16 blank_item();
u16 shrinker();
void shrinkh(wsrec *ws, s16 row);
void shrinkv(wsrec *ws);
void ssshrink(wsrec *ws);
u16 ssdocopy(wsrec *src, s16 row, s16 col, wsrec *dst, s16 type);

// grstyle, the text style of the chart accessors, is declared with the chart record.
u16 grgetvalue(const blk *b, s16 roff, s16 coff, double *out);
u16 grgetstyle(const blk *b, s16 roff, s16 coff, grstyle *out);
u16 grgettext(const blk *b, s16 roff, s16 coff, lstr out, grstyle *style);
// Replaces every &P (either case) in the text by the page number, cutting
// at 255 characters.
void ssputpage(lstr text, s32 page);

void cells_reset();
