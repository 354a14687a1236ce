// Sheet windows for the tests of commands that work on the selection: a
// window on a sheet and blocks added to its selection.
#pragma once
#include "engine/blk.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "sheetwin/sheetwin.h"

// A new sheet window on ws with an empty selection (not in the window list).
inline sswin *sheetwindow(wsrec *ws) {
    sswin *w = static_cast<sswin *>(erralloc(sizeof(sswin)));
    w->w.winkind = WKIND_SHEET;
    w->ws = ws;
    return w;
}
// The same, the selection the one block b.
inline sswin *sheetwindow(wsrec *ws, blk b) {
    sswin *w = sheetwindow(ws);
    mk_set_cells(&w->sel, MK_CELLS, b);
    return w;
}
// Adds b as the last block of the window's selection.
inline mkblk *addblk(sswin *w, blk b, u16 kind = MK_CELLS) {
    mkblk *m = &w->sel;
    if (m->kind != MK_EMPTY) {
        while (m->next) m = m->next;
        m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
        m = m->next;
    }
    mk_set_cells(m, kind, b);
    return m;
}
