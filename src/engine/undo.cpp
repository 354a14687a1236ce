// The undo record: its state, the undo command and the discarding.
#include "engine/undo.h"

#include <cstring>

#include "engine/cells.h"
#include "engine/clear.h"
#include "engine/clip.h"
#include "engine/copy.h"
#include "engine/fixref.h"
#include "engine/insdel.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "sheetwin/sheetwin.h"

// The kind of action the record holds; UNDO_NONE means there is nothing to undo.
u16 undo;
// 0 when the next ssundo takes the action back, 1 when it runs the action again.
u16 redo;
undoblkrec undoblk;
u16 undorrr, undoccc;
mkblk undomkblk;
wsrec *undows;
// Holds the other version of an entered cell: the old one at first, the new one after an undo.
cellrec undoentryitem;
pfrmnode *undopfrmlst;
// Serial of the sheet a pasted cut came from; unpaste compares it with the target to recognise a
// move within one sheet.
u32 undocutws;
u16 undopastetype;
undokeeprec undokeep;
// The block an undone move put back, with the change count at that time; takecutback uses it up.
cutbackrec cutback;

namespace {

enum { ERR_NOTHERE = 62 };

// undo_keepfixed and undo_restorefixed both go by position in this table, so its order and length
// must agree with undokeep.blocks and their loops.
blk wsrec::*const storedblks[10] = {
    &wsrec::prtblk, &wsrec::dbblk,  &wsrec::critblk, &wsrec::sortblk, &wsrec::tblblk,
    &wsrec::in1blk, &wsrec::in2blk, &wsrec::distblk, &wsrec::binblk,  &wsrec::testblk,
};

// The code length is stored plus one, and a stored 0 must not wrap below zero. With codelen1 at 8
// and a name of 4 characters the size is 3 + 7 + 1 + 4 = 15 bytes.
u32 namesize(const namerec *n) {
    u32 codelen = n->codelen1 ? u32(n->codelen1 - 1) : 0;
    return namerecsize(codelen, n->name()[0]);
}

// Frees the copies still held here. Those given to the sheet by undo_restorefixed were set to null
// there, so they are not freed twice.
void freekept() {
    for (u16 i = 0; i < undokeep.nnames; i++) if_free(&undokeep.names[i]);
    if_free(&undokeep.names);
    undokeep = undokeeprec{};
}

// Does not release what undoentryitem holds, only zeroes it; callers run blanker on the kept cell
// first. The cutback note survives, as it outlives the record.
void clearrecord() {
    free_pfrmlst();
    free_mkblks(&undomkblk);
    wsrec *u = undows;
    // The global is cleared before the sheet is freed, so it does not point at a sheet being torn
    // down.
    undows = nullptr;
    if (u) free_ws(u, 1);
    undoentryitem = zero_item;
    undocutws = 0;
    undoblk = undoblkrec{};
    freekept();
    redo = 0;
    undo = UNDO_NONE;
}

// Empties a cell flagged as cleared.
u16 blank_cleared() {
    if (zblk.cell && (zblk.cell->flags & CF_CLEARED)) blanker(zblk.sheet, zblk.cell, 1);
    return 1;
}

// Takes the cleared flags off the selection's cells and the marks off its
// objects.
u16 unclear(wsrec *ws) {
    // An undone cut or clear needs no saved copy: the cells were only flagged and still hold their
    // contents.
    for (mkblk *m = &undomkblk; m; m = m->next) {
        if (m->kind == MK_CELLS) {
            zblkguard keep;
            zblk.sheet = ws;
            zblk.block = m->b;
            zblk.fn = reset_cleared;
            get_region();
            ssinvalidate(ws, m->b.r1, m->b.r2, m->b.c1, m->b.c2, 384, 276);
        } else if (mk_is_object(m) && m->g.obj) {
            m->g.obj->chkind &= u16(~CHK_CLEARED);
        }
    }
    ws->ordstale = 1;  // the cells' formulas take their places again
    ssgrlayout(ws);
    invalcharts(0);
    return 1;
}

// Undoes a paste: a move first moves the references back and brings back
// the formulas, names and blocks it changed; then the block's old cells.
u16 unpaste(wsrec *ws) {
    // Both serials must match: the cut came from this sheet, and the kept names and blocks are
    // this sheet's.
    bool moved = undocutws == ws->serial && undokeep.ws == ws->serial;
    // A copy, because undo_restorefixed empties undokeep before the block is needed again below.
    const blk from = undokeep.cutblk;
    if (moved) {
        // The fixing back records nothing for the record to keep.
        pfrmnode *kept = undopfrmlst;
        // Asked while the list is still in place; it decides below whether the kept formulas
        // belong to this sheet.
        u32 keptws = undo_pfrmsheet();
        undopfrmlst = nullptr;
        const blk &to = undoblk.b;
        // The destination is passed as the source and the other way round, which turns the
        // references back.
        ssfixmove(ws, packrc(to.r1, to.r2), packrc(to.c1, to.c2), packrc(from.r1, from.r2),
                  packrc(from.c1, from.c2));
        // Entries recorded during the fixing hold formula uses, which are given back as the list
        // is thrown away.
        while (pfrmnode *n = undopfrmlst) {
            for (u16 i = 0; i < n->count; i++) ssformfree(ws, n->ent[i].formula);
            undopfrmlst = n->next;
            vxfree(n);
        }
        undopfrmlst = kept;
        if (keptws == ws->serial) undo_pfrmlst(ws);
        undo_restorefixed(ws);
    } else {
        undo_pfrmlst(ws);
    }
    u16 ok = ssinfromundows();
    // A move also puts the cut cells back where they came from.
    const blk &cb = clip_mkblk.b;
    // The cut cells can be copied back only while the clipboard still holds exactly the one block
    // that was cut.
    const bool sameblk = cb.r1 == from.r1 && cb.r2 == from.r2 && cb.c1 == from.c1 && cb.c2 == from.c2;
    if (ok && moved && clipws && clip_mkblk.kind == MK_CELLS && !clip_mkblk.next && sameblk) {
        ok = sscopy(packrc(from.r1, from.r2), packrc(from.c1, from.c2), clipws, packrc(from.r1, from.r2),
                    packrc(from.c1, from.c2), ws, 0);
        ws->ordstale = 1;
        ssinvalidate(ws, from.r1, from.r2, from.c1, from.c2, 384, 276);
        // The change count is 0 for now; ssundo fills it in after counting this undo as a change.
        if (ok) cutback = cutbackrec{ws->serial, 0, from};
    }
    cutws = undocutws;
    undocutws = 0;
    return ok;
}

// Empties every cell the walk meets.
u16 blank_any() {
    if (zblk.cell) blanker(zblk.sheet, zblk.cell, 1);
    return 1;
}

// Undoes a deletion after the stretch was inserted again: the cells, the
// sizes, the formulas, names and blocks as they were.
u16 undelete(wsrec *ws) {
    // The result tells only whether the cells came back; a size table that cannot be copied does
    // not make the undo fail.
    u16 ok = ssinfromundows();
    if (undows) {
        // The first pass handles the column sizes, the second the row sizes.
        for (int rows = 0; rows < 2; rows++) {
            sizerun *from = rows ? undows->rowsz : undows->colsz;
            s16 n = rows ? undows->nrowsz : undows->ncolsz;
            sizerun *copy = nullptr;
            if (from && n > 0) {
                copy = static_cast<sizerun *>(erralloc(u32(n) * sizeof(sizerun)));
                if (!copy) continue;  // the table stays as it is
                memcpy(copy, from, size_t(n) * sizeof(sizerun));
            }
            sizerun *&to = rows ? ws->rowsz : ws->colsz;
            if_free(&to);
            // An empty kept table also replaces the current one, leaving null with a count of 0.
            to = copy;
            (rows ? ws->nrowsz : ws->ncolsz) = copy ? n : 0;
        }
    }
    undo_pfrmlst(ws);
    undo_restorefixed(ws);
    return ok;
}

// Swaps the current cell and the kept one of a cell entry.
u16 swapentry(wsrec *ws) {
    // Makes sure a cell exists to swap with; it is then reached through epitem.
    if (!enter_vector(ws, rrr, ccc, ccc)) return 0;
    cellrec *c = epitem;
    // Both versions are reported before the swap, since either may matter to the calculation
    // order.
    sscheckform(ws, &undoentryitem);
    sscheckform(ws, c);
    // Whole records change places, so what they own moves with them and nothing is freed. Running
    // the same swap again is the redo.
    cellrec t = *c;
    *c = undoentryitem;
    undoentryitem = t;
    ws->ordstale = 1;
    shrinkh(ws, rrr);
    shrinkv(ws);
    ssinvalidate(ws, rrr, rrr, ccc, LASTRC, 384, 260);
    return 1;
}

}  // namespace

// Takes copies of all names and the ten stored blocks, replacing an earlier set. It returns 0 when
// memory runs out, and then nothing is kept.
u16 undo_keepfixed(wsrec *ws, const blk *cutblk) {
    freekept();
    if (!ws) return 0;
    namerec **names = nullptr;
    if (ws->nnames) {
        names = static_cast<namerec **>(erralloc(u32(ws->nnames) * sizeof(namerec *)));
        if (!names) return 0;
        // Zeroed so that freekept, called after a failure halfway, meets only finished copies or
        // nulls.
        memset(names, 0, size_t(ws->nnames) * sizeof(namerec *));
    }
    undokeep.names = names;
    undokeep.nnames = ws->nnames;
    for (u16 i = 0; i < ws->nnames; i++) {
        const namerec *n = ws->names[i];
        if (!n) continue;
        u32 size = namesize(n);
        names[i] = static_cast<namerec *>(erralloc(size));
        if (!names[i]) {
            freekept();
            return 0;
        }
        memcpy(names[i], n, size);
    }
    for (int i = 0; i < 10; i++) undokeep.blocks[i] = ws->*storedblks[i];
    if (cutblk) undokeep.cutblk = *cutblk;
    // Set last: until then the serial is the reset one, so an unfinished set does not pass for
    // this sheet's.
    undokeep.ws = ws->serial;
    return 1;
}

void undo_restorefixed(wsrec *ws) {
    if (!ws || undokeep.ws != ws->serial) return;
    // Names are handed over, not copied. A slot that was empty when kept becomes empty again,
    // which removes a name defined there since; slots beyond the kept count are left alone.
    for (u16 i = 0; i < undokeep.nnames && i < ws->nnames; i++) {
        if_free(&ws->names[i]);
        ws->names[i] = undokeep.names[i];
        undokeep.names[i] = nullptr;
    }
    for (int i = 0; i < 10; i++) ws->*storedblks[i] = undokeep.blocks[i];
    ws->ordstale = 1;
    freekept();
}

u16 reset_cleared() {
    cellrec *c = zblk.cell;
    if (!c || !(c->flags & CF_CLEARED)) return 1;
    // The flag goes before sscheckform is called, because that takes a flagged cell as a reason to
    // remake the order.
    c->flags &= u8(~CF_CLEARED);
    sscheckform(zblk.sheet, c);
    return 1;
}

u16 ssinfromundows() {
    if (!undows) return 0;
    return ssinfromws(undows, &undomkblk, 0);
}

u16 ssundo() {
    // Having nothing to undo counts as success.
    if (undo == UNDO_NONE) return 1;
    wsrec *ws = ssfindserial(undoblk.ws);
    sswin *w = psswin;
    // The sheet is looked up by serial, as it may be gone by now, and must be the one in the
    // active window.
    if (!w || !ws || w->ws != ws) {
        error(ERR_NOTHERE);
        return 0;
    }
    www = ws;
    rrr = s16(undorrr);
    ccc = s16(undoccc);
    w->view[VIEW_CROW] = s16(undorrr);
    w->view[VIEW_CCOL] = s16(undoccc);
    domkblks(nullptr, nullptr, 0, 260);
    grknobs(0, 0);
    if (!sscpymkblk(&undomkblk, &w->sel)) return 0;
    w->cursel = &w->sel;
    domkblks(nullptr, nullptr, 0, 276);
    sseditblk(0, 0);
    u16 ok = 0;
    switch (undo) {
    case UNDO_CUT:
        if (!redo) {
            apkillclipboard();
            ok = unclear(ws);
        } else {
            // The old record is finished off and the cut run as a new command. Returning directly
            // skips the redo switch below, which would act on a record that is no longer this one.
            sskillundo();
            u8 cut[1] = {0};
            cmdbound bound(cut + 1);
            return ssclipboard(cut);
        }
        break;
    case UNDO_CLEAR: ok = redo ? ssclear() : unclear(ws); break;
    case UNDO_PASTE: ok = redo ? sspaste(undopastetype) : unpaste(ws); break;
    case UNDO_RIGHT:
    case UNDO_DOWN: ok = redo ? sscopyrtdn(undo == UNDO_DOWN ? 1 : 0) : ssinfromundows(); break;
    case UNDO_INSERT:
    case UNDO_DELETE: {
        // Undoing an insertion deletes and undoing a deletion inserts; with redo set each runs as
        // it first did. For a deletion, redo 0 gives 1 and redo 1 gives 0.
        s16 inserting = undo == UNDO_INSERT ? s16(redo) : s16(!redo);
        // A deletion run again keeps what its fixing changes again.
        if (undo == UNDO_DELETE && redo && !undo_keepfixed(ws, nullptr)) return 0;
        const blk &b = undoblk.b;
        ok = ssdelins(packrc(b.r1, b.r2), packrc(b.c1, b.c2), ws, inserting);
        // The stretch has to be open again before its old cells can be put into it.
        if (ok && undo == UNDO_DELETE && !redo) ok = undelete(ws);
        break;
    }
    case UNDO_ENTRY: ok = swapentry(ws); break;
    default: ok = 0; break;
    }
    // Switches only on success, so a failed undo or redo can be tried again in the same direction.
    if (ok) redo = redo ? 0 : 1;
    ws->changes++;
    // Takes the count after the increase, or takecutback would see this undo itself as a later
    // change.
    if (cutback.ws == ws->serial) cutback.changes = ws->changes;
    // The edit bar shows what the current cell holds now.
    if (ok && w == psswin) initedit(w, 1);
    return ok;
}

// Makes a pending cut or clear final by removing what was only flagged, then empties the record.
void sskillundo() {
    wsrec *ws = undo == UNDO_NONE ? nullptr : ssfindserial(undoblk.ws);
    // With redo set the action has been undone, so its cells and objects must stay.
    if (ws && redo == 0 && (undo == UNDO_CUT || undo == UNDO_CLEAR)) {
        // Walking by the address of the link lets the first object be unlinked like the others.
        for (chart **pp = &ws->objs; *pp;) {
            chart *o = *pp;
            if (o->chkind & CHK_CLEARED) {
                *pp = o->next;
                o->chkind &= u16(~CHK_CLEARED);
                // Cut off from the list first, so that chlistfree does not run on into the objects
                // that stay.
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
            zblk.fn = blank_cleared;
            zblk.postfn = compress;
            get_region();
        }
        shrinkv(ws);
    } else if (undo == UNDO_ENTRY && ws) {
        blanker(ws, &undoentryitem, 0);
    }
    clearrecord();
    // An auto-save that came due while the record was pending.
    if (time_to_save) {
        // Reset before the call, so the save is not started again from within itself.
        time_to_save = 0;
        checksave();
    }
}

// Empties the block an undone move had put back. It returns 0 only when the sheet has changed
// since, and 1 when the block was emptied or there was nothing to do here.
u16 takecutback(wsrec *ws) {
    if (!cutback.ws) return 1;
    const cutbackrec c = cutback;
    // The note is used up whatever the outcome, so a second call finds nothing.
    cutback = cutbackrec{};
    if (c.ws != ws->serial) return 1;
    if (c.changes != ws->changes) return 0;
    zblkguard keep;
    zblk = zblkrec{};
    zblk.sheet = ws;
    zblk.block = c.b;
    zblk.fn = blank_any;
    zblk.postfn = compress;
    get_region();
    shrinkv(ws);
    ws->ordstale = 1;
    ssinvalidate(ws, c.b.r1, c.b.r2, c.b.c1, c.b.c2, 384, 276);
    return 1;
}

// Unlike sskillundo, it neither empties flagged cells nor runs a waiting auto-save, and it ignores
// a record of another sheet.
void ssdropundo(wsrec *ws) {
    if (undo == UNDO_NONE || !ws || undoblk.ws != ws->serial) return;
    if (undo == UNDO_ENTRY) blanker(ws, &undoentryitem, 0);
    clearrecord();
}

// Returns all undo state to its starting values, including the paste type and the cutback note,
// which clearrecord leaves.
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
    cutback = cutbackrec{};
    freekept();
}
