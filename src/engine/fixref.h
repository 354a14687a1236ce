// Reference fixing: after cells change place inside a sheet, every reference
// the sheet holds (formulas, names, text-field formulas, stored blocks,
// object anchors, chart blocks) follows them.
#pragma once
#include <vector>

#include "engine/sheet.h"

struct chart;
struct ctrl;

// A fixing function: acts on the stored block, the walked cell's formula or
// the name code that the fixing state names. 1, or 0 when a changed formula
// could not be stored (which ends the walk over cells).
typedef u16 (*fixer)();

// State of one fixing run, set by the operation that starts it.
namespace fx {
extern blk src;        // stretch inserted or deleted; for a move, the source
extern blk dest;       // for a move, the block the cells went to
extern s32 rows;       // subtracted from row numbers: n deleted, -n inserted
extern s32 columns;    // added to column numbers: n inserted, -n deleted
extern s16 inserting;  // non-zero for an insertion
extern s16 fixrinc, fixcinc;  // move: dest minus src, rows and columns
}  // namespace fx

// Formulas replaced because references in them became invalid, newest
// first; each entry owns one use of its formula.
enum { PFRM_ENTRIES = 64 };
struct pfrment {
    u16 row, col, formula;
};
struct pfrmnode {
    pfrment ent[PFRM_ENTRIES];
    u16 count;
    pfrmnode *next;
};
// (undopfrmlst lives with the undo record, engine/undo.h.)

// Gives back the uses the list's entries hold (in the sheet they were
// made for, when it still exists) and frees the list.
void free_pfrmlst();
// Puts the kept formulas back into their cells of the sheet and frees the
// list (a list made for another sheet is only freed).
void undo_pfrmlst(wsrec *ws);
// Serial of the sheet the list's entries belong to, 0 when none.
u32 undo_pfrmsheet();

// Values a run of fixedrows or fixedcols can change. Set want before the
// run; it lists by their new places the formula cells whose values the
// shift can change (a reference made invalid, a block that gains or loses
// lines, or reaches the sheet's end and is cut there, ROW or COLUMN in a
// cell that moved), and sets all when it cannot tell (a name's block that
// changes so, a formula that could not be stored). Text fields are left
// out: a whole recalculation computes them again anyway.
struct fixvalues {
    bool want = false;
    bool all = false;
    std::vector<u32> cells;  // row << 16 | column
};
extern fixvalues fixvals;

// Set: every formula's code is walked, also where a shift of whole rows or
// columns cannot touch it (tests compare the two).
extern u16 fixwalkall;

// ---- The walker and the fixers -------------------------------------------------

// Runs the fixer over everything in the sheet: cells, names, objects and
// the stored blocks.
void ssfixref(wsrec *ws, fixer fn);
// Fixes the sheet's references after the block (src rows, src columns) was
// moved to (dest rows, dest columns); blocks as packed pairs. Returns 1.
u16 ssfixmove(wsrec *ws, u32 srows, u32 scols, u32 drows, u32 dcols);

u16 fixedrows();   // whole rows inserted or deleted
u16 fixedcols();   // whole columns inserted or deleted
u16 fixedblock();  // cells of the rows of src shifted sideways by columns
u16 fixem();       // src moved to dest

// Fixes one stored block with the current fixer and tidies it. Returns 0
// (so that chart walks visit every block).
u16 fixoneblk(blk *b);
// Fixes a list of graphic objects; member is set for a group's members.
void fixlist(chart *list, u16 member);
// Fixes the formulas embedded in a text field.
void fixfield(ctrl *field);

// ---- Endpoint rules (one axis), used by the fixers ---------------------------------

enum { FIX_SAME = 0, FIX_MOVED = 1, FIX_CUT = 2, FIX_INVALID = 3 };

// A single index t under the insertion (ins) or deletion of the indexes
// a..b: the new index, or -1 when the reference becomes invalid (deleted,
// or pushed past 32767).
s32 fix_index(s32 t, s32 a, s32 b, bool ins);
// The endpoints of a block reference; which = 1 first, 2 last, 3 both are
// considered. FIX_SAME or FIX_MOVED; FIX_CUT when an endpoint lay inside a
// deleted stretch (a first one moves to the index after it, a last one to
// the index before it); FIX_INVALID when both lay inside, or the first was
// pushed past 32767. A last endpoint pushed past 32767 stays at 32767, and
// a block over every index (0..32767) stays so.
u16 fix_span(s32 *first, s32 *last, s32 a, s32 b, bool ins, u16 which = 3);
// A stored block's or anchor's endpoints, the same rules; a block wholly
// inside a deleted stretch or pushed off the sheet gives FIX_INVALID.
u16 fix_stored(s16 *first, s16 *last, s32 a, s32 b, bool ins, u16 which = 3);

// Move of src to dest by (dr, dc): a single cell in src moves, one in dest
// becomes invalid (FIX_INVALID), any other stays.
u16 fix_move_cell(s32 *r, s32 *c, const blk &src, const blk &dest, s32 dr, s32 dc);
// A block reference: moves when it lies wholly in src, becomes invalid when
// it overlaps src or dest otherwise.
u16 fix_move_block(s32 *r1, s32 *r2, s32 *c1, s32 *c2, const blk &src, const blk &dest, s32 dr, s32 dc);
// A stored block under a move.
void fix_move_stored(blk *b, const blk &src, s32 dr, s32 dc);

// Resets the module's state (tests).
void fixref_reset();
