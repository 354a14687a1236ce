// The undo record: its state and its discarding.
#include "engine/undo.h"

#include "engine/cells.h"
#include "engine/fixref.h"
#include "engine/region.h"
#include "lib/ustr.h"
#include "objects/objects.h"

u16 undo;
u16 redo;
undoblkrec undoblk;
u16 undorrr, undoccc;
mkblk undomkblk;
wsrec *undows;
cellrec undoentryitem;
pfrmnode *undopfrmlst;
u32 undocutws;
u16 undopastetype;

namespace {

void clearrecord() {
    free_pfrmlst();
    free_mkblks(&undomkblk);
    wsrec *u = undows;
    undows = nullptr;
    if (u) free_ws(u, 1);
    undoentryitem = zero_item;
    undocutws = 0;
    undoblk = undoblkrec{};
    redo = 0;
    undo = UNDO_NONE;
}

}  // namespace

void sskillundo() {
    if (undo == UNDO_NONE) {
        clearrecord();
        return;
    }
    wsrec *ws = ssfindserial(undoblk.ws);
    if (ws && redo == 0 && (undo == UNDO_CUT || undo == UNDO_CLEAR)) {
        for (chart **pp = &ws->objs; *pp;) {
            chart *o = *pp;
            if (o->chkind & CHK_CLEARED) {
                *pp = o->next;
                o->chkind &= u16(~CHK_CLEARED);
                o->next = nullptr;
                chlistfree(o);
            } else {
                pp = &o->next;
            }
        }
        zblkguard keep;
        for (mkblk *m = &undomkblk; m; m = m->next) {
            if (m->kind != MK_CELLS) continue;
            zblk = zblkrec{};
            zblk.sheet = ws;
            zblk.block = m->b;
            zblk.fn = blank_item;
            zblk.postfn = compress;
            get_region();
        }
        shrinkv(ws);
    } else if (undo == UNDO_ENTRY && ws) {
        blanker(ws, &undoentryitem, 0);
    }
    clearrecord();
}

void ssdropundo(wsrec *ws) {
    if (undo == UNDO_NONE || !ws || undoblk.ws != ws->serial) return;
    if (undo == UNDO_ENTRY) blanker(ws, &undoentryitem, 0);
    clearrecord();
}

void undo_reset() {
    if (undo == UNDO_ENTRY) {
        // The kept cell gives back what it holds.
        if (wsrec *ws = ssfindserial(undoblk.ws)) blanker(ws, &undoentryitem, 0);
        else if (cellkind(&undoentryitem) == CK_LTEXT) if_free(&undoentryitem.v.ltext);
    }
    free_mkblks(&undomkblk);
    undomkblk = mkblk{};
    wsrec *u = undows;
    undows = nullptr;
    if (u) free_ws(u, 1);
    undo = redo = 0;
    undoblk = undoblkrec{};
    undorrr = undoccc = 0;
    undoentryitem = zero_item;
    free_pfrmlst();
    undocutws = 0;
    undopastetype = 0;
}
