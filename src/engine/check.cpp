// Consistency check of a worksheet's counts.
#include "engine/check.h"

#include <vector>

#include "engine/bytecode.h"
#include "engine/fixref.h"
#include "engine/refwalk.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "controls/controls.h"

namespace {

// Recounts from scratch what a sheet's tables claim and compares the results with the stored
// counts. sscheckws gathers style and formula uses from the cells, the pending undo data and the
// locked text fields, then tests ncells, the style and formula tables and the imports. ssimpheld
// supplies the import counts by scanning the formula code. The first mismatch ends the check
// through fail, which returns 0 and writes a description when the caller gave a string for it.
u16 fail(std::string *why, const char *what, long a, long b, long c = -1) {
    if (why) {
        char buf[160];
        VX_sprintf(buf, "%s (%ld: %ld, expected %ld)", what, c, a, b);
        *why = buf;
    }
    return 0;
}

void countcell(const cellrec &c, std::vector<long> &styles, std::vector<long> &forms, long &bad) {
    // An index past the table is counted in bad instead of being used, so a damaged cell cannot
    // write outside the vectors.
    if (c.style < styles.size()) styles[c.style]++;
    else bad++;
    if (c.flags & CF_FORMULA) {
        if (c.formula < forms.size()) forms[c.formula]++;
        else bad++;
    }
}

}  // namespace

u16 sscheckws(wsrec *ws, std::string *why) {
    std::vector<long> styles(ws->nstyles, 0), forms(ws->nforms, 0);
    long cells = 0, bad = 0;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        if (rp->c1 > rp->c2) return fail(why, "row with no columns", rp->c1, rp->c2, r);
        for (s32 c = rp->c1; c <= rp->c2; c++) {
            const cellrec &cell = *rp->cell(s16(c));
            // Lazily cleared cells have flags left and still hold their uses, so they count here.
            if (!cell.flags) continue;
            cells++;
            countcell(cell, styles, forms, bad);
        }
    }
    // The old cell kept by a pending cell-entry undo still holds its uses.
    if (undo == UNDO_ENTRY && undoblk.ws == ws->serial && undoentryitem.flags) {
        cells++;
        countcell(undoentryitem, styles, forms, bad);
    }
    // Formulas kept for undo because references in them became invalid.
    if (ws->serial == undo_pfrmsheet())
        for (pfrmnode *n = undopfrmlst; n; n = n->next)
            for (u16 i = 0; i < n->count; i++) {
                u16 f = n->ent[i].formula;
                if (f < forms.size()) forms[f]++;
                else bad++;
            }
    // Formulas of locked text fields.
    long fields = 0;
    for (chart *o = ws->objs; o; o = o->next) {
        if ((o->chkind & ~CHK_CLEARED) != CHK_CONTROL || !o->k.control) continue;
        ctrl *ct = o->k.control;
        if (ct->ctkind != CT_FIELD || !(ct->k.field.flags & EDF_LOCKED)) continue;
        for (s32 i = 0; i < ct->k.field.nformulas; i++) {
            u16 f = ct->k.field.formulas[i].formula;
            if (f < forms.size()) forms[f]++;
            else bad++;
            fields++;
        }
    }
    // Tested first: a missing index has left its use out of the vectors, so later differences
    // would mislead.
    if (bad) return fail(why, "cells naming a missing style or formula", bad, 0);
    if (long(ws->ncells) != cells) return fail(why, "ncells", long(ws->ncells), cells);
    if (long(ws->nfldforms) != fields) return fail(why, "nfldforms", long(ws->nfldforms), fields);
    for (u32 i = 0; i < ws->nstyles; i++) {
        long uses = ws->styles[i].uses > 0 ? ws->styles[i].uses : 0;
        // A count of -1 is taken as 0 and would match an unused style, hence the separate test for
        // negative ones.
        if (uses != styles[i] || ws->styles[i].uses < 0) return fail(why, "style uses", ws->styles[i].uses, styles[i], long(i));
    }
    long sum = 0;
    for (u32 i = 0; i < ws->nforms; i++) {
        formrec *f = ws->forms[i];
        // An empty slot counts as 0 uses, so a cell still naming its index shows up as a
        // difference.
        long uses = f ? long(f->uses) : 0;
        if (uses != forms[i]) return fail(why, "formula uses", uses, forms[i], long(i));
        if (f && f->uses == 0) return fail(why, "formula record without uses", 0, 1, long(i));
        sum += uses;
    }
    if (long(ws->nformuses) != sum) return fail(why, "nformuses", long(ws->nformuses), sum);
    if (ws->nformuses == 0 && (ws->forms || ws->nforms)) return fail(why, "formula table kept at no uses", ws->nforms, 0);
    // Each imported item is used once per place in the live formula records.
    std::vector<u32> held = ssimpheld(ws);
    for (u32 i = 0; i < ws->nimpfuncs; i++) {
        const impfunc &f = ws->impfuncs[i];
        if (!f.entry && held[i]) return fail(why, "formula naming a free import slot", 0, long(held[i]), long(i));
        if (f.entry && f.uses != held[i]) return fail(why, "import uses", f.uses, long(held[i]), long(i));
    }
    return 1;
}

// Counts places in formula records, not cells: a record shared by ten cells adds one for each
// place in its code. The scanner's position is global, so it is saved and restored for a scan that
// may be under way.
std::vector<u32> ssimpheld(wsrec *ws) {
    std::vector<u32> held(ws->nimpfuncs, 0);
    const u8 *keepptr = tokptr, *keepend = tokend;
    u16 keeptok = curtok;
    for (u32 i = 0; i < ws->nforms; i++) {
        const formrec *f = ws->forms[i];
        if (!f) continue;
        tokptr = f->code();
        tokend = f->code() + f->len;
        for (;;) {
            s16 cls = ssgetref(WR_IMPORTS);
            if (cls != TC_SCRIPTVAR && cls != TC_SCRIPTCALL) break;
            const u8 *op = cls == TC_SCRIPTCALL ? tokptr + 1 : tokptr;  // scope, then index
            if (op[0] == 2 && op[1] < held.size()) held[op[1]]++;
            // ssgetref stops at the operand, so it must be stepped over here: a call with operand
            // bytes 1, 2, 5 adds one to held[5] and moves on by 3.
            tokptr += operandsize(u8(cls), tokptr);
        }
    }
    tokptr = keepptr;
    tokend = keepend;
    curtok = keeptok;
    return held;
}
