// Recalculation: the order of a sheet's formula cells and its replay.
#pragma once
#include <vector>

#include "engine/sheet.h"

// An order block: its used length (bytes from the block's start, this
// word included), then operation bytes.
struct ordblk {
    u16 used;
    u8 *ops() { return reinterpret_cast<u8 *>(this) + sizeof(ordblk); }
    const u8 *ops() const { return reinterpret_cast<const u8 *>(this) + sizeof(ordblk); }
};

// Operations of an order block.
enum {
    ORD_END = 0,       // end of the order
    ORD_ROW = 1,       // u16 row: new row, same column
    ORD_COL = 2,       // u16 column: same row, new column
    ORD_NEXTROW = 3,   // next row, same column
    ORD_NEXTCOL = 4,   // same row, next column
    ORD_CELL = 5,      // u16 row, u16 column
    ORD_NEXTBLK = 6,   // continue in the next block
};
// Sizes of a new order block: first try, and the smallest try.
enum { ORD_BLKSIZE = 31744, ORD_MINBLK = 1984 };
// recalcfrom and recalcnext: nothing left, nothing that runs every pass.
enum : u16 { RC_NONE = 65534 };
// Parse flags of a formula record that the ordering reads.
enum : u8 { PF_VOLATILE = 0x01, PF_REFS = 0x04 };

// Formulas computed between two polls for a pending key or mouse press
// (0: no polling). One setting for the whole program.
extern u16 bgcalc_step;

// Whether the abort key ended the sheet's last recalculation and nothing
// that can change a value changed since: the sheet still needs one, and
// chk_recalc passes it over until such a change or a recalculation asked
// for by name.
bool sscalcheld(const wsrec *ws);
// The recalculation held at the sheet as it stands.
void sscalchold(wsrec *ws);
// The sheet counts a change that leaves every value as it was (a size,
// titles, print settings, the window's settings): a hold outlasts it.
void ssviewchange(wsrec *ws);

// Frees the order blocks and their array.
void free_orders(wsrec *ws);
// Brings the formula cells of the sheet (or of one block, in place) up to
// date; 1 when finished, 0 when interrupted or the ordering failed. Saves
// and restores curequ, curvalue, www, rrr, ccc, psswin and zblk.
u16 ssrecalc(wsrec *ws, const blk *b);
// Computes the formula cell (rrr, ccc) of www and stores its result.
void calccell();
// Builds the order of the sheet as a recalculation does when the order is
// stale (formulas without references are computed at once, a circular
// reference is reported); 1, or 0 when memory ran out (automatic
// recalculation is then off for the sheet).
u16 ssbuildorder(wsrec *ws);

// The order follows an insertion or deletion of whole rows or columns in
// place of being rebuilt, where the results stay those of a rebuilt order.
// Asked before the shift: whether the order can follow it.
bool ssshiftable(wsrec *ws, bool ins);
// After the shift of the stretch (rows, or else columns): the order's cells
// move as theirs did and those of a deleted stretch leave it; formulas
// without references are computed again. 1, or 0 when the order must be
// rebuilt.
u16 ssshiftorder(wsrec *ws, const blk &st, bool rows, bool ins);
// Whether the sheet's values are those a whole recalculation gives and
// one replay of its order (natural, with nothing that runs on every pass)
// is what such a recalculation does: then ssshiftvalues can stand in for
// it after a shift. Asked before the shift.
bool ssshiftcurrent(const wsrec *ws);
// After ssshiftorder: computes again, in the order's sequence, the formula
// cells listed (new places) and those that read a result that changed,
// also a changed result of a formula ssshiftorder computed once. The
// values are then those a replay of the whole order gives. 1, or 0 when
// the sheet must be recalculated whole (also when a key or mouse press
// came meanwhile).
u16 ssshiftvalues(wsrec *ws, std::vector<u32> &cells);

// The same for a copy into a block of the sheet (a paste): asked before
// it, whether the order can take the copied cells in; after it, takes in
// the cells of the block, the formulas of the block after the others in
// natural order (when nothing else reads the block), in their places by
// rows or columns. 1, or 0 when the order must be rebuilt.
bool sspasteable(wsrec *ws);
u16 sspasteorder(wsrec *ws, const blk &d);

// Work done by ordering and replay: one unit per formula computed, per step
// of the ordering walk and per cell it scans. When recalc_budget is not 0 and the work
// passes it, recalc_overbudget is called (a test's or fuzz target's way to
// find a loop that never ends); the program leaves both at 0.
extern u64 recalc_work, recalc_budget;
extern void (*recalc_overbudget)();

void recalc_reset();

// The audit's use of the order: each formula of the order (built for the
// audit when stale, computing nothing) is handed to the test instead of
// being computed. The sheet's order, its bookkeeping fields and its values
// are left as they were, and nothing polls for input. 0 when memory ran out.
typedef void (*auditfn)(wsrec *ws, s16 row, s16 col);
u16 ssauditreplay(wsrec *ws, auditfn test);
// Hands each reference of the formula cell to fn as a block (a cell as a
// one-cell block; a name of this sheet as its block; other sheets' and
// names elsewhere skipped).
typedef void (*reffn)(wsrec *ws, const blk &b, void *ctx);
void ssforrefs(wsrec *ws, s16 row, s16 col, reffn fn, void *ctx);
