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

// Discards the record, making a pending cut or clear final.
void sskillundo();
// Drops the record without making anything final when it belongs to the
// sheet (about to be freed): the kept cell gives back its uses.
void ssdropundo(wsrec *ws);

void undo_reset();
