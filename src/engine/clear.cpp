// Clear and clear special.
#include "engine/clear.h"

#include "engine/cells.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "sheetwin/sheetwin.h"
#include "shell/wind.h"

// Clears the current window's selection in two ways, both walking its blocks through domkblks with
// a callback that finds its cell in zblk. ssclear only flags cells and objects and keeps a copy of
// the selection in undomkblk, while ssclearspecial changes the cells themselves, its callback
// choosing the part by cleartype. Both run checkblocks first, so a locked cell refuses the call
// before anything changes.
u16 cleartype;

namespace {

enum { ERR_RANGE = 12 };

// The cursor display of every window showing the sheet.
void refreshcursors(wsrec *ws) {
    // The current window goes first and the loop skips it, so its cursor is moved only once.
    if (psswin) ssmovecursor(psswin, 0x4140, 0, 0, 0, 0);
    for (wind *x = pwin; x; x = x->next) {
        if (x->winkind != WKIND_SHEET) continue;
        sswin *sw = reinterpret_cast<sswin *>(x);
        if (sw != psswin && sw->ws == ws) ssmovecursor(sw, 0x4140, 0, 0, 0, 0);
    }
}

}  // namespace

u16 checkblocks(sswin *w) {
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        zblkguard keep;
        zblk.sheet = w->ws;
        zblk.block = m->b;
        if (!checkcells(0)) return 0;
    }
    return 1;
}

u16 set_clear() {
    cellrec *c = zblk.cell;
    // A cell already flagged is passed over, so overlapping blocks do not put it through
    // sscheckform twice.
    if (!c || c->flags == 0 || (c->flags & CF_CLEARED)) return 1;
    sscheckform(zblk.sheet, c);
    c->flags |= CF_CLEARED;
    return 1;
}

u16 ssclear() {
    sswin *w = psswin;
    if (!w || !w->ws) return 0;
    wsrec *ws = w->ws;
    ssishborder = 0;
    if (!checkblocks(w)) return 0;
    // The copy is made first, so that a failure leaves nothing flagged.
    mkblk copy{};
    if (!sscpymkblk(&w->sel, &copy)) {
        free_mkblks(&copy);
        return 0;
    }
    domkblks(set_clear, nullptr, 0, 276);
    if (ssishborder) domkblks(nullptr, nullptr, 0, 789);
    invalcharts(0);
    refreshcursors(ws);
    free_mkblks(&undomkblk);
    // The assignment hands the copied nodes to undomkblk, so copy must not be freed after it.
    undomkblk = copy;
    for (mkblk *m = &undomkblk; m; m = m->next)
        if (mk_is_object(m) && m->g.obj && !(m->g.obj->flags & CHF_LOCKED)) m->g.obj->chkind |= CHK_CLEARED;
    ws->changes++;
    ws->modified = 1;
    ssgrlayout(ws);
    return 1;
}

u16 clearspecial() {
    wsrec *ws = zblk.sheet;
    cellrec *c = zblk.cell;
    if (!c || c->flags == 0 || (c->flags & CF_CLEARED)) return 1;
    if (cleartype == CLR_FORMATS) {
        // The cell's use moves from its old style to style 0, which keeps the use counts equal to
        // what the cells hold.
        ssstylefree(ws, c->style);
        ssstyleinc(ws, 0);
        c->style = 0;
        c->marks &= u8(~CM_BORDERS);
        c->fmt = defdope;
        return 1;
    }
    sscheckform(ws, c);
    if (c->flags & CF_FORMULA) {
        ssformfree(ws, c->formula);
        c->flags &= u8(~(CF_FORMULA | CF_ORDER | CF_ORDERING));
        c->formula = NO_ORDER;  // a value cell: no reader known yet
        ws->ordstale = 1;
    }
    if (cleartype == CLR_CONTENTS && cellkind(c) > CK_ATTR) {
        // Long text lives outside the cell, so it is freed before the zeroing below wipes its
        // pointer.
        if (cellkind(c) == CK_LTEXT) if_free(&c->v.ltext);
        c->flags = CK_ATTR;
        for (u8 &b : c->v.raw) b = 0;
    }
    return 1;
}

u16 ssclearspecial(u8 type) {
    if (type < CLR_FORMATS || type > CLR_CONTENTS) {
        error(ERR_RANGE);
        return 0;
    }
    sswin *w = psswin;
    if (!w || !w->ws) return 0;
    wsrec *ws = w->ws;
    ssishborder = 0;
    cleartype = type;
    if (!checkblocks(w)) return 0;
    if (!domkblks(clearspecial, nullptr, 0, 276)) return 0;
    if (ssishborder) domkblks(nullptr, nullptr, 0, 789);
    ws->changes++;
    ws->modified = 1;
    return 1;
}

void clear_reset() { cleartype = 0; }
