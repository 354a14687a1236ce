// The names command: define, delete, rename, names from labels.
#include <cstring>

#include "engine/bytecode.h"
#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/refwalk.h"
#include "engine/reftext.h"
#include "engine/sheetcmds.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

// Carries out the names command: ssname reads a selector byte and defines, deletes or renames a
// name, or makes names from the labels of the selection. Formula code refers to a name by its slot
// number in the sheet's table, so a rename touches no formula, while a delete must first search
// the code of all live formulas. That search takes its slot number from the global thenr, which
// has to be set before check_name runs.
u16 thenr;

namespace {

// The first slot whose name equals the text, case ignored; -1 when none.
s32 findslot(wsrec *ws, clstr name) {
    for (u32 i = 0; i < ws->nnames; i++)
        if (ws->names[i] && cistrcmp(ws->names[i]->name(), name) == 0) return s32(i);
    return -1;
}

// 1 when no live formula record uses name slot thenr. The formula table
// holds the code of every formula cell, of cleared cells kept for undo, of
// the undo record's kept cell and of the text fields' formulas.
u16 nameunused(wsrec *ws) {
    for (u32 i = 0; i < ws->nforms; i++) {
        // Entries may be null or have no uses left; neither keeps a name alive.
        formrec *f = ws->forms[i];
        if (f && f->uses > 0 && !check_name(f->code(), f->len)) return 0;
    }
    return 1;
}

u16 dropname(wsrec *ws, u8 **p) {
    uchar name[LSTR_BUF];
    if (!clipper(p, name)) return 0;
    s32 slot = findslot(ws, name);
    if (slot < 0) return 0;
    thenr = u16(slot);
    if (!nameunused(ws)) {
        error(ERR_NAMEINUSE);
        return 0;
    }
    // Only this slot is emptied; the other names stay where they are, because formulas hold their
    // slot numbers.
    if_free(&ws->names[slot]);
    ws->ordstale = 1;
    return 1;
}

u16 respell(wsrec *ws, u8 **p) {
    uchar old[LSTR_BUF], fresh[LSTR_BUF];
    if (!clipper(p, old) || !clipper(p, fresh)) return 0;
    s32 slot = findslot(ws, old);
    if (slot < 0) return 0;
    if (!ssvalidname(fresh)) {
        error(ERR_BADNAME);
        return 0;
    }
    for (u32 i = 0; i < ws->nnames; i++) {
        // The name's own slot is left out, so that changing only the case, as from tax to Tax, is
        // not refused as a duplicate.
        if (s32(i) != slot && ws->names[i] && cistrcmp(ws->names[i]->name(), fresh) == 0) {
            error(ERR_NAMEINUSE);
            return 0;
        }
    }
    namerec *nr = ws->names[slot];
    u32 codelen = nr->codelen1 - 1u;
    // The spelling sits behind the code in the same record, so a new length needs a new record. It
    // is allocated before the old one is freed, and a failure leaves the name as it was.
    namerec *grown = static_cast<namerec *>(erralloc(namerecsize(codelen, fresh[0])));
    if (!grown) return 0;
    std::memcpy(grown, nr, 3 + codelen);
    std::memcpy(grown->code() + codelen, fresh, size_t(fresh[0]) + 1);
    vxfree(nr);
    ws->names[slot] = grown;
    wsinvalidate(ws, 2);
    return 1;
}

}  // namespace

// Returns 1 when the code does not use slot thenr. ssgetref scans through the globals tokptr,
// tokend and curtok, so they are saved first and put back on both ways out of the loop.
u16 check_name(const u8 *code, u32 len) {
    const u8 *keepptr = tokptr, *keepend = tokend;
    u16 keeptok = curtok;
    tokptr = code;
    tokend = code + len;
    u16 ok = 1;
    for (;;) {
        s16 cls = ssgetref(WR_NAMES);
        if (cls == TC_END) break;
        if (tokptr + 2 <= tokend && rd16(tokptr) == thenr) {
            ok = 0;
            break;
        }
        // Another name: its operand must be stepped over, or the scan would take operand bytes for
        // tokens.
        tokptr += operandsize(u8(cls), tokptr);
    }
    tokptr = keepptr;
    tokend = keepend;
    curtok = keeptok;
    return ok;
}

u16 autonames(u8 direction) {
    wsrec *ws = www;
    if (!psswin || !ws) return 0;
    bool any = false;
    for (mkblk *m = &psswin->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        any = true;
        const blk b = m->b;
        const bool byrows = direction == 0;
        // A block needs at least one cell beside or below the labels. Such a block is passed over
        // but still counts as a selection, so no error follows.
        if (byrows ? b.c1 >= b.c2 : b.r1 >= b.r2) continue;  // nothing to name
        const s32 from = byrows ? b.r1 : b.c1, to = byrows ? b.r2 : b.c2;
        for (s32 i = from; i <= to; i++) {
            // The label is in the first column or the first row. By rows, a block of rows 2..4 and
            // columns 1..5 takes its first label from (2, 1) and names row 2, columns 2..5.
            s16 r = byrows ? s16(i) : b.r1, c = byrows ? b.c1 : s16(i);
            getcell(ws, r, c);
            const uchar *t = celltext(&aitem);
            if (!t || t[0] == 0) continue;
            uchar name[LSTR_BUF];
            ustrcpy(name, t);
            uchar ref[BLKNAME_BUF + 8];
            if (byrows)
                ssmakeblk(ref, r, u16(r), s16(b.c1 + 1), b.c2, 15, s16(ws->refstyle));
            else
                ssmakeblk(ref, s16(b.r1 + 1), u16(b.r2), c, c, 15, s16(ws->refstyle));
            if (!ssaddname(name, ref)) return 0;
        }
    }
    if (!any) {
        error(ERR_NOSELECTION);
        return 0;
    }
    return 1;
}

u16 ssname(u8 *args) {
    wsrec *ws = www;
    if (!ws) return 0;
    u8 *p = args;
    u8 sel;
    if (!clipraw(&p, &sel)) return 0;
    u16 ok = 0;
    switch (sel) {
    case 0: {
        uchar ref[LSTR_BUF], name[LSTR_BUF];
        // The arguments carry the reference before the name, the reverse of ssaddname's order.
        ok = clipper(&p, ref) && clipper(&p, name) && ssaddname(name, ref);
        break;
    }
    case 1: ok = dropname(ws, &p); break;
    case 2: ok = respell(ws, &p); break;
    case 3: {
        u8 dir;
        ok = clipraw(&p, &dir) && autonames(dir);
        break;
    }
    default: error(ERR_BADARG); return 0;
    }
    if (ok) {
        ws->modified = 1;
        // A name can change what formulas give: a held recalculation runs.
        ws->calcheld = 0;
    }
    return ok;
}
