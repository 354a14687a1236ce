// The undo record (one for the whole program).
#pragma once
#include "engine/sheet.h"

enum {
    UNDO_NONE = 0, UNDO_CUT = 1, UNDO_PASTE = 2, UNDO_CLEAR = 3, UNDO_RIGHT = 4, UNDO_DOWN = 5,
    UNDO_INSERT = 6, UNDO_DELETE = 7, UNDO_ENTRY = 8,
};

// The stretch of an insertion or deletion and the sheet the record belongs
// to, named by its serial.
struct undoblkrec {
    blk b;
    u32 ws;
};

struct pfrmnode;  // formulas replaced because references became invalid

extern u16 undo;               // kind of the recorded operation
extern u16 redo;               // 1: the next undo command redoes
extern undoblkrec undoblk;
extern u16 undorrr, undoccc;
extern mkblk undomkblk;        // the selection the operation worked on
extern wsrec *undows;          // private undo sheet "UNDOWS"
extern cellrec undoentryitem;  // the cell before a cell entry (owns its uses)
extern pfrmnode *undopfrmlst;
extern u32 undocutws;          // serial of the cut sheet a paste consumed
extern u16 undopastetype;

// Names and the ten stored blocks as they were before a deletion or a
// move-paste fixed them, with the block a move-paste came from.
struct undokeeprec {
    u32 ws;           // serial of the sheet; 0 when nothing is kept
    namerec **names;  // copies (null slots kept null)
    u16 nnames;
    blk blocks[10];
    blk cutblk;       // a move-paste: the block the cells were cut from
};
extern undokeeprec undokeep;

// The cells of a move put back where they were cut from by its undo: the
// sheet (serial; 0 when none), the block, and the sheet's change count
// right after the undo. A paste that finds the sheet unchanged since moves
// them again; any later change makes it a copy.
struct cutbackrec {
    u32 ws;
    u32 changes;
    blk b;
};
extern cutbackrec cutback;
// A change count no sheet has: the sheet changed since the undo.
constexpr u32 CUTBACK_CHANGED = 0x80000000u;
// Called by a paste of the cut cells: 1 when the paste is still a move
// (the restored cells emptied first), 0 when it is a copy.
u16 takecutback(wsrec *ws);

// Keeps copies of the sheet's names and stored blocks (and, for a move,
// the cut block) for the record, replacing older copies. 1, or 0 when
// memory ran out (nothing kept).
u16 undo_keepfixed(wsrec *ws, const blk *cutblk);
// Puts the kept names and stored blocks back into the sheet; the copies
// are used up.
void undo_restorefixed(wsrec *ws);

// The undo command: undoes, or redoes, the recorded operation on the
// current sheet window. 1 when there is nothing to undo or the step
// succeeded, 0 when it failed (error 62 when the window does not show the
// record's sheet).
u16 ssundo();
// Region-walker cell callback: takes the cleared flag off a cell.
u16 reset_cleared();
// Copies the cells of undows back to the blocks of undomkblk through the
// current selection. 1, or 0.
u16 ssinfromundows();
// Discards the record, making a pending cut or clear final.
void sskillundo();
// Drops the record without making anything final when it belongs to the
// sheet (about to be freed): the kept cell gives back its uses.
void ssdropundo(wsrec *ws);

void undo_reset();
