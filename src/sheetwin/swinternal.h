// Shared inside the worksheet window: the painter's state and helpers the
// cell painter and the icon painters use.
#pragma once
#include "engine/sheet.h"
#include "sheetwin/sheetwin.h"

struct cellrec;
struct stylerec;

// The twips of an item of a sheet (0 hidden).
s16 axis_twips(wsrec *ws, u16 rows, s16 index);

// Background selectors: a style index, or these.
enum { BG_SELECTION = -1, BG_SHEET = -2 };

// State of the painting under way (one at a time).
struct paintstate {
    sswin *w;
    wsrec *ws;
    rctg bounds;   // what is being painted
    rctg r;        // work rectangle of a cell or line
    s32 fc, lc;    // column entries in range
    s32 fr, lr;    // row entries in range
    s16 rr;        // the current row
    s16 top, bottom, baseline;  // the row's text band
    u16 flags;     // effective paint flags
    s16 bg;        // background selector
    brush filled;  // brush the area was filled with
    bool hasfilled;
    bool force;    // the next fill even over the filled brush
    bool hassel;   // a selection worth highlighting
    s16 currow, curcol;
    fontrec font;  // current font request
};
extern paintstate ps;

// The sheet window whose cursor moved without painting, or null.
extern sswin *stalewin;

// Fills ps.r with the brush of the selector ps.bg unless it is the filled one.
void ssfillrect();
// Pen 0-3 for lines.
void setgridbrush(s16 pen);
u16 ismarked(s16 row, s16 col);
// Draws text at (left, baseline) clipped to ps.r when its box leaves it.
void outputit(clstr text, s16 left, s16 baseline, s16 height);
void paint_horz_lines(s32 first, s16 pen);
void paint_vert_lines(s32 first, s16 pen);
void paint_rc_grids();
void paint_rc_numbers();
void paint_title_grids();
void paint_cell_grids();
// Paints row ps.rr over the column entries first..last.
void paint_a_row(s32 first, s32 last, u16 titles);
s16 paintfillchar(lstr text, u16 result, u16 pad, s16 cellwidth);
// floor((a) / 2) for any sign.
inline s32 half_floor(s32 a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }
// The brush of a style (the default style's when it has no pattern).
brush stylebrush(wsrec *ws, s16 style);
// The navigator's drawing square inside its rectangle.
rctg navsquare(const rctg &nav);
// The current window's edit field shows the cursor cell again when it does
// not have the keyboard and shows something else.
void sssyncedit();
